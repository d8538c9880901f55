// The value that predicate expressions, functions and operators hand around.
// Every value is text with a type tag, numbers included: conversions read the
// text again whenever a number or a boolean is needed, and a node-set value
// holds the text of a location path that is evaluated only when its nodes are
// needed. Token lists of the predicate parser are arrays of these values too,
// with three more tags that only tokens carry.
#pragma once

#include "xml/BString.h"
#include "xml/SharedArray.h"
#include "xml/XmlRecords.h"

#include <cstdint>

namespace vell::ext::xml {

using vell::common::BString;
using vell::common::SharedArray;

enum XPathValueType : int {
  kXPathString = 0,
  // "%d" text.
  kXPathInteger = 1,
  // "%.6e" text.
  kXPathDouble = 2,
  // "true" or "false".
  kXPathBoolean = 3,
  // A location path, with or without its leading "/".
  kXPathNodeSet = 4,
  // Token tags: an operator word, "(" or ")", a function name.
  kXPathOperatorWord = 5,
  kXPathParenthesis = 6,
  kXPathFunctionName = 7,
};

class XPathValue {
public:
  XPathValue() = default;
  XPathValue(const BString& text, int type) : text_(text), type_(type) {}
  explicit XPathValue(const BString& text) : text_(text) {}
  // Keeps a literal from choosing the bool constructor.
  explicit XPathValue(const char* text) : text_(text) {}
  explicit XPathValue(bool value);
  explicit XPathValue(int value);
  explicit XPathValue(double value);

  int type() const { return type_; }
  BString text() const { return text_; }

  // A node set (or the lone operator word "*", which counts as one) gives
  // the own value text of the first node it selects from `context`: empty
  // for no node and for a node without a value of its own, such as an
  // element. Any other value gives its text.
  BString toString(XmlNodeRecord* context) const;
  // Tags 0 to 3 only; a string is true when it is not empty, a number when it
  // is neither 0 nor NaN.
  bool toBoolean() const;
  // Tags 0 to 3 only; numbers are truncated toward zero (see SaturatingInt).
  int toInteger() const;
  // Tags 0 to 3 only; text that is no number gives 0.
  double toDouble() const;
  // Evaluates the path from `context`, with a "/" put in front when it has
  // none, so "*" gives the element children of `context`. Tag 4 and the
  // operator word "*" only.
  NodeSet toNodeSet(XmlNodeRecord* context) const;
  // Whether the value may be treated as the given tag. It only admits: the
  // conversions above may still refuse (a string passes as a path and then
  // fails in toNodeSet).
  bool canConvert(int type) const;

  // Tag 4, or the operator word "*".
  bool isPath() const;

private:
  BString text_;
  int type_ = kXPathString;
};

// Token lists and argument lists.
using XPathTokenList = SharedArray<XPathValue>;

// A double truncated toward zero into an int. Doubles beyond the int range
// give its nearest end and NaN gives 0, where a plain cast would be undefined.
int SaturatingInt(double value);

inline bool TextIs(const BString& text, const char* expected)
{
  return text.compare(expected) == 0;
}

} // namespace vell::ext::xml
