// The text of an edit control and its selection, apart from any drawing.
// Text is UTF-8 that may be invalid: it is kept byte for byte as given, and
// every position this class hands out lies on a character boundary, where a
// byte that starts no well-formed sequence counts as a character of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace win {

class EditText {
public:
  const std::string& Text() const { return text_; }
  std::size_t Size() const { return text_.size(); }

  // The anchor stays where a Shift selection started; the caret moves.
  std::size_t Anchor() const { return anchor_; }
  std::size_t Caret() const { return caret_; }
  std::size_t SelectionStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
  std::size_t SelectionEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
  bool HasSelection() const { return anchor_ != caret_; }

  // Replaces the whole text; the caret goes to its start.
  void SetText(std::string_view text);
  // Both ends are snapped to the start of the character they fall in and
  // held inside the text.
  void Select(std::size_t anchor, std::size_t caret);
  // Moves the caret, keeping the anchor when `extend`, else joining it.
  void MoveCaret(std::size_t caret, bool extend);
  // Puts `text` in place of the selection; the caret follows the new text.
  void ReplaceSelection(std::string_view text);
  // Backspace and Delete: the selection, else the character before or after
  // the caret. False when there was nothing to remove.
  bool EraseBackward();
  bool EraseForward();

  // Character boundaries around a boundary `pos`.
  std::size_t NextBoundary(std::size_t pos) const;
  std::size_t PreviousBoundary(std::size_t pos) const;
  // The start of the character that holds byte `pos` (the size past the end).
  std::size_t Snap(std::size_t pos) const;
  // Ctrl+Right: past the word and the blanks after it; Ctrl+Left: back over
  // blanks to the start of the word before.
  std::size_t NextWordStart(std::size_t pos) const;
  std::size_t PreviousWordStart(std::size_t pos) const;
  // The run of word characters, or of blanks, or the single other character
  // that holds the character at `pos`, as a double click selects it.
  std::pair<std::size_t, std::size_t> WordAround(std::size_t pos) const;
  // The logical line (up to '\n', a "\r\n" kept out of it) around `pos`.
  std::size_t LineStart(std::size_t pos) const;
  std::size_t LineEnd(std::size_t pos) const;
  // How many characters lie between two boundaries.
  std::size_t CountCharacters(std::size_t from, std::size_t to) const;

private:
  enum class Kind { Blank, Word, Other };
  Kind KindAt(std::size_t pos) const;

  std::string text_;
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
};

// Joins the bytes that WM_CHAR delivers one by one into whole characters.
class CharacterJoiner {
public:
  // The bytes of the characters that `byte` completes: a whole sequence, a
  // byte that cannot start one, or a pending sequence that `byte` broke
  // (as its own characters) followed by whatever `byte` makes of itself.
  std::string Add(unsigned char byte);
  void Reset() { pending_.clear(); }

private:
  std::string pending_;
};

} // namespace win
