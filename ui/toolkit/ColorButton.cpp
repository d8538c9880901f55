/*
 * Lays a swatch of the stored colour, an etched separator and a drop arrow over the face that the
 * themed base class paints.
 */
#include "ui/toolkit/ColorButton.h"

#include "platform/gdi/Gdi.h"

void CColorButton::SetColor(COLORREF colour)
{
  m_colour = colour;
  Invalidate(TRUE);
  UpdateWindow();
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT item)
{
  HWND self = m_hWnd;
  // The caption is cleared before the base class paints, so that it finds none to draw. Setting it
  // sends messages, so the button must prove itself still attached before its members are used
  // again.
  if (GetWindowTextLength() > 0) {
    SetWindowText("");
    if (!StillAttached(self, this))
      return;
  }
  CThemedButton::DrawItem(item);

  HDC dc = item->hDC;
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  RECT client{};
  GetClientRect(&client);
  // A client area of 60 by 24 gives a swatch from (6, 5) to (44, 19); the 16 pixels kept free on
  // the right hold separator and arrow.
  const RECT swatch{client.left + 6, client.top + 5, client.right - 16, client.bottom - 5};
  HPEN pen = CreatePen(PS_SOLID, 1, disabled ? GetSysColor(COLOR_BTNHIGHLIGHT) : RGB(0, 0, 0));
  HBRUSH fill = disabled ? nullptr : CreateSolidBrush(m_colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, fill ? static_cast<HGDIOBJ>(fill) : GetStockObject(NULL_BRUSH));
  Rectangle(dc, swatch.left, swatch.top, swatch.right, swatch.bottom);

  // The separator: a rectangle of the swatch's size right of it.
  const int swatchWidth = swatch.right - swatch.left;
  RECT separator{swatch.right + 3, swatch.top, swatch.right + 3 + swatchWidth, swatch.bottom};
  DrawEdge(dc, &separator, EDGE_ETCHED, BF_LEFT);

  // The arrow, in the swatch's pen: a small triangle pointing down.
  const int x = swatch.right + 3 + 3;
  const int y = (separator.top + separator.bottom) / 2 - 1;
  MoveToEx(dc, x, y, nullptr);
  LineTo(dc, x + 4, y);
  LineTo(dc, x + 2, y + 2);
  LineTo(dc, x, y);
  SetPixel(dc, x + 2, y + 1, disabled ? GetSysColor(COLOR_BTNHIGHLIGHT) : RGB(0, 0, 0));

  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  if (fill)
    DeleteObject(fill);
}
