// The lexical side of predicates: XPathPredicate::parse cuts a predicate text
// into a flat list of typed tokens (XPathValue with the tags of
// XPathValue.h), once per predicate when its location path is parsed.
//
// The parser only decides where tokens begin and end and what each one is;
// grouping and precedence are left to evaluation. It splits at spaces,
// parentheses, "," and the operator characters outside quotes and brackets,
// then joins pieces back: hyphenated names ("substring-before", "a-b", but
// not "a - b"), two-character operators, a "*" that ends a name test ("@*",
// "a/*"), runs of operands, and node tests written with parentheses
// ("text()"). The joins are part of the language: "(a)" is the path "(a"
// followed by ")", and "-1" is an operator and a number.
#pragma once

#include "xml/BString.h"

namespace vell::ext::xml {

using vell::common::BString;

// The 15 operator words: "=", "!=", "<", "<=", ">", ">=", "+", "-", "*",
// "div", "mult", "mod", "or", "and", ",". "mult" has no operator and ","
// separates function arguments.
bool IsOperatorToken(const BString& text);

} // namespace vell::ext::xml
