// Wrappers of the standard controls: a CWnd whose members send the control's
// messages. A wrapper is bound to an existing control with SubclassWindow
// (DDX_Control does that) or makes one with Create.
#pragma once

#include "platform/afx/Wnd.h"

class CButton : public CWnd {
public:
  DECLARE_DYNAMIC(CButton)

  BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const { return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
  void SetCheck(int check) { ::SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
  UINT GetState() const { return static_cast<UINT>(::SendMessage(m_hWnd, BM_GETSTATE, 0, 0)); }
  void SetState(BOOL pushed) { ::SendMessage(m_hWnd, BM_SETSTATE, static_cast<WPARAM>(pushed), 0); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE)
  {
    ::SendMessage(m_hWnd, BM_SETSTYLE, style, static_cast<LPARAM>(redraw));
  }
  // Paints an owner-drawn button (BS_OWNERDRAW) when its parent gets
  // WM_DRAWITEM for it and leaves it to the default; draws nothing here.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);

protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd {
public:
  DECLARE_DYNAMIC(CEdit)

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // From `start` up to `end`; -1 as `start` removes the selection, -1 as
  // `end` reaches the end of the text.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int& start, int& end) const;
  BOOL SetReadOnly(BOOL readOnly = TRUE)
  {
    return static_cast<BOOL>(::SendMessage(m_hWnd, EM_SETREADONLY, static_cast<WPARAM>(readOnly), 0));
  }
  void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE)
  {
    ::SendMessage(m_hWnd, EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
  }
};

class CListBox : public CWnd {
public:
  DECLARE_DYNAMIC(CListBox)

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(LPCSTR text) { return Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
  int InsertString(int index, LPCSTR text)
  {
    return Send(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  }
  int DeleteString(UINT index) { return Send(LB_DELETESTRING, index, 0); }
  void ResetContent() { Send(LB_RESETCONTENT, 0, 0); }
  int GetCount() const { return Send(LB_GETCOUNT, 0, 0); }
  int GetCurSel() const { return Send(LB_GETCURSEL, 0, 0); }
  int SetCurSel(int index) { return Send(LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  int SetSel(int index, BOOL select = TRUE) { return Send(LB_SETSEL, static_cast<WPARAM>(select), index); }
  int GetSelCount() const { return Send(LB_GETSELCOUNT, 0, 0); }
  int GetSelItems(int maxItems, int* items) const
  {
    return Send(LB_GETSELITEMS, static_cast<WPARAM>(maxItems), reinterpret_cast<LPARAM>(items));
  }
  int GetTopIndex() const { return Send(LB_GETTOPINDEX, 0, 0); }
  int GetItemHeight(int index) const { return Send(LB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0); }
  int GetTextLen(int index) const { return Send(LB_GETTEXTLEN, static_cast<WPARAM>(index), 0); }
  // The entry's text, sized by LB_GETTEXTLEN; empty for an index outside.
  void GetText(int index, CString& text) const;

private:
  int Send(UINT message, WPARAM wParam, LPARAM lParam) const
  {
    return static_cast<int>(::SendMessage(m_hWnd, message, wParam, lParam));
  }
};

class CComboBox : public CWnd {
public:
  DECLARE_DYNAMIC(CComboBox)

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(LPCSTR text) { return Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
  int InsertString(int index, LPCSTR text)
  {
    return Send(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  }
  int DeleteString(UINT index) { return Send(CB_DELETESTRING, index, 0); }
  void ResetContent() { Send(CB_RESETCONTENT, 0, 0); }
  int GetCount() const { return Send(CB_GETCOUNT, 0, 0); }
  int GetCurSel() const { return Send(CB_GETCURSEL, 0, 0); }
  int SetCurSel(int index) { return Send(CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  int FindString(int after, LPCSTR text) const
  {
    return Send(CB_FINDSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text));
  }
  int SelectString(int after, LPCSTR text)
  {
    return Send(CB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text));
  }
  void ShowDropDown(BOOL show = TRUE) { Send(CB_SHOWDROPDOWN, static_cast<WPARAM>(show), 0); }
  BOOL GetDroppedState() const { return Send(CB_GETDROPPEDSTATE, 0, 0); }
  int SetDroppedWidth(UINT width) { return Send(CB_SETDROPPEDWIDTH, width, 0); }
  int GetLBTextLen(int index) const { return Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0); }
  // The entry's text, sized by CB_GETLBTEXTLEN; empty for an index outside.
  void GetLBText(int index, CString& text) const;

private:
  int Send(UINT message, WPARAM wParam, LPARAM lParam) const
  {
    return static_cast<int>(::SendMessage(m_hWnd, message, wParam, lParam));
  }
};

class CScrollBar : public CWnd {
public:
  DECLARE_DYNAMIC(CScrollBar)

  // SBS_HORZ or SBS_VERT with the window styles.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int SetScrollInfo(LPCSCROLLINFO info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw); }
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
  // The scroll bar's own object, else a temporary one; null for null.
  static CScrollBar* FromHandle(HWND window);
};
