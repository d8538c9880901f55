// The scrolling grid of thumbnails: any ThumbnailListModel shown as equal
// cells in rows, each composed in a memory image and copied with one blit.
// It keeps a multiple selection with a current (focus) item and an anchor,
// takes the mouse and the keys, reorders by dragging with an insert marker,
// shows each item's hover text in a tooltip after the mouse rests, opens a
// context menu and scrolls smoothly with the wheel. The parent hears of
// selection changes and double clicks through TVM_SELCHANGE and
// TVM_SELDBLCLK.
//
// The list's loader thread removes items that fail to load and tells the
// view's owner with TVM_ITEMLOADED, which the owner forwards here. The view
// keeps its indices naming the same items across those removals, and takes
// the list's lock while it paints and before it changes the list by index.
//
// Made like every view, through its run-time class:
//
//   auto* view = static_cast<CThumbnailView*>(RUNTIME_CLASS(CThumbnailView)->CreateObject());
//   view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, parent, id, &context);
//   view->SetModel(&list);
//   view->OnInitialUpdate();
#pragma once

#include "imaging/core/Image.h"
#include "platform/afx/GdiObjects.h"
#include "platform/afx/View.h"
#include "platform/gdi/GdiTypes.h"
#include "ui/toolkit/TooltipWnd.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

class CMenu;
class ThumbnailListModel;

// The registered messages a thumbnail view sends its parent: wParam the view
// (a CThumbnailView*), lParam the current index.
struct ThumbnailViewMessageIds {
  UINT selChange;
  UINT selDblClk;
};
const ThumbnailViewMessageIds& ThumbnailViewMessages();
#define TVM_SELCHANGE (ThumbnailViewMessages().selChange)
#define TVM_SELDBLCLK (ThumbnailViewMessages().selDblClk)

class CThumbnailView : public CScrollView {
public:
  DECLARE_DYNCREATE(CThumbnailView)

  CThumbnailView();
  ~CThumbnailView() override;

  // The rectangle RecalcLayout takes as "the client area".
  static constexpr RECT kClientArea = {-1, -1, -1, -1};

  // The list shown, not owned; lays the grid out over the client area. The
  // owner makes whoever should hear TVM_ITEMLOADED the list's notify window.
  void SetModel(ThumbnailListModel* model);
  ThumbnailListModel* GetModel() const { return m_model; }
  // The menu whose first submenu a right click opens; not owned.
  void SetContextMenu(CMenu* menu) { m_contextMenu = menu; }

  // The cells from the list's thumbnail box, and the caption lines with
  // ShowTexts.
  void UpdateCellSize();
  // Columns, document size and scroll sizes for a client area of `rect`'s
  // size (kClientArea: the window's).
  void RecalcLayout(const RECT& rect = kClientArea);

  bool IsSelected(int i) const { return m_selection.count(i) != 0; }
  // For 0 <= i < count: adds i to the selection and makes it current; no
  // repaint.
  void SelectItem(int i);
  void Deselect(int i);

  // The cell of item i in scroll coordinates; empty for an empty client area.
  CRect GetCellRect(int i) const;
  bool IsCellVisible(int i) const;
  // The item under a client point, -1 for none.
  int HitTest(int x, int y) const;
  // Where a drop at a client point would insert: the cell it names (-1
  // outside the client area), whether after it, and whether that cell ends
  // its row.
  int HitTestInsert(CPoint point, bool* after, bool* rowEnd) const;
  // Repaints item i's cell now.
  void RedrawItem(int i);
  // Scrolls the current cell into view.
  void EnsureVisible();
  // Delete: removes the selected items from a list that can be reordered;
  // the parent hears TVM_SELCHANGE in any case.
  void RemoveSelected();
  void RemoveAll();
  // The owner's move commands: with the list locked and the loader's
  // removals taken in, `target` is asked, from the selection and the count,
  // where the selection goes (as MoveSelected), or -1 for nowhere. True when
  // it moved. Nothing is asked with an empty selection.
  bool MoveSelectedWith(const std::function<int(const std::set<int>& selection, int count)>& target);
  // Empties the selection and leaves no current item; no repaint.
  void ClearSelection();

  // `text` shortened to fit `band` in the DC's font, its middle framed by
  // two ellipses; texts under 3 characters are kept whole. Whole UTF-8
  // characters only; ends on any text.
  static std::string EllipsizeText(CDC* dc, const std::string& text, const RECT& band);

  int GetCurrent() const { return m_current; }
  int GetAnchor() const { return m_anchor; }
  const std::set<int>& GetSelection() const { return m_selection; }
  CSize GetCellSize() const { return CSize(m_cellWidth, m_cellHeight); }
  // Columns of the last layout.
  int GetColumns() const { return m_columns; }
  bool IsDragging() const { return m_dragging; }
  // The item whose hover text shows or showed last, -1 for none.
  int GetShownIndex() const { return m_shownIndex; }
  CHtmlTooltipWnd& GetTooltip() { return m_tooltip; }

