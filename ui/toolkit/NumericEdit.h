// The integer input of the option pages and dialogs: one child window holding
// an edit for typing, an optional spin and an optional drop button that opens
// a popup slider, with an optional bar under the edit that shows where the
// value lies in its range and can be dragged. The value stays inside the
// range; an entry outside it shows on light red while the nearest bound is
// kept. The parent hears of changes as it would of an edit's: WM_COMMAND with
// MAKEWPARAM(id, EN_CHANGE) and the composite's handle.
//
// Dialogs hold a placeholder control where a numeric edit goes;
// CreateOverPlaceholder puts the edit in its place.
#pragma once

#include "platform/afx/CommonControlWrappers.h"
#include "platform/afx/Wnd.h"
#include "ui/toolkit/NeButton.h"
#include "ui/toolkit/NeEdit.h"
#include "ui/toolkit/NumericEditMessages.h"

class CNumericEdit : public CWnd {
public:
  CNumericEdit() = default;
  // The window goes first, so that its children go with it while every
  // member is whole.
  ~CNumericEdit() override;
  CNumericEdit(const CNumericEdit&) = delete;
  CNumericEdit& operator=(const CNumericEdit&) = delete;

  // Replaces `parent`'s child `id` by a numeric edit with the child's id,
  // rectangle and place in the tab order, then sets the range and the value
  // without notifying. Style 0 is kNumericEditDefaultStyle. False when there
  // is no such child, this object has a window already, or the window cannot
  // be made.
  bool CreateOverPlaceholder(UINT id, CWnd* parent, int minimum, int maximum, int value, DWORD style = 0);
  // A child window over `rect` of the parent's client area.
  bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetPos() const { return m_value; }
  // Sets the value, held to the range; the parent hears of it when `notify`
  // is set, the value did not have to be held, and no popup or bar drag is
  // in progress (unless NES_NOTIFYWHILETRACKING). Text being typed that
  // already reads as the request is left alone, an entry past the range too
  // (until the field loses the focus or confirms it). Does nothing while any
  // numeric edit's SetPos runs, which breaks the loop through the edit's own
  // change.
  void SetPos(int value, bool notify);
  // A minimum above the maximum is taken with the two swapped. The value is
  // brought into the range without notifying.
  void SetRange(int minimum, int maximum);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  int OnCreate(LPCREATESTRUCT create);
  void OnSize(UINT type, int width, int height);
  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnCaptureChanged(CWnd* taker);
  void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  void OnSetFocus(CWnd* previous);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnEnable(BOOL enable);
  void OnStyleChanged(int which, STYLESTRUCT* styles);
  LRESULT OnGetPos(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetPos(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetRange(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetRange(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetReadOnly(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetReadOnly(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowPopup(WPARAM wParam, LPARAM lParam);
  LRESULT OnPopupStateChange(WPARAM wParam, LPARAM lParam);

  void RecalcLayout();
  void NotifyParent();
  // SetPos for any requested value: the edit asks for what was typed, which
  // may lie beyond the int range. A typed request held to the range still
  // notifies.
  void SetPosition(long long value, bool notify, bool typed);

  int m_minimum = 0;
  int m_maximum = 100;
  int m_value = 0;
  int m_dragging = 0;
  RECT m_barRect{};
  // Bar pixels per unit; 0 for an empty range.
  double m_barScale = 0;
  // Set while the popup is open or the bar is dragged: notifications wait.
  int m_tracking = 0;
  CNeButton m_dropButton;
  CSpinButtonCtrl m_spin;
  CNeEdit m_edit;
};
