// One entry per window message, named after the message and taking the
// handler in the form the message's parameters suggest, so that a map reads
//
//   LButtonDownEntry(&CMyView::OnLButtonDown),
//   HScrollEntry(&CMyView::OnHScroll),
//   InitMenuPopupEntry(&CMyDialog::OnInitMenuPopup),
//
// Points from lParam are signed 16-bit values: client coordinates for the
// mouse buttons and moves, screen coordinates for WM_CONTEXTMENU and
// WM_NCHITTEST. Windows passed in a parameter arrive as their objects
// (temporary ones when they have none), null for none.
//
// Included by MessageMap.h; not meant to be included on its own.
#pragma once

// Creation and destruction.

// WM_NCCREATE: FALSE fails the creation.
template <class T> MessageMapEntry NcCreateEntry(BOOL (T::*handler)(LPCREATESTRUCT create))
{
  return afx_detail::Entry<T>(WM_NCCREATE, [handler](T& window, WPARAM, LPARAM lParam) -> LRESULT {
    return (window.*handler)(reinterpret_cast<LPCREATESTRUCT>(lParam));
  });
}
template <class T> MessageMapEntry NcDestroyEntry(void (T::*handler)())
{
  return afx_detail::VoidEntry<T>(WM_NCDESTROY, handler);
}
template <class T> MessageMapEntry CloseEntry(void (T::*handler)())
{
  return afx_detail::VoidEntry<T>(WM_CLOSE, handler);
}

// Geometry and state.

// WM_MOVE: the client area's new top-left corner, in the parent's client
// coordinates for a child, on the screen otherwise.
template <class T> MessageMapEntry MoveEntry(void (T::*handler)(int x, int y))
{
  return afx_detail::Entry<T>(WM_MOVE, [handler](T& window, WPARAM, LPARAM lParam) -> LRESULT {
    const CPoint at(lParam);
    (window.*handler)(at.x, at.y);
    return 0;
  });
}
// WM_SHOWWINDOW: whether it is being shown, and why (0 for ShowWindow).
template <class T> MessageMapEntry ShowWindowEntry(void (T::*handler)(BOOL show, UINT status))
{
  return afx_detail::Entry<T>(WM_SHOWWINDOW, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
    return 0;
  });
}
template <class T> MessageMapEntry GetMinMaxInfoEntry(void (T::*handler)(MINMAXINFO* info))
{
  return afx_detail::Entry<T>(WM_GETMINMAXINFO, [handler](T& window, WPARAM, LPARAM lParam) -> LRESULT {
    (window.*handler)(reinterpret_cast<MINMAXINFO*>(lParam));
    return 0;
  });
}
// WM_STYLECHANGED: GWL_STYLE or GWL_EXSTYLE, and the old and new styles.
template <class T> MessageMapEntry StyleChangedEntry(void (T::*handler)(int which, STYLESTRUCT* styles))
{
  return afx_detail::Entry<T>(WM_STYLECHANGED, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(static_cast<int>(wParam), reinterpret_cast<STYLESTRUCT*>(lParam));
    return 0;
  });
}
template <class T> MessageMapEntry EnableEntry(void (T::*handler)(BOOL enable))
{
  return afx_detail::Entry<T>(WM_ENABLE, [handler](T& window, WPARAM wParam, LPARAM) -> LRESULT {
    (window.*handler)(static_cast<BOOL>(wParam));
    return 0;
  });
}

// Painting.

template <class T> MessageMapEntry PaintEntry(void (T::*handler)())
{
  return afx_detail::VoidEntry<T>(WM_PAINT, handler);
}
template <class T> MessageMapEntry NcPaintEntry(void (T::*handler)())
{
  return afx_detail::VoidEntry<T>(WM_NCPAINT, handler);
}
// WM_ERASEBKGND: TRUE when the handler erased the background.
template <class T> MessageMapEntry EraseBkgndEntry(BOOL (T::*handler)(CDC* dc))
{
  return afx_detail::Entry<T>(WM_ERASEBKGND, [handler](T& window, WPARAM wParam, LPARAM) -> LRESULT {
    return (window.*handler)(AfxDCFromHandle(reinterpret_cast<HDC>(wParam)));
  });
}
template <class T> MessageMapEntry IconEraseBkgndEntry(void (T::*handler)(CDC* dc))
{
  return afx_detail::Entry<T>(WM_ICONERASEBKGND, [handler](T& window, WPARAM wParam, LPARAM) -> LRESULT {
    (window.*handler)(AfxDCFromHandle(reinterpret_cast<HDC>(wParam)));
    return 0;
  });
}
// WM_QUERYDRAGICON: the cursor shown while a minimised window is dragged.
template <class T> MessageMapEntry QueryDragIconEntry(HCURSOR (T::*handler)())
{
  return afx_detail::Entry<T>(WM_QUERYDRAGICON, [handler](T& window, WPARAM, LPARAM) -> LRESULT {
    return reinterpret_cast<LRESULT>((window.*handler)());
  });
}
template <class T> MessageMapEntry QueryNewPaletteEntry(BOOL (T::*handler)())
{
  return afx_detail::Entry<T>(WM_QUERYNEWPALETTE,
                              [handler](T& window, WPARAM, LPARAM) -> LRESULT { return (window.*handler)(); });
}
// WM_PALETTECHANGED: the window that realised its palette.
template <class T> MessageMapEntry PaletteChangedEntry(void (T::*handler)(CWnd* changer))
{
  return afx_detail::Entry<T>(WM_PALETTECHANGED, [handler](T& window, WPARAM wParam, LPARAM) -> LRESULT {
    (window.*handler)(AfxWndFromHandle(reinterpret_cast<HWND>(wParam)));
    return 0;
  });
}

