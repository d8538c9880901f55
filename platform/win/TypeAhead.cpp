/*
 * Collects typed bytes into a folded search text and finds the item that starts with it. Add joins
 * bytes into characters and folds them; Find then folds each item's text the same way through
 * StartsWithFolded, so both sides compare in one case. The typed text lasts between calls until a
 * pause, a control byte or Reset clears it.
 */
#include "platform/win/TypeAhead.h"

#include "platform/gdi/Utf8.h"
#include "platform/win/VirtualKeys.h"

namespace win {

namespace {

// Upper case on the even code of a pair, lower case on the odd one after it.
bool EvenUpper(char32_t c, char32_t first, char32_t last)
{
  // Parity counts from `first`, so a range may start on an odd code: 0x139 folds to 0x13A.
  return c >= first && c <= last && (c - first) % 2 == 0;
}

} // namespace

char32_t FoldCase(char32_t c)
{
  if (c < 0x80)
    return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  // Latin-1 and Latin Extended-A.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
    return c + 0x20;
  if (c == 0x130)
    return 'i';
  if (c == 0x178)
    return 0xFF;
  if (EvenUpper(c, 0x100, 0x12F) || EvenUpper(c, 0x132, 0x137) || EvenUpper(c, 0x139, 0x148) ||
      EvenUpper(c, 0x14A, 0x177) || EvenUpper(c, 0x179, 0x17E))
    return c + 1;
  // Greek, its accented capitals and final sigma.
  if (c == 0x386)
    return 0x3AC;
  // The accented capitals lie at other distances than the plain letters: 0x388 + 37 is 0x3AD.
  if (c >= 0x388 && c <= 0x38A)
    return c + 37;
  if (c == 0x38C)
    return 0x3CC;
  if (c == 0x38E || c == 0x38F)
    return c + 63;
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
    return c + 0x20;
  if (c == 0x3C2)
    return 0x3C3;
  // Cyrillic.
  if (c >= 0x400 && c <= 0x40F)
    return c + 80;
  if (c >= 0x410 && c <= 0x42F)
    return c + 0x20;
  if (EvenUpper(c, 0x460, 0x481) || EvenUpper(c, 0x48A, 0x4BF) || EvenUpper(c, 0x4D0, 0x52F))
    return c + 1;
  if (c >= 0x4C1 && c <= 0x4CE && (c - 0x4C1) % 2 == 0)
    return c + 1;
  // Latin Extended Additional (Vietnamese and Welsh letters among them).
  if (EvenUpper(c, 0x1E00, 0x1E95) || EvenUpper(c, 0x1EA0, 0x1EFF))
    return c + 1;
  return c;
}

// `prefix` must be folded already, since only `text` is folded here. An empty prefix matches any
// text.
bool StartsWithFolded(std::string_view text, std::u32string_view prefix)
{
  std::size_t pos = 0;
  for (const char32_t wanted : prefix) {
    if (pos >= text.size())
      return false;
    if (FoldCase(gdi::NextCharacter(text.data(), text.size(), &pos)) != wanted)
      return false;
  }
  return true;
}

bool MovesSelection(WPARAM key)
{
  switch (key) {
  case VK_UP:
  case VK_DOWN:
  case VK_LEFT:
  case VK_RIGHT:
  case VK_HOME:
  case VK_END:
  case VK_PRIOR:
  case VK_NEXT:
    return true;
  default:
    return false;
  }
}

bool TypeAhead::Add(unsigned char byte, DWORD now)
{
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
  // ms, no pause.
  const bool paused = now - last_ > kPause;
  last_ = now;
  if (byte == '\b' || byte < 0x20 || byte == 0x7F) {
    Reset();
    return false;
  }
  // Must come before the joiner takes the byte, or a character left half typed before the pause
  // would mix with the new one.
  if (paused)
    Reset();
  const std::string characters = joiner_.Add(byte);
  std::size_t pos = 0;
  while (pos < characters.size())
    typed_.push_back(FoldCase(gdi::NextCharacter(characters.data(), characters.size(), &pos)));
  // False while a multi-byte character is still incomplete, as nothing new can be searched for
  // yet.
  return !characters.empty();
}

void TypeAhead::Reset()
{
  typed_.clear();
  joiner_.Reset();
}

long long TypeAhead::Find(long long count, long long current,
                          const std::function<std::string_view(long long)>& textOf) const
{
  if (typed_.empty() || count <= 0)
    return -1;
  // "ttt" steps through the items starting with "t" rather than looking for
  // one that starts with "ttt".
  const bool stepping = typed_.find_first_not_of(typed_[0]) == std::u32string::npos;
  const std::u32string_view wanted = stepping ? std::u32string_view(typed_).substr(0, 1) : typed_;
  // Stepping starts past the current item and reaches it last, so a sole match stays selected.
  // With 5 items and the last one current, `from` is 5 and the modulo below wraps it to 0.
  const long long from = (current < 0 || current >= count) ? 0 : (stepping ? current + 1 : current);
  for (long long step = 0; step < count; ++step) {
    const long long i = (from + step) % count;
    if (StartsWithFolded(textOf(i), wanted))
      return i;
  }
  return -1;
}

} // namespace win
