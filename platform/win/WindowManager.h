// Windows without a display: objects with a handle, a class, a window
// procedure, a parent or owner, styles, a rectangle, an id, a text and
// properties. A window belongs to the thread that created it: only that thread
// destroys it, subclasses it or runs its procedure (other threads send and
// post to it, see MessageQueue.h).
//
// Handles are numbers that are never reused, so a handle kept after its
// window is gone is simply not a window any more.
#pragma once

#include "platform/win/Messages.h"
#include "platform/win/UserTypes.h"
#include "platform/win/WindowStyles.h"

// Class styles.
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// GetWindowLong / GetWindowLongPtr / SetWindowLongPtr.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_ID = -12;
constexpr int GWL_ID = GWLP_ID;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// Classes are shared by the whole process; names compare without regard to
// ASCII letter case. 0 when the name is taken or the class has no procedure.
ATOM RegisterClass(const WNDCLASS* windowClass);
// Fills `info` with the registered class (its lpszClassName stays valid for
// the life of the program). FALSE for an unknown class.
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* info);

// Sends WM_NCCREATE (FALSE fails the creation, after WM_NCDESTROY) and
// WM_CREATE (-1 fails it, after WM_DESTROY and WM_NCDESTROY), each with the
// CREATESTRUCT in lParam; a window that destroys itself meanwhile is not
// created either. A WS_CHILD window needs a parent and takes `menu`
// as its id; for other windows a parent is the owner. The rectangle is
// relative to the parent's client area for children and on the screen
// otherwise. Null on failure.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Destroys the windows this one owns, then sends WM_DESTROY to it, destroys
// its children (each gets its WM_DESTROY and WM_NCDESTROY) and sends
// WM_NCDESTROY last; owned and child windows of other threads are left
// alone. Its timers stop and the messages still queued for it
// are dropped. FALSE for a window of another thread, or one already being
// destroyed.
BOOL DestroyWindow(HWND window);
// TRUE until DestroyWindow has sent WM_NCDESTROY.
BOOL IsWindow(HWND window);
// The parent of a child window, the owner of a WS_POPUP window, else null.
HWND GetParent(HWND window);
int GetDlgCtrlID(HWND window);
// GWL_STYLE, GWL_EXSTYLE and GWLP_ID; 0 for anything else.
LONG GetWindowLong(HWND window, int index);
// GWLP_WNDPROC, GWLP_ID and GWLP_USERDATA and the values of GetWindowLong.
LONG_PTR GetWindowLongPtr(HWND window, int index);
// GWLP_WNDPROC (from the window's own thread only, to subclass it), GWLP_ID,
// GWLP_USERDATA, GWL_STYLE and GWL_EXSTYLE; returns the previous value, 0 on
// failure. A style change sends WM_STYLECHANGING (whose handler may alter
// styleNew) and WM_STYLECHANGED with the index in wParam and a STYLESTRUCT in
// lParam. WS_VISIBLE and WS_DISABLED change as bits only, without showing or
// enabling; a changed WS_EX_TOPMOST moves a top-level window to the top of the
// topmost band or of the others. The frame follows at SWP_FRAMECHANGED.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
LONG SetWindowLong(HWND window, int index, LONG value);

struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};

LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_NCCREATE takes the window name as the text and answers TRUE; WM_SETTEXT,
// WM_GETTEXT and WM_GETTEXTLENGTH work on the text; WM_CLOSE destroys the
// window; WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE for what changed;
// everything else answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Through WM_SETTEXT and WM_GETTEXT for windows of this thread. A window of
// another thread has its text read directly, so asking never waits for a busy
// thread.
BOOL SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, LPSTR buffer, int capacity);
int GetWindowTextLength(HWND window);

// The window's rectangle on the screen, and its client area in client
// coordinates.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);

// Properties: names compare without regard to ASCII letter case.
BOOL SetProp(HWND window, LPCSTR name, HANDLE data);
HANDLE GetProp(HWND window, LPCSTR name);
HANDLE RemoveProp(HWND window, LPCSTR name);

namespace win {

// Lets a framework attach its own object to the next window this thread
// creates, before that window gets its first message: `hook(window, context)`
// runs once, for the next CreateWindowEx on this thread that finds its class,
// and is then cleared. Callers clear it themselves after the creation, so a
// creation that failed early leaves no hook behind.
using CreationHook = void (*)(HWND window, void* context);
void SetCreationHook(CreationHook hook, void* context);

} // namespace win
