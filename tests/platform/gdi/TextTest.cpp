// Fonts, metrics, TextOut, DrawText and its flags, UTF-8 text, the glyph cache
// under two threads, and dialog units.
#include "GdiTestSupport.h"

#include "platform/gdi/Fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace gdi_test;

namespace {

// Draws text into small in-memory canvases and checks it in two ways: by measuring, through
// extents, metrics and DT_CALCRECT rectangles, and by reading the pixels back. A TextCanvas owns
// one font and keeps it selected, and many expected positions come from that same canvas's Extent
// and Metrics, so they hold as relations between measurements. Literal pixel counts appear where
// the real size of a DejaVu font is the point. Ink counts whatever is not white as text, so a
// canvas has to be cleared between two drawings that are looked at separately.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Fields not set here stay zero, which lets a test switch on a single style in the result and
// compare whole structures byte by byte. A negative height asks for a character size, a positive
// one for a cell height. A face name that is too long is cut to fit, with its terminating null
// kept.
LOGFONT Font(const char* face, LONG height, LONG weight = FW_NORMAL)
{
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
  return lf;
}

// A white canvas with a font selected; both go with it.
class TextCanvas : public MemoryCanvas {
public:
  TextCanvas(int width, int height, const LOGFONT& lf) : MemoryCanvas(width, height), width_(width), height_(height)
  {
    font_ = CreateFontIndirect(&lf);
    // SelectObject returns the font it replaces, which is kept so that the destructor can put it
    // back.
    old_ = SelectObject(Dc(), font_);
    Clear();
  }
  ~TextCanvas()
  {
    // The font has to leave the device context before it is deleted, because GDI does not delete
    // an object that is still selected. The base class is destroyed after this body, so Dc() can
    // still be used here.
    SelectObject(Dc(), old_);
    DeleteObject(font_);
  }
  void Clear() { FillWith(Dc(), width_, height_, kWhite); }
  // The length passed on is a count of bytes, not of characters, so UTF-8 text is measured whole.
  // The size starts at zero, so a call that writes nothing gives a width of 0.
  int Extent(const char* text) const
  {
    SIZE size{};
    GetTextExtentPoint32(Dc(), text, static_cast<int>(std::strlen(text)), &size);
    return size.cx;
  }
  TEXTMETRIC Metrics() const
  {
    TEXTMETRIC tm{};
    GetTextMetrics(Dc(), &tm);
    return tm;
  }
  // The bounding box of every pixel that is not white; empty when none.
  RECT Ink() const
  {
    // The box starts inside out, with left and top at their largest and right and bottom at 0, so
    // the first inked pixel sets all four edges. On a blank 60 by 30 canvas it stays {60, 30, 0,
    // 0}.
    RECT box{width_, height_, 0, 0};
    const std::vector<Colour> pixels = Pixels();
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if ((pixels[static_cast<std::size_t>(y * width_ + x)] & 0xFFFFFF) != 0xFFFFFF) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          // Right and bottom are exclusive, as in other RECTs: a single inked pixel at (5, 4)
          // gives {5, 4, 6, 5}.
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  // A faint anti-aliased edge counts as ink too, since the comparison is with pure white.
  bool InkAt(int x, int y) const { return GetPixel(Dc(), x, y) != kWhite; }

private:
  int width_, height_;
  HFONT font_;
  HGDIOBJ old_;
};

} // namespace

TEST(GdiFonts, FaceNamesMapOntoTheDejaVuFamiliesWhateverTheirCase)
{
  // Unknown names and the empty name are expected to fall back to DejaVu Sans, so an odd face name
  // still gets a font.
  struct Case {
    const char* face;
    const char* family;
  } cases[] = {
      {"Microsoft Sans Serif", "DejaVu Sans"}, {"ms shell dlg", "DejaVu Sans"},  {"MS Shell Dlg", "DejaVu Sans"},
      {"ARIAL", "DejaVu Sans"},                {"verdana", "DejaVu Sans"},       {"Geneva", "DejaVu Sans"},
      {"System", "DejaVu Sans"},               {"", "DejaVu Sans"},              {"Comic Nonsense", "DejaVu Sans"},
      {"times new roman", "DejaVu Serif"},     {"Georgia", "DejaVu Serif"},      {"COURIER", "DejaVu Sans Mono"},
      {"Courier New", "DejaVu Sans Mono"},     {"courier new", "DejaVu Sans Mono"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(gdi::MappedFamily(c.face), c.family) << c.face;

  // Each family and weight resolves to its own file of fonts-dejavu-core.
  struct FileCase {
    const char* face;
    LONG weight;
    const char* file;
  } files[] = {
      {"Arial", FW_NORMAL, "DejaVuSans.ttf"},        {"Arial", FW_BOLD, "DejaVuSans-Bold.ttf"},
      {"Arial", FW_SEMIBOLD, "DejaVuSans-Bold.ttf"}, {"Arial", 500, "DejaVuSans.ttf"},
      {"Georgia", FW_BOLD, "DejaVuSerif-Bold.ttf"},  {"Courier", FW_NORMAL, "DejaVuSansMono.ttf"},
  };
  // The weights bracket the switch to bold: 500 still takes the regular file, while FW_SEMIBOLD,
  // which is 600, takes the bold one.
  for (const FileCase& c : files) {
    std::string error;
    auto face = gdi::FontFace::Get(Font(c.face, -12, c.weight), &error);
    ASSERT_NE(face, nullptr) << error;
    // Only the part after the last slash is compared, so the directory of the installed fonts does
    // not matter. Without a slash, npos + 1 wraps to 0 and the whole name is compared.
    EXPECT_EQ(face->File().substr(face->File().find_last_of('/') + 1), c.file) << c.face << " " << c.weight;
  }
  std::string error;
  // A family that cannot be found gives an empty path and no substitute, and the message has to
  // name the package that supplies the fonts.
  EXPECT_EQ(gdi::FindFaceFile("Liberation Sans", false, &error), "");
  EXPECT_NE(error.find("fonts-dejavu-core"), std::string::npos) << error;
}

TEST(GdiFonts, MetricsForCharacterAndCellHeights)
{
  // The character size is the cell height less the internal leading: for -11 that is 14 - 3 = 11,
  // and for -16 it is 19 - 3 = 16. A positive 20 ends up with the same metrics as -16, because it
  // limits the cell and not the character.
  struct Case {
    LONG height;
    LONG tmHeight, tmAscent, tmInternalLeading;
  } cases[] = {
      {-11, 14, 11, 3}, // DEFAULT_GUI_FONT's size
      {-13, 17, 13, 4}, // SYSTEM_FONT's
      {0, 14, 11, 3},   // 0 asks for the default size
      {20, 19, 15, 3},  // a cell of 20: the largest size whose cell fits
      {-16, 19, 15, 3},
  };
  for (const Case& c : cases) {
    TextCanvas canvas(4, 4, Font("MS Shell Dlg", c.height));
    const TEXTMETRIC tm = canvas.Metrics();
    EXPECT_EQ(tm.tmHeight, c.tmHeight) << c.height;
    EXPECT_EQ(tm.tmAscent, c.tmAscent) << c.height;
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << c.height;
    EXPECT_EQ(tm.tmInternalLeading, c.tmInternalLeading) << c.height;
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  }
  // The stock fonts.
  HDC dc = CreateCompatibleDC(nullptr);
  // A new memory device context already has SYSTEM_FONT selected, so the first measurement needs
  // no SelectObject.
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.tmHeight, 17) << "SYSTEM_FONT is DejaVu Sans Bold at -13";
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.tmHeight, 14);
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  LOGFONT gui{};
  // GetObject returns the number of bytes it wrote, which for a font is the whole 60-byte LOGFONT.
  ASSERT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui), 60);
  EXPECT_EQ(gui.lfHeight, -11);
  DeleteDC(dc);

  // No LOGFONT makes a glyph larger than the bound.
  TextCanvas huge(8, 8, Font("Arial", INT_MIN));
  // INT_MIN has no positive counterpart in an int, so merely negating the height would overflow.
  // tmHeight is a cell height and includes the leading, which is why the limit is twice
  // kMaxFontPixels and not the constant itself.
  EXPECT_LE(huge.Metrics().tmHeight, 2 * gdi::kMaxFontPixels);
  TextCanvas tall(8, 8, Font("Arial", INT_MAX));
  EXPECT_LE(tall.Metrics().tmHeight, 2 * gdi::kMaxFontPixels);
  // A height cut down to the bound must still give a font that can measure text.
  EXPECT_GT(huge.Extent("W"), 0);
}

