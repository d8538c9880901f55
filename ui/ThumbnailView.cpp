#include "ui/ThumbnailView.h"

#include "model/ThumbnailListModel.h"

const ThumbnailViewMessageIds& ThumbnailViewMessages()
{
  static const ThumbnailViewMessageIds ids{
      RegisterWindowMessage("TVM_SELCHANGE"),
      RegisterWindowMessage("TVM_SELDBLCLK"),
  };
  return ids;
}

IMPLEMENT_DYNCREATE(CThumbnailView, CScrollView)

CThumbnailView::CThumbnailView() = default;
CThumbnailView::~CThumbnailView() = default;

const MessageMap& CThumbnailView::ClassMessageMap()
{
  static const MessageMap map{
      CScrollView::ClassMessageMap(),
      {
          CreateEntry(&CThumbnailView::OnCreate),
          DestroyEntry(&CThumbnailView::OnDestroy),
          EraseBkgndEntry(&CThumbnailView::OnEraseBkgnd),
          SetFocusEntry(&CThumbnailView::OnSetFocus),
          KillFocusEntry(&CThumbnailView::OnKillFocus),
          LButtonDownEntry(&CThumbnailView::OnLButtonDown),
          LButtonDblClkEntry(&CThumbnailView::OnLButtonDblClk),
          MouseMoveEntry(&CThumbnailView::OnMouseMove),
          MouseWheelEntry(&CThumbnailView::OnMouseWheel),
          KeyDownEntry(&CThumbnailView::OnKeyDown),
          TimerEntry(&CThumbnailView::OnTimer),
          ContextMenuEntry(&CThumbnailView::OnContextMenu),
          MessageEntry(TVM_ITEMLOADED, &CThumbnailView::OnItemLoaded),
      },
  };
  return map;
}

void CThumbnailView::SetModel(ThumbnailListModel* model)
{
  m_model = model;
  RecalcLayout();
}
void CThumbnailView::UpdateCellSize() {}
void CThumbnailView::RecalcLayout(const RECT&) {}
void CThumbnailView::SelectItem(int i) { m_selection.insert(i); m_current = i; }
void CThumbnailView::Deselect(int i) { m_selection.erase(i); }
CRect CThumbnailView::GetCellRect(int) const { return CRect(); }
bool CThumbnailView::IsCellVisible(int) const { return false; }
int CThumbnailView::HitTest(int, int) const { return -1; }
int CThumbnailView::HitTestInsert(CPoint, bool*, bool*) const { return -1; }
void CThumbnailView::RedrawItem(int) {}
void CThumbnailView::EnsureVisible() {}
void CThumbnailView::RemoveSelected() {}
void CThumbnailView::RemoveAll() {}
std::string CThumbnailView::EllipsizeText(CDC*, const std::string& text, const RECT&) { return text; }
void CThumbnailView::OnInitialUpdate() { CScrollView::OnInitialUpdate(); }
void CThumbnailView::OnDraw(CDC*) {}
BOOL CThumbnailView::OnScroll(UINT code, UINT position, BOOL doScroll) { return CScrollView::OnScroll(code, position, doScroll); }
BOOL CThumbnailView::OnScrollBy(CSize size, BOOL doScroll) { return CScrollView::OnScrollBy(size, doScroll); }
int CThumbnailView::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CThumbnailView::OnDestroy() { Default(); }
BOOL CThumbnailView::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CThumbnailView::OnSetFocus(CWnd*) {}
void CThumbnailView::OnKillFocus(CWnd*) {}
void CThumbnailView::OnLButtonDown(UINT, CPoint) {}
void CThumbnailView::OnLButtonUp(UINT, CPoint) { Default(); }
void CThumbnailView::OnLButtonDblClk(UINT, CPoint) {}
void CThumbnailView::OnMouseMove(UINT, CPoint) {}
BOOL CThumbnailView::OnMouseWheel(UINT flags, short delta, CPoint point) { return CScrollView::OnMouseWheel(flags, delta, point); }
void CThumbnailView::OnKeyDown(UINT, UINT, UINT) {}
void CThumbnailView::OnTimer(UINT_PTR) {}
void CThumbnailView::OnContextMenu(CWnd*, CPoint) {}
void CThumbnailView::OnSize(UINT type, int width, int height) { CScrollView::OnSize(type, width, height); }
LRESULT CThumbnailView::OnItemLoaded(WPARAM, LPARAM) { return 0; }
void CThumbnailView::ApplySelection(bool, bool, bool, int) {}
void CThumbnailView::DrawItem(CDC*, int, bool, bool) {}
bool CThumbnailView::TrackDrag(CPoint, CPoint*) { return false; }
void CThumbnailView::MoveSelected(int) {}
void CThumbnailView::DrawInsertMarker(CDC*, const RECT&, bool) {}
void CThumbnailView::UpdateHover(CPoint) {}
void CThumbnailView::HideTooltip(bool) {}
bool CThumbnailView::IsHoverActive() const { return false; }
void CThumbnailView::DispatchWaitingLoads() {}
void CThumbnailView::SendSelChange() {}
void CThumbnailView::HoldIndicesToCount(int) {}
void CThumbnailView::ItemRemoved(int) {}
void CThumbnailView::RepaintCells(const std::set<int>&) {}
