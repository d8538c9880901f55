/*
 * Draws an owner-drawn button that shows a picture over its parent's background. LoadPngResource
 * fills m_image, and without pixels there DrawItem leaves the work to CThemedButton. Otherwise
 * DrawItem builds the face in a memory bitmap in a fixed order: the parent's background, the
 * frame, then the picture blended over both. The finished face is copied to the screen in one
 * step, so no half-drawn state shows.
 */
#include "ui/toolkit/ImageButton.h"

#include "imaging/core/BitmapImport.h"
#include "imaging/core/ImageFile.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/ThemeAccess.h"

#include <algorithm>

namespace {

struct Gradient {
  COLORREF top;
  COLORREF bottom;
};
constexpr Gradient kHotGradient{RGB(255, 244, 204), RGB(255, 208, 145)};
constexpr Gradient kPressedGradient{RGB(255, 145, 78), RGB(255, 211, 142)};
constexpr COLORREF kOutline = RGB(63, 93, 56);
constexpr COLORREF kFocusOutline = RGB(135, 176, 126);

// The last row stops one step short of `to`: from 244 to 208 over 4 rows gives 244, 235, 226, 217.
// `rows` must not be 0; FillGradient's loop does not run in that case.
BYTE Step(BYTE from, BYTE to, int i, int rows)
{
  return static_cast<BYTE>(from + (to - from) * i / rows);
}

// One line a row, each channel start + (end - start) * row / rows.
void FillGradient(HDC dc, const RECT& rect, const Gradient& gradient)
{
  const int rows = rect.bottom - rect.top;
  for (int i = 0; i < rows; ++i) {
    const COLORREF colour = RGB(Step(GetRValue(gradient.top), GetRValue(gradient.bottom), i, rows),
                                Step(GetGValue(gradient.top), GetGValue(gradient.bottom), i, rows),
                                Step(GetBValue(gradient.top), GetBValue(gradient.bottom), i, rows));
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT line{rect.left, rect.top + i, rect.right, rect.top + i + 1};
    FillRect(dc, &line, brush);
    DeleteObject(brush);
  }
}

} // namespace

ErrorResult CImageButton::LoadPngResource(unsigned id)
{
  Image loaded;
  // The leading "::" picks the free function; without it the name would mean this method.
  ErrorResult result = ::LoadPngResource(loaded, id);
  // Peeking leaves the result for the caller to examine.
  if (!result.Peek() && loaded.HasPixels())
    m_image.TakeOver(loaded);
  else
    m_image.Clear();
  return result;
}

void CImageButton::SizeToImage(bool autoSize)
{
  // Stored before the early return, so the choice is kept even with no window or picture yet.
  m_autoSize = autoSize;
  if (!m_hWnd || !m_image.HasPixels())
    return;
  RECT placed{};
  GetWindowRect(&placed);
  // GetWindowRect answers in screen coordinates, while MoveWindow takes a child's position in its
  // parent's client area. The rectangle is mapped as two points.
  if (HWND parent = ::GetParent(m_hWnd))
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
  MoveWindow(placed.left, placed.top, m_image.GetWidth() + m_marginX, m_image.GetHeight() + m_marginY, FALSE);
}

