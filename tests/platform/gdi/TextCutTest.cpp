// Cutting a text to fit: which characters stay on each side of the cut, for
// odd and even lengths, short and empty texts and several-byte characters.
// The measure is a count of characters, so the cases read as what they mean.
#include "platform/gdi/TextCut.h"
#include "platform/gdi/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::size_t Characters(const std::string& text)
{
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count)
    gdi::NextCharacter(text.data(), text.size(), &at);
  return count;
}

// Fits when it has at most `room` characters.
std::string Cut(const std::string& text, gdi::TextCut shape, std::size_t room)
{
  return gdi::CutTextToFit(text, shape, [room](const std::string& candidate) { return Characters(candidate) <= room; });
}

TEST(TextCut, TheEndsSideKeepsTheOddCharacter)
{
  using gdi::TextCut;
  struct Case {
    std::string text;
    TextCut shape;
    std::size_t room;
    const char* expected;
  };
  // Five characters of one, two, three and four bytes, twice.
  const std::string wide = "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\xB7\xC3\xB6u"
                           "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\xB7\xC3\xB6u";
  const Case cases[] = {
      // The kept characters split evenly, or the end one more.
      {"abcdefghij", TextCut::KeepEnds, 9, "abc...hij"},
      {"abcdefghij", TextCut::KeepEnds, 8, "ab...hij"},
      {"abcdefghi", TextCut::KeepEnds, 8, "ab...ghi"},
      {"abcdefghi", TextCut::KeepEnds, 7, "ab...hi"},
      {"abcdefghi", TextCut::KeepEnds, 4, "...i"},
      {"abcdefghi", TextCut::KeepEnds, 3, "..."},
      {"abcdefghi", TextCut::KeepEnds, 0, "..."},
      {"abcdefghi", TextCut::KeepEnds, 9, "abcdefghi"},
      {"photo_0042.jpg", TextCut::KeepEnds, 13, "photo...2.jpg"},
      {"photo_0042.jpg", TextCut::KeepEnds, 12, "phot...2.jpg"},
      // The middle between two ellipses: as many from each end.
      {"abcdefghijklmnop", TextCut::KeepMiddle, 15, "...efghijkl..."},
      {"abcdefghijklmno", TextCut::KeepMiddle, 14, "...efghijk..."},
      {"abcdefghij", TextCut::KeepMiddle, 9, "...ef..."},
      {"abcdefghij", TextCut::KeepMiddle, 7, "......"},
      {"abcdefghi", TextCut::KeepMiddle, 8, "...e..."},
      {"abcdefghi", TextCut::KeepMiddle, 6, "......"},
      // Short and empty texts.
      {"ab", TextCut::KeepMiddle, 0, "ab"},
      {"abc", TextCut::KeepMiddle, 0, "......"},
      {"ab", TextCut::KeepEnds, 1, "..."},
      {"a", TextCut::KeepEnds, 0, "..."},
      {"", TextCut::KeepEnds, 0, ""},
      {"", TextCut::KeepMiddle, 0, ""},
      // Several-byte characters count as one and are never split.
      {wide, TextCut::KeepEnds, 8, "\xC3\xA4\xE2\x82\xAC...\xF0\x9F\x93\xB7\xC3\xB6u"},
      {wide, TextCut::KeepEnds, 7, "\xC3\xA4\xE2\x82\xAC...\xC3\xB6u"},
      {wide, TextCut::KeepEnds, 6, "\xC3\xA4...\xC3\xB6u"},
      {wide, TextCut::KeepMiddle, 9, "...u\xC3\xA4..."},
      // A byte that starts no sequence is a character of its own.
      {"\xFF\xC3xyz\xF0\x9F", TextCut::KeepEnds, 6, "\xFF...\xF0\x9F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" room " << c.room
                                    << (c.shape == TextCut::KeepEnds ? " keeping the ends" : " keeping the middle"));
    EXPECT_EQ(Cut(c.text, c.shape, c.room), c.expected);
  }
}

// Whatever the measure refuses, a cut ends with the shortest candidate,
// found by halving rather than by trying every one.
TEST(TextCut, NothingFitsGivesTheShortestCandidate)
{
  int asked = 0;
  const auto never = [&asked](const std::string&) {
    ++asked;
    return false;
  };
  EXPECT_EQ(gdi::CutTextToFit(std::string(65536, 'W'), gdi::TextCut::KeepEnds, never), "...");
  EXPECT_EQ(gdi::CutTextToFit(std::string(65536, 'W'), gdi::TextCut::KeepMiddle, never), "......");
  // Halving: a 64 K text is measured about twenty times, not 64 K times.
  EXPECT_LT(asked, 60);
}

} // namespace
