// The numeric edit's popup slider: a bar 200 pixels wide under the drop
// button, placed so that the value lies under the pointer, which it captures.
// Dragging the pointer sets the value; the popup ends when it loses the
// capture, whatever takes it, and also when it is closed or its composite
// goes. It ends once: the window goes, the composite (if it is still there)
// hears NEM_POPUPSTATECHANGE(1), and the object, made with new, deletes
// itself.
#pragma once

#include "platform/afx/Wnd.h"

class CNumericEdit;

class CNeTrackPopup : public CWnd {
public:
  DECLARE_DYNAMIC(CNeTrackPopup)

  CNeTrackPopup() = default;

  // Opens the popup at (x, y) on the screen for the range and value, owned
  // by `owner`'s window, and takes the capture. False only when the window
  // cannot be made; the caller then still owns the object.
  bool Create(int x, int y, int minimum, int maximum, int value, CNumericEdit* owner);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnSize(UINT type, int width, int height);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnCaptureChanged(CWnd* taker);
  void OnPaint();
  void PostNcDestroy() override;

  int m_minimum = 0;
  int m_maximum = 0;
  int m_value = 0;
  // The composite is reached through its handle: it may go first.
  HWND m_owner = nullptr;
  double m_scale = 0;
  // The pointer's screen column when the popup opened: a move that keeps it
  // there is no drag (the popup appearing and the release bring such moves),
  // and a column maps back to the value only within a unit's rounding.
  int m_openedAt = 0;
  bool m_dragged = false;
  // Set once the window is made; from then on the object deletes itself.
  bool m_selfDeleting = false;
};
