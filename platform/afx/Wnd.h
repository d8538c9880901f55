// CWnd: the framework's window object. A CWnd is attached to its window from
// the window's first message (WM_NCCREATE) to its last (WM_NCDESTROY), and
// the window's messages go through the object's message map; whatever the map
// does not handle goes to the window's own procedure (for the classes of
// AfxRegisterWndClass, DefWindowProc).
//
// After WM_NCDESTROY the object is detached and PostNcDestroy runs; a class
// whose objects delete themselves when their window goes does that there.
// A handler may destroy its own window, or a parent whose last message
// deletes the handler's object: once a handler returns, the framework does
// not touch an object whose window has gone.
//
// A window without an object of its own is answered (FromHandle, GetParent,
// GetDlgItem, ...) with a temporary CWnd (Temporaries.h).
#pragma once

#include "platform/afx/CmdTarget.h"
#include "platform/afx/Coordinates.h"
#include "platform/afx/Strings.h"
#include "platform/win/Dialogs.h"

class CDC;
class CFont;
class CMenu;

class CWnd : public CCmdTarget {
public:
  DECLARE_DYNCREATE(CWnd)

  CWnd() = default;
  // Destroys the window if it is still there and belongs to this thread;
  // otherwise only lets go of it.
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  // The object attached to a window, or null.
  static CWnd* FromHandlePermanent(HWND window);
  // The object attached to a window, else a temporary one; null for null.
  static CWnd* FromHandle(HWND window);

  // Takes `window` as this object's without taking its messages; FALSE when
  // this object has a window or `window` already has an object.
  BOOL Attach(HWND window);
  HWND Detach();
  // Takes `window`'s messages too: PreSubclassWindow runs first, then the
  // window's procedure becomes the framework's, and what the map does not
  // handle goes to the procedure it had. The subclass ends at WM_NCDESTROY.
  BOOL SubclassWindow(HWND window);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  // Gives the window its own procedure back and lets go of it.
  HWND UnsubclassWindow();

  // Creates the window of this object; FALSE when the object already has one
  // or the creation fails. Top-level windows pass their owner as `parent`;
  // children pass WS_CHILD and their id as `idOrMenu`.
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  // The same for a rectangle in the parent's client area and a numeric id.
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr);
  // A child window; `context` reaches WM_CREATE as lpCreateParams.
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr);
  virtual BOOL DestroyWindow();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC procedure = nullptr);
  BOOL KillTimer(UINT_PTR id);

  // Called for each message a framework loop takes, for the message's window
  // and then each parent (or owner) in turn until one answers TRUE, which
  // means it has dealt with the message.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Runs that walk from `msg`'s window.
  static BOOL WalkPreTranslateTree(MSG* msg);

  // Window calls.
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int id);
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  // The top-level window this one is in (itself when it is one).
  CWnd* GetTopLevelParent() const;
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
  // Removes then adds bits; with `swpFlags`, SetWindowPos follows with them
  // and SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE. FALSE when
  // nothing changed.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
  // The window rectangle for a client rectangle, with this window's styles.
  virtual void CalcWindowRect(RECT* clientRect);
  CFont* GetFont() const;
  void SetFont(CFont* font, BOOL redraw = TRUE);
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  void SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    return ::SendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
  }
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  void ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
  void ClientToScreen(RECT* rect) const;
  void ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
  void ScreenToClient(RECT* rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE)
  {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE)
  {
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
  }
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
  {
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
  }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
  {
    return ::RedrawWindow(m_hWnd, rect, region, flags);
  }
  // No window here has sibling scroll-bar controls standing in for its bars.
  CWnd* GetScrollBarCtrl(int) const { return nullptr; }
  // The window's own copy of the system menu, a temporary object
  // (Menu.cpp); `revert` drops a changed copy and answers null.
  CMenu* GetSystemMenu(BOOL revert) const;
  // Makes this thread's one framework tooltip control when `enable` is set
  // and there is none; answers whether the thread has it
  // (CommonControlWrappers.cpp).
  BOOL EnableToolTips(BOOL enable = TRUE);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  HWND m_hWnd = nullptr;

protected:
  // The map's handler when it has one, else DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Runs the map's handler for the message; FALSE when the map has none.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // WM_COMMAND: the control's own (reflected) entries first, then, for menu
  // and accelerator commands, the command UI (a disabled command is not
  // run), then OnCmdMsg. TRUE when something handled it.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_NOTIFY: the entry for the code and the sender's id; TRUE when there
  // is one, and then `result` holds its answer.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A notification of this control, reflected from its parent; TRUE when it
  // is consumed here.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The window's own procedure.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // DefWindowProc of the message being handled, for handlers that add to the
  // default handling.
  LRESULT Default();
  // Before SubclassWindow takes the window's messages.
  virtual void PreSubclassWindow() {}
  // After the window is gone and the object detached.
  virtual void PostNcDestroy() {}

  // Owner drawing that no entry of this window's map takes: a control's item
  // goes to the control itself (CButton::DrawItem), anything else, and what
  // the control leaves, to the default.
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);

  // Whether `window` is still this object's (a handler may have destroyed
  // it, and so this object too): checked through the window, not the object.
  static bool StillAttached(HWND window, const CWnd* object);
  // For a window made with this object attached from its first message:
  // takes its messages.
  void SubclassCreated(HWND window);
  // The thread whose window this object has.
  DWORD OwnerThread() const { return thread_; }

private:
  static void AttachForCreation(HWND window, void* object);
  void Forget();
  static LRESULT RouteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // WM_CTLCOLOR...: the control's own answer first, then this map's entry.
  BOOL RouteCtlColor(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL ReflectCtlColor(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // The procedure the window had before this object took its messages.
  WNDPROC m_pfnSuper = nullptr;
  // The thread whose window this object took.
  DWORD thread_ = 0;
};

// The name of a window class with these styles and defaults, registered on
// first use with DefWindowProc as its procedure; equal arguments give the same
// name, valid for the life of the program.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);
