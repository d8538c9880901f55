/*
 * Turns the colour texts of the program's markup into COLORREF values. The constructor merges two
 * tables, the fixed CSS names and the names that stand for system colours, into m_colors and sorts
 * it by name; ParseColor then finds a name there by binary search. The sort has to come before the
 * first lookup, and the list must stay in ByName order afterwards. Texts that begin with # or a
 * digit are read as values and do not touch the list.
 */
#include "ui/toolkit/HtmlDrawer.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Icons.h"
#include "ui/toolkit/HtmlText.h"
#include "web/WebFunctions.h"

#include <algorithm>
#include <array>

namespace {

// The CSS3 colour keywords in one spelling each: gray, not grey, except for
// lightgrey.
constexpr NamedColor kCssColors[] = {
    {"aliceblue", RGB(0xF0, 0xF8, 0xFF)},
    {"antiquewhite", RGB(0xFA, 0xEB, 0xD7)},
    {"aqua", RGB(0x00, 0xFF, 0xFF)},
    {"aquamarine", RGB(0x7F, 0xFF, 0xD4)},
    {"azure", RGB(0xF0, 0xFF, 0xFF)},
    {"beige", RGB(0xF5, 0xF5, 0xDC)},
    {"bisque", RGB(0xFF, 0xE4, 0xC4)},
    {"black", RGB(0x00, 0x00, 0x00)},
    {"blanchedalmond", RGB(0xFF, 0xEB, 0xCD)},
    {"blue", RGB(0x00, 0x00, 0xFF)},
    {"blueviolet", RGB(0x8A, 0x2B, 0xE2)},
    {"brown", RGB(0xA5, 0x2A, 0x2A)},
    {"burlywood", RGB(0xDE, 0xB8, 0x87)},
    {"cadetblue", RGB(0x5F, 0x9E, 0xA0)},
    {"chartreuse", RGB(0x7F, 0xFF, 0x00)},
    {"chocolate", RGB(0xD2, 0x69, 0x1E)},
    {"coral", RGB(0xFF, 0x7F, 0x50)},
    {"cornflowerblue", RGB(0x64, 0x95, 0xED)},
    {"cornsilk", RGB(0xFF, 0xF8, 0xDC)},
    {"crimson", RGB(0xDC, 0x14, 0x3C)},
    {"cyan", RGB(0x00, 0xFF, 0xFF)},
    {"darkblue", RGB(0x00, 0x00, 0x8B)},
    {"darkcyan", RGB(0x00, 0x8B, 0x8B)},
    {"darkgoldenrod", RGB(0xB8, 0x86, 0x0B)},
    {"darkgray", RGB(0xA9, 0xA9, 0xA9)},
    {"darkgreen", RGB(0x00, 0x64, 0x00)},
    {"darkkhaki", RGB(0xBD, 0xB7, 0x6B)},
    {"darkmagenta", RGB(0x8B, 0x00, 0x8B)},
    {"darkolivegreen", RGB(0x55, 0x6B, 0x2F)},
    {"darkorange", RGB(0xFF, 0x8C, 0x00)},
    {"darkorchid", RGB(0x99, 0x32, 0xCC)},
    {"darkred", RGB(0x8B, 0x00, 0x00)},
    {"darksalmon", RGB(0xE9, 0x96, 0x7A)},
    {"darkseagreen", RGB(0x8F, 0xBC, 0x8F)},
    {"darkslateblue", RGB(0x48, 0x3D, 0x8B)},
    {"darkslategray", RGB(0x2F, 0x4F, 0x4F)},
    {"darkturquoise", RGB(0x00, 0xCE, 0xD1)},
    {"darkviolet", RGB(0x94, 0x00, 0xD3)},
    {"deeppink", RGB(0xFF, 0x14, 0x93)},
    {"deepskyblue", RGB(0x00, 0xBF, 0xFF)},
    {"dimgray", RGB(0x69, 0x69, 0x69)},
    {"dodgerblue", RGB(0x1E, 0x90, 0xFF)},
    {"firebrick", RGB(0xB2, 0x22, 0x22)},
    {"floralwhite", RGB(0xFF, 0xFA, 0xF0)},
    {"forestgreen", RGB(0x22, 0x8B, 0x22)},
    {"fuchsia", RGB(0xFF, 0x00, 0xFF)},
    {"gainsboro", RGB(0xDC, 0xDC, 0xDC)},
    {"ghostwhite", RGB(0xF8, 0xF8, 0xFF)},
    {"gold", RGB(0xFF, 0xD7, 0x00)},
    {"goldenrod", RGB(0xDA, 0xA5, 0x20)},
    {"gray", RGB(0x80, 0x80, 0x80)},
    {"green", RGB(0x00, 0x80, 0x00)},
    {"greenyellow", RGB(0xAD, 0xFF, 0x2F)},
    {"honeydew", RGB(0xF0, 0xFF, 0xF0)},
    {"hotpink", RGB(0xFF, 0x69, 0xB4)},
    {"indianred", RGB(0xCD, 0x5C, 0x5C)},
    {"indigo", RGB(0x4B, 0x00, 0x82)},
    {"ivory", RGB(0xFF, 0xFF, 0xF0)},
    {"khaki", RGB(0xF0, 0xE6, 0x8C)},
    {"lavender", RGB(0xE6, 0xE6, 0xFA)},
    {"lavenderblush", RGB(0xFF, 0xF0, 0xF5)},
    {"lawngreen", RGB(0x7C, 0xFC, 0x00)},
    {"lemonchiffon", RGB(0xFF, 0xFA, 0xCD)},
    {"lightblue", RGB(0xAD, 0xD8, 0xE6)},
    {"lightcoral", RGB(0xF0, 0x80, 0x80)},
    {"lightcyan", RGB(0xE0, 0xFF, 0xFF)},
    {"lightgoldenrodyellow", RGB(0xFA, 0xFA, 0xD2)},
    {"lightgreen", RGB(0x90, 0xEE, 0x90)},
    {"lightgrey", RGB(0xD3, 0xD3, 0xD3)},
    {"lightpink", RGB(0xFF, 0xB6, 0xC1)},
    {"lightsalmon", RGB(0xFF, 0xA0, 0x7A)},
    {"lightseagreen", RGB(0x20, 0xB2, 0xAA)},
    {"lightskyblue", RGB(0x87, 0xCE, 0xFA)},
    {"lightslategray", RGB(0x77, 0x88, 0x99)},
    {"lightsteelblue", RGB(0xB0, 0xC4, 0xDE)},
    {"lightyellow", RGB(0xFF, 0xFF, 0xE0)},
    {"lime", RGB(0x00, 0xFF, 0x00)},
    {"limegreen", RGB(0x32, 0xCD, 0x32)},
    {"linen", RGB(0xFA, 0xF0, 0xE6)},
    {"magenta", RGB(0xFF, 0x00, 0xFF)},
    {"maroon", RGB(0x80, 0x00, 0x00)},
    {"mediumaquamarine", RGB(0x66, 0xCD, 0xAA)},
    {"mediumblue", RGB(0x00, 0x00, 0xCD)},
    {"mediumorchid", RGB(0xBA, 0x55, 0xD3)},
    {"mediumpurple", RGB(0x93, 0x70, 0xDB)},
    {"mediumseagreen", RGB(0x3C, 0xB3, 0x71)},
    {"mediumslateblue", RGB(0x7B, 0x68, 0xEE)},
    {"mediumspringgreen", RGB(0x00, 0xFA, 0x9A)},
    {"mediumturquoise", RGB(0x48, 0xD1, 0xCC)},
    {"mediumvioletred", RGB(0xC7, 0x15, 0x85)},
    {"midnightblue", RGB(0x19, 0x19, 0x70)},
    {"mintcream", RGB(0xF5, 0xFF, 0xFA)},
    {"mistyrose", RGB(0xFF, 0xE4, 0xE1)},
    {"moccasin", RGB(0xFF, 0xE4, 0xB5)},
    {"navajowhite", RGB(0xFF, 0xDE, 0xAD)},
    {"navy", RGB(0x00, 0x00, 0x80)},
    {"oldlace", RGB(0xFD, 0xF5, 0xE6)},
    {"olive", RGB(0x80, 0x80, 0x00)},
    {"olivedrab", RGB(0x6B, 0x8E, 0x23)},
    {"orange", RGB(0xFF, 0xA5, 0x00)},
    {"orangered", RGB(0xFF, 0x45, 0x00)},
    {"orchid", RGB(0xDA, 0x70, 0xD6)},
    {"palegoldenrod", RGB(0xEE, 0xE8, 0xAA)},
    {"palegreen", RGB(0x98, 0xFB, 0x98)},
    {"paleturquoise", RGB(0xAF, 0xEE, 0xEE)},
    {"palevioletred", RGB(0xDB, 0x70, 0x93)},
    {"papayawhip", RGB(0xFF, 0xEF, 0xD5)},
    {"peachpuff", RGB(0xFF, 0xDA, 0xB9)},
    {"peru", RGB(0xCD, 0x85, 0x3F)},
    {"pink", RGB(0xFF, 0xC0, 0xCB)},
    {"plum", RGB(0xDD, 0xA0, 0xDD)},
    {"powderblue", RGB(0xB0, 0xE0, 0xE6)},
    {"purple", RGB(0x80, 0x00, 0x80)},
    {"red", RGB(0xFF, 0x00, 0x00)},
    {"rosybrown", RGB(0xBC, 0x8F, 0x8F)},
    {"royalblue", RGB(0x41, 0x69, 0xE1)},
    {"saddlebrown", RGB(0x8B, 0x45, 0x13)},
    {"salmon", RGB(0xFA, 0x80, 0x72)},
    {"sandybrown", RGB(0xF4, 0xA4, 0x60)},
    {"seagreen", RGB(0x2E, 0x8B, 0x57)},
    {"seashell", RGB(0xFF, 0xF5, 0xEE)},
    {"sienna", RGB(0xA0, 0x52, 0x2D)},
    {"silver", RGB(0xC0, 0xC0, 0xC0)},
    {"skyblue", RGB(0x87, 0xCE, 0xEB)},
    {"slateblue", RGB(0x6A, 0x5A, 0xCD)},
    {"slategray", RGB(0x70, 0x80, 0x90)},
    {"snow", RGB(0xFF, 0xFA, 0xFA)},
    {"springgreen", RGB(0x00, 0xFF, 0x7F)},
    {"steelblue", RGB(0x46, 0x82, 0xB4)},
    {"tan", RGB(0xD2, 0xB4, 0x8C)},
    {"teal", RGB(0x00, 0x80, 0x80)},
    {"thistle", RGB(0xD8, 0xBF, 0xD8)},
    {"tomato", RGB(0xFF, 0x63, 0x47)},
    {"turquoise", RGB(0x40, 0xE0, 0xD0)},
    {"violet", RGB(0xEE, 0x82, 0xEE)},
    {"wheat", RGB(0xF5, 0xDE, 0xB3)},
    {"white", RGB(0xFF, 0xFF, 0xFF)},
    {"whitesmoke", RGB(0xF5, 0xF5, 0xF5)},
    {"yellow", RGB(0xFF, 0xFF, 0x00)},
    {"yellowgreen", RGB(0x9A, 0xCD, 0x32)},
};

// Keeps the index and not the colour, because a system colour is known only at run time: the
// constructor asks GetSysColor for it, while the CSS table can hold its values as constants.
struct SystemColorName {
  std::string_view name;
  int index;
};

// Two names may share an index, as buttonface and threedface do, and then get the same colour. A
// name itself may occur only once in this table and the CSS one together: with a duplicate, the
// sort would not settle which entry a search finds first. New names go in lower case like the
// rest, since the lookup compares them exactly.
constexpr SystemColorName kSystemColors[] = {
    {"activeborder", COLOR_ACTIVEBORDER},
    {"activecaption", COLOR_ACTIVECAPTION},
    {"appworkspace", COLOR_APPWORKSPACE},
    {"background", COLOR_BACKGROUND},
    {"buttonface", COLOR_BTNFACE},
    {"buttonhighlight", COLOR_BTNHIGHLIGHT},
    {"buttonshadow", COLOR_BTNSHADOW},
    {"buttontext", COLOR_BTNTEXT},
    {"captiontext", COLOR_CAPTIONTEXT},
    {"graytext", COLOR_GRAYTEXT},
    {"highlight", COLOR_HIGHLIGHT},
    {"highlighttext", COLOR_HIGHLIGHTTEXT},
    {"inactiveborder", COLOR_INACTIVEBORDER},
    {"inactivecaption", COLOR_INACTIVECAPTION},
    {"inactivecaptiontext", COLOR_INACTIVECAPTIONTEXT},
    {"infobackground", COLOR_INFOBK},
    {"infotext", COLOR_INFOTEXT},
    {"menu", COLOR_MENU},
    {"menutext", COLOR_MENUTEXT},
    {"scrollbar", COLOR_SCROLLBAR},
    {"threeddarkshadow", COLOR_3DDKSHADOW},
    {"threedface", COLOR_BTNFACE},
    {"threedhighlight", COLOR_BTNHIGHLIGHT},
    {"threedlightshadow", COLOR_3DLIGHT},
    {"threedshadow", COLOR_BTNSHADOW},
    {"window", COLOR_WINDOW},
    {"windowframe", COLOR_WINDOWFRAME},
    {"windowtext", COLOR_WINDOWTEXT},
};

// Orders by name alone, byte by byte, and ignores the colour. The sort and the search must both
// use this order, and the search can therefore pass an entry with any colour as its key.
bool ByName(const NamedColor& a, const NamedColor& b)
{
  return a.name < b.name;
}

} // namespace

