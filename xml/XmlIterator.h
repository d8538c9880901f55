// Iterators over the children of a record. An iterator is a record and an
// index; comparisons look at the index only. Dereferencing re-points one node
// the iterator keeps, so the node it returns is valid until the next
// dereference or the iterator's end.
#pragma once

#include "xml/XmlRecords.h"

#include <memory>

namespace vell::ext::xml {

class XmlNode;

class XmlIterator {
public:
  XmlIterator(XmlNodeRecord* parent, int index) : parent_(parent), index_(index) {}
  XmlIterator(const XmlIterator&) = default;
  XmlIterator& operator=(const XmlIterator&) = default;
  virtual ~XmlIterator() = default;

  virtual bool isValid() const = 0;
  virtual bool isOutOfRange() const = 0;
  virtual void setIndex(int index) { index_ = index; }
  virtual int index() const { return index_; }
  virtual void assign(const XmlIterator& other);

  virtual bool operator==(const XmlIterator& other) const { return index_ == other.index_; }
  virtual bool operator!=(const XmlIterator& other) const { return index_ != other.index_; }
  virtual bool operator<(const XmlIterator& other) const { return index_ < other.index_; }
  virtual bool operator>(const XmlIterator& other) const { return index_ > other.index_; }
  virtual bool operator<=(const XmlIterator& other) const { return index_ <= other.index_; }
  virtual bool operator>=(const XmlIterator& other) const { return index_ >= other.index_; }
  virtual XmlIterator& operator++();
  virtual XmlIterator& operator--();

  virtual XmlNode& operator*() const = 0;
  virtual XmlNode* operator->() const = 0;

protected:
  XmlNodeRecord* parent_;
  int index_;
};

// Owns the one node an iterator hands out.
class XmlNodeHolder {
public:
  XmlNodeHolder();
  XmlNodeHolder(const XmlNodeHolder&) = delete;
  XmlNodeHolder& operator=(const XmlNodeHolder&) = delete;
  ~XmlNodeHolder();

  XmlNode& node() const { return *node_; }

private:
  std::unique_ptr<XmlNode> node_;
};

class XmlChildIterator : public XmlIterator {
public:
  XmlChildIterator(XmlNodeRecord* parent, int index) : XmlIterator(parent, index) {}
  // A copy gets a node of its own.
  XmlChildIterator(const XmlChildIterator& other) : XmlIterator(other) {}
  XmlChildIterator& operator=(const XmlChildIterator& other)
  {
    XmlIterator::operator=(other);
    return *this;
  }

  // The record exists and has at least one child.
  bool isValid() const override;
  bool isOutOfRange() const override;
  XmlChildIterator& operator++() override;
  XmlChildIterator& operator--() override;
  // The child at the index, or an empty node when out of range.
  XmlNode& operator*() const override;
  XmlNode* operator->() const override { return &**this; }

private:
  XmlNodeHolder holder_;
};

} // namespace vell::ext::xml
