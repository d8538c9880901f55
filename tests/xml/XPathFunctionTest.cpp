/*
 * Pins the results of the XPath functions by evaluating small predicates against parsed documents
 * and comparing the outcome as one string. Most tests are tables run in a loop from the same
 * context element; the last passes a node set of its own, because position() and last() depend on
 * it. Failures are part of the tables: an error's message is compared like a value.
 */
#include "XPathTestSupport.h"

#include <gtest/gtest.h>

using namespace vell::ext::xml;
using xmltest::ParsedText;
using xpathtest::Evaluate;

namespace {

// The expected value is the result's type tag, a colon and its text: 0 for strings, 1 for
// integers, 2 for doubles, 3 for booleans. A failing predicate gives "error:" and the message
// instead.
struct Case {
  const char* predicate;
  const char* value;
};

class XPathFunctionTest : public ::testing::Test {
protected:
  // The context node is the root element, so a relative path such as "a" in a predicate selects
  // its children.
  XmlNodeRecord* r() const { return parsed_.root().record(); }

  // The root has six element children. Only the b elements hold numbers, 5 and 7.5, and c is
  // empty, which the sum() and count() rows rely on.
  ParsedText parsed_{"<r><a>x</a><a>y</a><b>5</b><b>7.5</b><c/><d>abc</d></r>", kXmlAllOptions};
};

TEST_F(XPathFunctionTest, StringFunctions)
{
  // Negative arguments are written as "0 - 2" because the parser takes a leading minus as an
  // operator, not as part of the number. A negative start counts as 0 without shortening the
  // piece, so start -2 and count 3 give "hel"; the start 1.9 is cut to 1.
  static const Case kCases[] = {
      // "substring" counts from 0; a count of -1 runs to the end, other
      // negative counts give nothing.
      {"substring('hello', 1, 3)", "0:ell"},
      {"substring('hello', 0 - 2, 3)", "0:hel"},
      {"substring('hello', 2, 0 - 1)", "0:llo"},
      {"substring('hello', 10, 2)", "0:"},
      {"substring('hello', 1, 0 - 2)", "0:"},
      {"substring('hello', 1.9, 2)", "0:el"},
      {"substring('hello', 3, 99)", "0:lo"},
      {"substring('', 0, 1)", "0:"},
      // "substring-after" keeps the separator; a missing or empty separator
      // gives the whole string.
      {"substring-after('a/b/c', '/')", "0:/b/c"},
      {"substring-before('a/b/c', '/')", "0:a"},
      {"substring-after('a/b/c', ':')", "0:a/b/c"},
      {"substring-before('a/b/c', ':')", "0:a/b/c"},
      {"substring-after('abc', '')", "0:abc"},
      {"substring-before('abc', 'a')", "0:"},
      {"contains('abc', 'bc')", "3:true"},
      {"contains('abc', '')", "3:false"},
      {"contains('', '')", "3:false"},
      {"starts-with('abc', 'ab')", "3:true"},
      {"starts-with('abc', '')", "3:true"},
      {"starts-with('ab', 'abc')", "3:false"},
      // Each mapping feeds the next position of the second string.
      {"translate('abc', 'ab', 'bc')", "0:ccc"},
      {"translate('a', 'ab', 'bc')", "0:c"},
      {"translate('abcabc', 'ca', 'CA')", "0:AbCAbC"},
      {"translate('', 'a', 'b')", "0:"},
      {"translate('abc', 'ab', 'x')",
       "error:The second and third parameters to XPath function 'translate' must be the same length"},
      {"normalize-space('  a  b  ')", "0:a  b"},
      {"normalize-space('   ')", "0:"},
      {"string-length('hello')", "1:5"},
      {"string-length('')", "1:0"},
      {"string(12)", "0:12"},
      {"string(1.5)", "0:1.5"},
      {"string(true())", "0:true"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Evaluate(test.predicate, r()), test.value) << test.predicate;
}

TEST_F(XPathFunctionTest, NumberFunctions)
{
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Numeric strings are accepted where
  // a boolean is refused. sum(b) is 5 + 7.5 = 12.5, an empty node set sums to 0, and one node
  // without a number, even an empty one, fails the whole sum.
  static const Case kCases[] = {
      {"round(2.5)", "1:3"},
      {"round(0 - 2.5)", "1:-3"},
      {"round(2.4)", "1:2"},
      {"round(0.5)", "1:1"},
      {"round(0 - 0.5)", "1:-1"},
      {"round('7')", "1:7"},
      {"ceiling(1.2)", "1:2"},
      {"ceiling(0 - 1.2)", "1:-1"},
      {"ceiling(3)", "1:3"},
      {"floor(1.8)", "1:1"},
      {"floor(0 - 1.2)", "1:-2"},
      {"floor('12')", "1:12"},
      {"floor(true())", "error:Invalid parameter passed to floor: 'true'"},
      {"ceiling('x')", "error:Invalid parameter passed to ceiling: 'x'"},
      // Beyond the int range the results stop at its ends, NaN gives 0.
      {"round(1e10)", "1:2147483647"},
      {"floor(0 - 1e10)", "1:-2147483648"},
      {"ceiling('nan')", "1:0"},
      {"round(123456789012)", "1:2147483647"},
      // Sums read the text of each node and are doubles.
      {"sum(b)", "2:1.250000e+01"},
      {"sum(x)", "2:0.000000e+00"},
      {"sum(b/text())", "2:1.250000e+01"},
      {"sum(a)", "error:Node does not contain a valid numeric data for use with function 'sum'"},
      {"sum(c)", "error:Node does not contain a valid numeric data for use with function 'sum'"},
      {"sum('b')", "error:Cannot convert value to nodeset"},
      {"sum(5)", "error:Invalid parameter passed to sum: '5'"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Evaluate(test.predicate, r()), test.value) << test.predicate;
}

TEST_F(XPathFunctionTest, NodeSetAndBooleanFunctions)
{
  // not() accepts a node set and tests whether it is empty, so not(x) is true as no x exists,
  // while boolean() refuses a node set. Text has to be reached through text(): string(a) is empty
  // but string(a/text()) gives "x".
  static const Case kCases[] = {
      {"count(a)", "1:2"},
      {"count(*)", "1:6"},
      {"count(x)", "1:0"},
      {"count(a/text())", "1:2"},
      {"count('x')", "error:Cannot convert value to nodeset"},
      {"count(5)", "error:Invalid parameter passed to count: '5'"},
      // An element has no value of its own.
      {"string(a)", "0:"},
      {"string-length(a)", "1:0"},
      {"string(a/text())", "0:x"},
      {"string-length(d/text())", "1:3"},
      {"boolean('abc')", "3:false"},
      {"boolean('false')", "3:true"},
      {"not('false')", "3:false"},
      {"boolean(0)", "3:false"},
      {"boolean(0.5)", "3:true"},
      {"boolean(1 div 2)", "3:true"},
      {"boolean(a)", "error:Cannot convert value to boolean"},
      {"not(a)", "3:false"},
      {"not(x)", "3:true"},
      {"not(0)", "3:true"},
      {"true()", "3:true"},
      {"false()", "3:false"},
      {"name()", "0:r"},
      {"local-name()", "0:r"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Evaluate(test.predicate, r()), test.value) << test.predicate;
}

TEST(XPathContextFunctionTest, NamesPositionsAndLast)
{
  ParsedText parsed("<x:y>t<b/><c/></x:y>", kXmlAllOptions);
  XmlNodeRecord* element = parsed.root().record();
  // The children are in document order: the text "t", then b and c.
  XmlNodeRecord* text = element->children[0];
  XmlNodeRecord* b = element->children[1];
  XmlNodeRecord* c = element->children[2];
  EXPECT_EQ(Evaluate("local-name()", element), "0:y");
  EXPECT_EQ(Evaluate("name()", element), "0:x:y");
  EXPECT_EQ(Evaluate("name()", text), "0:");
  EXPECT_EQ(Evaluate("local-name()", text), "0:");

  // The set is handed over explicitly, as position() is the node's index in it plus one: c at
  // index 2 gives 3.
  NodeSet nodes(3);
  nodes[0] = text;
  nodes[1] = b;
  nodes[2] = c;
  EXPECT_EQ(Evaluate("position()", c, nodes), "1:3");
  EXPECT_EQ(Evaluate("position()", b, nodes), "1:2");
  // A node that is not in the set gets position 1.
  EXPECT_EQ(Evaluate("position()", element, nodes), "1:1");
  EXPECT_EQ(Evaluate("last()", b, nodes), "1:3");
  // Without a set argument last() sees no nodes and gives 0.
  EXPECT_EQ(Evaluate("last()", b), "1:0");
}

} // namespace
