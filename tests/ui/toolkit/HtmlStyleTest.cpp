// Styles, the style sheet and the value syntax shared by tags and sheets.
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

namespace {

// A drawer whose lengths are read in a given DC, as during a layout pass.
class DrawerInDc : public CHtmlDrawer {
public:
  // Sets the inherited DC directly, so that ParseLength can be called without a Measure or Draw.
  // The drawer only borrows the DC here, so the DC has to outlive it.
  explicit DrawerInDc(HDC dc) { m_hDC = dc; }
};

struct MemoryDc {
  MemoryDc()
  {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 16, 16);
    oldBitmap = SelectObject(dc, bitmap);
    LOGFONT logFont{};
    // A negative height asks for the character height without internal leading, so the cell height
    // in tmHeight may be larger than 13.
    logFont.lfHeight = -13;
    logFont.lfWeight = 400;
    strcpy(logFont.lfFaceName, "arial");
    font = CreateFontIndirect(&logFont);
    oldFont = SelectObject(dc, font);
  }
  ~MemoryDc()
  {
    // Both objects must leave the DC before they are deleted, and the DC goes last.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HFONT font = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  HGDIOBJ oldFont = nullptr;
};

TEST(HtmlLength, ReadsUnitsPercentagesAndBareNumbers)
{
  MemoryDc memory;
  DrawerInDc drawer(memory.dc);
  // The expected values for in, cm, mm, pt and pc below hold only at 96 pixels per inch.
  ASSERT_EQ(GetDeviceCaps(memory.dc, LOGPIXELSY), 96);
  TEXTMETRIC metrics{};
  ASSERT_TRUE(GetTextMetrics(memory.dc, &metrics));
  SIZE x{};
  ASSERT_TRUE(GetTextExtentPoint32(memory.dc, "x", 1, &x));
  // Guards the em and ex checks at the end: with a font of no height they would compare nothing
  // useful.
  ASSERT_GT(metrics.tmHeight, 10);

  struct Case {
    const char* text;
    int base;
    bool htmlSizes;
    int expected;
  };
  // Empty text returns the base, but unreadable text returns 0. Percentages are taken of the base
  // and cut off (65% of 8 is 5.2, so 5), and a negative one gives 0. A sign on a plain length is
  // dropped, not read as relative to the base. With htmlSizes on, bare 1 to 7 are font size steps,
  // while 0 and 8 stay pixels. Prefixes 0x and 0 mean hex and octal. Points round (8 * 96 / 72 =
  // 10.67 gives 11), but centimetres are cut off (37.8 gives 37). Results too large for an int
  // stop at INT_MAX.
  const Case cases[] = {
      {"", 7, true, 7},
      {"65%", 8, false, 5},
      {"125%", 8, false, 10},
      {"-50%", 8, false, 0},
      {"+2px", 9, false, 2},
      {"-2px", 9, false, 2},
      {"3", 1, true, 12},
      {"3", 1, false, 3},
      {"1", 1, true, 8},
      {"7", 1, true, 36},
      {"8", 1, true, 8},
      {"0", 5, true, 0},
      {"0x10", 1, false, 16},
      {"010", 1, false, 8},
      {"8pt", 1, false, 11},
      {"16pt", 1, false, 21},
      {"1in", 1, false, 96},
      {"1cm", 1, false, 37},
      {"10mm", 1, false, 37},
      {"1pc", 1, false, 16},
      {"1.9px", 1, false, 1},
      {"abc", 4, false, 0},
      {"99999999999px", 1, false, INT_MAX},
      {"99999999999", 1, false, INT_MAX},
      {"99999999in", 1, false, INT_MAX},
      {"99999999999%", 1000, false, INT_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drawer.ParseLength(c.text, c.base, c.htmlSizes), c.expected) << c.text;
  // An em is the cell height of the font selected in the DC, and an ex is the height of the text
  // extent of "x", not its width. The base of 0 shows that neither comes from the base.
  EXPECT_EQ(drawer.ParseLength("2em", 0, false), 2 * metrics.tmHeight);
  EXPECT_EQ(drawer.ParseLength("1ex", 0, false), x.cy);
}

TEST(HtmlColor, ReadsHexNumbersAndNames)
{
  CHtmlDrawer drawer;
  // The fallback that ParseColor returns for text it cannot read. No readable entry in the table
  // has this value, so a fallback cannot pass for a result.
  const COLORREF keep = RGB(1, 2, 3);
  struct Case {
    const char* text;
    COLORREF expected;
  };
  // A hash needs exactly six hex digits, in either case; the short three-digit form is not read. A
  // bare number is taken as a COLORREF, whose low byte is red: 255 is red, and 16711680, or
  // 0xFF0000, is blue. Names must match in case and spelling, and of the grey and gray variants
  // only the one in the table is known.
  const Case cases[] = {
      {"", keep},
      {"#fc0", keep},
      {"#ffcc00", RGB(255, 204, 0)},
      {"#FFCC00", RGB(255, 204, 0)},
      {"#ffcc0", keep},
      {"#ffcc000", keep},
      {"#ffcg00", keep},
      {"16711680", RGB(0, 0, 255)},
      {"255", RGB(255, 0, 0)},
      {"0xff", RGB(255, 0, 0)},
      {"nosuchcolour", keep},
      {"lightgrey", RGB(211, 211, 211)},
      {"gray", RGB(128, 128, 128)},
      {"lightgray", keep},
      {"grey", keep},
      {"darkgrey", keep},
      {"rebeccapurple", keep},
      {"Red", keep}, // callers lower-case first
      {"red", RGB(255, 0, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drawer.ParseColor(c.text, keep), c.expected) << c.text;
  // The two calls use different fallbacks, so a pair of unknown names would not compare equal.
  EXPECT_EQ(drawer.ParseColor("cyan", keep), drawer.ParseColor("aqua", 0));
  EXPECT_EQ(drawer.ParseColor("magenta", keep), drawer.ParseColor("fuchsia", 0));
}

TEST(HtmlColor, TableHoldsTheCssKeywordsAndTheSystemColours)
{
  // The CSS3 keywords with one spelling each.
  const std::map<std::string, COLORREF> css = {
      {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
      {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
      {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
      {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
      {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
      {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
      {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkkhaki", 0xBDB76B}, {"darkmagenta", 0x8B008B},
      {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC}, {"darkred", 0x8B0000},
      {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
      {"darkslategray", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
      {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dodgerblue", 0x1E90FF},
      {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF},
      {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700}, {"goldenrod", 0xDAA520},
      {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F}, {"honeydew", 0xF0FFF0},
      {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C}, {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0},
      {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA}, {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00},
      {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6}, {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF},
      {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3},
      {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA},
      {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightsteelblue", 0xB0C4DE},
      {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6},
      {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD},
      {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
      {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
      {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA},
      {"mistyrose", 0xFFE4E1}, {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080},
      {"oldlace", 0xFDF5E6}, {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500},
      {"orangered", 0xFF4500}, {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98},
      {"paleturquoise", 0xAFEEEE}, {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5},
      {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F}, {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD},
      {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F},
      {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460},
      {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0},
      {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD}, {"slategray", 0x708090}, {"snow", 0xFFFAFA},
      {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080},
      {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE},
      {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00},
      {"yellowgreen", 0x9ACD32},
  };
  // The values are GetSysColor indexes. Some names share one, such as buttonface and threedface
  // with 15, so the table is larger than the set of colours behind it.
  const std::map<std::string, int> system = {
      {"activeborder", 10}, {"activecaption", 2}, {"appworkspace", 12}, {"background", 1},
      {"buttonface", 15}, {"buttonhighlight", 20}, {"buttonshadow", 16}, {"buttontext", 18},
      {"captiontext", 9}, {"graytext", 17}, {"highlight", 13}, {"highlighttext", 14},
      {"inactiveborder", 11}, {"inactivecaption", 3}, {"inactivecaptiontext", 19}, {"infobackground", 24},
      {"infotext", 23}, {"menu", 4}, {"menutext", 7}, {"scrollbar", 0}, {"threeddarkshadow", 21},
      {"threedface", 15}, {"threedhighlight", 20}, {"threedlightshadow", 22}, {"threedshadow", 16},
      {"window", 5}, {"windowframe", 6}, {"windowtext", 8},
  };
  // A map drops a repeated key without a word, so these counts catch a name entered twice in the
  // lists above.
  ASSERT_EQ(css.size(), 140u);
  ASSERT_EQ(system.size(), 28u);

  CHtmlDrawer drawer;
  // The size check catches names the drawer has beyond these lists; the loops below catch those it
  // lacks or has with another colour.
  EXPECT_EQ(drawer.ColorTable().size(), css.size() + system.size());
  // The list is written as 0xRRGGBB, while a COLORREF has red in its low byte, so each value is
  // taken apart: 0xFF8C00 becomes RGB(255, 140, 0). The fallback has a non-zero top byte, which no
  // RGB value has, so a missing name fails.
  for (const auto& [name, rgb] : css)
    EXPECT_EQ(drawer.ParseColor(name, 0x01020304), RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF)) << name;
  for (const auto& [name, index] : system)
    EXPECT_EQ(drawer.ParseColor(name, 0x01020304), GetSysColor(index)) << name;
}

TEST(HtmlDeclarations, SetTheStyleFields)
{
  CHtmlDrawer drawer;
  struct Case {
    const char* declarations;
    // A pointer to member lets one loop check any int field of the style.
    int HtmlStyle::*field;
    // The value the field holds before parsing. It is the base for percentages and relative words,
    // and it shows whether a bad value leaves the field alone.
    int before;
    int expected;
  };
  // What a bad value does depends on the property: an unknown weight becomes 0, while an unknown
  // font-style, text-align or border-style keeps the old value. Empty weight and vertical-align go
  // to fixed defaults, 400 and 3. The words bolder and lighter are fixed at 900 and 100, but thin
  // and thick move the old width by 2, so 8 becomes 6 or 10. A bare font-size of 3 is a size step,
  // giving 12. An inch is 96 even though this drawer has been given no DC. An unknown property is
  // skipped and the next declaration still read.
  const Case cases[] = {
      {"font-weight: 600", &HtmlStyle::fontWeight, 400, 600},
      {"font-weight: heavy", &HtmlStyle::fontWeight, 400, 0},
      {"font-weight: bolder", &HtmlStyle::fontWeight, 400, 900},
      {"font-weight: lighter", &HtmlStyle::fontWeight, 400, 100},
      {"FONT-WEIGHT: BOLD", &HtmlStyle::fontWeight, 400, 700},
      {"font-weight:", &HtmlStyle::fontWeight, 700, 400},
      {"font-size: 65%", &HtmlStyle::fontSize, 8, 5},
      {"font-size: 3", &HtmlStyle::fontSize, 8, 12},
      {"font-style: oblique", &HtmlStyle::italic, 0, 1},
      {"font-style: slanted", &HtmlStyle::italic, 1, 1},
      {"text-align: center", &HtmlStyle::hAlign, 0, 1},
      {"text-align: justify", &HtmlStyle::hAlign, 2, 2},
      {"text-transform: capitalize", &HtmlStyle::textTransform, 0, 3},
      {"vertical-align: vcenter", &HtmlStyle::vAlign, 3, 1},
      {"vertical-align:", &HtmlStyle::vAlign, 0, 3},
      {"border-width: thin", &HtmlStyle::borderWidth, 8, 6},
      {"border-width: thick", &HtmlStyle::borderWidth, 8, 10},
      {"border-width: medium", &HtmlStyle::borderWidth, 8, 8},
      {"size: 3px", &HtmlStyle::borderWidth, 8, 3},
      {"border-style: double", &HtmlStyle::borderStyle, 0, 6},
      {"border-style: groove", &HtmlStyle::borderStyle, 2, 2},
      {"margin-top: 1in", &HtmlStyle::marginTop, 2, 96},
      {"padding-right: 150%", &HtmlStyle::paddingRight, 4, 6},
      {"colour: red; font-weight: 300", &HtmlStyle::fontWeight, 400, 300},
  };
  for (const Case& c : cases) {
    // A new style for each case keeps one declaration from affecting the next; only the field
    // under test gets a starting value.
    HtmlStyle style;
    style.*c.field = c.before;
    drawer.ParseDeclarations(c.declarations, style);
    EXPECT_EQ(style.*c.field, c.expected) << c.declarations;
  }
}

TEST(HtmlDeclarations, DecorationsColoursAndFaces)
{
  CHtmlDrawer drawer;
  // This one style runs through the whole test, so the checks depend on the order of the
  // declarations.
  HtmlStyle style;
  drawer.ParseDeclarations("text-decoration: underline overline", style);
  EXPECT_EQ(style.underline, 1);
  EXPECT_EQ(style.overline, 1);
  EXPECT_EQ(style.strikeout, 0);
  // The comma separates words just as the space did above, and none clears all three flags,
  // including the line-through read just before it and the two set earlier.
  drawer.ParseDeclarations("text-decoration: line-through,none", style);
  EXPECT_EQ(style.underline + style.overline + style.strikeout, 0);
  // The flags are set by hand because the previous step left them at 0, where an empty declaration
  // that did nothing would also pass.
  style.underline = style.overline = style.strikeout = 1;
  drawer.ParseDeclarations("text-decoration:", style);
  EXPECT_EQ(style.underline + style.overline + style.strikeout, 0);

  drawer.ParseDeclarations("background-color: #102030", style);
  EXPECT_EQ(style.bkMode, 2);
  EXPECT_EQ(style.bkColor, RGB(0x10, 0x20, 0x30));
  // Transparent changes only the mode and keeps the colour. The two modes have the values of GDI's
  // TRANSPARENT (1) and OPAQUE (2).
  drawer.ParseDeclarations("background-color: transparent", style);
  EXPECT_EQ(style.bkMode, 1);
  EXPECT_EQ(style.bkColor, RGB(0x10, 0x20, 0x30));
  // An unknown colour name keeps the old colour but still switches the mode back to 2.
  drawer.ParseDeclarations("background-color: nonsense", style);
  EXPECT_EQ(style.bkMode, 2);
  EXPECT_EQ(style.bkColor, RGB(0x10, 0x20, 0x30));

  // The short hex form is not read, so the text colour stays 0, and parsing goes on to the next
  // declaration. A single border-color sets both the light and the dark side.
  drawer.ParseDeclarations("color: #fc0; border-color: teal", style);
  EXPECT_EQ(style.textColor, 0u);
  EXPECT_EQ(style.borderLightColor, RGB(0, 128, 128));
  EXPECT_EQ(style.borderDarkColor, RGB(0, 128, 128));

  // The quotes are removed and the name is put in lower case. An empty value, as in the next call,
  // leaves the face as it was.
  drawer.ParseDeclarations("font-family: \"Courier New\"", style);
  EXPECT_EQ(style.fontFace, "courier new");
  drawer.ParseDeclarations("font-family:", style);
  EXPECT_EQ(style.fontFace, "courier new");
  // A name without quotes runs up to the semicolon, so its inner spaces and the one before the
  // semicolon belong to it; only the leading space is dropped.
  drawer.ParseDeclarations("font-family: dejavu sans mono ; color: red", style);
  EXPECT_EQ(style.fontFace, "dejavu sans mono ");
  EXPECT_EQ(style.textColor, RGB(255, 0, 0));
}

TEST(HtmlStyleSheet, DefaultSheetHasItsSeventeenRules)
{
  // A new drawer already has the default sheet, without any call to SetStyleSheet.
  CHtmlDrawer drawer;
  const char* selectors[] = {"body", "p", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "code",
                             "a:link", "a:hover", "sub", "sup", "big", "small", ".cpp-comment"};
  for (const char* selector : selectors)
    EXPECT_NE(drawer.FindRule(selector), nullptr) << selector;
  EXPECT_EQ(drawer.FindRule("td"), nullptr);

  struct Case {
    const char* selector;
    int fontSize;
    int fontWeight;
    COLORREF color;
    const char* face;
  };
  // Base 10 pixels, weight 400, black, the default face.
  const Case cases[] = {
      {"body", 11, 400, 0, "microsoft sans serif"},
      {"h1", 21, 700, 0, "microsoft sans serif"},
      {"h5", 12, 700, RGB(0xff, 0x99, 0), "microsoft sans serif"},
      {"h6", 7, 400, RGB(0x62, 0x62, 0x62), "microsoft sans serif"},
      {"pre", 12, 400, 0, "courier"},
      {"code", 10, 400, RGB(0x99, 0, 0), "arial"},
      {"big", 13, 400, 0, "Microsoft Sans Serif"},
      {"SMALL", 8, 400, 0, "Microsoft Sans Serif"},
      {".cpp-comment", 10, 400, RGB(0, 128, 0), "Microsoft Sans Serif"},
      {"unknown", 10, 400, 0, "Microsoft Sans Serif"},
  };
  // Each rule is applied to a fresh style, so sizes are worked out from the default of 10 and not
  // from an earlier rule. Case in the face tells where it came from: names read from the sheet are
  // lower case, while "Microsoft Sans Serif" is the untouched default. SMALL shows that selectors
  // match in any case, and an unknown selector changes nothing.
  for (const Case& c : cases) {
    HtmlStyle style;
    drawer.ApplyRule(c.selector, style);
    EXPECT_EQ(style.fontSize, c.fontSize) << c.selector;
    EXPECT_EQ(style.fontWeight, c.fontWeight) << c.selector;
    EXPECT_EQ(style.textColor, c.color) << c.selector;
    EXPECT_EQ(style.fontFace, c.face) << c.selector;
  }
  HtmlStyle pre;
  drawer.ApplyRule("pre", pre);
  EXPECT_EQ(pre.bkMode, 2);
  EXPECT_EQ(pre.bkColor, RGB(0xfb, 0xed, 0xbb));
  HtmlStyle sub;
  drawer.ApplyRule("sub", sub);
  EXPECT_EQ(sub.vAlign, 2);
  HtmlStyle link;
  drawer.ApplyRule("a:link", link);
  EXPECT_EQ(link.underline, 1);
  EXPECT_EQ(link.textColor, RGB(0, 0, 255));
}

TEST(HtmlStyleSheet, ParsesOneWordSelectorsAndReplacesRules)
{
  CHtmlDrawer drawer;
  // A selector is everything up to the space or brace, so "h1, h2" makes a rule named "h1," and
  // none for h2. The empty td rule and the unclosed tr rule are not kept. H1 and h1 are the same
  // selector, and the later rule takes the place of the earlier one.
  drawer.SetStyleSheet("h1 {font-weight: 300; color: red}\r\n"
                       "H1{font-size: 20px}\n"
                       "h1, h2 {font-weight: 500}\n"
                       "td {}\n"
                       "  .note { color : navy;} tr { color: lime");
  HtmlStyle h1;
  drawer.ApplyRule("h1", h1);
  EXPECT_EQ(h1.fontSize, 20);
  EXPECT_EQ(h1.fontWeight, 400); // the first h1 rule is gone, not merged
  EXPECT_EQ(h1.textColor, 0u);
  EXPECT_NE(drawer.FindRule("h1,"), nullptr);
  EXPECT_EQ(drawer.FindRule("h2"), nullptr);
  EXPECT_EQ(drawer.FindRule("td"), nullptr);
  EXPECT_EQ(drawer.FindRule("tr"), nullptr);
  // A new sheet replaces the default one as a whole, so even rules it does not mention are gone.
  EXPECT_EQ(drawer.FindRule("body"), nullptr);
  HtmlStyle note;
  drawer.ApplyRule(".note", note);
  EXPECT_EQ(note.textColor, RGB(0, 0, 128));

  // A null sheet brings the default rules back and drops those of the sheet before.
  drawer.SetStyleSheet(nullptr);
  EXPECT_NE(drawer.FindRule("body"), nullptr);
  EXPECT_EQ(drawer.FindRule(".note"), nullptr);
}

TEST(HtmlStyleStack, PopsOnlyTheMatchingElement)
{
  CHtmlDrawer drawer;
  // The reference stays bound to the drawer's working style through every push and pop, so the
  // checks below see each restored value through it.
  HtmlStyle& current = drawer.CurrentStyle();
  current.elementName = "bold";
  // With 0 the current style is saved under the name in elementName, and that name is then
  // cleared. The working style otherwise carries on, here at weight 400.
  EXPECT_EQ(drawer.PushStyle(0), 1);
  EXPECT_TRUE(current.elementName.empty());
  current.fontWeight = 800;
  current.elementName = "italic";
  // With 1 the saved style comes back only if its name matches elementName. The top entry is
  // "bold", so "italic" returns 0 and keeps the weight of 800, but the name is used up all the
  // same and must be set again before the next call.
  EXPECT_EQ(drawer.PushStyle(1), 0);
  EXPECT_EQ(current.fontWeight, 800);
  EXPECT_TRUE(current.elementName.empty());
  current.elementName = "bold";
  EXPECT_EQ(drawer.PushStyle(1), 1);
  EXPECT_EQ(current.fontWeight, 400);
  EXPECT_TRUE(current.elementName.empty());
  EXPECT_TRUE(drawer.StyleStack().empty());
  current.elementName = "bold";
  // On an empty stack there is nothing to match, so the call reports 0.
  EXPECT_EQ(drawer.PushStyle(1), 0);
}

} // namespace
