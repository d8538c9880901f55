#include "ui/ThumbnailChooserWnd.h"

#include "model/ThumbnailListModel.h"
#include "platform/afx/Dc.h"
#include "platform/afx/NamedEntries.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowManager.h"
#include "ui/ThumbnailPopup.h"
#include "ui/ThumbnailView.h"
#include "ui/toolkit/NeTrackPopup.h"

#include <algorithm>

namespace {

// Posted to itself when the chooser loses the activation: it ends once the
// message comes back, by which time a window being destroyed (whose
// deactivation comes first) is gone and gets nothing.
const UINT& DeactivatedMessage()
{
  static const UINT message = RegisterWindowMessage("Quillix.ThumbnailChooserDeactivated");
  return message;
}

constexpr int kMargin = 5;

} // namespace

CThumbnailChooserWnd::~CThumbnailChooserWnd()
{
  if (m_hWnd)
    DestroyWindow();
  // A bar that never had its window made is still the chooser's.
  delete m_bar;
}

void CThumbnailChooserWnd::SetBar(CDialog* bar, UINT barId)
{
  if (bar != m_bar)
    delete m_bar;
  m_bar = bar;
  m_barId = barId;
}

bool CThumbnailChooserWnd::Create(LPCSTR title, CWnd* ownerWindow, ThumbnailListModel* model, UINT viewId,
                                  const RECT& anchor, const RECT& saved, bool show)
{
  if (m_hWnd || !m_bar)
    return false;
  static const LPCSTR chooserClass = AfxRegisterWndClass(CS_DBLCLKS | CS_GLOBALCLASS);
  const HWND parent = ownerWindow ? ownerWindow->GetSafeHwnd() : nullptr;
  if (parent && !::IsWindow(parent))
    return false;
  m_destroyed = false;
  m_ending = false;
  m_told = false;
  if (!CreateEx(WS_EX_TOOLWINDOW, chooserClass, title,
                WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 0, 0, parent, nullptr))
    return false;

  // With a live parent and the view class registered, a failed creation
  // happens only once the object is attached, and the view then deletes
  // itself as its window goes.
  auto* view = static_cast<CThumbnailView*>(RUNTIME_CLASS(CThumbnailView)->CreateObject());
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CThumbnailView);
  const bool viewMade = view->Create(nullptr, nullptr, WS_CHILD | WS_BORDER, CRect(), this, viewId, &context) != FALSE;
  if (viewMade)
    m_view = view;
  if (!viewMade || !m_bar->Create(m_barId, this)) {
    // Nobody was shown anything: the owner is not told.
    m_told = true;
    DestroyWindow();
    return false;
  }
  m_view->SetModel(model);

  RECT place = UsableSavedRect(saved);
  if (IsRectEmpty(&place))
    ComputeDefaultRect(anchor, &place);
  MoveWindow(&place, FALSE);
  if (show)
    Show();
  return true;
}

void CThumbnailChooserWnd::Show()
{
  ShowWindow(SW_SHOW);
  if (m_bar && m_bar->m_hWnd)
    m_bar->ShowWindow(SW_SHOW);
  if (m_view) {
    m_view->ShowWindow(SW_SHOW);
    m_view->OnInitialUpdate();
  }
}

void CThumbnailChooserWnd::ComputeDefaultRect(const RECT& anchor, RECT* placement)
{
  if (!m_view || !m_bar || !m_bar->m_hWnd) {
    *placement = PlaceNextToAnchor(anchor, SIZE{0, 0});
    return;
  }
  ThumbnailListModel* model = m_view->GetModel();
  const int count = model ? std::max(model->Count(), 0) : 0;
  const int rows = std::min(m_maximumRows, count / kColumns + (count % kColumns != 0 ? 1 : 0));
  const int columns = std::min(kColumns, count);
  const CSize cell = m_view->GetCellSize();
  int width = columns * cell.cx + 2;
  const int height = rows * cell.cy + 2;
  // Room for the bar of a list that scrolls, so the four columns stay.
  if (rows * columns < count)
    width += GetSystemMetrics(SM_CXVSCROLL);
  m_view->RecalcLayout(CRect(0, 0, width, height));
  CRect viewRect(0, 0, width, height);
  m_view->CalcWindowRect(&viewRect);

  CRect barRect;
  m_bar->GetClientRect(&barRect);
  // The client area that WM_SIZE lays the bar and the view out in, and the
  // window around it.
  CRect chooser(0, 0, std::max(viewRect.Width(), barRect.Width()) + 2 * kMargin,
                barRect.Height() + viewRect.Height() + 2 * kMargin);
  CalcWindowRect(&chooser);
  *placement = PlaceNextToAnchor(anchor, chooser.Size());
}

