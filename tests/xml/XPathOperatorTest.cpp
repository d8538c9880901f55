#include "XPathTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace vell::ext::xml;
using xmltest::ParsedText;
using xpathtest::Evaluate;

namespace {

struct Case {
  const char* predicate;
  const char* value;
};

class XPathOperatorTest : public ::testing::Test {
protected:
  XmlNodeRecord* r() const { return parsed_.root().record(); }

  ParsedText parsed_{"<r><a>x</a><a>y</a><b>x</b><e/></r>", kXmlAllOptions};
};

TEST_F(XPathOperatorTest, NumberClassesFollowTheOperandTags)
{
  static const Case kCases[] = {
      // A double makes both doubles, an integer both integers; strings that
      // look like numbers are compared as text.
      {"1 = 1.0", "3:true"},
      {"'1' = 1", "3:true"},
      {"'1' = '1.0'", "3:false"},
      {"'5' < '10'", "3:false"},
      {"5 < '10'", "3:true"},
      {"'b' > 'a'", "3:true"},
      {"'a' >= 'a'", "3:true"},
      {"'a' != 'b'", "3:true"},
      {"true() > false()", "3:true"},
      {"'1.9' = 1", "3:true"},
      {"1.9 = 1", "3:false"},
      {"2 <= 2.0", "3:true"},
      {"'5' - 3", "1:2"},
      {"1 + 2", "1:3"},
      {"1 + 2.5", "2:3.500000e+00"},
      {"2.5 * 2", "2:5.000000e+00"},
      {"'2.5' + 2", "1:4"},
      {"'a' + 'b'", "0:ab"},
      {"true() + 'x'", "0:truex"},
      {"'5' - '3'", "error:Incompatible types for XPath operator '-'"},
      // A "*" after a literal joins it (see the parser), so text products
      // fail earlier.
      {"'5' * '3'", "error:Invalid operation specified in XPath expression"},
      {"'6' div '3'", "error:Incompatible types for XPath operator 'div'"},
      {"true() + false()", "error:Incompatible types for XPath operator '+'"},
      // Integer division stays integral only without a remainder.
      {"6 div 2", "1:3"},
      {"7 div 2", "2:3.500000e+00"},
      {"0 - 7 div 2", "2:-3.500000e+00"},
      {"7.5 div 2.5", "2:3.000000e+00"},
      {"1 div 0", "error:Divide by zero encountered in XPath expression"},
      {"1.5 div 0", "error:Divide by zero encountered in XPath expression"},
      {"1 div 0.0", "error:Divide by zero encountered in XPath expression"},
      // "mod" truncates first and keeps the sign of the left operand.
      {"7 mod 3", "1:1"},
      {"7.9 mod 2", "1:1"},
      {"floor(0 - 7) mod 3", "1:-1"},
      {"10 - 7 mod 4", "1:7"},
      {"(0 - 7) mod 3", "error:Invalid XPath expression given"},
      {"7 mod 0", "error:Divide by zero encountered in XPath expression"},
      {"'a' mod 2", "error:Parameters on the left and right side of an operation must be compatible"},
      // Results beyond 32 bits become doubles instead of wrapping.
      {"2147483647 + 1", "2:2.147484e+09"},
      {"65536 * 65536", "2:4.294967e+09"},
      {"2147483647 * 2 - 1", "2:4.294967e+09"},
      // A double result carries the precision of its text form.
      {"1 div 3 * 3", "2:9.999999e-01"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Evaluate(test.predicate, r()), test.value) << test.predicate;
}

TEST_F(XPathOperatorTest, PathsAndBooleans)
{
  static const Case kCases[] = {
      // "=" reads the first node's text; "!=" compares toString, which is the
      // first node's own value (none for an element).
      {"a = 'x'", "3:true"},
      {"'x' = a", "3:true"},
      {"a = 'y'", "3:false"},
      {"a != 'x'", "3:true"},
      {"nothing = 'x'", "3:false"},
      {"nothing != 'x'", "3:true"},
      {"e = ''", "3:true"},
      {"a/text() != 'x'", "3:false"},
      {"a/text() + '!'", "0:x!"},
      {"a + 'x'", "0:x"},
      {"a + b", "error:Incompatible types for XPath operator '+'"},
      // Two paths: the same records in the same order.
      {"a = a", "3:true"},
      {"a = b", "3:false"},
      {"a = *", "error:Parameters on the left and right side of an operation must be compatible"},
      {"b = b/../b", "3:true"},
      {"a != b", "3:false"},
      // Booleans.
      {"true() = 'true'", "3:true"},
      {"true() = 'false'", "3:true"},
      {"false() = ''", "3:true"},
      {"a = true()", "error:Cannot convert value to boolean"},
      {"true() or x", "3:true"},
      {"false() and x", "3:false"},
      {"false() or x", "error:Cannot convert value to boolean"},
      {"false() or not(x)", "3:true"},
      {"1 or 0", "3:true"},
      {"0.0 and 1", "3:false"},
      {"'true' and 'false'", "3:true"},
      {"* = 'x'", "3:false"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Evaluate(test.predicate, r()), test.value) << test.predicate;
}

std::string Call(const char* word, const XPathValue& left, const XPathValue& right)
{
  XPathPredicate engine;
  int index = FindOperatorIndex(engine.operators(), BString(word));
  XPathTokenList arguments(2);
  arguments[0] = left;
  arguments[1] = right;
  try {
    XPathValue value = engine.operators()[static_cast<std::size_t>(index)]->evaluate(NodeSet(), nullptr, arguments);
    return std::to_string(value.type()) + ":" + xpathtest::Text(value.text());
  } catch (const XPathException& error) {
    return "error:" + xpathtest::Text(error.message());
  }
}

TEST(XPathOperatorCallTest, CalledDirectly)
{
  // The left operand is checked against the right one's tag.
  EXPECT_EQ(Call("+", XPathValue("x"), XPathValue(1)), "error:Invalid parameter passed to +: 'x'");
  EXPECT_EQ(Call("*", XPathValue("5"), XPathValue("3")), "error:Incompatible types for XPath operator '*'");
  EXPECT_EQ(Call("mod", XPathValue(-7), XPathValue(3)), "1:-1");
  EXPECT_EQ(Call("mod", XPathValue(INT_MIN), XPathValue(-1)), "1:0");
  EXPECT_EQ(Call("div", XPathValue(INT_MIN), XPathValue(-1)), "2:2.147484e+09");
  EXPECT_EQ(Call("-", XPathValue(INT_MIN), XPathValue(1)), "2:-2.147484e+09");
}

} // namespace
