/*
 * Holds each value as text plus a type tag and converts on demand, so reading a number parses its
 * text again. A path stays unevaluated until toString or toNodeSet receives a context node, and
 * runs anew on each such call. The conversions throw XPathException for tags they do not handle;
 * canConvert judges by tag and text alone, without running a path.
 */
#include "xml/XPathValue.h"

#include "xml/Exception.h"
#include "xml/XPath.h"

#include <climits>
#include <cmath>

namespace vell::ext::xml {

XPathValue::XPathValue(bool value) : text_(value ? "true" : "false"), type_(kXPathBoolean) {}

XPathValue::XPathValue(int value) : text_(BString(value)), type_(kXPathInteger) {}

XPathValue::XPathValue(double value) : text_(BString(value)), type_(kXPathDouble) {}

bool XPathValue::isPath() const
{
  // The parser tags a lone "*" as an operator even where it is a function argument, so it is
  // accepted as a path here.
  return type_ == kXPathNodeSet || (type_ == kXPathOperatorWord && TextIs(text_, "*"));
}

BString XPathValue::toString(XmlNodeRecord* context) const
{
  if (!isPath())
    return text_;
  NodeSet nodes = toNodeSet(context);
  if (nodes.size() == 0)
    return BString::empty;
  // A copy: the node may be an attribute node, which the query frees before
  // it returns.
  return BString(nodes[0]->value);
}

bool XPathValue::toBoolean() const
{
  switch (type_) {
  case kXPathString:
    return text_.length() > 0;
  case kXPathBoolean:
    return TextIs(text_, "true");
  case kXPathInteger:
  case kXPathDouble: {
    double value = text_.toDouble();
    return value != 0.0 && !std::isnan(value);
  }
  default:
    throw XPathException(BString("Cannot convert value to boolean"));
  }
}

int XPathValue::toInteger() const
{
  switch (type_) {
  case kXPathString:
  case kXPathInteger:
  case kXPathDouble:
    // Fractions are cut off and large values clamped: 7.9 gives 7, 3000000000 gives INT_MAX.
    return SaturatingInt(text_.toDouble());
  case kXPathBoolean:
    return TextIs(text_, "true") ? 1 : 0;
  default:
    throw XPathException(BString("Cannot convert value to integer"));
  }
}

double XPathValue::toDouble() const
{
  switch (type_) {
  case kXPathString:
  case kXPathInteger:
  case kXPathDouble:
    return text_.toDouble();
  case kXPathBoolean:
    return TextIs(text_, "true") ? 1.0 : 0.0;
  default:
    throw XPathException(BString("Cannot convert value to double"));
  }
}

NodeSet XPathValue::toNodeSet(XmlNodeRecord* context) const
{
  if (!isPath())
    throw XPathException(BString("Cannot convert value to nodeset"));
  XPath path(context);
  // The path starts at the context node with or without the slash, so price and /price select the
  // same nodes.
  return path.evaluate(text_.startsWith("/") ? text_ : BString("/") + text_);
}

bool XPathValue::canConvert(int type) const
{
  if (type == type_)
    return true;
  switch (type) {
  case kXPathString:
    return true;
  case kXPathInteger:
  case kXPathDouble:
    // The text decides, so the string '12' passes and 'abc' does not.
    return text_.isDouble();
  case kXPathBoolean:
    if (type_ == kXPathString)
      return TextIs(text_, "true") || TextIs(text_, "false");
    return type_ == kXPathInteger || type_ == kXPathDouble || type_ == kXPathNodeSet;
  case kXPathNodeSet:
    return type_ == kXPathString || type_ == kXPathBoolean || (type_ == kXPathOperatorWord && TextIs(text_, "*"));
  default:
    return false;
  }
}

int SaturatingInt(double value)
{
  if (std::isnan(value))
    return 0;
  if (value >= 2147483648.0)
    return INT_MAX;
  // The cast below truncates toward zero, so -2147483648.5 still fits; from -2147483649 down it
  // would be undefined.
  if (value <= -2147483649.0)
    return INT_MIN;
  return static_cast<int>(value);
}

} // namespace vell::ext::xml
