// The GDI sampler: every edge and frame control, the system pictures, pens,
// shapes and a text panel, rendered to look/gdi-sampler.png on every run and
// compared with its golden. Shapes, edges and blits must match exactly; text
// may differ by 2 levels per channel. The golden was made with the fonts and
// FreeType named in gdi-sampler.versions; other versions fail with both named.
//
// After a deliberate change, rewrite the golden with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/gdi_tests --gtest_filter='GdiLook.*'
#include "GdiTestSupport.h"

#include "../LookPng.h"

#include "platform/base/ResourceModule.h"
#include "platform/gdi/DialogUnits.h"
#include "platform/gdi/Fonts.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace gdi_test;

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1080;

// Draws the sampler and notes where text went, the only place the golden
// comparison allows a tolerance.
class Sampler {
public:
  // The DC is borrowed: it must outlive the sampler, which neither releases nor deletes it.
  explicit Sampler(HDC dc) : dc_(dc) {}

  // Each section gets a fixed top-left corner, and nothing checks for overlap. A section that
  // grows can run into its neighbour: the edges end at x = 356, while the text panel's frame
  // begins at 374.
  void Draw()
  {
    RECT all{0, 0, kWidth, kHeight};
    // FillRect accepts a system colour index plus one in place of a brush. The one is added so
    // that index 0 does not look like a null handle.
    FillRect(dc_, &all, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1)));
    Edges(10, 10);
    FrameControls(10, 80);
    Pictures(10, 250);
    Pens(10, 360);
    Shapes(10, 490);
    TextPanel(380, 10);
    DrawTextCases(10, 600);
    DialogWireframes(380, 690);
  }

  // Empty until Draw has run, as the rectangles are collected while the text is being drawn.
  const std::vector<RECT>& TextAreas() const { return text_; }

