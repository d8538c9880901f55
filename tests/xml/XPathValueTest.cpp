/*
 * Checks the values that predicates compute with: a text plus a type tag that decides how the text
 * is read. The tests build values from C++ types or from a text and a tag, convert them, and
 * evaluate path values from a context node. A refused conversion throws XPathException, which
 * ErrorOf turns into a string to compare. canConvert is tested apart from the conversions because
 * the two answer different questions, and SaturatingInt is tested on its own.
 */
#include "XPathTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

using namespace vell::ext::xml;
using xpathtest::Text;

namespace {

// Takes a plain function pointer, so the lambdas passed in must not capture. A conversion that
// succeeds gives "no error", which matches none of the expected messages and so fails the test.
std::string ErrorOf(void (*convert)(const XPathValue&), const XPathValue& value)
{
  try {
    convert(value);
  } catch (const XPathException& error) {
    return Text(error.message());
  }
  return "no error";
}

TEST(XPathValueTest, NumbersAndBooleansAreKeptAsText)
{
  EXPECT_EQ(Text(XPathValue(5).text()), "5");
  EXPECT_EQ(XPathValue(5).type(), kXPathInteger);
  EXPECT_EQ(Text(XPathValue(-12).text()), "-12");
  // Doubles are written with six digits after the point and an exponent, so a value with more than
  // seven significant digits does not survive in its text.
  EXPECT_EQ(Text(XPathValue(2.5).text()), "2.500000e+00");
  EXPECT_EQ(XPathValue(2.5).type(), kXPathDouble);
  EXPECT_EQ(Text(XPathValue(-1234567.0).text()), "-1.234567e+06");
  EXPECT_EQ(Text(XPathValue(1e-300).text()), "1.000000e-300");
  EXPECT_EQ(Text(XPathValue(true).text()), "true");
  EXPECT_EQ(XPathValue(false).type(), kXPathBoolean);
  // A literal converts to bool more readily than to a class type, so this pins down that it
  // becomes a string and not true.
  EXPECT_EQ(XPathValue("x").type(), kXPathString);
  EXPECT_EQ(XPathValue().type(), kXPathString);
  EXPECT_EQ(XPathValue().text().length(), 0);
}

TEST(XPathValueTest, Conversions)
{
  EXPECT_EQ(XPathValue(2.5).toInteger(), 2);
  EXPECT_EQ(XPathValue(-2.5).toInteger(), -2);
  // The leading number counts and the rest is ignored; with no number at all the result is 0, not
  // an error.
  EXPECT_EQ(XPathValue("12abc").toInteger(), 12);
  EXPECT_EQ(XPathValue("abc").toInteger(), 0);
  EXPECT_EQ(XPathValue(true).toInteger(), 1);
  // Under the boolean tag only the exact text "true" counts as true, so "yes" gives 0, as "True"
  // gives false below.
  EXPECT_EQ(XPathValue(BString("yes"), kXPathBoolean).toInteger(), 0);
  EXPECT_EQ(XPathValue(BString("1e12"), kXPathDouble).toInteger(), INT_MAX);
  EXPECT_EQ(XPathValue(BString("-1e12"), kXPathDouble).toInteger(), INT_MIN);
  EXPECT_EQ(XPathValue(BString("nan"), kXPathDouble).toInteger(), 0);
  EXPECT_DOUBLE_EQ(XPathValue(BString("0x10"), kXPathString).toDouble(), 16.0);
  EXPECT_DOUBLE_EQ(XPathValue(false).toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(XPathValue(BString("1.5e3"), kXPathDouble).toDouble(), 1500.0);

  // A string is true when it is not empty, whatever it says; the same word under the boolean tag
  // is false.
  EXPECT_TRUE(XPathValue("false").toBoolean());
  EXPECT_FALSE(XPathValue("").toBoolean());
  EXPECT_FALSE(XPathValue(false).toBoolean());
  EXPECT_FALSE(XPathValue(BString("True"), kXPathBoolean).toBoolean());
  // Its text "0.000000e+00" is not empty, but the double tag makes the number decide.
  EXPECT_FALSE(XPathValue(0.0).toBoolean());
  EXPECT_TRUE(XPathValue(0.25).toBoolean());
  EXPECT_FALSE(XPathValue(BString("nan"), kXPathDouble).toBoolean());
  EXPECT_FALSE(XPathValue(BString("0"), kXPathInteger).toBoolean());

  XPathValue path(BString("a"), kXPathNodeSet);
  EXPECT_EQ(ErrorOf([](const XPathValue& v) { v.toBoolean(); }, path), "Cannot convert value to boolean");
  EXPECT_EQ(ErrorOf([](const XPathValue& v) { v.toInteger(); }, path), "Cannot convert value to integer");
  EXPECT_EQ(ErrorOf([](const XPathValue& v) { v.toDouble(); }, path), "Cannot convert value to double");
  EXPECT_EQ(ErrorOf([](const XPathValue& v) { v.toNodeSet(nullptr); }, XPathValue(1)),
            "Cannot convert value to nodeset");
  EXPECT_EQ(ErrorOf([](const XPathValue& v) { v.toNodeSet(nullptr); }, XPathValue("a")),
            "Cannot convert value to nodeset");
  // The tag decides before the text does: even "true" is refused when it is tagged as a function
  // name.
  EXPECT_EQ(ErrorOf([](const XPathValue& v) { v.toBoolean(); }, XPathValue(BString("true"), kXPathFunctionName)),
            "Cannot convert value to boolean");
}

TEST(XPathValueTest, PathsAreEvaluatedFromTheGivenNode)
{
  xmltest::ParsedText parsed("<r><e><x/></e><t>text</t><e/></r>", kXmlAllOptions);
  XmlNodeRecord* r = parsed.root().record();
  // As a path, the operator word "*" selects the element children of the context node, here e, t
  // and e.
  XPathValue star(BString("*"), kXPathOperatorWord);
  EXPECT_EQ(star.toNodeSet(r).size(), 3);
  EXPECT_EQ(XPathValue(BString("e"), kXPathNodeSet).toNodeSet(r).size(), 2);
  EXPECT_EQ(XPathValue(BString("//x"), kXPathNodeSet).toNodeSet(r)[0], r->children[0]->children[0]);
  EXPECT_EQ(XPathValue(BString("x"), kXPathNodeSet).toNodeSet(r->children[0]).size(), 1);
  // The own value of the first node: an element has none.
  EXPECT_EQ(Text(XPathValue(BString("t"), kXPathNodeSet).toString(r)), "");
  EXPECT_EQ(Text(XPathValue(BString("t/text()"), kXPathNodeSet).toString(r)), "text");
  EXPECT_EQ(XPathValue(BString("nothing"), kXPathNodeSet).toString(r).length(), 0);
  // The same text under the string tag is not evaluated as a path and comes back as it is.
  EXPECT_EQ(Text(XPathValue(BString("t"), kXPathString).toString(r)), "t");
}

// For strings the answer depends on the text: a leading blank is accepted before a number, a
// trailing one is not. It does not foretell the conversion itself: a string may pass for a node
// set here, while toNodeSet on "a" throws.
TEST(XPathValueTest, WhatMayBeConverted)
{
  struct Case {
    const char* text;
    int type;
    int target;
    bool expected;
  };
  static const Case kCases[] = {
      {"x", kXPathString, kXPathString, true},
      {"x", kXPathString, kXPathInteger, false},
      {"x", kXPathString, kXPathDouble, false},
      {"x", kXPathString, kXPathBoolean, false},
      {"x", kXPathString, kXPathNodeSet, true},
      {"x", kXPathString, kXPathOperatorWord, false},
      {"12", kXPathString, kXPathInteger, true},
      {"1.5", kXPathString, kXPathInteger, true},
      {" 12", kXPathString, kXPathDouble, true},
      {"12 ", kXPathString, kXPathDouble, false},
      {"true", kXPathString, kXPathBoolean, true},
      {"false", kXPathString, kXPathBoolean, true},
      {"True", kXPathString, kXPathBoolean, false},
      {"5", kXPathInteger, kXPathString, true},
      {"5", kXPathInteger, kXPathDouble, true},
      {"5", kXPathInteger, kXPathBoolean, true},
      {"5", kXPathInteger, kXPathNodeSet, false},
      {"2.5", kXPathDouble, kXPathInteger, true},
      {"2.5", kXPathDouble, kXPathBoolean, true},
      {"true", kXPathBoolean, kXPathString, true},
      {"true", kXPathBoolean, kXPathInteger, false},
      {"true", kXPathBoolean, kXPathNodeSet, true},
      {"a", kXPathNodeSet, kXPathBoolean, true},
      {"a", kXPathNodeSet, kXPathString, true},
      {"a", kXPathNodeSet, kXPathInteger, false},
      {"1", kXPathNodeSet, kXPathInteger, true},
      {"*", kXPathOperatorWord, kXPathNodeSet, true},
      {"*", kXPathOperatorWord, kXPathBoolean, false},
      {"+", kXPathOperatorWord, kXPathNodeSet, false},
      {"+", kXPathOperatorWord, kXPathOperatorWord, true},
      {"(", kXPathParenthesis, kXPathString, true},
      {"(", kXPathParenthesis, kXPathBoolean, false},
      {"count", kXPathFunctionName, kXPathBoolean, false},
      {"x", kXPathString, 9, false},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(XPathValue(BString(test.text), test.type).canConvert(test.target), test.expected)
        << test.text << " " << test.type << " to " << test.target;
}

// Casting a double that does not fit, or a NaN, to int is undefined in C++, so such values are
// clamped or become 0. The fraction is dropped first: 2147483647.9 still fits as INT_MAX, and
// 2147483648.0 is the first value that has to be clamped.
TEST(XPathValueTest, SaturatingInt)
{
  EXPECT_EQ(SaturatingInt(2.9), 2);
  EXPECT_EQ(SaturatingInt(-2.9), -2);
  EXPECT_EQ(SaturatingInt(2147483647.9), INT_MAX);
  EXPECT_EQ(SaturatingInt(2147483648.0), INT_MAX);
  EXPECT_EQ(SaturatingInt(-2147483648.9), INT_MIN);
  EXPECT_EQ(SaturatingInt(-1e300), INT_MIN);
  EXPECT_EQ(SaturatingInt(std::numeric_limits<double>::infinity()), INT_MAX);
  EXPECT_EQ(SaturatingInt(std::nan("")), 0);
}

} // namespace
