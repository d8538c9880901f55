// An owner-drawn push button that follows the pointer itself: it takes the
// capture while the pointer is over it (hot), shows the pressed face while
// the left button, pressed on it, is held over it, and reports a release
// inside it to its parent as a click. Buttons made from check-box or default
// push-button styles toggle a checked state of their own on each click and
// show the pressed face while checked.
//
// The parent draws it (WM_DRAWITEM), so the parent must be a framework
// window (a CDialog or CWnd object) that hands the item back to DrawItem.
#pragma once

#include "platform/afx/ControlWrappers.h"

class CThemedButton : public CButton {
public:
  CThemedButton() = default;

  // The face (DrawThemedPushButton) in the state the flags and the item
  // give, and the window text centred on it in the parent's font.
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  bool IsPressed() const { return m_pressed != 0; }
  bool IsMouseDown() const { return m_mouseDown != 0; }
  bool IsHot() const { return m_hot != 0; }
  // Whether the button believes it holds the capture.
  bool IsCaptured() const { return m_captured != 0; }
  bool IsCheckable() const { return m_checkable != 0; }
  bool IsChecked() const { return m_checked != 0; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  // Takes the checkable flag from the style's two lowest bits, then makes
  // the button owner-drawn by OR-ing in BS_OWNERDRAW.
  void PreSubclassWindow() override;

  // The PBS_ state of the face: disabled, pressed (or checked), hot, then,
  // when `defaulted` is set, focused as the default; else normal.
  int FaceState(const DRAWITEMSTRUCT& item, bool defaulted) const;
  // Erases and paints at once.
  void Repaint();

  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnKillFocus(CWnd* next);
  void OnCancelMode();
  void OnEnable(BOOL enable);
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);

  int m_pressed = 0;
  int m_mouseDown = 0;
  int m_hot = 0;
  int m_captured = 0;
  int m_checkable = 0;
  int m_checked = 0;

private:
  void TakeCapture();
  // Lets go of a capture the button holds; the flag goes with it, so the
  // next time the pointer comes over the button it is taken again.
  void ReleaseHeldCapture();
};

// The parent's font selected into a DC for the life of the object.
class ParentFontScope {
public:
  ParentFontScope(HDC dc, HWND control);
  ~ParentFontScope();
  ParentFontScope(const ParentFontScope&) = delete;
  ParentFontScope& operator=(const ParentFontScope&) = delete;

private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};
