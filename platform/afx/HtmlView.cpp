#include "platform/afx/HtmlView.h"

#include "platform/afx/HtmlDocumentContainer.h"
#include "platform/afx/NamedEntries.h"
#include "platform/base/Shell.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/RegisteredMessages.h"
#include "platform/win/SystemMetrics.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

const UINT kBlankDocumentMessage = RegisterWindowMessage("QuillixHtmlViewBlankDocument");

// While the pointer is over the page this timer looks, a few times a second,
// whether it has left: nothing else tells a window so.
constexpr UINT_PTR kLeaveTimer = 0x4854;
constexpr UINT kLeaveCheck = 100;

// What a line of the bars and a wheel notch's third scroll: about a line of
// text in the default font.
constexpr LONG kLine = 20;

} // namespace

IMPLEMENT_DYNAMIC(CHtmlView, CScrollView)

const MessageMap& CHtmlView::ClassMessageMap()
{
  static const MessageMap map{
      CScrollView::ClassMessageMap(),
      {
          RegisteredMessageEntry(kBlankDocumentMessage, &CHtmlView::OnBlankDocument),
          SizeEntry(&CHtmlView::OnSize),
          EraseBkgndEntry(&CHtmlView::OnEraseBkgnd),
          MouseMoveEntry(&CHtmlView::OnMouseMove),
          LButtonDownEntry(&CHtmlView::OnLButtonDown),
          LButtonUpEntry(&CHtmlView::OnLButtonUp),
          CaptureChangedEntry(&CHtmlView::OnCaptureChanged),
          SetCursorEntry(&CHtmlView::OnSetCursor),
          TimerEntry(&CHtmlView::OnTimer),
      },
  };
  return map;
}

CHtmlView::CHtmlView() : page_(std::make_unique<HtmlDocumentContainer>()) {}

CHtmlView::~CHtmlView() = default;

void CHtmlView::OnBeforeNavigate2(LPCSTR, BOOL*) {}

void CHtmlView::OnDocumentComplete(LPCSTR) {}

