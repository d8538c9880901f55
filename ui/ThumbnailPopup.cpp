#include "ui/ThumbnailPopup.h"

#include "model/ThumbnailListModel.h"
#include "platform/afx/NamedEntries.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowManager.h"
#include "ui/toolkit/ThemeAccess.h"

#include <algorithm>
#include <cstdint>

const ThumbnailPopupMessageIds& ThumbnailPopupMessages()
{
  static const ThumbnailPopupMessageIds ids{
      RegisterWindowMessage("TVM_ENDPOPUP"),
      RegisterWindowMessage("TVM_POPUPDESTROYING"),
  };
  return ids;
}

// --- Placement -------------------------------------------------------------------

RECT PlaceNextToAnchor(const RECT& anchor, SIZE size)
{
  RECT work{};
  GetDesktopWorkArea(&work);
  // In 64 bits: an anchor or a size may lie anywhere in the int range.
  const std::int64_t w = size.cx;
  const std::int64_t h = size.cy;
  std::int64_t x = 0;
  std::int64_t y = 0;
  if (anchor.bottom + h <= work.bottom) {
    y = anchor.bottom;
    x = anchor.left + w > work.right ? work.right - w : anchor.left;
  } else {
    y = work.bottom - h;
    if (anchor.right + w <= work.right)
      x = anchor.right;
    else if (anchor.left >= w)
      x = anchor.left - w;
    else
      x = work.right - w;
  }
  const auto held = [](std::int64_t v) {
    return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return RECT{held(x), held(y), held(x + w), held(y + h)};
}

RECT UsableSavedRect(const RECT& saved)
{
  RECT work{};
  GetDesktopWorkArea(&work);
  RECT overlap{};
  if (IsRectEmpty(&saved) || !IntersectRect(&overlap, &saved, &work))
    return RECT{};
  RECT usable = saved;
  // 64-bit differences: a stored rectangle may hold any four numbers.
  if (std::int64_t{usable.right} - usable.left > std::int64_t{work.right} - work.left) {
    usable.left = work.left;
    usable.right = work.right;
  }
  if (std::int64_t{usable.bottom} - usable.top > std::int64_t{work.bottom} - work.top) {
    usable.top = work.top;
    usable.bottom = work.bottom;
  }
  return usable;
}

// --- The frame ---------------------------------------------------------------------

HWND CThumbnailPopupFrame::Told() const
{
  HWND told = m_owner ? m_owner : ::GetParent(m_hWnd);
  return told && ::IsWindow(told) ? told : nullptr;
}

void CThumbnailPopupFrame::OnSize(UINT, int width, int height)
{
  if (m_view && m_view->m_hWnd)
    m_view->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CThumbnailPopupFrame::OnClose()
{
  // The close box ends the popup as Escape does: the owner still hears of
  // the frame before it goes.
  if (m_view)
    m_view->Close();
}

void CThumbnailPopupFrame::OnDestroy()
{
  if (m_view)
    m_view->FrameDestroying();
  Default();
}

LRESULT CThumbnailPopupFrame::OnEndPopup(WPARAM wParam, LPARAM lParam)
{
  // Posted: the owner takes the choice once the popup is gone.
  if (HWND told = Told())
    ::PostMessage(told, TVM_ENDPOPUP, wParam, lParam);
  return 0;
}

LRESULT CThumbnailPopupFrame::OnPopupDestroying(WPARAM wParam, LPARAM lParam)
{
  HWND told = Told();
  return told ? ::SendMessage(told, TVM_POPUPDESTROYING, wParam, lParam) : 0;
}

LRESULT CThumbnailPopupFrame::OnSelChange(WPARAM wParam, LPARAM lParam)
{
  HWND told = Told();
  return told ? ::SendMessage(told, TVM_SELCHANGE, wParam, lParam) : 0;
}

void CThumbnailPopupFrame::PostNcDestroy()
{
  if (m_view)
    m_view->WindowGone(true);
}

const MessageMap& CThumbnailPopupFrame::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          SizeEntry(&CThumbnailPopupFrame::OnSize),
          CloseEntry(&CThumbnailPopupFrame::OnClose),
          DestroyEntry(&CThumbnailPopupFrame::OnDestroy),
          RegisteredMessageEntry(TVM_ENDPOPUP, &CThumbnailPopupFrame::OnEndPopup),
          RegisteredMessageEntry(TVM_POPUPDESTROYING, &CThumbnailPopupFrame::OnPopupDestroying),
          RegisteredMessageEntry(TVM_SELCHANGE, &CThumbnailPopupFrame::OnSelChange),
      },
  };
  return map;
}