private:
  // The caller owns the font and must delete it once it is no longer selected.
  HFONT Font(const char* face, int points, LONG weight = FW_NORMAL, bool italic = false, bool underline = false,
             bool strike = false)
  {
    LOGFONT lf{};
    // Points become pixels at 96 per inch, so 8, 10 and 12 points give 11, 13 and 16. The minus
    // sign asks for that character height instead of a cell height with the leading included.
    lf.lfHeight = -MulDiv(points, 96, 72);
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strike;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return CreateFontIndirect(&lf);
  }

  // Writes text with DrawText in the given font and notes the rectangle.
  void Text(int x, int y, int w, int h, const char* text, UINT flags, HFONT font = nullptr)
  {
    HGDIOBJ old = SelectObject(dc_, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, GetSysColor(COLOR_BTNTEXT));
    RECT r{x, y, x + w, y + h};
    DrawText(dc_, text, -1, &r, flags);
    // The noted area is slightly larger than the text box, leaving room for glyph edges that reach
    // outside it. A 250 x 18 box at (10, 600) is noted as (6, 598) to (264, 622).
    text_.push_back(RECT{x - 4, y - 2, x + w + 4, y + h + 4});
    // Selecting the old font back lets the caller delete its own right after this returns.
    SelectObject(dc_, old);
  }

  void Edges(int x, int y)
  {
    const UINT kinds[] = {BDR_RAISEDOUTER, BDR_SUNKENOUTER, BDR_RAISEDINNER, BDR_SUNKENINNER,
                          EDGE_RAISED,     EDGE_SUNKEN,     EDGE_ETCHED,     EDGE_BUMP};
    for (int i = 0; i < 8; ++i) {
      RECT r{x + i * 44, y, x + i * 44 + 38, y + 24};
      DrawEdge(dc_, &r, kinds[i], BF_RECT);
    }
    for (int i = 0; i < 4; ++i) {
      RECT r{x + i * 44, y + 32, x + i * 44 + 38, y + 56};
      DrawEdge(dc_, &r, EDGE_ETCHED, i == 0 ? BF_LEFT : i == 1 ? BF_TOP : i == 2 ? BF_LEFT | BF_TOP : BF_BOTTOM);
    }
    // The focus rectangle takes the fifth and sixth cells of the row: one step of 44 plus a width
    // of 38 makes 82.
    RECT focus{x + 4 * 44, y + 32, x + 4 * 44 + 82, y + 56};
    DrawFocusRect(dc_, &focus);
  }

  void FrameControls(int x, int y)
  {
    struct Kind {
      UINT type, state;
    } kinds[] = {
        {DFC_SCROLL, DFCS_SCROLLUP},       {DFC_SCROLL, DFCS_SCROLLDOWN},
        {DFC_SCROLL, DFCS_SCROLLLEFT},     {DFC_SCROLL, DFCS_SCROLLRIGHT},
        {DFC_SCROLL, DFCS_SCROLLCOMBOBOX}, {DFC_SCROLL, DFCS_SCROLLSIZEGRIP},
        {DFC_CAPTION, DFCS_CAPTIONCLOSE},  {DFC_CAPTION, DFCS_CAPTIONMIN},
        {DFC_CAPTION, DFCS_CAPTIONMAX},    {DFC_CAPTION, DFCS_CAPTIONRESTORE},
        {DFC_BUTTON, DFCS_BUTTONCHECK},    {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED},
        {DFC_BUTTON, DFCS_BUTTONRADIO},    {DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED},
        {DFC_BUTTON, DFCS_BUTTONPUSH},
    };
    // Each row draws all the kinds again with one of these flags added: normal, pushed, inactive,
    // flat.
    const UINT states[] = {0, DFCS_PUSHED, DFCS_INACTIVE, DFCS_FLAT};
    for (int row = 0; row < 4; ++row) {
      for (int i = 0; i < 15; ++i) {
        // Check boxes and radio buttons are drawn at 13 pixels; the push button and the other
        // controls use 18.
        const int size = kinds[i].type == DFC_BUTTON && !(kinds[i].state & DFCS_BUTTONPUSH) ? 13 : 18;
        // The push button is 40 wide, while the cells are only 22 apart. It has to stay last in
        // the list or it would cover the next one.
        const int w = kinds[i].state == DFCS_BUTTONPUSH ? 40 : size;
        RECT r{x + i * 22, y + row * 40, x + i * 22 + w, y + row * 40 + size};
        DrawFrameControl(dc_, &r, kinds[i].type, kinds[i].state | states[row]);
      }
      // The same kinds larger, as a caption bar and scroll bar would size them.
      for (int i = 0; i < 4; ++i) {
        RECT r{x + i * 22, y + row * 40 + 20, x + i * 22 + 20, y + row * 40 + 38};
        // The loop index is itself the caption state: 0 to 3 are close, minimise, maximise and
        // restore.
        DrawFrameControl(dc_, &r, DFC_CAPTION, static_cast<UINT>(i) | states[row]);
      }
    }
  }

  void Pictures(int x, int y)
  {
    HBITMAP check = LoadBitmap(nullptr, OBM_CHECK);
    // The check mark is a 1-bit picture, so DrawState paints it in the DC's text and background
    // colours. They are set here for a normal menu item and below for a highlighted one.
    SetTextColor(dc_, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc_, GetSysColor(COLOR_MENU));
    DrawState(dc_, nullptr, nullptr, reinterpret_cast<LPARAM>(check), 0, x, y, 0, 0, DST_BITMAP);
    SetTextColor(dc_, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc_, GetSysColor(COLOR_HIGHLIGHT));
    DrawState(dc_, nullptr, nullptr, reinterpret_cast<LPARAM>(check), 0, x + 20, y, 0, 0, DST_BITMAP);
    DeleteObject(check);
    int cx = x + 44;
    // The four cursors stand 40 apart and leave cx just past the last one. With x = 10 they are at
    // 54, 94, 134 and 174, and the application icon further down lands at 214.
    for (UINT id : {IDC_ARROW, IDC_HAND, IDC_SIZEWE, IDC_WAIT}) {
      DrawIcon(dc_, cx, y, LoadCursor(nullptr, id));
      cx += 40;
    }
    // The layer's own cursors and the message box icons on the row below.
    int mx = x;
    for (UINT id : {IDC_IBEAM, IDC_SIZENS, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEALL}) {
      DrawIcon(dc_, mx, y + 44, LoadCursor(nullptr, id));
      mx += 34;
    }
    for (UINT id : {IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION}) {
      DrawIcon(dc_, mx, y + 44, LoadIcon(nullptr, id));
      mx += 38;
    }
    DrawIcon(dc_, cx, y, LoadIcon(nullptr, IDI_APPLICATION));
    SHFILEINFO info{};
    SHGetFileInfo("photo.jpg", 0, &info, sizeof info, SHGFI_ICON | SHGFI_OPENICON);
    RECT dark{cx + 40, y, cx + 80, y + 40};
    FillRect(dc_, &dark, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BACKGROUND + 1)));
    DrawIcon(dc_, cx + 44, y + 4, info.hIcon);
    // The shell icon is a new copy and has to be destroyed. The cursors and icons loaded above are
    // shared and are left alone.
    DestroyIcon(info.hIcon);
  }

  void Pens(int x, int y)
  {
    // With a transparent background the gaps in dashed pens show the panel; in opaque mode they
    // would be filled with the background colour.
    SetBkMode(dc_, TRANSPARENT);
    // Counting through the styles relies on their values being consecutive, from 0 for solid to 4
    // for dash-dot-dot.
    for (int style = PS_SOLID; style <= PS_DASHDOTDOT; ++style) {
      for (int width = 1; width <= 3; ++width) {
        HPEN pen = CreatePen(style, width, GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ old = SelectObject(dc_, pen);
        // Styles are 24 pixels apart and the three widths within one are 7 apart, so the last line
        // is at 4 * 24 + 2 * 7 = 110, level with the lower end of the slanted lines.
        const int ly = y + style * 24 + (width - 1) * 7;
        MoveToEx(dc_, x, ly, nullptr);
        LineTo(dc_, x + 160, ly);
        MoveToEx(dc_, x + 180 + style * 30 + width * 8, y, nullptr);
        LineTo(dc_, x + 180 + style * 30 + width * 8 + 20, y + 110);
        SelectObject(dc_, old);
        DeleteObject(pen);
      }
    }
    SetBkMode(dc_, OPAQUE);
  }

  void Shapes(int x, int y)
  {
    const COLORREF fills[] = {RGB(53, 132, 228), RGB(230, 97, 0), RGB(46, 194, 126), GetSysColor(COLOR_WINDOW)};
    for (int i = 0; i < 4; ++i) {
      HBRUSH brush = CreateSolidBrush(fills[i]);
      HPEN pen = CreatePen(PS_SOLID, i + 1, GetSysColor(COLOR_WINDOWFRAME));
      // The last shape is hollow and shows only its outline. Its solid brush is still created, so
      // the clean-up below is the same for all four.
      HGDIOBJ oldBrush = SelectObject(dc_, i == 3 ? GetStockObject(NULL_BRUSH) : brush);
      HGDIOBJ oldPen = SelectObject(dc_, pen);
      Rectangle(dc_, x + i * 90, y, x + i * 90 + 70, y + 40);
      Ellipse(dc_, x + i * 90, y + 50, x + i * 90 + 70, y + 90);
      // The old objects go back first, because a pen or brush should not be deleted while a DC
      // still has it selected.
      SelectObject(dc_, oldBrush);
      SelectObject(dc_, oldPen);
      DeleteObject(brush);
      DeleteObject(pen);
    }
    // The menu bullet, at 4 x its size beside the real one.
    HBRUSH dot = CreateSolidBrush(GetSysColor(COLOR_MENUTEXT));
    HGDIOBJ old = SelectObject(dc_, dot);
    Ellipse(dc_, x + 360 - 4, y + 20 - 3, x + 360 + 3, y + 20 + 4);
    SelectObject(dc_, old);
    DeleteObject(dot);
  }

  void TextPanel(int x, int y)
  {
    // The empty name and the unknown one show which font is substituted when a face cannot be
    // found.
    const char* faces[] = {"Microsoft Sans Serif", "MS Shell Dlg", "Arial",   "Verdana",     "Geneva", "System",
                           "Times New Roman",      "Georgia",      "Courier", "Courier New", "",       "Unknown Face"};
    // The height fits the list closely: 12 faces at 16 + 18 + 21 = 55 pixels each take 660 of the
    // 670 below y. Another face would need a taller panel, and the dialogs start only 10 pixels
    // under it.
    RECT panel{x - 6, y - 4, kWidth - 6, y + 670};
    FillRect(dc_, &panel, GetSysColorBrush(COLOR_WINDOW));
    DrawEdge(dc_, &panel, EDGE_SUNKEN, BF_RECT);
    int ly = y;
    for (const char* face : faces) {
      for (int points : {8, 10, 12}) {
        int lx = x;
        char label[64];
        std::snprintf(label, sizeof label, "%s %d", *face ? face : "(none)", points);
        HFONT normal = Font(face, points);
        Text(lx, ly, 150, 20, label, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, normal);
        lx += 155;
        struct Style {
          const char* name;
          LONG weight;
          bool italic, underline, strike;
        } styles[] = {{"Normal", FW_NORMAL, false, false, false},
                      {"Bold", FW_BOLD, false, false, false},
                      {"Italic", FW_NORMAL, true, false, false},
                      {"Underline", FW_NORMAL, false, true, false},
                      {"Strike-out", FW_NORMAL, false, false, true}};
        for (const Style& s : styles) {
          HFONT f = Font(face, points, s.weight, s.italic, s.underline, s.strike);
          Text(lx, ly, 96, 20, s.name, DT_SINGLELINE | DT_NOPREFIX, f);
          DeleteObject(f);
          lx += 96;
        }
        DeleteObject(normal);
        // Line spacing follows the point size, but every text box is 20 high, so the noted areas
        // of neighbouring lines overlap. The comparison only asks whether any area holds a pixel.
        ly += points == 12 ? 21 : points == 10 ? 18 : 16;
      }
    }
  }

  void DrawTextCases(int x, int y)
  {
    struct Case {
      const char* text;
      UINT flags;
      int w, h;
    } cases[] = {
        {"&File  &Edit  Save &As...  Tom && Jerry", DT_SINGLELINE, 250, 18},
        {"&File  &Edit  (hidden prefixes)", DT_SINGLELINE | DT_HIDEPREFIX, 250, 18},
        {"&File as it is (DT_NOPREFIX)", DT_SINGLELINE | DT_NOPREFIX, 250, 18},
        {"Centred in its box", DT_CENTER | DT_VCENTER | DT_SINGLELINE, 170, 26},
        {"Right, centred", DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 170, 26},
        {"C:/Pictures/Holidays 2026/Beach at sunset.jpg", DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS,
         170, 18},
        {"Fen\xC3\xAAtre d'\xC3\xA9t\xC3\xA9 \xE2\x82\xAC 12 \xE2\x80\x94 \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\x96 "
         "\xF0\x9F\x98\x80 and more",
         DT_SINGLELINE | DT_END_ELLIPSIS, 250, 18},
        {"The quick brown fox jumps over the lazy dog; a word-wrapped paragraph in the dialog font, "
         "as message boxes and statics show it.",
         DT_WORDBREAK, 250, 60},
        {"Line one\nLine two\r\nLine three", 0, 120, 60},
    };
    int cy = y;
    for (const Case& c : cases) {
      const int cx = x;
      RECT frame{cx - 1, cy - 1, cx + c.w + 1, cy + c.h + 1};
      HBRUSH frameBrush = GetSysColorBrush(COLOR_BTNSHADOW);
      // The border is made by filling a rectangle one pixel larger on each side and then filling
      // the inside over it. Brushes from GetSysColorBrush belong to the system and are not
      // deleted.
      FillRect(dc_, &frame, frameBrush);
      RECT inside{cx, cy, cx + c.w, cy + c.h};
      FillRect(dc_, &inside, GetSysColorBrush(COLOR_WINDOW));
      Text(cx, cy, c.w, c.h, c.text, c.flags);
      cy += c.h + 8;
    }
  }

  // Dialogs 110 and 253 as their compiled templates lay them out: the dialog's
  // client area and each control's pixel rectangle, labelled with its class
  // and id in the template font, so the dialog-unit conversion can be judged
  // by eye.
  void DialogWireframes(int x, int y)
  {
    RECT spot{x - 6, y, kWidth - 6, y + 370};
    DrawEdge(dc_, &spot, EDGE_ETCHED, BF_RECT);
    int top = y + 10;
    for (UINT id : {110u, 253u}) {
      // The templates are found only after RegisterProgramResources has run. A missing dialog is
      // skipped without an error here and shows up as a difference from the golden.
      const DialogTemplate* dialog = FindDialogTemplate(id);
      if (!dialog)
        continue;
      LOGFONT lf = gdi::TemplateFont(dialog->pointSize, dialog->faceName, dialog->weight, dialog->italic != 0);
      HFONT font = CreateFontIndirect(&lf);
      gdi::DialogBaseUnits units;
      // Dialog units depend on the font, so they are measured with the template's own font. Any
      // other font would scale every rectangle below differently.
      gdi::FontBaseUnits(font, &units);
      char title[96];
      std::snprintf(title, sizeof title, "%u \"%s\"", id, dialog->caption ? dialog->caption : "");
      Text(x + 4, top, 600, 16, title, DT_SINGLELINE | DT_NOPREFIX, font);
      top += 20;

      // The rectangle starts at 0, 0, so its right and bottom are the width and height of the
      // client area in pixels.
      const RECT client = gdi::DialogRectToPixels(RECT{0, 0, dialog->cx, dialog->cy}, units);
      RECT face{x + 4, top, x + 4 + client.right, top + client.bottom};
      FillRect(dc_, &face, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1)));
      FrameWith(face, GetSysColor(COLOR_WINDOWFRAME));
      for (std::size_t i = 0; i < dialog->itemCount; ++i) {
        const DialogItemTemplate& item = dialog->items[i];
        RECT r = gdi::DialogRectToPixels(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy}, units);
        // Item positions are relative to the dialog's client area, so they are moved to where that
        // area is drawn.
        OffsetRect(&r, face.left, face.top);
        FrameWith(r, GetSysColor(COLOR_HIGHLIGHT));
        char label[64];
        std::snprintf(label, sizeof label, "%s %d", item.className, item.id);
        Text(r.left + 2, r.top + 1, r.right - r.left - 4, r.bottom - r.top - 2, label,
             DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, font);
      }
      DeleteObject(font);
      // The next dialog goes 14 pixels below this one, however tall the converted client area
      // turned out to be.
      top = face.bottom + 14;
    }
  }

  // A one-pixel outline of the rectangle's edges in a colour.
  void FrameWith(const RECT& r, COLORREF colour)
  {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldPen = SelectObject(dc_, pen);
    // The null brush keeps Rectangle from filling the inside, which would wipe out whatever was
    // drawn there. Rectangle leaves out the right and bottom coordinates, so the outline stays
    // within r.
    HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    Rectangle(dc_, r.left, r.top, r.right, r.bottom);
    SelectObject(dc_, oldBrush);
    SelectObject(dc_, oldPen);
    DeleteObject(pen);
  }

  HDC dc_;
  // Grows by one rectangle with each call of Text, in the DC's pixel coordinates.
  std::vector<RECT> text_;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels; // 0xXXRRGGBB
};