void CThumbnailChooserWnd::End()
{
  if (m_ending || !m_hWnd)
    return;
  m_ending = true;
  const HWND self = m_hWnd;
  TellOwner();
  // The owner may have deleted the chooser, and its window with it.
  if (!::IsWindow(self) || m_destroyed)
    return;
  DestroyWindow();
}

void CThumbnailChooserWnd::TellOwner()
{
  if (m_told)
    return;
  m_told = true;
  if (m_owner && ::IsWindow(m_owner))
    ::SendMessage(m_owner, TVM_ENDPOPUP, reinterpret_cast<WPARAM>(m_hWnd), -1);
}

bool CThumbnailChooserWnd::StaysFor(CWnd* other) const
{
  if (!other || !other->m_hWnd)
    return false;
  if (other->m_hWnd == m_hWnd)
    return true;
  CWnd* object = CWnd::FromHandlePermanent(other->m_hWnd);
  return object && object->IsKindOf(RUNTIME_CLASS(CNeTrackPopup));
}

void CThumbnailChooserWnd::OnSize(UINT, int width, int height)
{
  int barBottom = kMargin;
  if (m_bar && m_bar->m_hWnd) {
    CRect bar;
    m_bar->GetWindowRect(&bar);
    m_bar->SetWindowPos(nullptr, (width - bar.Width()) / 2, kMargin, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    barBottom = kMargin + bar.Height();
  }
  if (m_view && m_view->m_hWnd) {
    m_view->SetWindowPos(nullptr, kMargin, barBottom, std::max(width - 2 * kMargin, 0),
                         std::max(height - barBottom - kMargin, 0), SWP_NOZORDER | SWP_NOACTIVATE);
    m_view->RecalcLayout();
  }
}

void CThumbnailChooserWnd::OnActivate(UINT state, CWnd* other, BOOL)
{
  Default();
  if (state != WA_INACTIVE || m_ending || m_destroyed || StaysFor(other))
    return;
  // The owner hears of it now, while the window stands; the window goes
  // when the posted message comes back. Destroying the chooser deactivates
  // it first, and that destruction must not be started again from here.
  const HWND self = m_hWnd;
  TellOwner();
  if (::IsWindow(self) && !m_destroyed)
    PostMessage(DeactivatedMessage());
}

LRESULT CThumbnailChooserWnd::OnDeactivated(WPARAM, LPARAM)
{
  if (!m_destroyed)
    End();
  return 0;
}

void CThumbnailChooserWnd::OnDestroy()
{
  // "Done" and a double click destroy the window from the bar: the owner is
  // told on that road too, once.
  TellOwner();
  if (m_view)
    if (ThumbnailListModel* model = m_view->GetModel())
      model->StopLoader();
  m_destroyed = true;
  Default();
}

void CThumbnailChooserWnd::OnNcDestroy()
{
  Default();
  // The children are gone: the view has deleted itself, the bar's window is
  // gone and its object is the chooser's to delete.
  m_view = nullptr;
  CDialog* bar = m_bar;
  m_bar = nullptr;
  delete bar;
}

BOOL CThumbnailChooserWnd::OnEraseBkgnd(CDC* dc)
{
  CRect client;
  GetClientRect(&client);
  ::FillRect(dc->GetSafeHdc(), &client, GetSysColorBrush(COLOR_BTNFACE));
  Default();
  return TRUE;
}

LRESULT CThumbnailChooserWnd::OnSelChange(WPARAM wParam, LPARAM lParam)
{
  return m_bar && m_bar->m_hWnd ? m_bar->SendMessage(TVM_SELCHANGE, wParam, lParam) : 0;
}

LRESULT CThumbnailChooserWnd::OnSelDblClk(WPARAM wParam, LPARAM lParam)
{
  return m_bar && m_bar->m_hWnd ? m_bar->SendMessage(TVM_SELDBLCLK, wParam, lParam) : 0;
}

const MessageMap& CThumbnailChooserWnd::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          SizeEntry(&CThumbnailChooserWnd::OnSize),
          ActivateEntry(&CThumbnailChooserWnd::OnActivate),
          DestroyEntry(&CThumbnailChooserWnd::OnDestroy),
          NcDestroyEntry(&CThumbnailChooserWnd::OnNcDestroy),
          EraseBkgndEntry(&CThumbnailChooserWnd::OnEraseBkgnd),
          RegisteredMessageEntry(TVM_SELCHANGE, &CThumbnailChooserWnd::OnSelChange),
          RegisteredMessageEntry(TVM_SELDBLCLK, &CThumbnailChooserWnd::OnSelDblClk),
          RegisteredMessageEntry(DeactivatedMessage(), &CThumbnailChooserWnd::OnDeactivated),
      },
  };
  return map;
}
