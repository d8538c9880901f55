// Walking UTF-8 text one character at a time. A byte that does not start a
// well-formed sequence (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a sequence cut short) is one character of
// its own, U+FFFD, so that no sequence is ever split and nothing is skipped.
#pragma once

#include <cstddef>

namespace gdi {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character at text[*pos] (pos < size); *pos moves past it.
char32_t NextCharacter(const char* text, std::size_t size, std::size_t* pos);

} // namespace gdi
