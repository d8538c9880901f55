// The two-operand operators of predicate expressions. They are functions of
// two arguments, left and right, chosen by the predicate evaluator by their
// word and their place in the list, which is their precedence.
//
// Arithmetic and comparison pick a number class from the operand tags: a
// double operand makes both doubles, else an integer operand makes both
// 32-bit integers, else the operands are compared as text; strings that look
// like numbers are not numbers here ('5' < '10' compares text).
#pragma once

#include "xml/XPathFunction.h"

#include <memory>
#include <vector>

namespace vell::ext::xml {

// The 13 operators, lowest precedence first: "or", "and", "=", "!=", "<=",
// "<", ">=", ">", "+", "-", "*", "div", "mod".
std::vector<std::unique_ptr<XPathFunction>> MakeXPathOperators();

} // namespace vell::ext::xml
