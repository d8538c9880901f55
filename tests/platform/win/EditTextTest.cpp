// The edit control's text model: boundaries over valid and invalid UTF-8,
// selections, erasing and word steps, and joining WM_CHAR bytes.
#include "platform/win/EditText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using win::CharacterJoiner;
using win::EditText;

namespace {

std::vector<std::size_t> Boundaries(const EditText& edit)
{
  std::vector<std::size_t> at{0};
  while (at.back() < edit.Size())
    at.push_back(edit.NextBoundary(at.back()));
  return at;
}

EditText Holding(std::string_view text)
{
  EditText edit;
  edit.SetText(text);
  return edit;
}

} // namespace

TEST(EditText, BoundariesStepOverCharactersAndEachBadByte)
{
  struct Case {
    std::string text;
    std::vector<std::size_t> boundaries;
  } cases[] = {
      {"ab", {0, 1, 2}},
      {"\xE2\x82\xAC" "x", {0, 3, 4}},               // euro sign
      {"\xF0\x9F\x98\x80", {0, 4}},                  // four bytes
      {"\x80\x80\x80\x80\x80", {0, 1, 2, 3, 4, 5}},  // stray continuations
      {"\xE2\x82" "a", {0, 1, 2, 3}},                // cut short
      {"\xC0\xAF", {0, 1, 2}},                       // overlong
      {"a\xF0\x9F\x98\x80\x80\x80", {0, 1, 5, 6, 7}}, // a character, then strays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const EditText edit = Holding(c.text);
    EXPECT_EQ(Boundaries(edit), c.boundaries);
    // Walking back meets the same boundaries, and every byte snaps to the
    // start of the character holding it.
    std::vector<std::size_t> back{edit.Size()};
    while (back.back() > 0)
      back.push_back(edit.PreviousBoundary(back.back()));
    EXPECT_EQ(std::vector<std::size_t>(back.rbegin(), back.rend()), c.boundaries);
    for (std::size_t pos = 0; pos <= edit.Size() + 2; ++pos) {
      const std::size_t snapped = edit.Snap(pos);
      EXPECT_LE(snapped, pos);
      EXPECT_NE(std::find(c.boundaries.begin(), c.boundaries.end(), snapped), c.boundaries.end()) << pos;
    }
  }
}

TEST(EditText, SelectionReplaceAndErase)
{
  EditText edit = Holding("h\xC3\xA9llo");
  edit.Select(2, 100); // inside the e-acute, past the end
  EXPECT_EQ(edit.Anchor(), 1u);
  EXPECT_EQ(edit.Caret(), edit.Size());
  edit.ReplaceSelection("i!");
  EXPECT_EQ(edit.Text(), "hi!");
  EXPECT_EQ(edit.Caret(), 3u);
  EXPECT_FALSE(edit.HasSelection());

  edit.SetText("a\xE2\x82\xAC");
  edit.MoveCaret(edit.Size(), false);
  EXPECT_TRUE(edit.EraseBackward());
  EXPECT_EQ(edit.Text(), "a"); // the whole euro sign
  EXPECT_FALSE(edit.EraseForward());
  edit.MoveCaret(0, false);
  EXPECT_FALSE(edit.EraseBackward());
  EXPECT_TRUE(edit.EraseForward());
  EXPECT_EQ(edit.Text(), "");

  // A selection goes whole, whichever way it was made.
  edit.SetText("one two");
  edit.MoveCaret(7, false);
  edit.MoveCaret(3, true);
  EXPECT_EQ(edit.SelectionStart(), 3u);
  EXPECT_EQ(edit.SelectionEnd(), 7u);
  EXPECT_TRUE(edit.EraseForward());
  EXPECT_EQ(edit.Text(), "one");
}

TEST(EditText, WordsAndLines)
{
  const EditText edit = Holding("see  caf\xC3\xA9, now\r\nnext");
  EXPECT_EQ(edit.NextWordStart(0), 5u);       // over "see" and the blanks
  EXPECT_EQ(edit.NextWordStart(5), 10u);      // "cafe" stops at the comma
  EXPECT_EQ(edit.NextWordStart(10), 12u);     // the comma and its blank
  EXPECT_EQ(edit.PreviousWordStart(12), 10u); // back to the comma
  EXPECT_EQ(edit.PreviousWordStart(10), 5u);
  EXPECT_EQ(edit.PreviousWordStart(5), 0u);
  EXPECT_EQ(edit.PreviousWordStart(0), 0u);
  EXPECT_EQ(edit.NextWordStart(edit.Size()), edit.Size());

  EXPECT_EQ(edit.WordAround(7), (std::pair<std::size_t, std::size_t>{5, 10}));
  EXPECT_EQ(edit.WordAround(3), (std::pair<std::size_t, std::size_t>{3, 5}));
  EXPECT_EQ(edit.WordAround(10), (std::pair<std::size_t, std::size_t>{10, 11}));
  EXPECT_EQ(edit.WordAround(edit.Size()), (std::pair<std::size_t, std::size_t>{17, 21}));
  EXPECT_EQ(Holding("").WordAround(0), (std::pair<std::size_t, std::size_t>{0, 0}));

  EXPECT_EQ(edit.LineStart(8), 0u);
  EXPECT_EQ(edit.LineEnd(8), 15u); // before the "\r\n"
  EXPECT_EQ(edit.LineStart(19), 17u);
  EXPECT_EQ(edit.LineEnd(19), edit.Size());
  EXPECT_EQ(edit.CountCharacters(5, 10), 4u);
}

TEST(CharacterJoiner, JoinsSequencesAndPassesBrokenOnesByteByByte)
{
  struct Case {
    std::string bytes;
    std::vector<std::string> out; // what each byte completes
  } cases[] = {
      {"a", {"a"}},
      {"\xE2\x82\xAC", {"", "", "\xE2\x82\xAC"}},
      {"\xE2\x82" "a", {"", "", "\xE2\x82" "a"}},  // broken, then the letter
      {"\x80", {"\x80"}},                           // a stray continuation
      {"\xC3\xC3\xA9", {"", "\xC3", "\xC3\xA9"}},   // a new lead breaks the first
      {"\xFF", {"\xFF"}},
  };
  for (const Case& c : cases) {
    CharacterJoiner joiner;
    std::vector<std::string> out;
    for (char byte : c.bytes)
      out.push_back(joiner.Add(static_cast<unsigned char>(byte)));
    EXPECT_EQ(out, c.out);
  }
}
