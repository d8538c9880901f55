// The functions a predicate calls by name, and the interface they share with
// the operators (XPathOperator.h). A function gets its arguments as values,
// in call order; an argument of one token arrives unevaluated, so a location
// path arrives as its text and is evaluated from the candidate node only when
// the function converts it.
//
// The library follows XPath 1.0 by name but keeps rules of its own that
// stored files and templates rely on: "substring" counts from 0,
// "substring-after" keeps the separator, argument counts are exact, and
// "translate" may map a character more than once.
#pragma once

#include "xml/XPathValue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vell::ext::xml {

class XPathFunction {
public:
  // `argumentCount` -1 takes any number of arguments.
  XPathFunction(const BString& name, std::int32_t argumentCount) : name_(name), argumentCount_(argumentCount) {}
  XPathFunction(const XPathFunction&) = delete;
  XPathFunction& operator=(const XPathFunction&) = delete;
  virtual ~XPathFunction() = default;

  const BString& name() const { return name_; }
  std::int32_t argumentCount() const { return argumentCount_; }

  // `nodes` is the node set being filtered and `node` the candidate; the
  // caller has matched the number of arguments against argumentCount.
  virtual XPathValue evaluate(const NodeSet& nodes, XmlNodeRecord* node, const XPathTokenList& arguments) const = 0;

  // Throws "Invalid parameter passed to NAME: 'TEXT'" unless
  // value.canConvert(type).
  void checkParameter(const XPathValue& value, int type) const;

private:
  BString name_;
  std::int32_t argumentCount_;
};

// The text a node stands for when it is compared or summed: its own value
// for character data, else the value of its first child (an element's text,
// an attribute node's value); empty when there is none. A copy, so that it
// outlives the attribute nodes of the query.
BString NodeText(const XmlNodeRecord* node);

// The 23 functions, in the order they are registered: "count", "last",
// "local-name", "name", "position", "concat", "contains", "normalize-space",
// "starts-with", "string", "string-length", "substring", "substring-after",
// "substring-before", "translate", "ceiling", "floor", "round", "sum",
// "boolean", "false", "not", "true".
std::vector<std::unique_ptr<XPathFunction>> MakeXPathFunctions();

} // namespace vell::ext::xml