  // Set by the owner right after creating the view, before it paints.
  COLORREF SelectedFillColor = 0xFFDCC8;
  COLORREF NormalFillColor = 0xFFFFFF;
  // Selected grey masks show light on the selection colour.
  bool TintSelection = false;
  bool MultiSelect = true;
  // Captions above and sizes below the pictures; call UpdateCellSize after
  // changing it.
  bool ShowTexts = false;

  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  BOOL OnScroll(UINT scrollCode, UINT position, BOOL doScroll = TRUE) override;
  BOOL OnScrollBy(CSize size, BOOL doScroll = TRUE) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  // Message handlers; a descendant overriding one calls the view's for the
  // view's handling.
  virtual int OnCreate(LPCREATESTRUCT create);
  virtual void OnDestroy();
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual void OnSetFocus(CWnd* previous);
  virtual void OnKillFocus(CWnd* next);
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual void OnLButtonDblClk(UINT flags, CPoint point);
  virtual void OnMouseMove(UINT flags, CPoint point);
  virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint);
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnTimer(UINT_PTR id);
  virtual void OnContextMenu(CWnd* window, CPoint screenPoint);
  virtual void OnSize(UINT type, int width, int height);
  virtual LRESULT OnItemLoaded(WPARAM index, LPARAM result);

  // Applies a click or key to the selection around the current item (set
  // by the caller), repainting the cells that change.
  void ApplySelection(bool ctrl, bool shift, bool fromKeyboard, int previousCurrent);
  // Composes item i's cell and copies it to the prepared DC. Lock held.
  void DrawItem(CDC* dc, int i, bool selected, bool focus);
  // How a drag loop ended; Gone when the view's window went meanwhile (and
  // with it this object: touch nothing then).
  enum class DragEnd { NotStarted, Cancelled, Dropped, Gone };
  // The modal drag loop from the press at `start`, with the mouse captured:
  // a drop gives the release point in `drop`. Esc, a lost capture and a
  // WM_QUIT (posted again for the loops around) cancel.
  DragEnd TrackDragTo(CPoint start, CPoint* drop);
  // The same, true for a drop.
  bool TrackDrag(CPoint start, CPoint* drop);
  // Repaints the cells a marker at `cell` covers.
  void EraseInsertMarker(int cell, bool after, bool rowEnd);
  // Moves the selection before `target`, or deletes it for -1.
  void MoveSelected(int target);
  void DrawInsertMarker(CDC* dc, const RECT& cell, bool after);
  void UpdateHover(CPoint point);
  void HideTooltip(bool keep);
  bool IsHoverActive() const;
  // Takes the TVM_ITEMLOADED messages waiting in this thread's queue and
  // dispatches them, so the view's indices are the list's. Lock held.
  void DispatchWaitingLoads();
  void SendSelChange();

  ThumbnailListModel* m_model = nullptr;
  CMenu* m_contextMenu = nullptr;
  int m_cellWidth = 0;
  int m_cellHeight = 0;
  int m_thumbWidth = 0;
  int m_thumbHeight = 0;
  int m_columns = 1;
  // The empty cell of each state, drawn once per cell size and colours.
  struct BackgroundCache {
    Image image;
    COLORREF fill = 0;
    COLORREF window = 0;
  };
  BackgroundCache m_normalBackground;
  BackgroundCache m_selectedBackground;
  std::set<int> m_selection;
  int m_current = -1;
  int m_anchor = -1;
  CHtmlTooltipWnd m_tooltip;
  int m_hoverIndex = -1;
  int m_shownIndex = -1;
  int m_shownTime = 0;
  bool m_dragging = false;
  // The item pressed for a drag, kept naming it across removals; -1 once it
  // is gone.
  int m_pressedItem = -1;
  CFont m_font;
  int m_textHeight = 0;

private:
  // The picture centred in the cell being composed.
  void DrawCentred(Image& image);
  // A grey mask turned light on the selection colour.
  bool MakeTinted(Image& picture, Image& tinted) const;
  // The icon on the cell's fill, as a picture; destroys the icon.
  static bool IconImage(HICON icon, COLORREF fill, Image& image);
  // Whether this object still has its window after something dispatched
  // or sent may have destroyed it (and the object with it).
  bool Alive(HWND self) const { return StillAttached(self, this); }

  // Every item from this index to the end was loaded when the list had
  // m_loadedCount items; -1 when unknown. Any change of the list forgets it.
  int m_loadedFrom = -1;
  int m_loadedCount = 0;
  // The cell being composed, kept for its pixels.
  Image m_cell;
  bool m_focused = false;
  // Inside a change of the list by index: a removal's TVM_SELCHANGE waits
  // for the one the change sends.
  int m_listChange = 0;

  // Clamps every index into the list after it shrank behind the view's back.
  void HoldIndicesToCount(int count);
  // The erase of a removal: what the view's indices do when item i goes.
  void ItemRemoved(int i);
  void RepaintCells(const std::set<int>& cells);
};