TEST(GdiFonts, ExtentsAreSumsOfAdvancesAndGetObjectGivesTheLogFontAsCreated)
{
  TextCanvas canvas(4, 4, Font("Tahoma", -11));
  const int hash = canvas.Extent("#");
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32(canvas.Dc(), "####", 4, &size));
  // Widths add up exactly, with no rounding across the string. The ellipsis and prefix tests below
  // depend on this when they compare one string's width with that of another to the pixel.
  EXPECT_EQ(size.cx, 4 * hash);
  EXPECT_EQ(size.cy, 14);
  EXPECT_EQ(canvas.Extent("Wig"), canvas.Extent("W") + canvas.Extent("i") + canvas.Extent("g")) << "no kerning";
  // A and V are a pair that kerning usually pulls together, so an exact sum here shows that each
  // advance is used unchanged.
  EXPECT_EQ(canvas.Extent("AV"), canvas.Extent("A") + canvas.Extent("V"));

  LOGFONT lf = Font("Verdana", -15, FW_NORMAL);
  lf.lfItalic = 1;
  lf.lfQuality = CLEARTYPE_QUALITY;
  HFONT font = CreateFontIndirect(&lf);
  LOGFONT back{};
  ASSERT_EQ(GetObject(font, sizeof back, &back), static_cast<int>(sizeof back));
  // Comparing raw bytes works because the structure was zeroed before it was filled, including the
  // tail of the face name, and because it has no padding: five 4-byte fields, eight single bytes
  // and a 32-byte name make 60.
  EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
  // A buffer one byte too short is refused with 0. The code below goes on using the contents that
  // the earlier call put into back.
  EXPECT_EQ(GetObject(font, sizeof back - 1, &back), 0);
  // A copy with weight 700 measures wider.
  back.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirect(&back);
  HDC dc = CreateCompatibleDC(nullptr);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE normalSize{}, boldSize{};
  SelectObject(dc, font);
  GetTextExtentPoint32(dc, alphabet, 52, &normalSize);
  SelectObject(dc, bold);
  GetTextExtentPoint32(dc, alphabet, 52, &boldSize);
  EXPECT_GT(boldSize.cx, normalSize.cx);
  // Selecting the stock font releases bold, so that it can be deleted; font was already released
  // when bold took its place.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteDC(dc);
  DeleteObject(font);
  DeleteObject(bold);
  static_assert(sizeof(LOGFONT) == 60 && LF_FACESIZE == 32 && FW_NORMAL == 400 && FW_BOLD == 700 &&
                DEFAULT_CHARSET == 1 && CLEARTYPE_QUALITY == 5);
}

