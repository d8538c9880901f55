/*
 * Paints an owner-drawn button as a drop-down field in layers: the edge, the focus band, the
 * window text and last the arrow button. State and geometry come from the item; whether the theme
 * could draw the edit field decides the edge and the arrow's size.
 */
#include "ui/toolkit/DropListButton.h"

#include "platform/afx/Dc.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/SystemMetrics.h"
#include "ui/toolkit/ThemeAccess.h"

void CDropListButton::DrawItem(LPDRAWITEMSTRUCT item)
{
  HDC dc = item->hDC;
  const RECT& rect = item->rcItem;
  const int state = FaceState(*item, true);
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool focus = (item->itemState & ODS_FOCUS) != 0;
  // The arrow lies inside a one-pixel edge: in an item from 0 to 100 with scroll arrows 17 wide it
  // spans 82 to 99, and the focus band below ends at 81.
  RECT arrow{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  arrow.left = arrow.right - GetSystemMetrics(SM_CXHSCROLL);

  const bool themed = DrawThemePart(dc, "EDIT", EP_EDITTEXT, ETS_NORMAL, rect);
  if (!themed) {
    CDC face;
    face.Attach(dc);
    face.FillSolidRect(&rect, GetSysColor(COLOR_BTNHIGHLIGHT));
    face.Draw3dRect(&rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    face.Draw3dRect(&inner, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNFACE));
    // The DC is the caller's: a CDC still holding it would delete it on leaving the block.
    face.Detach();
  }

  const int height = rect.bottom - rect.top;
  if (focus && !disabled) {
    const RECT band{3, 3, arrow.left - 1, height - 3};
    const RECT fill{band.left + 1, band.top + 1, band.right - 1, band.bottom - 1};
    FillRect(dc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
    DrawFocusRect(dc, &band);
  }

  CString text;
  GetWindowText(text);
  if (!text.IsEmpty()) {
    ParentFontScope font(dc, m_hWnd);
    RECT measured{0, 0, 0, 0};
    // DT_VCENTER has no effect without DT_SINGLELINE, so the text is centred by its measured
    // height: 14 in an item 22 high starts 4 below the top.
    DrawText(dc, text, text.GetLength(), &measured, DT_CALCRECT | DT_VCENTER);
    const int textHeight = measured.bottom - measured.top;
    RECT place{4, rect.top + (height - textHeight) / 2, 4 + (measured.right - measured.left), 0};
    place.bottom = place.top + textHeight;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT
                                                            : focus  ? COLOR_HIGHLIGHTTEXT
                                                                     : COLOR_BTNTEXT));
    DrawText(dc, text, text.GetLength(), &place, DT_VCENTER);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
  }

  // The plain edge is two pixels deep, so the arrow gives up one more on each side.
  if (!themed)
    arrow = RECT{arrow.left + 1, arrow.top + 1, arrow.right - 1, arrow.bottom - 1};
  DrawThemedDropButton(dc, state, arrow);
}
