#include "xml/XPathNode.h"

#include "xml/Exception.h"
#include "xml/XPath.h"

#include <cstdint>
#include <vector>

namespace vell::ext::xml {

namespace {

// Where attribute nodes went: the element and the number of children it had
// before, so that exactly the added children are taken off again.
struct AddedNodes {
  XmlNodeRecord* element;
  std::uint32_t firstChild;
};

// Gives every element the walk hands over one type-13 child per attribute,
// in attribute order, after its other children.
class AttributeNodeMaker : public XmlTreeWalker {
public:
  bool forEach(XmlNode& node) override
  {
    XmlNodeRecord* record = node.record();
    if (!record || record->type == kXmlNone || record->attributeCount == 0 || !record->attributes)
      return true;
    // Noted before the first child goes in: the remover takes off every
    // child from here on.
    added_.push_back({record, record->childCount});
    for (std::uint32_t i = 0; i < record->attributeCount; ++i) {
      const XmlAttributeRecord* attribute = record->attributes[i];
      if (!attribute)
        continue;
      // Only documents and elements take children; anything else refuses.
      XmlNode child = node.appendChild(kXmlElement);
      if (child.isEmpty())
        continue;
      if (attribute->name)
        child.setName(attribute->name);
      XmlNode text = child.appendChild(kXmlCharacterData);
      if (attribute->value)
        text.setValue(attribute->value);
      child.record()->type = kXmlAttributeNode;
    }
    return true;
  }

  const std::vector<AddedNodes>& added() const { return added_; }

private:
  std::vector<AddedNodes> added_;
};

// Takes off exactly what a maker added. A tree built in code may hold type-13
// records of its own; they stay.
class AttributeNodeRemover {
public:
  void remove(const std::vector<AddedNodes>& added) const
  {
    for (const AddedNodes& entry : added) {
      XmlNodeRecord* element = entry.element;
      while (element->childCount > entry.firstChild) {
        XmlNodeRecord* child = element->children[--element->childCount];
        element->children[element->childCount] = nullptr;
        if (child) {
          child->parent = child;
          FreeNodeTree(child);
        }
      }
    }
  }
};

// The attribute nodes below one record for the span of a query.
class AttributeNodes {
public:
  explicit AttributeNodes(XmlNodeRecord* record)
  {
    try {
      XmlNode(record).traverse(maker_);
    } catch (...) {
      remove();
      throw;
    }
  }
  AttributeNodes(const AttributeNodes&) = delete;
  AttributeNodes& operator=(const AttributeNodes&) = delete;
  ~AttributeNodes() { remove(); }

  void remove()
  {
    if (removed_)
      return;
    removed_ = true;
    AttributeNodeRemover().remove(maker_.added());
  }

  // An attribute node, or the text record inside one. Only queries make
  // type-13 records, so the type tells them.
  static bool holds(const XmlNodeRecord* record)
  {
    const XmlNodeRecord* parent = record->parent;
    return record->type == kXmlAttributeNode || (parent && parent != record && parent->type == kXmlAttributeNode);
  }

private:
  AttributeNodeMaker maker_;
  bool removed_ = false;
};

template <typename Evaluate> auto Query(XmlNodeRecord* record, Evaluate evaluate)
{
  AttributeNodes attributes(record);
  try {
    XPath path(record);
    return evaluate(path);
  } catch (const XmlException& error) {
    BString message = error.message();
    attributes.remove();
    throw message;
  }
}

// Results must not point at records the query frees before it returns.
NodeSet WithoutAttributeNodes(const NodeSet& nodes)
{
  std::vector<XmlNodeRecord*> kept;
  kept.reserve(static_cast<std::size_t>(nodes.size()));
  for (int i = 0; i < nodes.size(); ++i) {
    if (!AttributeNodes::holds(nodes[i]))
      kept.push_back(nodes[i]);
  }
  if (static_cast<int>(kept.size()) == nodes.size())
    return nodes;
  NodeSet result(static_cast<int>(kept.size()));
  for (std::size_t i = 0; i < kept.size(); ++i)
    result[static_cast<int>(i)] = kept[i];
  return result;
}

} // namespace

NodeSet XPathNode::selectNodes(const char* expression) const
{
  return Query(record(), [&](XPath& path) { return WithoutAttributeNodes(path.evaluateNodes(expression)); });
}

XmlNodeRecord* XPathNode::selectSingleNode(const char* expression) const
{
  NodeSet nodes = selectNodes(expression);
  return nodes.size() > 0 ? nodes[0] : nullptr;
}

BStringArray XPathNode::selectTexts(const char* expression) const
{
  return Query(record(), [&](XPath& path) { return path.evaluateTexts(expression); });
}

BString XPathNode::selectText(const char* expression) const
{
  return Query(record(), [&](XPath& path) { return path.evaluateFirstText(expression); });
}

} // namespace vell::ext::xml
