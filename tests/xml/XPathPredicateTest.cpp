/*
 * Runs predicate texts through the parser and the evaluator and compares each outcome as one
 * string. Evaluate writes a value as its type number, a colon and its text, and an XPathException
 * as "error:" and the message, so one comparison covers type, text and failure. The two tables
 * pass no node and an empty node set; the last test evaluates one token list for several nodes.
 */
#include "XPathTestSupport.h"

#include <gtest/gtest.h>

using namespace vell::ext::xml;
using xpathtest::Evaluate;

namespace {

struct Case {
  const char* predicate;
  const char* value;
};

// The operands make a wrong grouping visible: 10 - 2 - 3 is 5 from the left but 11 from the right,
// and 4 * 5 mod 3 is 4 * 2 = 8, not 20 mod 3 = 2. In "2 = 2 != 3" the != gives true first, and 2 =
// true is false.
TEST(XPathPredicateTest, OperatorsReduceByPrecedenceThenFromTheLeft)
{
  static const Case kCases[] = {
      {"1 + 2 * 3", "1:7"},
      {"2 * 3 + 1", "1:7"},
      {"10 - 2 - 3", "1:5"},
      // "mod" binds tighter than "*": 4 * (5 mod 3).
      {"4 * 5 mod 3", "1:8"},
      // "<" before "=", "!=" before "=", "and" before "or".
      {"2 < 1 = false()", "3:true"},
      {"2 = 2 != 3", "3:false"},
      {"true() or false() and false()", "3:true"},
      {"1 = 1 and 2 = 3 or 4 > 3", "3:true"},
      // A lone token keeps its text and tag.
      {"007", "1:007"},
      {"2.50", "2:2.50"},
      {"a/b", "4:a/b"},
      {"'x'", "0:x"},
      {"*", "5:*"},
      {"true", "7:true"},
      {"concat('a', ',', 'b')", "0:ab"},
      {"concat()", "0:"},
      {"concat('a', 'b', 'c')", "0:abc"},
      {"concat(1 + 1, 'x')", "0:2x"},
      {"substring(concat('ab', 'cd'), 1, 2)", "0:bc"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Evaluate(test.predicate), test.value) << test.predicate;
}

// The last two rows show the order of the checks: beside 'x' the pair is compatible and 'abc' is
// then refused as a boolean, beside true() the pair itself is refused.
TEST(XPathPredicateTest, ErrorsCarryTheirExactTexts)
{
  static const Case kCases[] = {
      {"(a or b)", "error:Invalid XPath expression given"},
      {"(1) = 1", "error:Invalid XPath expression given"},
      {"count(a) * 2", "error:Invalid XPath expression given"},
      {"'(' = x", "error:Invalid XPath expression given"},
      {"1 )", "error:Invalid XPath expression given"},
      {"concat(1", "error:Invalid XPath expression given"},
      {"x = (1)", "error:Invalid operation specified in XPath expression"},
      {"2 mult 3", "error:Invalid operation specified in XPath expression"},
      {"1, 2", "error:Invalid operation specified in XPath expression"},
      {"", "error:Invalid operation specified in XPath expression"},
      {"1 2 3", "error:Invalid operation specified in XPath expression"},
      {"true() 1 2", "error:Invalid XPath operator '1'"},
      {"substring('abc', 1)", "error:Invalid number of arguments passed to XPath function 'substring'"},
      {"last(1)", "error:Invalid number of arguments passed to XPath function 'last'"},
      {"substring('abc', , 1)", "error:Invalid number of arguments passed to XPath function 'substring'"},
      {"price > 10", "error:Parameters on the left and right side of an operation must be compatible"},
      {"10 < price", "error:Parameters on the left and right side of an operation must be compatible"},
      {"'a' = 1", "error:Parameters on the left and right side of an operation must be compatible"},
      {"count(5)", "error:Invalid parameter passed to count: '5'"},
      {"substring('abc', 'x', 1)", "error:Invalid parameter passed to substring: 'x'"},
      {"not('abc')", "error:Invalid parameter passed to not: 'abc'"},
      {"'abc' or 'x'", "error:Invalid parameter passed to or: 'abc'"},
      {"'abc' or true()", "error:Parameters on the left and right side of an operation must be compatible"},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Evaluate(test.predicate), test.value) << test.predicate;
}

TEST(XPathPredicateTest, TheParsedListServesEveryNode)
{
  xmltest::ParsedText parsed("<r><a>x</a><a>y</a></r>", kXmlAllOptions);
  XmlNodeRecord* r = parsed.root().record();
  XPathPredicate engine;
  XPathTokenList tokens = engine.parse(BString("position() = last() and a/text() = 'x'"));
  NodeSet nodes(2);
  nodes[0] = r->children[0];
  nodes[1] = r;
  // r is second of two, so position() and last() are both 2; its first child is at position 1 and
  // fails. Asking for r again shows that the run in between changed nothing.
  EXPECT_EQ(xpathtest::Text(engine.evaluate(tokens, nodes, r).text()), "true");
  EXPECT_EQ(xpathtest::Text(engine.evaluate(tokens, nodes, r->children[0]).text()), "false");
  EXPECT_EQ(xpathtest::Text(engine.evaluate(tokens, nodes, r).text()), "true");
  // Evaluating consumes no tokens; each bracket counts as one, and so does the whole path
  // a/text().
  EXPECT_EQ(tokens.size(), 11);
}

} // namespace