void CImageButton::DrawFrame(HDC dc, const RECT& rect, int state, bool focus)
{
  const bool lit = state == PBS_HOT || state == PBS_PRESSED;
  if (lit || focus) {
    // The paler outline is for focus alone in the normal state; the other cases drawn here get the
    // dark one.
    HPEN pen = CreatePen(PS_SOLID, 1, state == PBS_NORMAL && focus ? kFocusOutline : kOutline);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The hollow brush keeps Rectangle from painting over the parent's background inside the
    // outline.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    // The old objects go back first, because a pen must not be deleted while it is selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  if (lit) {
    // One pixel in on each side, so the gradient does not cover the outline.
    const RECT inside{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    FillGradient(dc, inside, state == PBS_HOT ? kHotGradient : kPressedGradient);
  }
}

void CImageButton::DrawImage(HDC dc, HBITMAP bitmap, int state)
{
  // A paint must not throw: a failure of any step leaves what is drawn so
  // far (the background and the frame).
  try {
    Image canvas;
    if (ImageFromBitmap(bitmap, nullptr, canvas).IsNot(0))
      return;
    const int width = canvas.GetWidth();
    const int height = canvas.GetHeight();
    const int pictureWidth = m_image.GetWidth();
    const int pictureHeight = m_image.GetHeight();
    // Negative when the picture is larger than the button: width 20 and picture 30 give x = -5.
    // The target is then 0 to 20 and the source 5 to 25, the middle of the picture.
    int x = (width - pictureWidth) / 2;
    int y = (height - pictureHeight) / 2;
    if (state == PBS_PRESSED) {
      ++x;
      ++y;
    }
    // A picture larger than the button is cut to it: only the part that
    // lands on the canvas is blended.
    const RECT target{std::max(x, 0), std::max(y, 0), std::min(x + pictureWidth, width),
                      std::min(y + pictureHeight, height)};
    if (target.right <= target.left || target.bottom <= target.top)
      return;
    const RECT source{target.left - x, target.top - y, target.right - x, target.bottom - y};
    Image view;
    // The view shares the canvas's pixels, so blending into it changes the canvas itself.
    if (view.ShareRect(canvas, target.left, target.top, target.right, target.bottom, true).IsNot(0))
      return;
    if (view.GetViewFormat() == PixelFormat::Bgr24) {
      if (view.ViewAsFormat(PixelFormat::Bgra32, kViewReadWrite).IsNot(0))
        return;
    } else if (view.GetViewFormat() == PixelFormat::Grey8) {
      if (view.ViewAsFormat(PixelFormat::GreyAlpha16, kViewReadWrite).IsNot(0))
        return;
    }
    LayerBlend blend(kBlendNormal);
    // Full opacity when hot or pressed, 200 of 255 at rest; the disabled state lowers it to 100
    // below.
    blend.opacity = state == PBS_HOT || state == PBS_PRESSED ? 255 : 200;
    if (state == PBS_DISABLED) {
      blend.mode = kBlendHlsLuminosity;
      blend.opacity = 100;
    } else if (state == PBS_PRESSED) {
      blend.mode = kBlendMultiply;
    }
    ApplyRowOperation(blend, view, m_image, nullptr, &source, nullptr);
    view.Clear();
    // A failed draw leaves the buffer with the background: nothing to undo.
    static_cast<void>(Succeeded(canvas.Draw(dc, 0, 0)));
  } catch (const CBException&) {
  }
}

void CImageButton::DrawItem(LPDRAWITEMSTRUCT item)
{
  if (!m_image.HasPixels()) {
    CThemedButton::DrawItem(item);
    return;
  }
  const int state = FaceState(*item, false);
  const bool focus = (item->itemState & ODS_FOCUS) != 0;
  RECT client{};
  GetClientRect(&client);
  HDC memory = CreateCompatibleDC(item->hDC);
  // Made compatible with the item's context, because a new memory context holds a monochrome
  // bitmap and would yield another.
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(item->hDC, client.right, client.bottom) : nullptr;
  if (!bitmap) {
    if (memory)
      DeleteDC(memory);
    return;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);

  // The parent paints its own background into the buffer, shifted so that
  // the button's place in it lands on the buffer.
  if (HWND parent = ::GetParent(m_hWnd)) {
    POINT corner{0, 0};
    ::MapWindowPoints(m_hWnd, parent, &corner, 1);
    // With the button at (30, 12) in its parent, the origin becomes (-30, -12), and the parent's
    // point (30, 12) lands on the buffer's (0, 0).
    SetViewportOrgEx(memory, -corner.x, -corner.y, nullptr);
    ::SendMessage(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
    // The origin goes back to 0, or the frame and the final copy would be shifted too.
    SetViewportOrgEx(memory, 0, 0, nullptr);
  }
  DrawFrame(memory, item->rcItem, state, focus);
  DrawImage(memory, bitmap, state);
  BitBlt(item->hDC, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);

  // The bitmap has to be out of the context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}
