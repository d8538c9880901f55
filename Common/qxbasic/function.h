// Built-in functions and operators: what the interpreter's expressions
// compute. For now the number formatting that print ... using shares with
// str$.
#pragma once

#include <string>

// Formats `value` by `picture`: either a printf-style conversion of one double
// ("%" with flags, a width and/or a precision, and one of f, e, E, g, G) or a
// picture of "#", "," and at most one "." that fixes the result's length.
// A separator text of two characters or more replaces "," by its first and
// "." by its second character. False when the picture is not valid.
bool FormatUsing(double value, const char* picture, const char* separators, std::string& result);
