/*
 * Wraps a control's paint cycle and draws the frames and text that go inside it. Constructing a
 * ControlPaint begins the cycle and selects the font; its Dc() and Client() then serve the drawing
 * helpers until the destructor ends the cycle. DrawControlText puts back the text colour and
 * background mode it changes, so one call does not affect the next.
 */
#include "platform/win/ControlPaint.h"

#include "platform/gdi/DcState.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Shapes.h"
#include "platform/gdi/Text.h"
#include "platform/win/Surfaces.h"
#include "platform/win/WindowManager.h"

#include <vector>

namespace win {

HFONT ControlFont(HFONT font)
{
  return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

ControlPaint::ControlPaint(HWND window, HFONT font) : window_(window)
{
  BeginPaint(window, &paint_);
  GetClientRect(window, &client_);
  if (paint_.hdc)
    oldFont_ = SelectObject(paint_.hdc, ControlFont(font));
}

ControlPaint::~ControlPaint()
{
  // Without a DC there is nothing to restore or end, but the window must still be validated or
  // WM_PAINT would keep coming.
  if (!paint_.hdc) {
    ValidateRect(window_, nullptr);
    return;
  }
  SelectObject(paint_.hdc, oldFont_);
  EndPaint(window_, &paint_);
}

void FrameBox(HDC dc, const RECT& rect, int colour)
{
  HBRUSH brush = GetSysColorBrush(colour);
  // Right and bottom are exclusive: for {0, 0, 10, 5} the bottom row is y = 4 and the right column
  // x = 9.
  const RECT sides[] = {
      {rect.left, rect.top, rect.right, rect.top + 1},
      {rect.left, rect.bottom - 1, rect.right, rect.bottom},
      {rect.left, rect.top, rect.left + 1, rect.bottom},
      {rect.right - 1, rect.top, rect.right, rect.bottom},
  };
  for (const RECT& side : sides)
    FillRect(dc, &side, brush);
}

void DrawControlText(HDC dc, const std::string& text, RECT rect, UINT format, TextLook look)
{
  if (text.empty())
    return;
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF colour = GetTextColor(dc);
  const int count = static_cast<int>(text.size());
  switch (look) {
  case TextLook::Normal:
    DrawText(dc, text.c_str(), count, &rect, format);
    break;
  case TextLook::Grey:
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), count, &rect, format);
    break;
  case TextLook::Embossed: {
    RECT lit = rect;
    // The highlight goes first, one pixel down and right, so that the shadow text lands on top of
    // it.
    OffsetRect(&lit, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_3DHIGHLIGHT));
    DrawText(dc, text.c_str(), count, &lit, format);
    SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
    DrawText(dc, text.c_str(), count, &rect, format);
    break;
  }
  }
  SetTextColor(dc, colour);
  SetBkMode(dc, mode);
}

std::string ControlText(HWND window)
{
  // One extra byte holds the terminating null, so an empty text still gets a buffer.
  std::vector<char> buffer(static_cast<std::size_t>(GetWindowTextLength(window)) + 1);
  const int length = GetWindowText(window, buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

} // namespace win
