// Wrappers of the common controls: up-down, progress bar, trackbar, tooltip
// and tab control, and the image list. Like the standard controls'
// wrappers, each is bound to a control of a template with SubclassWindow
// (DDX_Control) or makes one with Create.
#pragma once

#include "platform/afx/Wnd.h"

class CDC;

class CSpinButtonCtrl : public CWnd {
public:
  DECLARE_DYNAMIC(CSpinButtonCtrl)

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The control keeps 16-bit limits; `lower` may exceed `upper`, which turns
  // the arrows round.
  void SetRange(short lower, short upper)
  {
    ::SendMessage(m_hWnd, UDM_SETRANGE, 0, MAKELONG(static_cast<WORD>(upper), static_cast<WORD>(lower)));
  }
  // The previous position.
  int SetPos(int position)
  {
    return static_cast<short>(
        LOWORD(::SendMessage(m_hWnd, UDM_SETPOS, 0, static_cast<LPARAM>(static_cast<short>(position)))));
  }
};

class CProgressCtrl : public CWnd {
public:
  DECLARE_DYNAMIC(CProgressCtrl)

  void SetRange32(int lower, int upper)
  {
    ::SendMessage(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
  }
  // The previous position; a position outside the range is held to it.
  int SetPos(int position)
  {
    return static_cast<int>(::SendMessage(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0));
  }
  int GetPos() const { return static_cast<int>(::SendMessage(m_hWnd, PBM_GETPOS, 0, 0)); }
};

class CSliderCtrl : public CWnd {
public:
  DECLARE_DYNAMIC(CSliderCtrl)

  // Moves the thumb without telling the parent.
  void SetPos(int position) { ::SendMessage(m_hWnd, TBM_SETPOS, TRUE, static_cast<LPARAM>(position)); }
  int GetPos() const { return static_cast<int>(::SendMessage(m_hWnd, TBM_GETPOS, 0, 0)); }
};

class CToolTipCtrl : public CWnd {
public:
  DECLARE_DYNAMIC(CToolTipCtrl)

  // A tip window owned by `parent`, which goes with it.
  BOOL Create(CWnd* parent, DWORD style = 0);
  // A tool over `rect` of `window`'s client area, or over the whole client
  // area without one; `id` is the tool's, handed back with it.
  BOOL AddTool(CWnd* window, LPCSTR text, const RECT* rect = nullptr, UINT_PTR id = 0);
  // Hands a mouse message of a tool's window to the tip, which shows itself
  // once the pointer rests and hides on a click.
  void RelayEvent(MSG* msg) { ::SendMessage(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
};

class CTabCtrl : public CWnd {
public:
  DECLARE_DYNAMIC(CTabCtrl)

  // FALSE: from the control's window rectangle to its display area; TRUE:
  // from a display area to the window rectangle that holds it.
  void AdjustRect(BOOL larger, RECT* rect)
  {
    ::SendMessage(m_hWnd, TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rect));
  }
  int GetCurSel() { return static_cast<int>(::SendMessage(m_hWnd, TCM_GETCURSEL, 0, 0)); }
  int GetItemCount() { return static_cast<int>(::SendMessage(m_hWnd, TCM_GETITEMCOUNT, 0, 0)); }
};

// An image list. Nothing here puts images into one, so it stays empty and
// draws nothing.
class CImageList : public CObject {
public:
  DECLARE_DYNAMIC(CImageList)

  CImageList() = default;
  ~CImageList() override { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // FALSE when this object holds a list already.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
  int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
  BOOL Draw(CDC* dc, int index, POINT at, UINT style);

  HIMAGELIST m_hImageList = nullptr;
};