TEST(GdiText, TextOutDrawsFromTheTopLeftAndStylesShow)
{
  TextCanvas plain(60, 30, Font("Arial", -16));
  SetBkMode(plain.Dc(), TRANSPARENT);
  POINT position{};
  // The current position is parked away from the text at (5, 4), so that starting from it or
  // advancing it would show.
  MoveToEx(plain.Dc(), 50, 20, nullptr);
  ASSERT_TRUE(TextOut(plain.Dc(), 5, 4, "Hxl", 3));
  GetCurrentPositionEx(plain.Dc(), &position);
  EXPECT_EQ(position.x, 50) << "the current position is neither used nor moved";
  const RECT ink = plain.Ink();
  const TEXTMETRIC tm = plain.Metrics();
  // The ink may begin up to two pixels right of the given x, which leaves room for the left side
  // bearing of the H.
  EXPECT_GE(ink.left, 5);
  EXPECT_LE(ink.left, 7);
  EXPECT_GE(ink.top, 4);
  EXPECT_LE(ink.bottom, 4 + tm.tmAscent) << "H, x and l sit on the baseline";
  EXPECT_LE(ink.right, 5 + plain.Extent("Hxl"));
  // Grey anti-aliasing: some edge pixels are neither black nor white, and
  // none has a colour fringe.
  int greys = 0;
  // Black text on white can only blend to shades with equal channels. The comparison in the sum
  // adds 1 for each pixel strictly between black and white.
  for (Colour c : plain.Pixels()) {
    const int b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
    EXPECT_TRUE(b == g && g == r) << std::hex << c;
    greys += b > 0 && b < 255;
  }
  EXPECT_GT(greys, 0);

  // OPAQUE fills the text cell with the background colour.
  plain.Clear();
  SetBkMode(plain.Dc(), OPAQUE);
  SetBkColor(plain.Dc(), RGB(0, 0, 255));
  TextOut(plain.Dc(), 5, 4, "Hxl", 3);
  // The filled cell excludes its right and bottom edges. At -16 the line is 19 pixels high, so
  // from y = 4 it covers rows 4 to 22, and row 23 is still white. The first two probes lie in
  // opposite corners of the cell, the last two just outside it.
  EXPECT_EQ(GetPixel(plain.Dc(), 5, 4), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(plain.Dc(), 5 + plain.Extent("Hxl") - 1, 4 + tm.tmHeight - 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(plain.Dc(), 5 + plain.Extent("Hxl"), 4), kWhite);
  EXPECT_EQ(GetPixel(plain.Dc(), 5, 4 + tm.tmHeight), kWhite);

  // Underline and strike-out: a full-width bar below the baseline and one
  // through the middle of the x-height.
  for (int style = 0; style < 3; ++style) {
    // Each round sets exactly one style: italic in round 0, underline in round 1 and strike-out in
    // round 2.
    LOGFONT lf = Font("Arial", -16);
    lf.lfUnderline = style == 1;
    lf.lfStrikeOut = style == 2;
    lf.lfItalic = style == 0;
    TextCanvas canvas(60, 30, lf);
    SetBkMode(canvas.Dc(), TRANSPARENT);
    TextOut(canvas.Dc(), 2, 2, "ooo", 3);
    const int width = canvas.Extent("ooo");
    int barRow = -1;
    // Finds the topmost row that is pure black across the whole advance width of the text. One
    // lighter pixel rules a row out, and barRow stays -1 when no row qualifies.
    for (int y = 0; y < 30 && barRow < 0; ++y) {
      bool full = true;
      for (int x = 2; x < 2 + width; ++x)
        full = full && GetPixel(canvas.Dc(), x, y) == kBlack;
      if (full)
        barRow = y;
    }
    if (style == 0) {
      // The italic round also serves as the control for the search: letters without a bar must not
      // be taken for one, or the two other rounds would prove nothing.
      EXPECT_EQ(barRow, -1) << "o's have gaps between them";
      TextCanvas upright(60, 30, Font("Arial", -16));
      SetBkMode(upright.Dc(), TRANSPARENT);
      TextOut(upright.Dc(), 2, 2, "l", 1);
      TextOut(canvas.Dc(), 40, 2, "l", 1);
      // The italic l leans: its top lies further right than its foot.
      RECT leaning{};
      int topX = -1, footX = -1;
      // Takes the leftmost inked column in two rows of the l. The baseline lies at 2 + ascent, so
      // with an ascent of 15 the rows are 6, high on the stem, and 16, the last one above the
      // baseline. The scan starts at 40 to pass over the letters drawn before.
      for (int x = 40; x < 60; ++x) {
        if (topX < 0 && canvas.InkAt(x, 2 + canvas.Metrics().tmAscent - 11))
          topX = x;
        if (footX < 0 && canvas.InkAt(x, 2 + canvas.Metrics().tmAscent - 1))
          footX = x;
      }
      (void)leaning;
      EXPECT_GT(topX, footX);
    } else if (style == 1) {
      EXPECT_GT(barRow, 2 + canvas.Metrics().tmAscent - 1) << "the underline lies below the baseline";
    } else {
      EXPECT_GT(barRow, 2);
      EXPECT_LT(barRow, 2 + canvas.Metrics().tmAscent - 1) << "the strike-out crosses the letters";
    }
  }
}

TEST(GdiText, DrawTextPlacesLinesByItsFlags)
{
  TextCanvas canvas(200, 60, Font("Arial", -11));
  HDC dc = canvas.Dc();
  const TEXTMETRIC tm = canvas.Metrics();
  const int word = canvas.Extent("Word");
  // The expected boxes are worked out for the rectangle {10, 5, 190, 55} used below, which is 180
  // wide and 50 high. With a 14-pixel line, vertical centring puts the top at 5 + (50 - 14) / 2 =
  // 23 and the bottom at 37.
  struct Case {
    const char* what;
    const char* text;
    UINT flags;
    // Expected ink box bounds (slack of 2 pixels for side bearings).
    int left, top, right, bottom;
  } cases[] = {
      {"left and top", "Word", DT_LEFT, 10, 5, 10 + word, 5 + tm.tmHeight},
      {"DT_CENTER", "Word", DT_CENTER, 10 + (180 - word) / 2, 5, 10 + (180 - word) / 2 + word, 5 + tm.tmHeight},
      {"DT_RIGHT", "Word", DT_RIGHT, 190 - word, 5, 190, 5 + tm.tmHeight},
      {"DT_VCENTER alone does nothing", "Word", DT_VCENTER, 10, 5, 10 + word, 5 + tm.tmHeight},
      {"DT_CENTER | DT_VCENTER | DT_SINGLELINE", "Word", DT_CENTER | DT_VCENTER | DT_SINGLELINE,
       10 + (180 - word) / 2, 5 + (50 - tm.tmHeight) / 2, 10 + (180 - word) / 2 + word,
       5 + (50 - tm.tmHeight) / 2 + tm.tmHeight},
      {"DT_RIGHT | DT_VCENTER | DT_SINGLELINE", "Word", DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 190 - word,
       5 + (50 - tm.tmHeight) / 2, 190, 5 + (50 - tm.tmHeight) / 2 + tm.tmHeight},
      {"two lines", "Word\nWord", 0, 10, 5, 10 + word, 5 + 2 * tm.tmHeight},
      {"DT_SINGLELINE keeps one line", "Wo\r\nrd", DT_SINGLELINE, 10, 5, 10 + word, 5 + tm.tmHeight},
  };
  for (const Case& c : cases) {
    canvas.Clear();
    RECT r{10, 5, 190, 55};
    const int lines = (c.flags & DT_SINGLELINE) || !std::strchr(c.text, '\n') ? 1 : 2;
    // The result is the height of the lines alone, even where DT_VCENTER has moved the text down
    // within the rectangle.
    EXPECT_EQ(DrawText(dc, c.text, -1, &r, c.flags), lines * tm.tmHeight) << c.what;
    const RECT ink = canvas.Ink();
    EXPECT_NEAR(ink.left, c.left, 2) << c.what;
    EXPECT_NEAR(ink.right, c.right, 2) << c.what;
    EXPECT_GE(ink.top, c.top) << c.what;
    EXPECT_LE(ink.bottom, c.bottom) << c.what;
    // The ink must also reach down to within a few pixels of the last line's baseline. For one
    // line at the top with height 14 and ascent 11, the box ends at 19, the baseline is at 16 and
    // the ink has to end below 13. A missing second line would fail here.
    EXPECT_GT(ink.bottom, c.bottom - tm.tmHeight + tm.tmAscent - 3) << c.what;
  }
}

TEST(GdiText, CalcRectMovesOnlyTheRightOrBottomEdge)
{
  TextCanvas canvas(4, 4, Font("Arial", -11));
  HDC dc = canvas.Dc();
  const TEXTMETRIC tm = canvas.Metrics();
  const std::vector<Colour> untouched = canvas.Pixels();

  RECT one{7, 9, 500, 400};
  // The alignment flags must not shift the rectangle while it is being measured: left and top stay
  // at 7 and 9, and the oversized right and bottom edges shrink to the text.
  EXPECT_EQ(DrawText(dc, "Save Style", -1, &one, DT_CALCRECT | DT_CENTER | DT_VCENTER), tm.tmHeight);
  EXPECT_EQ(one.left, 7);
  EXPECT_EQ(one.top, 9);
  EXPECT_EQ(one.right, 7 + canvas.Extent("Save Style"));
  EXPECT_EQ(one.bottom, 9 + tm.tmHeight);

  // Wrapped: the width stays, the bottom follows the lines.
  const char* paragraph = "The quick brown fox jumps over the lazy dog again and again";
  RECT wrapped{0, 0, 100, 0};
  const int height = DrawText(dc, paragraph, -1, &wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(wrapped.right, 100);
  EXPECT_EQ(wrapped.bottom, height);
  EXPECT_GE(height, 4 * tm.tmHeight);
  EXPECT_EQ(height % tm.tmHeight, 0);
  // A word wider than the rectangle widens it.
  RECT narrow{0, 0, 10, 0};
  // With only 10 pixels to fill, each word gets a line of its own, which makes three. The long
  // word is not broken, so the right edge moves out to its full width.
  DrawText(dc, "a Unbreakable b", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(narrow.right, canvas.Extent("Unbreakable"));
  EXPECT_EQ(narrow.bottom, 3 * tm.tmHeight);
  EXPECT_EQ(canvas.Pixels(), untouched) << "DT_CALCRECT draws nothing";
}

TEST(GdiText, WordBreakWrapsAParagraphAtSpacesWithinTheWidth)
{
  TextCanvas canvas(120, 120, Font("Arial", -11));
  HDC dc = canvas.Dc();
  const TEXTMETRIC tm = canvas.Metrics();
  const char* paragraph = "The quick brown fox jumps over the lazy dog";
  RECT r{0, 0, 80, 120};
  const int height = DrawText(dc, paragraph, -1, &r, DT_WORDBREAK);
  const RECT ink = canvas.Ink();
  EXPECT_LE(ink.right, 80);
  EXPECT_GT(height, tm.tmHeight);
  EXPECT_LE(ink.bottom, height);
  // Each line holds whole words: the first is as many as fit in 80 pixels.
  std::string first;
  std::string candidate;
  // Adds words as long as the line still fits. The candidate that goes over 80 pixels is dropped,
  // and first keeps the last one that fitted.
  for (const char* word : {"The", "quick", "brown", "fox"}) {
    candidate = first.empty() ? word : first + " " + word;
    if (canvas.Extent(candidate.c_str()) > 80)
      break;
    first = candidate;
  }
  RECT line{0, 0, 1000, 0};
  DrawText(dc, first.c_str(), -1, &line, DT_CALCRECT);
  // Being equal to the larger of the two, with no tolerance, means that the ink reaches at least
  // as far right as the measured width of the first line.
  EXPECT_NEAR(ink.right, std::max<LONG>(line.right, ink.right), 0);
  // Without DT_WORDBREAK the line runs on and is clipped at the rectangle.
  canvas.Clear();
  RECT clip{0, 0, 80, 120};
  DrawText(dc, paragraph, -1, &clip, 0);
  // The canvas is 120 pixels wide and the rectangle only 80, so text running past the rectangle
  // would leave ink in the columns from 80 on.
  EXPECT_LE(canvas.Ink().right, 80);
  EXPECT_LE(canvas.Ink().bottom, tm.tmHeight);
}

TEST(GdiText, PrefixesUnderlineTheNextCharacter)
{
  TextCanvas canvas(100, 30, Font("Arial", -16));
  HDC dc = canvas.Dc();
  const TEXTMETRIC tm = canvas.Metrics();
  std::string error;
  const auto face = gdi::FontFace::Get(Font("Arial", -16), &error);
  // UnderlineTop is counted from the baseline. The text is drawn at y = 0, where the baseline is
  // at the ascent, so the sum is the row of the underline.
  const int underline = tm.tmAscent + face->UnderlineTop();
  const int f = canvas.Extent("F");

  RECT r{0, 0, 100, 30};
  DrawText(dc, "&File", -1, &r, DT_SINGLELINE);
  EXPECT_TRUE(canvas.InkAt(0, underline) && canvas.InkAt(f - 1, underline)) << "F is underlined";
  EXPECT_FALSE(canvas.InkAt(f + 2, underline)) << "the rest is not";
  RECT calc{0, 0, 0, 0};
  DrawText(dc, "&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right, canvas.Extent("File"));

  // Prefixes are read from left to right. In "&&&x" the first two give one literal ampersand and
  // the third marks the x, which leaves "&x". A mark at the very end has nothing to underline and
  // disappears.
  struct Case {
    const char* text;
    UINT flags;
    const char* shown;
  } cases[] = {
      {"a&&b", 0, "a&b"},        {"&File", DT_NOPREFIX, "&File"}, {"&File", DT_HIDEPREFIX, "File"},
      {"Save &As", 0, "Save As"}, {"end&", 0, "end"},              {"&&&x", 0, "&x"},
  };
  for (const Case& c : cases) {
    RECT m{0, 0, 0, 0};
    DrawText(dc, c.text, -1, &m, DT_CALCRECT | DT_SINGLELINE | c.flags);
    // The text that would be shown is judged by its width alone, which must equal that of the
    // string written out without its prefixes.
    EXPECT_EQ(m.right, canvas.Extent(c.shown)) << c.text;
  }
  canvas.Clear();
  DrawText(dc, "&File", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
  EXPECT_FALSE(canvas.InkAt(0, underline) && canvas.InkAt(f - 1, underline)) << "DT_HIDEPREFIX draws no underline";
}

TEST(GdiText, EndEllipsisShortensALineSoThatItFits)
{
  TextCanvas canvas(300, 20, Font("Arial", -11));
  HDC dc = canvas.Dc();
  const char* text = "C:/Pictures/Holidays/Beach.jpg";
  const int full = canvas.Extent(text);
  // Exactly as wide as "C:/Pic...": the ellipsis fits to the pixel.
  const int exact = canvas.Extent("C:/Pic...");
  RECT r{0, 0, exact, 20};
  RECT calc = r;
  DrawText(dc, text, -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(calc.right, exact);
  // One pixel less than the exact width costs a whole character, so "C:/Pic..." becomes
  // "C:/Pi...".
  calc = RECT{0, 0, exact - 1, 20};
  DrawText(dc, text, -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(calc.right, canvas.Extent("C:/Pi..."));
  // A text that fits is left whole, and the caller's text is not changed.
  char copy[] = "C:/Pictures/Holidays/Beach.jpg";
  calc = RECT{0, 0, full, 20};
  DrawText(dc, copy, -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(calc.right, full);
  DrawText(dc, copy, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  EXPECT_STREQ(copy, text);
  EXPECT_LE(canvas.Ink().right, exact);
  EXPECT_GT(canvas.Ink().right, exact - 4) << "the dots end at the right edge";
  // DT_NOPREFIX with an ellipsis keeps an ampersand as text.
  RECT amp{0, 0, 1000, 20};
  // Read as a prefix, the ampersand would drop out of the measured width and the comparison would
  // fail.
  DrawText(dc, "Tom & Jerry", -1, &amp, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  EXPECT_EQ(amp.right, canvas.Extent("Tom & Jerry"));
}

TEST(GdiText, Utf8TextIsNeverSplitInsideACharacter)
{
  TextCanvas canvas(300, 100, Font("Arial", -11));
  HDC dc = canvas.Dc();
  // 2-, 3- and 4-byte characters.
  const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC\xC3\xA9z";
  // Each entry ends on a character boundary. A cut through the bytes of a character would leave
  // stray bytes, which measure as replacement characters and give a width outside this list.
  const char* prefixes[] = {"a",
                            "a\xC3\xA9",
                            "a\xC3\xA9\xE2\x82\xAC",
                            "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                            "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9",
                            "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC"};
  std::vector<int> allowed;
  for (const char* p : prefixes)
    allowed.push_back(canvas.Extent((std::string(p) + "...").c_str()));
  // Tries each pixel width from the narrowest that holds one character and the ellipsis up to just
  // below the full text, so the cut passes over each boundary it can reach.
  for (int width = canvas.Extent("a..."); width < canvas.Extent(text); ++width) {
    RECT calc{0, 0, width, 20};
    DrawText(dc, text, -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), calc.right), allowed.end()) << width;
    EXPECT_LE(calc.right, width);
  }
  // Wrapping at the space: each line is a whole run of characters.
  const char* words = "\xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80\xC3\xA9";
  // The rectangle is exactly as wide as the first word, so the second has to wrap. If that one is
  // wider it pushes the right edge out, hence the larger of the two widths below.
  RECT wrap{0, 0, canvas.Extent("\xC3\xA9\xE2\x82\xAC"), 0};
  EXPECT_EQ(DrawText(dc, words, -1, &wrap, DT_CALCRECT | DT_WORDBREAK), 2 * canvas.Metrics().tmHeight);
  EXPECT_EQ(wrap.right, std::max(canvas.Extent("\xC3\xA9\xE2\x82\xAC"), canvas.Extent("\xF0\x9F\x98\x80\xC3\xA9")));
  // Bytes that are not UTF-8 draw as U+FFFD, one each, and nothing is skipped.
  const int replacement = canvas.Extent("\xEF\xBF\xBD");
  EXPECT_GT(replacement, 0);
  // The expected count equals the number of bytes in each case. Besides lone and truncated bytes
  // there are an overlong form (C0 AF), a surrogate (ED A0 80) and a value above U+10FFFF (F4 90
  // 80 80), which decoders must reject although their bytes look like sequences.
  struct Case {
    const char* bytes;
    int characters;
  } invalid[] = {
      {"\xFF", 1},             {"\x80", 1},           {"\xC3", 1},       {"\xC0\xAF", 2},
      {"\xED\xA0\x80", 3},     {"\xF4\x90\x80\x80", 4}, {"\xE2\x82", 2},   {"\xF0\x9F\x98", 3},
  };
  for (const Case& c : invalid)
    EXPECT_EQ(canvas.Extent(c.bytes), c.characters * replacement) << c.characters;
  RECT r{0, 0, 300, 100};
  EXPECT_GT(DrawText(dc, "\xFF\xFE ok", -1, &r, DT_WORDBREAK), 0);
}

TEST(GdiText, TwoThreadsDrawTextAtOnceThroughOneGlyphCache)
{
  // Draws the same text forty times and compares each picture with the first. A difference returns
  // an empty vector, which the caller's comparisons then catch.
  auto render = [](const char* face, int height) {
    TextCanvas canvas(160, 40, Font(face, height));
    std::vector<Colour> result;
    for (int round = 0; round < 40; ++round) {
      canvas.Clear();
      RECT r{0, 0, 160, 40};
      DrawText(canvas.Dc(), "Upload &queue: 12 files, \xE2\x82\xAC 3.50 \xC3\xA9t\xC3\xA9", -1, &r,
               DT_WORDBREAK | DT_CENTER);
      if (round == 0)
        result = canvas.Pixels();
      else if (canvas.Pixels() != result)
        return std::vector<Colour>{};
    }
    return result;
  };
  // The pictures drawn on one thread are the reference for what the two threads must produce
  // together.
  const std::vector<Colour> aloneA = render("Arial", -12);
  const std::vector<Colour> aloneB = render("Georgia", -13);
  std::vector<Colour> a, b;
  // Each thread has its own canvas and writes only its own result, and both are joined before the
  // results are read. What they have in common is the text code beneath.
  std::thread first([&] { a = render("Arial", -12); });
  std::thread second([&] { b = render("Georgia", -13); });
  first.join();
  second.join();
  EXPECT_EQ(a, aloneA);
  EXPECT_EQ(b, aloneB);
  // Two empty results would compare equal, so a failed render has to be ruled out separately.
  EXPECT_FALSE(a.empty());
  // The cache is bounded by bytes; many sizes do not grow it past that.
  for (int height = -20; height > -120; height -= 3) {
    TextCanvas canvas(10, 10, Font("Arial", height));
    SIZE size{};
    GetTextExtentPoint32(canvas.Dc(), "abcdefghijklmnopqrstuvwxyz", 26, &size);
  }
  EXPECT_GT(gdi::CachedGlyphCount(), 0u);
  // The byte limit is turned into a number of glyphs by counting just the bare structure for each.
  // The loop asks for 26 letters at 34 heights, from -20 down to -119.
  EXPECT_LT(gdi::CachedGlyphCount(), gdi::GlyphCacheByteLimit() / sizeof(gdi::Glyph));
}

TEST(GdiDialogUnits, TheTemplateFontsBaseUnitsAndTheTwoDialogsInPixels)
{
  const LOGFONT lf = gdi::TemplateFont(8, "MS Shell Dlg");
  // Eight points at 96 pixels to the inch are 8 * 96 / 72 = 10.67, which rounds to 11; the minus
  // sign asks for a character height.
  EXPECT_EQ(lf.lfHeight, -11);
  HFONT font = CreateFontIndirect(&lf);
  gdi::DialogBaseUnits units;
  // The average width is the alphabet's divided by 26 and truncated, 359 / 26 = 13, before it is
  // halved with rounding. The vertical unit is the height of the line.
  ASSERT_TRUE(gdi::FontBaseUnits(font, &units));
  // DejaVu Sans at 11 pixels: the alphabet measures 359, so x = (13 + 1) / 2.
  EXPECT_EQ(units.x, 7);
  EXPECT_EQ(units.y, 14);
  DeleteObject(font);
  // The cases below still use units, so refusing a null font must leave the values in it alone.
  EXPECT_FALSE(gdi::FontBaseUnits(nullptr, &units));

  // Each edge is converted by itself, x * 7 / 4 and y * 14 / 8, and rounded to the nearest pixel
  // with halves going up. The label's right edge is 46 * 7 / 4 = 80.5, so 81; converting its width
  // of 39 to 68 and adding the left edge of 12 would give 80.
  struct Case {
    const char* what;
    RECT dialogUnits; // left, top, right, bottom
    RECT pixels;
  } cases[] = {
      // "Save Style", 253 x 55.
      {"110 frame", {0, 0, 253, 55}, {0, 0, 443, 96}},
      {"110 label", {7, 15, 7 + 39, 15 + 8}, {12, 26, 81, 40}},
      {"110 edit 1056", {60, 12, 60 + 186, 12 + 14}, {105, 21, 431, 46}},
      {"110 OK", {138, 34, 138 + 50, 34 + 14}, {242, 60, 329, 84}},
      {"110 Cancel", {196, 34, 196 + 50, 34 + 14}, {343, 60, 431, 84}},
      // "Script Error Information", 372 x 118.
      {"253 frame", {0, 0, 372, 118}, {0, 0, 651, 207}},
      {"253 static 1272", {7, 7, 7 + 358, 7 + 25}, {12, 12, 639, 56}},
      {"253 edit 1162", {7, 46, 7 + 358, 46 + 43}, {12, 81, 639, 156}},
  };
  for (const Case& c : cases) {
    const RECT p = gdi::DialogRectToPixels(c.dialogUnits, units);
    EXPECT_TRUE(EqualRect(&p, &c.pixels)) << c.what << ": " << p.left << "," << p.top << "," << p.right << ","
                                          << p.bottom;
  }
}
