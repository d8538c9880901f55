/*
 * Steps an index along a record's child array and builds a node from it on demand. Moving changes
 * only the index; the bounds are checked on dereference, which re-points the node kept by the
 * iterator's holder.
 */
#include "xml/XmlIterator.h"

#include "xml/XmlNode.h"

namespace vell::ext::xml {

void XmlIterator::assign(const XmlIterator& other)
{
  parent_ = other.parent_;
  index_ = other.index_;
}

XmlIterator& XmlIterator::operator++()
{
  ++index_;
  return *this;
}

XmlIterator& XmlIterator::operator--()
{
  --index_;
  return *this;
}

XmlNodeHolder::XmlNodeHolder() : node_(std::make_unique<XmlNode>()) {}

// Defined here because destroying the unique_ptr needs the complete XmlNode, which the header only
// declares.
XmlNodeHolder::~XmlNodeHolder() = default;

bool XmlChildIterator::isValid() const
{
  return parent_ && parent_->children && parent_->childCount > 0;
}

bool XmlChildIterator::isOutOfRange() const
{
  return !isValid() || index_ < 0 || static_cast<std::uint32_t>(index_) >= parent_->childCount;
}

XmlChildIterator& XmlChildIterator::operator++()
{
  XmlIterator::operator++();
  return *this;
}

XmlChildIterator& XmlChildIterator::operator--()
{
  XmlIterator::operator--();
  return *this;
}

XmlNode& XmlChildIterator::operator*() const
{
  XmlNode& node = holder_.node();
  node = XmlNode(isOutOfRange() ? nullptr : parent_->children[index_]);
  return node;
}

} // namespace vell::ext::xml
