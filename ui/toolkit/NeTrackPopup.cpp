#include "ui/toolkit/NeTrackPopup.h"

#include "platform/afx/Dc.h"
#include "platform/gdi/Icons.h"
#include "platform/win/Input.h"
#include "platform/win/SystemMetrics.h"
#include "ui/toolkit/NumericEdit.h"
#include "ui/toolkit/NumericRange.h"

#include <algorithm>
#include <climits>

IMPLEMENT_DYNAMIC(CNeTrackPopup, CWnd)

namespace {
constexpr int kPopupWidth = 200;
// The frame and the margin inside it, on each side.
constexpr int kInset = 2;
} // namespace

bool CNeTrackPopup::Create(int x, int y, int minimum, int maximum, int value, CNumericEdit* owner)
{
  m_minimum = minimum;
  m_maximum = maximum;
  m_value = value;
  m_openedAt = x;
  m_dragged = false;
  m_owner = owner ? owner->GetSafeHwnd() : nullptr;
  LPCSTR windowClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_SIZEWE));
  if (!CreateEx(0, windowClass, "", WS_POPUP | WS_VISIBLE, x, y, kPopupWidth, GetSystemMetrics(SM_CYHSCROLL), m_owner,
                nullptr))
    return false;
  // From here on the object goes with its window, which any of the calls
  // below may end.
  m_selfDeleting = true;
  HWND window = m_hWnd;
  HWND composite = m_owner;
  // The window hears no WM_SIZE for the size it was made at.
  RECT client{};
  GetClientRect(&client);
  m_scale = numeric_range::Scale(client.right - 2 * kInset, m_minimum, m_maximum);
  // The value under the pointer.
  const long long left = static_cast<long long>(x) - numeric_range::PixelsTo(m_value, m_minimum, m_scale, 0.5);
  ::SetWindowPos(window, nullptr, static_cast<int>(std::max<long long>(left, INT_MIN)), y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
  if (!::IsWindow(window))
    return true;
  ::SendMessage(composite, NEM_POPUPSTATECHANGE, 0, 0);
  if (::IsWindow(window))
    ::SetCapture(window);
  return true;
}

void CNeTrackPopup::OnSize(UINT, int width, int)
{
  Default();
  m_scale = numeric_range::Scale(width - 2 * kInset, m_minimum, m_maximum);
}

void CNeTrackPopup::OnMouseMove(UINT, CPoint point)
{
  if (!m_dragged) {
    POINT screen = point;
    ClientToScreen(&screen);
    if (screen.x == m_openedAt) {
      Default();
      return;
    }
    m_dragged = true;
  }
  RECT client{};
  GetClientRect(&client);
  const int x = std::clamp<int>(point.x, 0, std::max<int>(0, client.right - 2 * kInset));
  m_value = numeric_range::ValueAt(m_minimum, m_maximum, numeric_range::Units(x, m_scale) + 0.5);
  Invalidate(TRUE);
  HWND self = m_hWnd;
  ::SendMessage(m_owner, NEM_SETPOS, 0, m_value);
  if (StillAttached(self, this))
    Default();
}

void CNeTrackPopup::OnLButtonUp(UINT, CPoint)
{
  ReleaseCapture();
}

void CNeTrackPopup::OnCaptureChanged(CWnd* taker)
{
  // However the capture goes, the popup ends; while it is being destroyed
  // already (closed, or its composite going) this asks for nothing more.
  if (taker != this)
    DestroyWindow();
}

void CNeTrackPopup::OnPaint()
{
  CPaintDC dc(this);
  RECT client{};
  GetClientRect(&client);
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(dc, client.right, client.bottom);
  CBitmap* old = memory.SelectObject(&bitmap);

  DrawFrameControl(memory, &client, DFC_SCROLL, DFCS_FLAT);
  CRect inner(client);
  inner.DeflateRect(kInset, kInset);
  const int b = std::min(numeric_range::PixelsTo(m_value, m_minimum, m_scale, 0), inner.right - inner.left);
  // Filled up to the value, the face after it; the thumb covers the column
  // between.
  memory.FillSolidRect(inner.left, inner.top, b, inner.bottom - inner.top, GetSysColor(kNumericEditFillColour));
  memory.FillSolidRect(inner.left + b + 1, inner.top, std::max(0, inner.right - inner.left - b - 1),
                       inner.bottom - inner.top, GetSysColor(COLOR_BTNFACE));
  RECT thumb{inner.left + b - 2, inner.top, inner.left + b + 2, inner.bottom};
  memory.FillSolidRect(&thumb, GetSysColor(COLOR_BTNFACE));
  memory.DrawEdge(&thumb, EDGE_RAISED, BF_RECT);

  dc.BitBlt(0, 0, client.right, client.bottom, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
}

void CNeTrackPopup::PostNcDestroy()
{
  if (!m_selfDeleting)
    return;
  HWND composite = m_owner;
  delete this;
  if (::IsWindow(composite))
    ::SendMessage(composite, NEM_POPUPSTATECHANGE, 1, 0);
}

const MessageMap& CNeTrackPopup::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          SizeEntry(&CNeTrackPopup::OnSize),
          MouseMoveEntry(&CNeTrackPopup::OnMouseMove),
          LButtonUpEntry(&CNeTrackPopup::OnLButtonUp),
          CaptureChangedEntry(&CNeTrackPopup::OnCaptureChanged),
          PaintEntry(&CNeTrackPopup::OnPaint),
      },
  };
  return map;
}
