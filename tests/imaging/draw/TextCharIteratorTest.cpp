/*
 * Checks how text is cut into character codes: narrow text by its code page, wide text one UTF-16
 * unit at a time, with 0 marking the end. A table of byte strings covers valid, malformed and
 * double-byte input. The other tests cover what lasts between calls: the read position, a
 * surrogate half still to be handed out, and the code page.
 */
#include "imaging/draw/TextCharIterator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Rewinds first, so the result is the whole text whatever was read before. The iterator is left on
// the terminator.
std::vector<std::uint32_t> Codes(TextCharIterator& text)
{
  std::vector<std::uint32_t> codes;
  text.Rewind();
  for (std::uint32_t c = text.Next(); c != 0; c = text.Next())
    codes.push_back(c);
  return codes;
}

TEST(TextCharIteratorTest, NarrowTextByCodePage)
{
  struct Case {
    const char* name;
    const char* text;
    std::uint32_t codePage;
    std::vector<std::uint32_t> codes;
  };
  // Malformed UTF-8 gives one 0xFFFD for each rejected byte. F0 9F 98 80 is U+1F600: less 0x10000
  // leaves 0xF600, whose upper ten bits make 0xD83D and lower ten 0xDE00.
  const Case cases[] = {
      {"ascii in the program's code page", "AB", 0, {'A', 'B'}},
      {"two-byte UTF-8 is one character", "\xC3\xA9t\xC3\xA9", 0, {0xE9, 't', 0xE9}},
      {"OEM code page is UTF-8 too", "\xE2\x82\xAC", 1, {0x20AC}},
      {"beyond U+FFFF as a surrogate pair", "a\xF0\x9F\x98\x80", 0, {'a', 0xD83D, 0xDE00}},
      {"stray continuation byte",
       "\x80"
       "A",
       0,
       {0xFFFD, 'A'}},
      {"sequence cut short by a letter",
       "\xE2\x82"
       "A",
       0,
       {0xFFFD, 0xFFFD, 'A'}},
      {"sequence cut short by the end", "A\xF0\x9F", 0, {'A', 0xFFFD, 0xFFFD}},
      {"overlong form", "\xC0\xAF", 0, {0xFFFD, 0xFFFD}},
      {"encoded surrogate", "\xED\xA0\x80", 0, {0xFFFD, 0xFFFD, 0xFFFD}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"Shift-JIS pair and single bytes",
       "\x82\xA0"
       "A\xB1",
       932,
       {0x82A0, 'A', 0xB1}},
      {"Shift-JIS lead byte at the end", "A\x82", 932, {'A', 0x82}},
      {"Johab lead bytes", "\x84\x41\xD4\x41", 1361, {0x8441, 0xD4, 0x41}},
      {"single-byte code page", "\xC0\xE9", 1251, {0xC0, 0xE9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextCharIterator text(c.text);
    text.SetCodePage(c.codePage);
    // The length counts codes, not bytes: "a" and a four-byte sequence give 3.
    EXPECT_EQ(text.GetLength(), static_cast<int>(c.codes.size()));
    EXPECT_EQ(Codes(text), c.codes);
  }
}

TEST(TextCharIteratorTest, StaysOnTheTerminator)
{
  TextCharIterator narrow("A");
  narrow.SetCodePage(1252);
  EXPECT_EQ(narrow.Next(), 'A');
  EXPECT_EQ(narrow.Next(), 0u);
  EXPECT_EQ(narrow.Next(), 0u);

  TextCharIterator wide(u"\u00E9\U0001F600");
  EXPECT_TRUE(wide.IsWide());
  EXPECT_EQ(Codes(wide), (std::vector<std::uint32_t>{0xE9, 0xD83D, 0xDE00}));
  EXPECT_EQ(wide.Next(), 0u);
  EXPECT_EQ(wide.GetLength(), 3);

  TextCharIterator none(static_cast<const char*>(nullptr));
  EXPECT_EQ(none.GetLength(), 0);
  EXPECT_EQ(none.Next(), 0u);
}

TEST(TextCharIteratorTest, LengthKeepsThePositionAndFollowsTheCodePage)
{
  TextCharIterator text("\x82\xA0\x82\xA2");
  // SetCodePage answers the code page it replaces, 0 at first.
  EXPECT_EQ(text.SetCodePage(932), 0u);
  EXPECT_EQ(text.Next(), 0x82A0u);
  EXPECT_EQ(text.GetLength(), 2);
  EXPECT_EQ(text.Next(), 0x82A2u);

  // Read a byte a character once the code page has no lead bytes.
  EXPECT_EQ(text.SetCodePage(1252), 932u);
  // Both pairs have been read by now, so a count from the position would give 0.
  EXPECT_EQ(text.GetLength(), 4);
  EXPECT_EQ(text.GetCodePage(), 1252u);
}

TEST(TextCharIteratorTest, RewindDropsAHalfReadSurrogatePair)
{
  TextCharIterator text("\xF0\x9F\x98\x80");
  // The low half is now pending; if Rewind kept it, the next read would give 0xDE00.
  EXPECT_EQ(text.Next(), 0xD83Du);
  text.Rewind();
  EXPECT_EQ(text.Next(), 0xD83Du);
  EXPECT_EQ(text.Next(), 0xDE00u);
  EXPECT_EQ(text.Next(), 0u);
}

} // namespace
