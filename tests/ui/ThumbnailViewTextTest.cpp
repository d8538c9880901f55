// Shortening captions: the middle of a long name survives between two
// ellipses, short names stay whole, whole UTF-8 characters only, and it
// ends on any text and any band.
#include "platform/afx/Dc.h"
#include "platform/afx/GdiObjects.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Utf8.h"
#include "ui/ThumbnailView.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class EllipsizeText : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dc_.CreateCompatibleDC(nullptr));
    LOGFONT logFont{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof logFont, &logFont);
    ASSERT_TRUE(font_.CreateFontIndirect(&logFont));
    old_ = dc_.SelectObject(&font_);
  }
  void TearDown() override { dc_.SelectObject(old_); }

  int Width(const std::string& text) { return dc_.GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx; }
  std::string Shorten(const std::string& text, int width)
  {
    return CThumbnailView::EllipsizeText(&dc_, text, RECT{4, 4, 4 + width, 20});
  }
  // Whether `text` walks as whole characters without a replacement.
  static bool WholeCharacters(const std::string& text)
  {
    for (std::size_t at = 0; at < text.size();)
      if (gdi::NextCharacter(text.data(), text.size(), &at) == gdi::kReplacementCharacter)
        return false;
    return true;
  }

  CDC dc_;
  CFont font_;
  CFont* old_ = nullptr;
};

TEST_F(EllipsizeText, ALongNameKeepsItsMiddleBetweenEllipsesAsTheFirstThatFits)
{
  const std::string name = "IMG_20240817_holiday_in_the_mountains_with_friends.jpg";
  for (int width : {60, 90, 150, 250}) {
    const std::string shortened = Shorten(name, width);
    ASSERT_LT(Width(shortened), width) << width;
    ASSERT_EQ(shortened.substr(0, 3), "...") << width;
    ASSERT_EQ(shortened.substr(shortened.size() - 3), "...") << width;
    const std::string middle = shortened.substr(3, shortened.size() - 6);
    // The same number of characters gone from each end.
    const std::size_t k = (name.size() - middle.size()) / 2;
    EXPECT_EQ(middle, name.substr(k, name.size() - 2 * k)) << width;
    // One character fewer from each end would not have fitted.
    if (k > 1) {
      const std::string wider = "..." + name.substr(k - 1, name.size() - 2 * (k - 1)) + "...";
      EXPECT_GE(Width(wider), width) << width;
    }
  }
  // Narrower than the band: unchanged.
  EXPECT_EQ(Shorten(name, Width(name) + 1), name);
  EXPECT_NE(Shorten(name, Width(name)), name);
}

TEST_F(EllipsizeText, ShortNamesStayWholeAndATooNarrowBandGetsTheEllipsesAlone)
{
  for (const char* text : {"", "A", "Ab", "\xC3\xA4\xC3\xB6"})
    EXPECT_EQ(Shorten(text, 1), text);
  const int dots = Width("......");
  EXPECT_EQ(Shorten("Abc", 1), "......");
  EXPECT_EQ(Shorten("Holiday.jpg", dots - 1), "......");
  EXPECT_EQ(Shorten("Holiday.jpg", 0), "......");
  EXPECT_EQ(Shorten("Holiday.jpg", -50), "......");
}

TEST_F(EllipsizeText, WholeUtf8CharactersOnlyAndAnyBytesEnd)
{
  std::string accents;
  for (int i = 0; i < 30; ++i)
    accents += "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\xB7";
  for (int width : {20, 45, 70, 120}) {
    const std::string shortened = Shorten(accents, width);
    EXPECT_TRUE(WholeCharacters(shortened)) << width;
    EXPECT_NE(accents.find(shortened.substr(3, shortened.size() - 6)), std::string::npos) << width;
  }
  // Bytes that are no UTF-8 count as characters of their own.
  const std::string broken = "\xFF\xFE\x80photo\xC3\xE2\x82 name\xF0\x9F";
  for (int width : {-1, 0, 10, 30, 60, 200})
    (void)Shorten(broken, width);
  // A 64 KB caption ends and fits.
  const std::string huge(65536, 'W');
  const std::string shortened = Shorten(huge, 80);
  EXPECT_LT(Width(shortened), 80);
  EXPECT_EQ(shortened.substr(0, 3), "...");
}

} // namespace