// Activation, focus and capture.

// WM_ACTIVATEAPP: whether the application becomes active, and the thread of
// the other side.
template <class T> MessageMapEntry ActivateAppEntry(void (T::*handler)(BOOL active, DWORD thread))
{
  return afx_detail::Entry<T>(WM_ACTIVATEAPP, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam));
    return 0;
  });
}
// WM_MOUSEACTIVATE: the top-level window being clicked, the hit-test code
// and the mouse message; the answer is an MA_ value.
template <class T> MessageMapEntry MouseActivateEntry(int (T::*handler)(CWnd* topLevel, UINT hitTest, UINT message))
{
  return afx_detail::Entry<T>(WM_MOUSEACTIVATE, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return (window.*handler)(AfxWndFromHandle(reinterpret_cast<HWND>(wParam)),
                             LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
  });
}
// The window that loses the focus.
template <class T> MessageMapEntry SetFocusEntry(void (T::*handler)(CWnd* previous))
{
  return WindowEntry(WM_SETFOCUS, handler);
}
// The window that gets the focus.
template <class T> MessageMapEntry KillFocusEntry(void (T::*handler)(CWnd* next))
{
  return WindowEntry(WM_KILLFOCUS, handler);
}
// The window that takes the capture.
template <class T> MessageMapEntry CaptureChangedEntry(void (T::*handler)(CWnd* taker))
{
  return WindowEntry(WM_CAPTURECHANGED, handler);
}
template <class T> MessageMapEntry CancelModeEntry(void (T::*handler)())
{
  return afx_detail::VoidEntry<T>(WM_CANCELMODE, handler);
}

// Mouse and keys.

template <class T> MessageMapEntry MouseMoveEntry(void (T::*handler)(UINT flags, CPoint point))
{
  return MouseEntry(WM_MOUSEMOVE, handler);
}
template <class T> MessageMapEntry LButtonDownEntry(void (T::*handler)(UINT flags, CPoint point))
{
  return MouseEntry(WM_LBUTTONDOWN, handler);
}
template <class T> MessageMapEntry LButtonUpEntry(void (T::*handler)(UINT flags, CPoint point))
{
  return MouseEntry(WM_LBUTTONUP, handler);
}
template <class T> MessageMapEntry LButtonDblClkEntry(void (T::*handler)(UINT flags, CPoint point))
{
  return MouseEntry(WM_LBUTTONDBLCLK, handler);
}
template <class T> MessageMapEntry RButtonDownEntry(void (T::*handler)(UINT flags, CPoint point))
{
  return MouseEntry(WM_RBUTTONDOWN, handler);
}
template <class T> MessageMapEntry RButtonDblClkEntry(void (T::*handler)(UINT flags, CPoint point))
{
  return MouseEntry(WM_RBUTTONDBLCLK, handler);
}
// WM_CONTEXTMENU: the window clicked and the screen point, (-1, -1) when the
// menu was asked for from the keyboard.
template <class T> MessageMapEntry ContextMenuEntry(void (T::*handler)(CWnd* window, CPoint screen))
{
  return afx_detail::Entry<T>(WM_CONTEXTMENU, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(AfxWndFromHandle(reinterpret_cast<HWND>(wParam)), CPoint(lParam));
    return 0;
  });
}
// WM_NCHITTEST: the screen point; the answer is an HT value.
template <class T> MessageMapEntry NcHitTestEntry(LRESULT (T::*handler)(CPoint screen))
{
  return afx_detail::Entry<T>(WM_NCHITTEST, [handler](T& window, WPARAM, LPARAM lParam) -> LRESULT {
    return (window.*handler)(CPoint(lParam));
  });
}
template <class T> MessageMapEntry KeyDownEntry(void (T::*handler)(UINT key, UINT repeat, UINT flags))
{
  return KeyEntry(WM_KEYDOWN, handler);
}
template <class T> MessageMapEntry CharEntry(void (T::*handler)(UINT character, UINT repeat, UINT flags))
{
  return KeyEntry(WM_CHAR, handler);
}

// Scrolling: the scroll code, the position (meaningful with the codes that
// carry one) and the scroll bar or other control that sent it, null for the
// window's own bars.
template <class T> MessageMapEntry HScrollEntry(void (T::*handler)(UINT code, UINT position, CScrollBar* bar))
{
  return ScrollEntry(WM_HSCROLL, handler);
}
template <class T> MessageMapEntry VScrollEntry(void (T::*handler)(UINT code, UINT position, CScrollBar* bar))
{
  return ScrollEntry(WM_VSCROLL, handler);
}

// Menus.

// WM_INITMENUPOPUP: the popup about to open, its position in the menu that
// opens it, and whether it is the window menu.
template <class T> MessageMapEntry InitMenuPopupEntry(void (T::*handler)(CMenu* popup, UINT index, BOOL system))
{
  return afx_detail::Entry<T>(WM_INITMENUPOPUP, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    (window.*handler)(AfxMenuFromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(static_cast<std::uintptr_t>(lParam)),
                      HIWORD(static_cast<std::uintptr_t>(lParam)) != 0);
    return 0;
  });
}
// WM_MENUCHAR: a key that is no item's mnemonic in the open menu, the menu's
// kind (MF_POPUP, MF_SYSMENU) and the menu; the answer is MAKELRESULT(item,
// MNC_ value).
template <class T> MessageMapEntry MenuCharEntry(LRESULT (T::*handler)(UINT character, UINT flags, CMenu* menu))
{
  return afx_detail::Entry<T>(WM_MENUCHAR, [handler](T& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return (window.*handler)(LOWORD(wParam), HIWORD(wParam), AfxMenuFromHandle(reinterpret_cast<HMENU>(lParam)));
  });
}
