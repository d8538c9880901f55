// The two painters: the visual style's part when themes are in use, else the
// classic raised (or, pressed, sunken) double frame on the button face.
#include "platform/afx/Dc.h"
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/ThemeAccess.h"

namespace {

// A DC handle wrapped for the duration of a paint; the handle stays the
// caller's.
class BorrowedDc : public CDC {
public:
  explicit BorrowedDc(HDC dc) { Attach(dc); }
  ~BorrowedDc() override { Detach(); }
  BorrowedDc(const BorrowedDc&) = delete;
  BorrowedDc& operator=(const BorrowedDc&) = delete;
};

void ClassicFace(CDC& dc, int state, const RECT& rect)
{
  dc.FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
  const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  if (state == PBS_PRESSED) {
    dc.Draw3dRect(&rect, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    dc.Draw3dRect(&inner, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
  } else {
    dc.Draw3dRect(&rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    dc.Draw3dRect(&inner, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
}

// The 5 x 5 arrow at (x, y): a triangle three rows deep over an empty row
// and a bar, drawn column by column since a line leaves out its end.
void ArrowGlyph(HDC dc, int x, int y, COLORREF colour)
{
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  static constexpr int kDepth[5] = {1, 2, 3, 2, 1};
  for (int column = 0; column < 5; ++column) {
    MoveToEx(dc, x + column, y, nullptr);
    LineTo(dc, x + column, y + kDepth[column]);
  }
  MoveToEx(dc, x, y + 4, nullptr);
  LineTo(dc, x + 5, y + 4);
  SelectObject(dc, old);
  DeleteObject(pen);
}

} // namespace

void DrawThemedPushButton(HDC dc, int state, const RECT& rect, bool focus)
{
  if (DrawThemePart(dc, "BUTTON", BP_PUSHBUTTON, state, rect))
    return;
  BorrowedDc classic(dc);
  ClassicFace(classic, state, rect);
  if (focus) {
    const RECT focusRect{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
    classic.DrawFocusRect(&focusRect);
  }
}

void DrawThemedDropButton(HDC dc, int state, const RECT& rect)
{
  if (DrawThemePart(dc, "COMBOBOX", CP_DROPDOWNBUTTON, state, rect))
    return;
  BorrowedDc classic(dc);
  ClassicFace(classic, state, rect);
  int x = rect.left + (rect.right - rect.left) / 2 - 2;
  int y = rect.top + (rect.bottom - rect.top) / 2 - 2;
  if (state == PBS_PRESSED) {
    ++x;
    ++y;
  }
  if (state == PBS_DISABLED) {
    // Embossed: a highlight copy one pixel down and right under the shadow.
    ArrowGlyph(dc, x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    ArrowGlyph(dc, x, y, GetSysColor(COLOR_BTNSHADOW));
  } else {
    ArrowGlyph(dc, x, y, GetSysColor(COLOR_BTNTEXT));
  }
}
