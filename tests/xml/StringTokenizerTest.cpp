/*
 * Checks how a text is cut at delimiter characters while stretches inside registered quote pairs
 * stay whole. A table runs texts through three tokenizer set-ups, and a last test shows that the
 * pieces point into the input.
 */
#include "xml/StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vell::ext::xml;

namespace {
std::vector<std::string> Tokens(const StringTokenizer& tokenizer, const char* text, const char* delimiters, int flags)
{
  BStringArray tokens = tokenizer.tokenize(BString(text), BString(delimiters), flags);
  std::vector<std::string> result;
  // Pieces are views and need not end in a terminator, so the length bounds each copy; null data
  // becomes an empty string.
  for (int i = 0; i < tokens.size(); ++i)
    result.emplace_back(tokens[i].data() ? std::string(tokens[i].data(), tokens[i].length()) : std::string());
  return result;
}

// The three configurations of the XPath engine.
StringTokenizer Quotes(bool parentheses)
{
  StringTokenizer tokenizer;
  tokenizer.addQuotePair(BString("\""), BString("\""), 1);
  tokenizer.addQuotePair(BString("'"), BString("'"), 1);
  tokenizer.addQuotePair(BString("["), BString("]"), 2);
  if (parentheses)
    tokenizer.addQuotePair(BString("("), BString(")"), 2);
  return tokenizer;
}
} // namespace

TEST(StringTokenizerTest, SplitsAtDelimitersOutsideQuotePairs)
{
  using List = std::vector<std::string>;
  StringTokenizer plain;
  StringTokenizer steps = Quotes(false);
  StringTokenizer predicates = Quotes(true);
  const char* kPredicate = " (),+=-*!<>";
  // Rows with 7 return the delimiters as tokens, rows with 6 or 0 drop them; " x " is trimmed
  // under 6 but kept under 4. Pairs nest and shield each other: in "(a = ')')" the quoted
  // parenthesis does not close the group, so "a = ')'" comes out whole.
  struct Case {
    const StringTokenizer& tokenizer;
    const char* text;
    const char* delimiters;
    int flags;
    List expected;
  } cases[] = {
      {plain, "a  b", " ", 7, {"a", " ", " ", "b"}},
      {plain, "a,,b", ",", 0, {"a", "b"}},
      {plain, " x ", ",", 6, {"x"}},
      {plain, " x ", ",", 4, {" x "}},
      {plain, "   ", ",", 4, {}},
      {plain, "", ",", 0, {}},
      {plain, " whole text ", "", 2, {"whole text"}},
      {predicates, "'a b' = x", kPredicate, 7, {"'a b'", " ", "=", " ", "x"}},
      {predicates, "f(a, b)", kPredicate, 7, {"f", "(", "a, b", ")"}},
      {predicates, "(a = ')')", kPredicate, 7, {"(", "a = ')'", ")"}},
      {predicates, "(a", kPredicate, 7, {"(", "a"}},
      {steps, "[a[1]]", "[]", 6, {"a[1]"}},
      {steps, "//a[@b='x/y']/c|/d", "/|", 7, {"/", "/", "a[@b='x/y']", "/", "c", "|", "/", "d"}},
      {steps, "x[\"[\"]", "[]", 6, {"x", "\"[\""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tokens(c.tokenizer, c.text, c.delimiters, c.flags), c.expected) << "\"" << c.text << "\"";
}

TEST(StringTokenizerTest, PiecesAreViewsOfTheInput)
{
  BString text("alpha,beta");
  BStringArray tokens = StringTokenizer().tokenize(text, BString(","), 0);
  ASSERT_EQ(tokens.size(), 2);
  // "beta" starts at offset 6, after five letters and the comma.
  EXPECT_EQ(tokens[1].data(), text.data() + 6);
}