// Builds the name list once for each drawer, then sets the drawer's defaults. The names are not
// copied: the entries go on pointing at the literals of the two tables, which live as long as the
// program.
CHtmlDrawer::CHtmlDrawer()
{
  // The system colours are read now: a later change of scheme is not seen.
  m_colors.reserve(std::size(kCssColors) + std::size(kSystemColors));
  m_colors.assign(std::begin(kCssColors), std::end(kCssColors));
  for (const SystemColorName& system : kSystemColors)
    m_colors.push_back({system.name, static_cast<COLORREF>(GetSysColor(system.index))});
  // The system names were appended behind yellowgreen, so the list is out of order until here:
  // activeborder, for one, has to move ahead of aliceblue. Without the sort the binary search
  // would miss names that are in the list.
  std::sort(m_colors.begin(), m_colors.end(), ByName);
  // A predefined cursor is shared by the system, so the drawer does not have to destroy it.
  m_linkCursor = LoadCursor(nullptr, IDC_HAND);
  SetShadowParameters(4, 4, 50, true, 7, 7);
  SetStyleSheet(nullptr);
}

// The first character picks the form: # for a hexadecimal colour, a digit for a number, anything
// else for a name. A malformed # text and an unknown name give defaultColor; the number form has
// no such way out, and what is read is the result. Names are matched as they stand, so "Red" is
// not found although "red" is.
COLORREF CHtmlDrawer::ParseColor(std::string_view text, COLORREF defaultColor) const
{
  // This test has to come first, as the ones below read text[0], which an empty view does not
  // have.
  if (text.empty())
    return defaultColor;
  if (text[0] == '#') {
    // Starts false so that a text of the wrong length, for which HtmlToColor is not called, also
    // ends in the default: "#fff" has 4 characters and gives defaultColor, while "#FF8000" has the
    // 7 needed and is converted.
    bool ok = false;
    const COLORREF color = text.size() == 7 ? HtmlToColor(text, ok) : 0;
    return ok ? color : defaultColor;
  }
  // The number is taken as a COLORREF as it stands, with red in the low byte: a value of 255 is
  // pure red, whereas #0000FF in the form above means blue.
  if (html::IsDigit(text[0]))
    return html::ReadUnsigned(text);
  // Finds the first name not less than the text, which need not be the text itself. The colour 0
  // in the key plays no part in the comparison.
  const auto it = std::lower_bound(m_colors.begin(), m_colors.end(), NamedColor{text, 0}, ByName);
  // For "grey" the search stops at "highlight", the next name after "greenyellow", so the names
  // differ and the default is returned. A text after yellowgreen gives end(), which must be ruled
  // out before the entry is read.
  return it != m_colors.end() && it->name == text ? it->color : defaultColor;
}