bool WritePng(const std::string& path, const Picture& picture)
{
  return WriteLookPng(path, picture.width, picture.height, picture.pixels);
}

bool ReadPng(const std::string& path, Picture* picture)
{
  return ReadLookPng(path, &picture->width, &picture->height, &picture->pixels);
}

// This exact line is stored beside the golden, so any change of wording here makes the stored one
// mismatch until the golden is rewritten.
std::string CurrentVersions()
{
  return gdi::FreeTypeVersion() + ", fonts-dejavu-core " + gdi::DejaVuVersion();
}

} // namespace

TEST(GdiLook, TheSamplerMatchesItsGolden)
{
  const std::string lookDir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(lookDir);
  // Has to come before Draw, which looks up the dialog templates.
  RegisterProgramResources();
  MemoryCanvas canvas(kWidth, kHeight);
  Sampler sampler(canvas.Dc());
  sampler.Draw();
  Picture picture{kWidth, kHeight, canvas.Pixels()};
  // The top byte carries no colour, so it is cleared; otherwise it could make equal colours
  // compare as different.
  for (auto& p : picture.pixels)
    p &= 0x00FFFFFF;
  // Written before any comparison, so a failing run still leaves its picture to look at.
  ASSERT_TRUE(WritePng(lookDir + "/gdi-sampler.png", picture));

  const std::string golden = std::string(QUILLIX_GOLDEN_DIR) + "/gdi-sampler.png";
  const std::string versionsFile = std::string(QUILLIX_GOLDEN_DIR) + "/gdi-sampler.versions";
  if (std::getenv("QUILLIX_REWRITE_GOLDENS")) {
    ASSERT_TRUE(WritePng(golden, picture));
    std::ofstream(versionsFile) << CurrentVersions() << "\n";
    // Skipping keeps a rewriting run from being reported as a pass, since nothing was compared.
    GTEST_SKIP() << "golden rewritten";
  }
  std::ifstream versionsIn(versionsFile);
  std::string goldenVersions;
  // If the versions file is missing, the line stays empty and the assertion below fails with the
  // rewrite command.
  std::getline(versionsIn, goldenVersions);
  const std::string rewrite = "QUILLIX_REWRITE_GOLDENS=1 build/tests/gdi_tests --gtest_filter='GdiLook.*'";
  ASSERT_EQ(goldenVersions, CurrentVersions())
      << "the golden was made with " << goldenVersions << ", this machine has " << CurrentVersions()
      << "; after a deliberate change, rewrite it with " << rewrite;

  Picture expected;
  ASSERT_TRUE(ReadPng(golden, &expected)) << golden << "; make it with " << rewrite;
  // The sizes must agree before the loop, which uses one index for both pixel arrays.
  ASSERT_EQ(expected.width, picture.width);
  ASSERT_EQ(expected.height, picture.height);
  int exactMisses = 0, textMisses = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t a = picture.pixels[static_cast<std::size_t>(y * kWidth + x)];
      const std::uint32_t b = expected.pixels[static_cast<std::size_t>(y * kWidth + x)];
      if (a == b)
        continue;
      const POINT pt{x, y};
      bool inText = false;
      // Only differing pixels get this far, so the search through all the text areas stays cheap
      // when the pictures match.
      for (const RECT& r : sampler.TextAreas())
        inText = inText || PtInRect(&r, pt);
      if (!inText) {
        ++exactMisses;
        continue;
      }
      // Blue, green and red are compared in turn. A channel of 0x80 against 0x82 passes and
      // against 0x83 fails. The first failing channel ends the loop, so a pixel counts once at
      // most.
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 2 || d < -2) {
          ++textMisses;
          break;
        }
      }
    }
  }
  EXPECT_EQ(exactMisses, 0) << "shapes, edges and blits differ from the golden; see " << lookDir << "/gdi-sampler.png";
  EXPECT_EQ(textMisses, 0) << "text differs by more than 2 levels; see " << lookDir << "/gdi-sampler.png";
}