void CHtmlView::Navigate2(LPCSTR url)
{
  const CString target(url);
  const HWND window = m_hWnd;
  BOOL cancel = FALSE;
  OnBeforeNavigate2(target, &cancel);
  // The handler may have closed the window, and this object with it.
  if (cancel || (window && !StillAttached(window, this)))
    return;
  if (target.CompareNoCase("about:blank") == 0) {
    // A view without a window has nowhere to make its document.
    if (m_hWnd) {
      blankUrl_ = target;
      ::PostMessage(m_hWnd, kBlankDocumentMessage, 0, 0);
    }
    return;
  }
  if (target.IsEmpty() || target[0] == '#')
    return;
  ShellExecuteA(m_hWnd, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
}

LRESULT CHtmlView::OnBlankDocument(WPARAM, LPARAM)
{
  page_->Load("");
  Relayout();
  Invalidate(TRUE);
  OnDocumentComplete(blankUrl_);
  return 0;
}

BOOL CHtmlView::WriteDocument(const CString& text)
{
  if (!page_->Loaded())
    return FALSE;
  page_->Load(text);
  pressed_ = false;
  if (m_hWnd) {
    ScrollToPosition(CPoint(0, 0));
    Relayout();
    Invalidate(TRUE);
  }
  return TRUE;
}

void CHtmlView::ReleaseBrowser()
{
  page_->Unload();
  pressed_ = false;
  if (watchingLeave_ && m_hWnd)
    KillTimer(kLeaveTimer);
  watchingLeave_ = false;
}

void CHtmlView::Relayout()
{
  if (!m_hWnd || layingOut_)
    return;
  layingOut_ = true;
  // The client area as it would be without bars.
  CRect client;
  GetClientRect(&client);
  const DWORD style = GetStyle();
  const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
  const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
  const int width = client.Width() + ((style & WS_VSCROLL) ? barWidth : 0);
  const int height = client.Height() + ((style & WS_HSCROLL) ? barHeight : 0);
  // Laid out first as the last page was, with or without the vertical bar
  // (a page written again is mostly the same page), and again only when
  // that was wrong.
  bool bar = besideBar_ && width > barWidth;
  SIZE size = page_->Layout(bar ? width - barWidth : width, height);
  if (!bar && size.cy > height && width > barWidth) {
    bar = true;
    size = page_->Layout(width - barWidth, height);
  } else if (bar && size.cy <= height) {
    bar = false;
    size = page_->Layout(width, height);
  }
  besideBar_ = bar;
  if (page_->Loaded())
    SetScrollSizes(MM_TEXT, size, CSize(std::max(width - barWidth, 1), std::max(height - barHeight, 1)),
                   CSize(kLine, kLine));
  layingOut_ = false;
}

void CHtmlView::OnSize(UINT type, int width, int height)
{
  CScrollView::OnSize(type, width, height);
  Relayout();
}

BOOL CHtmlView::OnEraseBkgnd(CDC*)
{
  // OnDraw covers every pixel through its buffer.
  return TRUE;
}

void CHtmlView::OnDraw(CDC* dc)
{
  CRect area;
  if (dc->GetClipBox(&area) == NULLREGION || area.IsRectEmpty())
    return;
  // Through a buffer and one blit, so the page never shows half drawn.
  HDC buffer = CreateCompatibleDC(*dc);
  HBITMAP pixels = buffer ? CreateCompatibleBitmap(*dc, area.Width(), area.Height()) : nullptr;
  if (!pixels) {
    if (buffer)
      DeleteDC(buffer);
    return;
  }
  HGDIOBJ old = SelectObject(buffer, pixels);
  SetViewportOrgEx(buffer, -area.left, -area.top, nullptr);
  const RECT whole{area.left, area.top, area.right, area.bottom};
  FillRect(buffer, &whole, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
  page_->Draw(buffer, whole);
  SetViewportOrgEx(buffer, 0, 0, nullptr);
  BitBlt(*dc, area.left, area.top, area.Width(), area.Height(), buffer, 0, 0, SRCCOPY);
  SelectObject(buffer, old);
  DeleteObject(pixels);
  DeleteDC(buffer);
}

CPoint CHtmlView::PagePoint(CPoint client) const
{
  const CPoint scrolled = GetScrollPosition();
  return CPoint(client.x + scrolled.x, client.y + scrolled.y);
}

void CHtmlView::ShowCursor()
{
  ::SetCursor(LoadCursor(nullptr, page_->WantsHand() ? IDC_HAND : IDC_ARROW));
}

void CHtmlView::OnMouseMove(UINT, CPoint point)
{
  if (page_->MouseMove(PagePoint(point), point))
    Invalidate(FALSE);
  ShowCursor();
  if (!watchingLeave_) {
    watchingLeave_ = true;
    SetTimer(kLeaveTimer, kLeaveCheck);
  }
}

void CHtmlView::OnTimer(UINT_PTR id)
{
  if (id != kLeaveTimer)
    return;
  POINT cursor{};
  GetCursorPos(&cursor);
  CRect client;
  GetClientRect(&client);
  POINT inside = cursor;
  ScreenToClient(&inside);
  if (pressed_ || (::WindowFromPoint(cursor) == m_hWnd && client.PtInRect(inside)))
    return;
  KillTimer(kLeaveTimer);
  watchingLeave_ = false;
  if (page_->MouseLeave())
    Invalidate(FALSE);
}

void CHtmlView::OnLButtonDown(UINT, CPoint point)
{
  // The release belongs to the press wherever it happens.
  SetCapture();
  pressed_ = true;
  if (page_->ButtonDown(PagePoint(point), point))
    Invalidate(FALSE);
}

void CHtmlView::OnLButtonUp(UINT, CPoint point)
{
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (GetCapture() == this)
    ReleaseCapture();
  if (!wasPressed)
    return;
  if (page_->ButtonUp(PagePoint(point), point))
    Invalidate(FALSE);
  // The page is left alone while the engine works on it: the navigation,
  // which may replace the page or close the window, comes last.
  if (const std::optional<std::string> link = page_->TakeClickedLink())
    Navigate2(link->c_str());
}

void CHtmlView::OnCaptureChanged(CWnd*)
{
  // Taken away in the middle of a press: the press is over, without a click.
  if (!pressed_)
    return;
  pressed_ = false;
  if (page_->MouseLeave())
    Invalidate(FALSE);
}

BOOL CHtmlView::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
  if (hitTest == HTCLIENT && page_->WantsHand()) {
    ::SetCursor(LoadCursor(nullptr, IDC_HAND));
    return TRUE;
  }
  return static_cast<BOOL>(Default());
}
