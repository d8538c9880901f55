// CWnd: the framework's window object. A CWnd is attached to its window from
// the window's first message (WM_NCCREATE) to its last (WM_NCDESTROY), and
// the window's messages go through the object's message map; whatever the map
// does not handle goes to the window's own procedure (for the classes of
// AfxRegisterWndClass, DefWindowProc).
//
// After WM_NCDESTROY the object is detached and PostNcDestroy runs; a class
// whose objects delete themselves when their window goes does that there.
#pragma once

#include "platform/afx/MessageMap.h"

class CWnd {
public:
  CWnd() = default;
  // Destroys the window if it is still there and belongs to this thread;
  // otherwise only lets go of it.
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  // The object attached to a window, or null.
  static CWnd* FromHandlePermanent(HWND window);

  // Creates the window of this object; FALSE when the object already has one
  // or the creation fails. Top-level windows pass their owner as `parent`;
  // children pass WS_CHILD and their id as `idOrMenu`.
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  // The same for a rectangle in the parent's client area and a numeric id.
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC procedure = nullptr);
  BOOL KillTimer(UINT_PTR id);

  static const MessageMap& ClassMessageMap();
  virtual const MessageMap& GetMessageMap() const { return ClassMessageMap(); }

  HWND m_hWnd = nullptr;

protected:
  // The map's handler when it has one, else DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Runs the map's handler for the message; FALSE when the map has none.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The window's own procedure.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // DefWindowProc of the message being handled, for handlers that add to the
  // default handling.
  LRESULT Default();
  // After the window is gone and the object detached.
  virtual void PostNcDestroy() {}

private:
  static void Attach(HWND window, void* object);
  void Detach();
  static LRESULT RouteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // The procedure the window had before this object took its messages.
  WNDPROC m_pfnSuper = nullptr;
};

// The name of a window class with these styles and defaults, registered on
// first use with DefWindowProc as its procedure; equal arguments give the same
// name, valid for the life of the program.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);