// --- The popup ---------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CThumbnailPopup, CThumbnailView)

namespace {

// User-interface thread only, as the popups are.
int gLivePopups = 0;

} // namespace

CThumbnailPopup::CThumbnailPopup()
{
  ++gLivePopups;
}

CThumbnailPopup::~CThumbnailPopup()
{
  --gLivePopups;
}

int CThumbnailPopup::LiveCount()
{
  return gLivePopups;
}

CThumbnailPopup* CThumbnailPopup::Create(LPCSTR title, CWnd* owner, ThumbnailListModel* model, UINT viewId,
                                         const RECT& anchor, const RECT& saved, bool show)
{
  auto* popup = static_cast<CThumbnailPopup*>(RUNTIME_CLASS(CThumbnailPopup)->CreateObject());
  CThumbnailPopupFrame& frame = popup->m_frame;
  frame.m_view = popup;
  frame.m_owner = owner ? owner->GetSafeHwnd() : nullptr;

  static const LPCSTR frameClass = AfxRegisterWndClass(CS_DBLCLKS | CS_GLOBALCLASS);
  if (!frame.CreateEx(WS_EX_TOOLWINDOW, frameClass, title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 0,
                      0, frame.m_owner, nullptr)) {
    // No view window was ever made, so nothing else deletes the object.
    delete popup;
    return nullptr;
  }
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CThumbnailPopup);
  if (!popup->CView::Create(nullptr, nullptr, WS_CHILD, CRect(), &frame, viewId, &context)) {
    // The view has no window (any it had for a moment is gone); the frame's
    // end takes the object with it, telling nobody.
    popup->m_viewGone = true;
    popup->m_closing = true;
    frame.DestroyWindow();
    return nullptr;
  }
  popup->SetModel(model);

  popup->m_anchor = anchor;
  RECT place = UsableSavedRect(saved);
  popup->m_placedByAnchor = IsRectEmpty(&place) != FALSE;
  if (popup->m_placedByAnchor)
    popup->ComputeDefaultRect(anchor, &place);
  frame.MoveWindow(&place);
  if (show)
    popup->Show();
  return popup;
}

void CThumbnailPopup::Show()
{
  // The owner may have changed the cells since Create (the style popup
  // turns the captions on): a popup placed by its anchor is sized again, so
  // its cells fit as they are now.
  const CSize cell = GetCellSize();
  if (m_placedByAnchor && (cell.cx != m_placedCellSize.cx || cell.cy != m_placedCellSize.cy)) {
    RECT place{};
    ComputeDefaultRect(m_anchor, &place);
    m_frame.MoveWindow(&place);
    if (GetCurrent() >= 0)
      EnsureVisible();
  }
  m_frame.ShowWindow(SW_SHOW);
  ShowWindow(SW_SHOW);
  OnInitialUpdate();
}

void CThumbnailPopup::ComputeDefaultRect(const RECT& anchor, RECT* placement)
{
  const int count = m_model ? std::max(m_model->Count(), 0) : 0;
  const int rows = std::min(kMaximumRows, count / kColumns + (count % kColumns != 0 ? 1 : 0));
  const int columns = std::min(kColumns, count);
  const CSize cell = GetCellSize();
  int width = columns * cell.cx + 2;
  const int height = rows * cell.cy + 2;
  if (rows * columns < count)
    width += GetSystemMetrics(SM_CXVSCROLL);
  RecalcLayout(CRect(0, 0, width, height));
  m_placedCellSize = cell;
  CRect frame(0, 0, width, height);
  m_frame.CalcWindowRect(&frame);
  *placement = PlaceNextToAnchor(anchor, frame.Size());
}

