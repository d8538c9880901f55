/*
 * Pins how a predicate is split into typed tokens before it is evaluated, and which words count as
 * operators or functions. A helper writes the token list as one string, so each table row shows
 * the whole split, including cases where spacing or the preceding token changes the meaning.
 */
#include "XPathTestSupport.h"

#include "xml/XPathParser.h"

#include <gtest/gtest.h>

#include <string>

using namespace vell::ext::xml;
using xpathtest::Text;

namespace {

// Tokens as «text» and tag, separated by spaces.
std::string Tokens(const char* predicate)
{
  // The number after each token is its type tag. In the rows below 0 marks string literals, 1
  // integers, 2 doubles, 4 paths, 5 operators and commas, 6 parentheses and 7 known function
  // names.
  XPathPredicate engine;
  XPathTokenList tokens = engine.parse(BString(predicate));
  std::string text;
  for (int i = 0; i < tokens.size(); ++i)
    text += (i ? " " : "") + ("«" + Text(tokens[i].text()) + "»") + std::to_string(tokens[i].type());
  return text;
}

// An empty expected string stands for an empty token list, as for a predicate of spaces only.
struct Case {
  const char* predicate;
  const char* tokens;
};

TEST(XPathParserTest, TokenListsOfPredicates)
{
  // A bare word is tagged by whether it names a function: "title" is a path, but "name" and "true"
  // get the function tag even without parentheses. An unknown name before a parenthesis stays a
  // path, as f and g do, while concat is a function. An exponent makes a number a double, so "1e3"
  // has tag 2 where "007" has 1. Quotes are removed from literals, and what they held is not
  // split: 'a(b' stays one token.
  static const Case kCases[] = {
      {"substring-before(@a, '-')", "«substring-before»7 «(»6 «@a»4 «,»5 «-»0 «)»6"},
      {"position() = last()", "«position»7 «(»6 «)»6 «=»5 «last»7 «(»6 «)»6"},
      {"text() = 'x'", "«text()»4 «=»5 «x»0"},
      {"title = text()", "«title»4 «=»5 «text()»4"},
      {"name = text()", "«name»7 «=»5 «text()»4"},
      {"node() or comment()", "«node()»4 «or»5 «comment()»4"},
      {"processing-instruction()", "«processing-instruction()»4"},
      // Hyphens join names unless a space stands before them.
      {"a-b", "«a-b»4"},
      {"a -b", "«a»4 «-»5 «b»4"},
      {"a - b", "«a»4 «-»5 «b»4"},
      {"a- b", "«a-»4 «b»4"},
      {"-1", "«-»5 «1»1"},
      {"0 - 1", "«0»1 «-»5 «1»1"},
      // "*" multiplies after an operator, a number or "(", else ends a name.
      {"2 * 3", "«2»1 «*»5 «3»1"},
      {"price * 2", "«price*»4 «2»1"},
      {"@*", "«@*»4"},
      {"a/* = 'x'", "«a/*»4 «=»5 «x»0"},
      {"child::*", "«child::*»4"},
      {"* = 'x'", "«*»5 «=»5 «x»0"},
      {"count(a) * 2", "«count»7 «(»6 «a)*»4 «2»1"},
      // Two-character operators, also with a space between.
      {"a != b", "«a»4 «!=»5 «b»4"},
      {"a <= b", "«a»4 «<=»5 «b»4"},
      {"a >= b", "«a»4 «>=»5 «b»4"},
      {"a ! = b", "«a»4 «!=»5 «b»4"},
      {"a!b", "«a!»4 «b»4"},
      {"a < b", "«a»4 «<»5 «b»4"},
      // Numbers and literals.
      {"1.5", "«1.5»2"},
      {"15", "«15»1"},
      {"1e3", "«1e3»2"},
      {"007", "«007»1"},
      {"'true'", "«true»0"},
      {"\"a b\"", "«a b»0"},
      {"true", "«true»7"},
      {"'a(b'", "«a(b»0"},
      {"''", "«»0"},
      // Groups are opened level by level; the second token joins the first.
      {"(a)", "«(a»4 «)»6"},
      {"(a or b)", "«(a»4 «or»5 «b»4 «)»6"},
      {"f(g(1, 2), 3)", "«f»4 «(»6 «g»4 «(»6 «1»1 «,»5 «2»1 «)»6 «,»5 «3»1 «)»6"},
      {"concat('a', ',', 'b')", "«concat»7 «(»6 «a»0 «,»5 «,»0 «,»5 «b»0 «)»6"},
      {"a[b = 'c d'] = 1", "«a[b = 'c d']»4 «=»5 «1»1"},
      {"a b c d", "«abc»4 «d»4"},
      {"2 mult 3", "«2»1 «mult»5 «3»1"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& test : kCases)
    EXPECT_EQ(Tokens(test.predicate), test.tokens) << test.predicate;
}

TEST(XPathParserTest, OperatorWordsAndFunctionNames)
{
  // Matching is exact and depends on case: "DIV" and "==" are refused below, and so is the empty
  // word.
  for (const char* word : {"=", "!=", "<", "<=", ">", ">=", "+", "-", "*", "div", "mult", "mod", "or", "and", ","})
    EXPECT_TRUE(IsOperatorToken(BString(word))) << word;
  for (const char* word : {"!", "==", "DIV", "xor", "", "|"})
    EXPECT_FALSE(IsOperatorToken(BString(word))) << word;

  XPathPredicate engine;
  for (const char* name : {"count",
                           "last",
                           "local-name",
                           "name",
                           "position",
                           "concat",
                           "contains",
                           "normalize-space",
                           "starts-with",
                           "string",
                           "string-length",
                           "substring",
                           "substring-after",
                           "substring-before",
                           "translate",
                           "ceiling",
                           "floor",
                           "round",
                           "sum",
                           "boolean",
                           "false",
                           "not",
                           "true"})
    EXPECT_TRUE(engine.isFunction(BString(name))) << name;
  // "Count" fails for its capital letter. "mult" is an operator word and must not be taken for a
  // function as well.
  for (const char* name : {"Count", "id", "lang", "number", "mult"})
    EXPECT_FALSE(engine.isFunction(BString(name))) << name;
  // The index is a position in the engine's operator list, so reordering that list changes these
  // numbers.
  EXPECT_EQ(FindOperatorIndex(engine.operators(), BString("or")), 0);
  EXPECT_EQ(FindOperatorIndex(engine.operators(), BString("mod")), 12);
  // "mult" and the comma pass as operator tokens but have no entry in the list, so a caller must
  // check for -1 before using the result as an index.
  EXPECT_EQ(FindOperatorIndex(engine.operators(), BString("mult")), -1);
  EXPECT_EQ(FindOperatorIndex(engine.operators(), BString(",")), -1);
}

} // namespace
