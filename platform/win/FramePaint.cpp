// Painting frames: borders, the caption with its icon, title and flat
// buttons (filled while the mouse is over them), client edges, and the
// sizing cursors over sizing borders.
#include "platform/gdi/Gdi.h"
#include "platform/win/Geometry.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowObjects.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace win {

namespace {

// The caption button under the mouse, if any.
struct Hot {
  // Null together with HTNOWHERE means that no button is lit; TrackHover sets both fields as a
  // pair.
  HWND window = nullptr;
  LRESULT hit = HTNOWHERE;
};

// Guards the value behind HotButton. Hold it only to read or replace that value, never across
// PaintFrame, which takes it too.
std::mutex& HotLock()
{
  static std::mutex lock;
  return lock;
}

Hot& HotButton()
{
  static Hot hot;
  return hot;
}

bool IsCaptionButton(LRESULT hit)
{
  return hit == HTCLOSE || hit == HTMAXBUTTON || hit == HTMINBUTTON;
}

void FillBox(HDC dc, RECT rect, int colourIndex)
{
  // FillRect accepts a system colour index plus one in place of a brush. The one is needed because
  // index 0 would otherwise look like a null handle.
  FillRect(dc, &rect, reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(colourIndex + 1)));
}

RECT Inset(RECT r, int by)
{
  // A negative `by` grows the rectangle: {10, 10, 50, 50} by -2 gives {8, 8, 52, 52}. The client
  // edges use it that way.
  return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// The glyphs are drawn with a one-pixel pen, centred in the button.
void DrawGlyph(HDC dc, const RECT& button, LRESULT hit, bool zoomed, COLORREF colour)
{
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // Rectangle fills with the selected brush; the null brush leaves the caption or hover colour
  // showing inside the glyph.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int cx = (button.left + button.right) / 2;
  const int cy = (button.top + button.bottom) / 2;
  // Half the glyph's size: a button 14 pixels high gives 3, so the glyph spans 7 pixels around the
  // centre. LineTo leaves out its end point and Rectangle its right and bottom edges, hence the +
  // 1 in the coordinates.
  const int h = std::max(2, static_cast<int>(button.bottom - button.top) / 4);
  switch (hit) {
  case HTCLOSE:
    // Both diagonals are drawn twice, one pixel apart, to make the cross thicker.
    for (int d = 0; d < 2; ++d) {
      MoveToEx(dc, cx - h + d, cy - h, nullptr);
      LineTo(dc, cx + h + 1 + d, cy + h + 1);
      MoveToEx(dc, cx - h + d, cy + h, nullptr);
      LineTo(dc, cx + h + 1 + d, cy - h - 1);
    }
    break;
  case HTMAXBUTTON:
    // A maximized window shows two overlapping boxes: the front one whole, and of the back one
    // only the parts that stick out at the top and right.
    if (zoomed) {
      Rectangle(dc, cx - h, cy - h + 2, cx + h - 1, cy + h + 1);
      MoveToEx(dc, cx - h + 2, cy - h + 1, nullptr);
      LineTo(dc, cx - h + 2, cy - h);
      LineTo(dc, cx + h + 1, cy - h);
      LineTo(dc, cx + h + 1, cy + h - 2);
      LineTo(dc, cx + h - 1, cy + h - 2);
    } else {
      Rectangle(dc, cx - h, cy - h, cx + h + 1, cy + h + 1);
      // A second line under the top edge thickens it into a title bar.
      MoveToEx(dc, cx - h, cy - h + 1, nullptr);
      LineTo(dc, cx + h + 1, cy - h + 1);
    }
    break;
  default:
    MoveToEx(dc, cx - h, cy + h - 1, nullptr);
    LineTo(dc, cx + h + 1, cy + h - 1);
    MoveToEx(dc, cx - h, cy + h, nullptr);
    LineTo(dc, cx + h + 1, cy + h);
    break;
  }
  // The old objects go back in first, because a pen must not be deleted while it is selected into
  // a DC.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// Icons draw at 32 x 32: the small icon is blended over the caption colour
// at that size and brought down to the small size.
void DrawSmallIcon(HDC dc, HICON icon, int x, int y, int backgroundIndex)
{
  const int big = GetSystemMetrics(SM_CXICON);
  const int small = GetSystemMetrics(SM_CXSMICON);
  HDC memory = CreateCompatibleDC(dc);
  // Made compatible with the target and not with `memory`: a fresh memory DC holds a monochrome
  // bitmap, and a bitmap compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, big, big);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // SRCCOPY copies every pixel of the square, so the see-through parts of the icon must already
  // hold the caption colour.
  FillBox(memory, {0, 0, big, big}, backgroundIndex);
  DrawIcon(memory, 0, 0, icon);
  StretchBlt(dc, x, y, small, small, memory, 0, 0, big, big, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

HFONT CaptionFont()
{
  // Created once and shared by all frames, so callers select it but do not delete it. The negative
  // height asks for a character height of 11 rather than a cell height.
  static HFONT font = [] {
    LOGFONT lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_BOLD;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans");
    return CreateFontIndirect(&lf);
  }();
  return font;
}

bool CaptionActive(HWND handle)
{
  // The lock covers just this one read. The caller goes on to send messages and draw without it.
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  return window && window->captionActive;
}

void PaintFrame(HWND window)
{
  RECT outer{};
  if (!GetWindowRect(window, &outer))
    return;
  const DWORD style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLong(window, GWL_EXSTYLE));
  // A window DC has its origin at the window's top left corner, so the screen rectangle is moved
  // there before the layout is worked out.
  OffsetRect(&outer, -outer.left, -outer.top);
  const FrameLayout frame = LayoutFrame(style, exStyle, outer.right, outer.bottom);
  // The client area covers the whole window, so there is no frame to draw.
  if (EqualRect(&frame.client, &outer))
    return;
  HDC dc = GetWindowDC(window);
  if (!dc)
    return;
  // The fills below cover whole rectangles; the clip keeps them from wiping out what the client
  // area shows.
  ExcludeClipRect(dc, frame.client.left, frame.client.top, frame.client.right, frame.client.bottom);
  const bool active = CaptionActive(window);

  // The border: a raised 3-D frame for dialog frames and sizing borders,
  // one line otherwise, and the face colour between frame and caption.
  RECT inner = outer;
  if (frame.border >= 2) {
    // The face colour goes over the full rectangle first, and the raised edge is then drawn on top
    // of it.
    FillBox(dc, outer, COLOR_BTNFACE);
    DrawEdge(dc, &inner, EDGE_RAISED, BF_RECT);
  } else if (frame.border == 1) {
    FillBox(dc, {0, 0, outer.right, 1}, COLOR_WINDOWFRAME);
    FillBox(dc, {0, outer.bottom - 1, outer.right, outer.bottom}, COLOR_WINDOWFRAME);
    FillBox(dc, {0, 0, 1, outer.bottom}, COLOR_WINDOWFRAME);
    FillBox(dc, {outer.right - 1, 0, outer.right, outer.bottom}, COLOR_WINDOWFRAME);
  }

  if (!IsRectEmpty(&frame.caption)) {
    RECT bar = frame.caption;
    FillBox(dc, bar, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    // A line under the caption parts it from the client area.
    FillBox(dc, {bar.left, bar.bottom - 1, bar.right, bar.bottom}, COLOR_BTNSHADOW);
    bar.bottom -= 1;
    int textLeft = bar.left + 4;
    if (!IsRectEmpty(&frame.icon)) {
      // This may run the window's own code, so neither the table lock nor the hover lock is held
      // here.
      HICON icon = reinterpret_cast<HICON>(SendMessage(window, WM_GETICON, ICON_SMALL, 0));
      // Without an icon the title starts at the edge rather than after an
      // empty space.
      if (icon) {
        const int size = GetSystemMetrics(SM_CXSMICON);
        DrawSmallIcon(dc, icon, (frame.icon.left + frame.icon.right - size) / 2,
                      (frame.icon.top + frame.icon.bottom - size) / 2,
                      active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        textLeft = frame.icon.right + 3;
      }
    }
    Hot hot;
    {
      // Copied under the lock and used after it is released, so that no drawing happens while it
      // is held.
      std::lock_guard<std::mutex> guard(HotLock());
      hot = HotButton();
    }
    const COLORREF glyph = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    int textRight = bar.right - 4;
    const std::pair<const RECT*, LRESULT> buttons[] = {
        {&frame.minimize, HTMINBUTTON}, {&frame.maximize, HTMAXBUTTON}, {&frame.close, HTCLOSE}};
    for (const auto& [rect, hit] : buttons) {
      if (IsRectEmpty(rect))
        continue;
      // An empty rectangle means the button is absent. Each one present pulls the title's right
      // end to 2 pixels before it: with the bar ending at 200 and the leftmost button at 150, the
      // title ends at 148 and not at 196.
      textRight = std::min<int>(textRight, rect->left - 2);
      if (hot.window == window && hot.hit == hit)
        FillBox(dc, *rect, COLOR_BTNSHADOW);
      DrawGlyph(dc, *rect, hit, (style & WS_MAXIMIZE) != 0, glyph);
    }
    // One character more than the length, for the terminator GetWindowText writes. The string is
    // then cut to the count really copied, which also drops that terminator.
    std::string title(static_cast<std::size_t>(std::max(0, GetWindowTextLength(window))) + 1, '\0');
    title.resize(static_cast<std::size_t>(GetWindowText(window, title.data(), static_cast<int>(title.size()))));
    RECT text{textLeft, bar.top, textRight, bar.bottom};
    HGDIOBJ oldFont = SelectObject(dc, CaptionFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, glyph);
    DrawText(dc, title.c_str(), static_cast<int>(title.size()), &text,
             DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }

  PaintWindowBars(dc, window, frame);

  // Client edges sit just outside the client area and its window bars.
  RECT edge = frame.content;
  if (exStyle & WS_EX_CLIENTEDGE) {
    // With both styles set, the ring is one pixel wider to hold a second edge: a client edge of 2
    // makes e = 3. BF_ADJUST shrinks `edge` to the inside of what was just drawn, so the last
    // DrawEdge fills the remaining pixel next to the content.
    const int e = GetSystemMetrics(SM_CXEDGE) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    edge = Inset(edge, -e);
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  } else if (exStyle & WS_EX_STATICEDGE) {
    edge = Inset(edge, -1);
    DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  }
  if ((exStyle & WS_EX_CLIENTEDGE) && (exStyle & WS_EX_STATICEDGE))
    DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  ReleaseDC(window, dc);
}

// The mouse is over `window` at `hit`: the button it is over lights up and
// the one it left goes dark.
void TrackHover(HWND window, LRESULT hit)
{
  // Any hit other than a caption button leaves this empty, which is how moving off the buttons
  // puts the light out.
  Hot now;
  if (IsCaptionButton(hit))
    now = {window, hit};
  Hot before;
  {
    // The new value is stored before painting, as PaintFrame reads it to choose the fill. The lock
    // has to be released by then, since PaintFrame locks it again and a std::mutex cannot be taken
    // twice by one thread.
    std::lock_guard<std::mutex> guard(HotLock());
    before = HotButton();
    if (before.window == now.window && before.hit == now.hit)
      return;
    HotButton() = now;
  }
  // The window lit before may have been destroyed since. When both buttons belong to one window,
  // this single repaint darkens the old and lights the new.
  if (before.window && IsWindow(before.window))
    PaintFrame(before.window);
  if (now.window && now.window != before.window)
    PaintFrame(now.window);
}

} // namespace

bool DefaultPaintFrame(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  // True means the message is finished and `result` holds its answer. False leaves `result`
  // untouched and the message still to be handled by the caller, even where the hover was updated.
  switch (message) {
  case WM_NCPAINT:
    PaintFrame(window);
    *result = 0;
    return true;
  case WM_NCACTIVATE: {
    {
      // The flag is set in a scope of its own, because PaintFrame takes the table lock again
      // through CaptionActive.
      std::lock_guard<std::mutex> guard(TableLock());
      if (std::shared_ptr<Window> found = FindWindowLocked(window))
        found->captionActive = wParam != FALSE;
    }
    PaintFrame(window);
    *result = TRUE;
    return true;
  }
  // wParam is the window under the mouse. When that is a child, the hit code does not concern this
  // frame, so HTCLIENT is passed and a lit button goes dark. The code is read as signed because
  // some hit codes are negative.
  case WM_SETCURSOR:
    // Only top-level windows have caption buttons; children pass this on.
    if (IsTopLevelWindow(window))
      TrackHover(window, reinterpret_cast<HWND>(wParam) == window
                             ? static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)))
                             : HTCLIENT);
    return false;
  case WM_NCMOUSEMOVE:
    if (IsTopLevelWindow(window))
      TrackHover(window, static_cast<LRESULT>(wParam));
    return false;
  default:
    return false;
  }
}

UINT SizeCursorFor(LRESULT hit)
{
  // Opposite borders and opposite corners share a cursor, as they are dragged along the same line;
  // any other hit code gets the arrow.
  switch (hit) {
  case HTLEFT:
  case HTRIGHT:
    return IDC_SIZEWE;
  case HTTOP:
  case HTBOTTOM:
    return IDC_SIZENS;
  case HTTOPLEFT:
  case HTBOTTOMRIGHT:
    return IDC_SIZENWSE;
  case HTTOPRIGHT:
  case HTBOTTOMLEFT:
    return IDC_SIZENESW;
  default:
    return IDC_ARROW;
  }
}

} // namespace win