void CThumbnailPopup::OnInitialUpdate()
{
  SetFocus();
  CThumbnailView::OnInitialUpdate();
}

void CThumbnailPopup::Close()
{
  if (m_closing)
    return;
  m_closing = true;
  StopLoaderOnce();
  const HWND frame = m_frame.m_hWnd;
  if (!frame)
    return;
  m_frame.SendMessage(TVM_POPUPDESTROYING, reinterpret_cast<WPARAM>(frame), 0);
  // The owner may have ended the frame meanwhile, and the object with it.
  if (!::IsWindow(frame) || m_frameDestroying)
    return;
  m_frame.DestroyWindow();
}

void CThumbnailPopup::StopLoaderOnce()
{
  // A list whose loader outlasts the stop's bound is left to end it
  // itself: asking twice on one close would only make the user wait twice.
  if (m_loaderStopped || !m_model)
    return;
  m_loaderStopped = true;
  m_model->StopLoader();
}

void CThumbnailPopup::Choose()
{
  const HWND frame = m_frame.m_hWnd;
  if (frame)
    ::SendMessage(frame, TVM_ENDPOPUP, reinterpret_cast<WPARAM>(this), GetCurrent());
  if (frame && !::IsWindow(frame))
    return;
  Close();
}

void CThumbnailPopup::FrameDestroying()
{
  m_frameDestroying = true;
  Close();
}

void CThumbnailPopup::OnLButtonUp(UINT flags, CPoint point)
{
  const HWND self = m_hWnd;
  CThumbnailView::OnLButtonUp(flags, point);
  if (!::IsWindow(self))
    return;
  StopLoaderOnce();
  Choose();
}

void CThumbnailPopup::OnLButtonDblClk(UINT flags, CPoint point)
{
  const HWND self = m_hWnd;
  CThumbnailView::OnLButtonDblClk(flags, point);
  if (!::IsWindow(self))
    return;
  Choose();
}

void CThumbnailPopup::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
  switch (key) {
  case VK_RETURN:
  case VK_SPACE:
    Choose();
    break;
  case VK_ESCAPE:
    Close();
    break;
  default:
    CThumbnailView::OnKeyDown(key, repeat, flags);
    break;
  }
}

void CThumbnailPopup::OnKillFocus(CWnd* next)
{
  const HWND self = m_hWnd;
  CThumbnailView::OnKillFocus(next);
  if (::IsWindow(self))
    Close();
}

void CThumbnailPopup::OnSize(UINT type, int width, int height)
{
  RecalcLayout(CRect(0, 0, width, height));
  CScrollView::OnSize(type, width, height);
}

void CThumbnailPopup::PostNcDestroy()
{
  WindowGone(false);
}

void CThumbnailPopup::WindowGone(bool frame)
{
  (frame ? m_frameGone : m_viewGone) = true;
  // The frame is the view's parent, so either may go while the other is
  // still being destroyed; the object holds the frame's and waits for both.
  if (m_frameGone && m_viewGone)
    delete this;
}

const MessageMap& CThumbnailPopup::ClassMessageMap()
{
  static const MessageMap map{
      CThumbnailView::ClassMessageMap(),
      {
          LButtonUpEntry(&CThumbnailPopup::OnLButtonUp),
          LButtonDblClkEntry(&CThumbnailPopup::OnLButtonDblClk),
          KeyDownEntry(&CThumbnailPopup::OnKeyDown),
          KillFocusEntry(&CThumbnailPopup::OnKillFocus),
          SizeEntry(&CThumbnailPopup::OnSize),
      },
  };
  return map;
}
