// The public face of the XPath engine: a node handle with four queries that
// run an expression from the node (XPath.h) and return nodes or texts.
//
// The record tree keeps attributes apart from children, so each query first
// gives every element below the node one child record of type 13 per
// attribute (named after it, with a character-data child holding its value),
// evaluates, and removes exactly those records again, also when the
// evaluation throws: outside a query the tree never holds them. The node's
// own attributes never become attribute nodes, so "/@k" run on an element
// finds the attributes of its children, not its own.
//
// A query therefore changes the tree while it runs: one tree is queried by
// one thread at a time, and nothing else may walk it meanwhile.
//
// Errors of the engine reach the caller as a thrown BString holding the
// message of the XPathException (such as "Invalid XPath expression: '...'").
#pragma once

#include "xml/BString.h"
#include "xml/XmlNode.h"
#include "xml/XmlRecords.h"

namespace vell::ext::xml {

using vell::common::BString;
using vell::common::BStringArray;

class XPathNode : public XmlNode {
public:
  XPathNode() = default;
  explicit XPathNode(XmlNodeRecord* record) : XmlNode(record) {}
  XPathNode(const XmlNode& node) : XmlNode(node) {}
  XPathNode& operator=(const XmlNode& node)
  {
    XmlNode::operator=(node);
    return *this;
  }

  // The nodes in document order, each once. Attribute nodes, and the text
  // records inside them, are left out: they are gone when the query returns.
  // Select attribute values with the text queries.
  NodeSet selectNodes(const char* expression) const;
  // The first of selectNodes, or null.
  XmlNodeRecord* selectSingleNode(const char* expression) const;
  // For each node, the value of its first child: an element's text, an
  // attribute's value; an empty text where there is none.
  BStringArray selectTexts(const char* expression) const;
  // The first of selectTexts, or BString::empty when nothing matched.
  BString selectText(const char* expression) const;
};

} // namespace vell::ext::xml
