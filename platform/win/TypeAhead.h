// Finding an item of a list or tree by typing the start of its text, as
// desktop list and tree controls do. The characters typed without a pause of
// more than a second form the text searched for, without regard to letter
// case; the same character typed again steps to the next item that starts
// with it; Backspace, a pause, or the user moving the selection by other
// means start over. WM_CHAR brings the UTF-8 bytes one by one, and a name
// may hold any letter, so the search works on whole characters.
#pragma once

#include "platform/win/EditText.h"
#include "platform/win/UserTypes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace win {

// The lower-case form of a letter of the Latin, Greek and Cyrillic scripts;
// any other character as it is.
char32_t FoldCase(char32_t c);

// Whether `text` (UTF-8) begins with `prefix` (folded characters), letter
// case left aside.
bool StartsWithFolded(std::string_view text, std::u32string_view prefix);

// Whether the key moves the selection of a list or tree, which ends a
// search.
bool MovesSelection(WPARAM key);

class TypeAhead {
public:
  // A longer pause than this starts a new search.
  static constexpr DWORD kPause = 1000;

  // Takes one WM_CHAR byte typed at `now` (GetTickCount). True when it
  // completed a character, so that the caller should search.
  bool Add(unsigned char byte, DWORD now);
  void Reset();

  // The item to select among `count` items, `current` the selected one (-1
  // for none), `textOf` giving an item's text; -1 when none matches. A first
  // character, or the same one again, looks from the item after the current
  // one; more of a text keeps the current item while it still matches.
  long long Find(long long count, long long current, const std::function<std::string_view(long long)>& textOf) const;

  // What has been typed so far, folded.
  const std::u32string& Typed() const { return typed_; }

private:
  std::u32string typed_;
  DWORD last_ = 0;
  CharacterJoiner joiner_;
};

} // namespace win
