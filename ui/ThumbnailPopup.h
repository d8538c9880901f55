// The floating grid that picks one style or mask: a thumbnail view inside a
// small tool frame of its own, opened next to the button that asked for it.
// A click, a double click, Enter or Space chooses the item under the focus
// and closes it; Escape, the close box or losing the focus close it without
// a choice. The owner hears TVM_ENDPOPUP (posted, so it handles the choice
// once the popup is gone) and, while the frame still stands, which it reads
// to remember the place, TVM_POPUPDESTROYING.
//
// The popup object is made with new through its run-time class and holds its
// frame object; it deletes itself, frame included, once both windows are
// gone. Nothing keeps a pointer to it: the wParam of a posted TVM_ENDPOPUP
// only names the popup that chose.
//
// The next-to-the-anchor placement and the checks of a saved rectangle are
// shared with the texture chooser (ThumbnailChooserWnd.h).
#pragma once

#include "platform/afx/Wnd.h"
#include "ui/ThumbnailView.h"

class CThumbnailPopup;
class ThumbnailListModel;

// The registered messages a popup or chooser tells its owner. ENDPOPUP:
// wParam the popup view (a CThumbnailPopup*, to compare only) or the
// chooser's window handle, lParam the chosen index or -1. POPUPDESTROYING:
// wParam the popup frame's window handle, lParam 0.
struct ThumbnailPopupMessageIds {
  UINT endPopup;
  UINT popupDestroying;
};
const ThumbnailPopupMessageIds& ThumbnailPopupMessages();
#define TVM_ENDPOPUP (ThumbnailPopupMessages().endPopup)
#define TVM_POPUPDESTROYING (ThumbnailPopupMessages().popupDestroying)

// Where a window of `size` opens next to `anchor` (screen coordinates) in
// the desktop's work area: below it when it fits there, else beside it,
// bottom-aligned with the work area.
RECT PlaceNextToAnchor(const RECT& anchor, SIZE size);
// A rectangle the settings kept from an earlier opening, as it may be used
// now: empty when it is empty or lies wholly off the work area (the screen
// may have changed since), and held to the work area along a side that is
// longer than the work area's.
RECT UsableSavedRect(const RECT& saved);

// The popup's frame: relays what the view tells it to the owner, and keeps
// the view over its whole client area.
class CThumbnailPopupFrame : public CWnd {
public:
  CThumbnailPopupFrame() = default;

  // The window told; without one the frame's parent is.
  void SetOwner(HWND owner) { m_owner = owner; }
  HWND GetOwnerWindow() const { return m_owner; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  friend class CThumbnailPopup;

  HWND Told() const;
  void OnSize(UINT type, int width, int height);
  void OnClose();
  void OnDestroy();
  LRESULT OnEndPopup(WPARAM wParam, LPARAM lParam);
  LRESULT OnPopupDestroying(WPARAM wParam, LPARAM lParam);
  LRESULT OnSelChange(WPARAM wParam, LPARAM lParam);
  void PostNcDestroy() override;

  CThumbnailPopup* m_view = nullptr;
  // Held by handle: the owner may go first.
  HWND m_owner = nullptr;
};

class CThumbnailPopup : public CThumbnailView {
public:
  DECLARE_DYNCREATE(CThumbnailPopup)

  // The popup grid is this many columns wide and rows high before it
  // scrolls.
  static constexpr int kColumns = 4;
  static constexpr int kMaximumRows = 4;

  // Makes a popup titled `title` over `model`, owned by `owner`, at the
  // usable part of `saved` or, when there is none, next to `anchor` (screen
  // coordinates), and shows it when asked. Null when a window cannot be
  // made, with nothing left behind. Owners that set the view up first pass
  // show = false and call Show afterwards.
  static CThumbnailPopup* Create(LPCSTR title, CWnd* owner, ThumbnailListModel* model, UINT viewId,
                                 const RECT& anchor, const RECT& saved, bool show);

  // Shows the frame and the view, gives the view the focus and lays it out.
  void Show();
  // The frame rectangle for the list's items next to `anchor`; lays the
  // view out for its client area.
  void ComputeDefaultRect(const RECT& anchor, RECT* placement);
  // Once only: stops the list's loader, tells the owner the frame is going,
  // and destroys the frame with the view. The popup is gone afterwards.
  void Close();

  CThumbnailPopupFrame& GetFrame() { return m_frame; }
  // How many popup objects exist: nobody holds one, so this is how their
  // ends can be seen.
  static int LiveCount();
  bool IsClosing() const { return m_closing; }

  void OnInitialUpdate() override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  CThumbnailPopup();
  ~CThumbnailPopup() override;

  friend class CThumbnailPopupFrame;

  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnKillFocus(CWnd* next) override;
  void OnSize(UINT type, int width, int height) override;
  void PostNcDestroy() override;

  // Tells the frame (which posts it on) that the current item is chosen,
  // then closes.
  void Choose();
  // The frame's window is being destroyed by someone else: the owner is
  // still told, and nothing destroys it a second time.
  void FrameDestroying();
  // Stops the list's loader, once per popup.
  void StopLoaderOnce();
  // One of the two windows is gone; the object goes with the second.
  void WindowGone(bool frame);

  CThumbnailPopupFrame m_frame;
  // Where Create placed the frame when no saved rectangle was usable, and
  // for which cells.
  RECT m_anchor{};
  bool m_placedByAnchor = false;
  CSize m_placedCellSize;
  bool m_closing = false;
  bool m_loaderStopped = false;
  bool m_frameDestroying = false;
  bool m_viewGone = false;
  bool m_frameGone = false;
};
