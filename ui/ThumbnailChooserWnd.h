// The texture chooser: a tool window holding a thumbnail view under a dialog
// bar supplied by its owner. Choosing an item only tells the bar (which
// applies it at once); the window stays until it is deactivated, or until
// the bar ends it (its "Done" button, a double click in the view). However
// it ends, the owner hears exactly one TVM_ENDPOPUP (the chooser's handle,
// -1) while the window still stands, so it can read the window's place.
//
// The chooser object belongs to its owner, which may delete it at any time
// (its window goes with it); the bar, made with new by the owner, belongs to
// the chooser from Create on and is deleted once the window has gone.
#pragma once

#include "platform/afx/Dialog.h"
#include "platform/afx/Wnd.h"

class CThumbnailView;
class ThumbnailListModel;

class CThumbnailChooserWnd : public CWnd {
public:
  static constexpr int kColumns = 4;
  static constexpr int kDefaultRows = 2;

  CThumbnailChooserWnd() = default;
  ~CThumbnailChooserWnd() override;

  // Set before Create. The owner is the window told TVM_ENDPOPUP; the bar
  // is a modeless dialog made from template `barId` as the chooser's child.
  void SetOwner(CWnd* owner) { m_owner = owner ? owner->GetSafeHwnd() : nullptr; }
  void SetBar(CDialog* bar, UINT barId);
  // Rows shown before the view scrolls (the frame page shows more for a
  // long list).
  void SetMaximumRows(int rows) { m_maximumRows = rows < 1 ? 1 : rows; }

  // Makes the window titled `title`, owned by `ownerWindow`, with the view
  // over `model` and the bar, at the usable part of `saved` or next to
  // `anchor` (screen coordinates); shows it when asked. False when a window
  // cannot be made; the chooser then has no window.
  bool Create(LPCSTR title, CWnd* ownerWindow, ThumbnailListModel* model, UINT viewId, const RECT& anchor,
              const RECT& saved, bool show);
  // Shows the window, the bar and the view, and lays the view out.
  void Show();
  // The window rectangle for the list's items and the bar, next to
  // `anchor`; lays the view out for its client area.
  void ComputeDefaultRect(const RECT& anchor, RECT* placement);
  // Tells the owner, then destroys the window; once only.
  void End();

  CThumbnailView* GetView() const { return m_view; }
  CDialog* GetBar() const { return m_bar; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnSize(UINT type, int width, int height);
  void OnActivate(UINT state, CWnd* other, BOOL minimized);
  void OnDestroy();
  void OnNcDestroy();
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnSelChange(WPARAM wParam, LPARAM lParam);
  LRESULT OnSelDblClk(WPARAM wParam, LPARAM lParam);
  LRESULT OnDeactivated(WPARAM wParam, LPARAM lParam);

  // Sends the owner its one TVM_ENDPOPUP.
  void TellOwner();
  // Whether the chooser stays for `other` being activated.
  bool StaysFor(CWnd* other) const;

  // Deletes itself with its window; null once that has gone.
  CThumbnailView* m_view = nullptr;
  CDialog* m_bar = nullptr;
  UINT m_barId = 0;
  // Held by handle: the owner may go first.
  HWND m_owner = nullptr;
  int m_maximumRows = kDefaultRows;
  bool m_destroyed = false;
  bool m_ending = false;
  bool m_told = false;
};
