#include "xml/XPathParser.h"

#include "xml/StringTokenizer.h"
#include "xml/XPathPredicate.h"

#include <vector>

namespace vell::ext::xml {

namespace {

using Tokens = std::vector<BString>;

const char kDelimiters[] = " (),+=-*!<>";

StringTokenizer MakeTokenizer()
{
  StringTokenizer tokenizer;
  tokenizer.addQuotePair(BString("\""), BString("\""), 1);
  tokenizer.addQuotePair(BString("'"), BString("'"), 1);
  tokenizer.addQuotePair(BString("["), BString("]"), 2);
  tokenizer.addQuotePair(BString("("), BString(")"), 2);
  return tokenizer;
}

Tokens Split(const StringTokenizer& tokenizer, const BString& text)
{
  BStringArray pieces =
      tokenizer.tokenize(text, BString(kDelimiters), kTokenKeepDelimiters | kTokenTrim | kTokenSkipEmpty);
  Tokens tokens;
  tokens.reserve(static_cast<std::size_t>(pieces.size()));
  for (int i = 0; i < pieces.size(); ++i)
    tokens.push_back(pieces[i]);
  return tokens;
}

void Erase(Tokens& tokens, std::size_t i)
{
  tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i));
}

// A top-level group comes back from the tokenizer as one piece; splitting
// every piece again, and visiting the inserted pieces in turn, opens nested
// groups level by level.
void Flatten(const StringTokenizer& tokenizer, Tokens& tokens)
{
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Tokens pieces = Split(tokenizer, tokens[i]);
    if (pieces.size() > 1) {
      tokens[i] = pieces[0];
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, pieces.begin() + 1, pieces.end());
    }
  }
}

// "substring-before" and "a-b" become one token; a "-" after a space stays
// an operator, so "a - b" and "a -b" subtract.
void JoinHyphenatedNames(Tokens& tokens)
{
  std::size_t i = 1;
  while (i + 1 < tokens.size()) {
    if (!TextIs(tokens[i], "-") || TextIs(tokens[i - 1], " ")) {
      ++i;
      continue;
    }
    tokens[i - 1] += "-";
    if (tokens[i + 1].trim().length() > 0) {
      tokens[i - 1] += tokens[i + 1];
      Erase(tokens, i + 1);
    }
    Erase(tokens, i);
  }
}

void RemoveBlankTokens(Tokens& tokens)
{
  std::erase_if(tokens, [](const BString& token) { return token.trim().length() == 0; });
}

// "!=", "<=", ">=" from their two characters (the spaces between are gone by
// now), and a "*" that ends a name test joins the name: "@*", "a/*",
// "child::*". After an operator, a number or "(" the "*" multiplies.
void JoinCompoundOperators(Tokens& tokens)
{
  std::size_t i = 0;
  while (i < tokens.size()) {
    if (tokens[i].length() != 1) {
      ++i;
      continue;
    }
    char c = *tokens[i].data();
    if ((c == '!' || c == '<' || c == '>') && i + 1 < tokens.size() && TextIs(tokens[i + 1], "=")) {
      tokens[i] += "=";
      Erase(tokens, i + 1);
      ++i;
    } else if (c == '*' && i > 0 && !IsOperatorToken(tokens[i - 1]) && !tokens[i - 1].isDouble() &&
               !TextIs(tokens[i - 1], "(")) {
      tokens[i - 1] += "*";
      Erase(tokens, i);
    } else {
      ++i;
    }
  }
}

bool IsOperatorOrParenthesis(const BString& token)
{
  return IsOperatorToken(token) || TextIs(token, "(") || TextIs(token, ")");
}

// Operands that follow each other without an operator become one token. The
// flag starts clear, so a second token that is an operand always joins the
// first, and the last token never joins the one before it.
void JoinAdjacentOperands(Tokens& tokens)
{
  bool afterOperator = false;
  std::size_t i = 1;
  while (i + 1 < tokens.size()) {
    if (IsOperatorOrParenthesis(tokens[i])) {
      afterOperator = true;
      ++i;
    } else if (afterOperator) {
      afterOperator = false;
      ++i;
    } else {
      tokens[i - 1] += tokens[i];
      Erase(tokens, i);
    }
  }
}

// "text()", "node()", "comment()" and "processing-instruction()" are node
// tests, so their empty parentheses join the name; a function name keeps its
// own.
void JoinNodeTestParentheses(Tokens& tokens, const XPathPredicate& predicate)
{
  std::size_t i = 1;
  while (i + 1 < tokens.size()) {
    if (TextIs(tokens[i], "(") && TextIs(tokens[i + 1], ")") && !predicate.isFunction(tokens[i - 1])) {
      tokens[i - 1] += "()";
      tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                   tokens.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else {
      ++i;
    }
  }
}

XPathValue Classify(const BString& token, const XPathPredicate& predicate)
{
  if (IsOperatorToken(token))
    return XPathValue(token, kXPathOperatorWord);
  if (TextIs(token, "(") || TextIs(token, ")"))
    return XPathValue(token, kXPathParenthesis);
  // "true" and "false" are taken here, so there are no boolean literals.
  if (predicate.isFunction(token))
    return XPathValue(token, kXPathFunctionName);
  if (token.isDouble())
    return XPathValue(token, token.isInteger(10) ? kXPathInteger : kXPathDouble);
  int length = token.length();
  if (length > 0) {
    char first = *token.data();
    char last = *token.at(length - 1);
    if ((first == '"' || first == '\'') && first == last)
      return XPathValue(length > 2 ? token.mid(1, length - 2) : BString::empty, kXPathString);
  }
  return XPathValue(token, kXPathNodeSet);
}

} // namespace

bool IsOperatorToken(const BString& text)
{
  static const char* const kWords[] = {"=", "!=",  "<",    "<=",  ">",  ">=",  "+", "-",
                                       "*", "div", "mult", "mod", "or", "and", ","};
  for (const char* word : kWords) {
    if (TextIs(text, word))
      return true;
  }
  return false;
}

XPathTokenList XPathPredicate::parse(const BString& text) const
{
  StringTokenizer tokenizer = MakeTokenizer();
  Tokens tokens = Split(tokenizer, text);
  Flatten(tokenizer, tokens);
  JoinHyphenatedNames(tokens);
  RemoveBlankTokens(tokens);
  JoinCompoundOperators(tokens);
  JoinAdjacentOperands(tokens);
  JoinNodeTestParentheses(tokens, *this);

  XPathTokenList list(static_cast<int>(tokens.size()));
  for (std::size_t i = 0; i < tokens.size(); ++i)
    list[static_cast<int>(i)] = Classify(tokens[i], *this);
  return list;
}

} // namespace vell::ext::xml
