/*
 * Edits a UTF-8 byte string, which may hold broken sequences, together with a selection made of
 * two byte offsets. Positions given by callers pass through Snap before they are stored, and
 * gdi::NextCharacter decides where characters end, so stepping, snapping and counting agree. After
 * SetText, edits go through ReplaceSelection: the two erasers turn a bare caret into a
 * one-character selection and then replace it with nothing. CharacterJoiner shares only the byte
 * tests and gathers single bytes until a character is whole.
 */
#include "platform/win/EditText.h"

#include "platform/gdi/Utf8.h"

#include <algorithm>

namespace win {

namespace {

bool IsContinuation(unsigned char byte)
{
  return (byte & 0xC0) == 0x80;
}

// How long the sequence a byte starts claims to be; 1 for a byte that starts
// none.
std::size_t ClaimedLength(unsigned char byte)
{
  // C0, C1 and F5 to FF fall through to 1, since no valid UTF-8 sequence starts with them.
  if (byte >= 0xC2 && byte <= 0xDF)
    return 2;
  if (byte >= 0xE0 && byte <= 0xEF)
    return 3;
  if (byte >= 0xF0 && byte <= 0xF4)
    return 4;
  return 1;
}

} // namespace

void EditText::SetText(std::string_view text)
{
  text_.assign(text);
  anchor_ = caret_ = 0;
}

void EditText::Select(std::size_t anchor, std::size_t caret)
{
  anchor_ = Snap(anchor);
  caret_ = Snap(caret);
}

void EditText::MoveCaret(std::size_t caret, bool extend)
{
  caret_ = Snap(caret);
  if (!extend)
    anchor_ = caret_;
}

void EditText::ReplaceSelection(std::string_view text)
{
  // Taken before the replacement, because the caret is computed from it afterwards. If C3 goes in
  // at 0 before a lone A9, the two bytes join, offset 1 lies inside the new character, and Snap
  // yields 0.
  const std::size_t start = SelectionStart();
  text_.replace(start, SelectionEnd() - start, text);
  // What came in may join with neither neighbour: a broken sequence stays a
  // run of single bytes, so the new caret is a boundary by construction, but
  // snapping keeps that true whatever was pasted.
  anchor_ = caret_ = Snap(start + text.size());
}

bool EditText::EraseBackward()
{
  if (!HasSelection()) {
    if (caret_ == 0)
      return false;
    // Moving the anchor selects the one character before the caret, so the shared replacement
    // below does the removal.
    anchor_ = PreviousBoundary(caret_);
  }
  ReplaceSelection({});
  return true;
}

bool EditText::EraseForward()
{
  if (!HasSelection()) {
    if (caret_ >= text_.size())
      return false;
    anchor_ = NextBoundary(caret_);
  }
  ReplaceSelection({});
  return true;
}

std::size_t EditText::NextBoundary(std::size_t pos) const
{
  if (pos >= text_.size())
    return text_.size();
  gdi::NextCharacter(text_.data(), text_.size(), &pos);
  return pos;
}

std::size_t EditText::PreviousBoundary(std::size_t pos) const
{
  if (pos == 0)
    return 0;
  pos = std::min(pos, text_.size());
  // The byte before a boundary belongs to the previous character, so snapping it finds that
  // character's start.
  return Snap(pos - 1);
}

std::size_t EditText::Snap(std::size_t pos) const
{
  if (pos >= text_.size())
    return text_.size();
  // A character spans its first byte and continuation bytes only, so every
  // other byte is a boundary, and no character holds more than three
  // continuation bytes: the walk starts at most three bytes back.
  std::size_t start = pos;
  while (start > 0 && pos - start < 3 && IsContinuation(static_cast<unsigned char>(text_[start])))
    --start;
  if (start > 0 && IsContinuation(static_cast<unsigned char>(text_[start])))
    return pos; // four continuation bytes in a row: `pos` is a stray one
  // Decodes forward from the candidate until a character reaches past `pos`. In "a" E2 82 AC,
  // `pos` 3 walks back to 1, the next character ends at 4, and 1 is returned. It ends only because
  // NextCharacter moves forward.
  std::size_t at = start;
  for (;;) {
    std::size_t next = at;
    gdi::NextCharacter(text_.data(), text_.size(), &next);
    if (next > pos)
      return at;
    at = next;
  }
}

EditText::Kind EditText::KindAt(std::size_t pos) const
{
  const unsigned char byte = static_cast<unsigned char>(text_[pos]);
  if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n')
    return Kind::Blank;
  // Setting bit 0x20 folds ASCII capitals, 'A' (0x41) becoming 'a' (0x61). Bytes from 0x80 up
  // count as word characters, so accented words stay in one piece.
  if (byte >= 0x80 || byte == '_' || (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'))
    return Kind::Word;
  return Kind::Other;
}

std::size_t EditText::NextWordStart(std::size_t pos) const
{
  pos = Snap(pos);
  if (pos >= text_.size())
    return text_.size();
  const Kind kind = KindAt(pos);
  // From 0 in "foo  bar" this loop stops at 3 and the blank loop at 5; a start on a blank needs
  // only the second loop.
  if (kind != Kind::Blank) {
    while (pos < text_.size() && KindAt(pos) == kind)
      pos = NextBoundary(pos);
  }
  while (pos < text_.size() && KindAt(pos) == Kind::Blank)
    pos = NextBoundary(pos);
  return pos;
}

std::size_t EditText::PreviousWordStart(std::size_t pos) const
{
  pos = Snap(pos);
  while (pos > 0 && KindAt(PreviousBoundary(pos)) == Kind::Blank)
    pos = PreviousBoundary(pos);
  if (pos == 0)
    return 0;
  const Kind kind = KindAt(PreviousBoundary(pos));
  while (pos > 0 && KindAt(PreviousBoundary(pos)) == kind)
    pos = PreviousBoundary(pos);
  return pos;
}

std::pair<std::size_t, std::size_t> EditText::WordAround(std::size_t pos) const
{
  pos = Snap(pos);
  if (pos >= text_.size()) {
    if (pos == 0)
      return {0, 0};
    // At the end of the text the last character stands in, so a click past the end still finds a
    // word.
    pos = PreviousBoundary(pos);
  }
  const Kind kind = KindAt(pos);
  std::size_t start = pos;
  std::size_t end = NextBoundary(pos);
  if (kind == Kind::Other)
    return {start, end};
  while (start > 0 && KindAt(PreviousBoundary(start)) == kind)
    start = PreviousBoundary(start);
  while (end < text_.size() && KindAt(end) == kind)
    end = NextBoundary(end);
  return {start, end};
}

std::size_t EditText::LineStart(std::size_t pos) const
{
  pos = std::min(pos, text_.size());
  // Searches strictly before `pos`, so a position on a '\n' belongs to the line it ends. Position
  // 0 is set apart because `pos - 1` would wrap round and search the whole text.
  const std::size_t newline = pos == 0 ? std::string::npos : text_.rfind('\n', pos - 1);
  return newline == std::string::npos ? 0 : newline + 1;
}

std::size_t EditText::LineEnd(std::size_t pos) const
{
  pos = std::min(pos, text_.size());
  std::size_t end = text_.find('\n', pos);
  if (end == std::string::npos)
    return text_.size();
  // Comparing with the line's start keeps `end - 1` inside this line, and inside the text when
  // `end` is 0.
  if (end > LineStart(pos) && text_[end - 1] == '\r')
    --end;
  return end;
}

std::size_t EditText::CountCharacters(std::size_t from, std::size_t to) const
{
  std::size_t count = 0;
  to = std::min(to, text_.size());
  while (from < to) {
    gdi::NextCharacter(text_.data(), text_.size(), &from);
    ++count;
  }
  return count;
}

std::string CharacterJoiner::Add(unsigned char byte)
{
  std::string done;
  if (!pending_.empty()) {
    if (IsContinuation(byte)) {
      pending_.push_back(static_cast<char>(byte));
      // Only the count is checked: E2 and 82 return nothing, and AC releases all three bytes.
      if (pending_.size() == ClaimedLength(static_cast<unsigned char>(pending_[0])))
        done.swap(pending_);
      return done;
    }
    done.swap(pending_);
  }
  // Reached with nothing pending, or after a broken sequence moved to `done`. E2 followed by 'a'
  // returns both bytes; E2 followed by C3 returns E2 and keeps C3 pending.
  if (ClaimedLength(byte) > 1)
    pending_.push_back(static_cast<char>(byte));
  else
    done.push_back(static_cast<char>(byte));
  return done;
}

} // namespace win
