// What lies behind window handles and thread queues, shared by the window
// manager, the queues and the timers. Nothing outside platform/win includes
// this.
//
// Locks: the window table's lock guards the table and the fields of windows
// that any thread may read or change; kernel::Lock() guards the queues and
// whether a window still takes messages. Neither is held while a window
// procedure runs, and the table lock is never taken with kernel::Lock() held.
#pragma once

#include "platform/base/Waits.h"
#include "platform/win/Geometry.h"
#include "platform/win/Input.h"
#include "platform/win/Paint.h"
#include "platform/win/ScrollBarParts.h"
#include "platform/win/UserTypes.h"
#include "platform/win/WindowTree.h"

#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace win {

struct ThreadQueue;

struct WindowClass {
  std::string name;
  // Its lpszClassName points at `name`.
  WNDCLASS info;
};

struct Window {
  HWND handle = nullptr;
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  std::shared_ptr<const WindowClass> windowClass;

  // Window table lock.
  WNDPROC proc = nullptr;
  HWND parent = nullptr; // of a WS_CHILD window
  HWND owner = nullptr;  // of any other window
  // The window whose z-ordered list holds this one: the parent of a child,
  // the desktop for every top-level window.
  HWND container = nullptr;
  // Its own children (the desktop's: the top-level windows), topmost first;
  // on the desktop the WS_EX_TOPMOST windows lead.
  std::vector<HWND> zorder;
  DWORD style = 0;
  DWORD exStyle = 0;
  // In the parent's client coordinates (a top-level window's: the screen).
  RECT rect{};
  // The client area in window coordinates.
  RECT client{};
  UINT_PTR id = 0;
  LONG_PTR userData = 0;
  std::string text;
  std::vector<std::pair<std::string, HANDLE>> props;
  // Of a window that owns popups: the one of them that was active last.
  HWND lastActivePopup = nullptr;
  // Where a minimised or maximised window returns to, as `rect`.
  RECT normalRect{};
  HICON smallIcon = nullptr;
  HICON bigIcon = nullptr;
  // The update region in client coordinates, and whether it wants erasing.
  std::vector<RECT> update;
  bool eraseUpdate = false;

  // kernel::Lock(): set once the window has had WM_NCDESTROY; from then on it
  // takes no messages.
  bool gone = false;

  // The owning thread only.
  bool destroying = false;

  // Surfaces and the paint cycle (table lock): the frame wants WM_NCPAINT;
  // the caption shows the active colours.
  bool frameUpdate = false;
  bool captionActive = false;
  // Window bars (bit 1 << SB_HORZ, 1 << SB_VERT) to repaint at the next
  // paint when the rest of the frame needs nothing.
  std::uint8_t barsUpdate = 0;

  // The window bars, SB_HORZ and SB_VERT (table lock). `known` once the
  // program has set the bar's information or shown it; `enabled` false for a
  // bar SIF_DISABLENOSCROLL keeps showing with nothing to scroll.
  struct Bar {
    ScrollData data;
    bool known = false;
    bool enabled = true;
    ScrollPart pressed = ScrollPart::None;
  };
  std::array<Bar, 2> bars{};
};

// A SendMessage from another thread, waiting in the receiver's queue.
struct SentMessage {
  std::shared_ptr<Window> target;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // kernel::Lock().
  LRESULT result = 0;
  bool done = false;
  // Woken when the message has been handled.
  std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT interval;
  TIMERPROC procedure;
  std::uint64_t due;
};

// Mouse and keyboard input waiting for its thread, as it will be retrieved.
struct InputMessage {
  std::uint64_t serial = 0;
  // A mouse event is routed (hit-tested, captured, made a double click) when
  // its thread first looks at it, so that what the thread did with the
  // messages before it (a capture taken, a window moved) counts. Until then
  // `msg` holds only the time and point, and these say what happened.
  bool routed = true;
  int mouseEvent = 0;
  int mouseButton = 0;
  MSG msg{};
  // Of mouse messages: what WM_NCHITTEST answered (HTCLIENT when captured).
  LRESULT hitTest = 0;
  // The key state when the input happened; the thread's key state once the
  // message is retrieved.
  std::array<BYTE, 256> keys{};
  // Of a key press: the characters the display's keyboard mapping gave.
  std::string text;
};

struct Hook {
  int kind;
  HHOOK handle;
  HOOKPROC procedure;
};

// How many WH_CALLWNDPROC hooks the calling thread has, so that a sent
// message looks at the thread's hooks only when there are some.
extern thread_local int tWindowProcHooks;
// The thread's WH_CALLWNDPROC hooks, told of a sent message before its window
// procedure runs.
void CallWindowProcHooks(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool fromThisThread);

struct ThreadQueue {
  explicit ThreadQueue(DWORD id) : threadId(id) {}

  const DWORD threadId;

  // kernel::Lock().
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<InputMessage> input;
  std::uint64_t inputSerial = 0;
  // Work other threads leave for this one (WM_ENABLE, activation), run at its
  // next retrieval.
  std::deque<std::function<void()>> tasks;
  std::vector<Hook> hooks;
  // Set when a window of the thread may want WM_PAINT; cleared by a
  // retrieval that finds none.
  bool paintMaybe = false;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  // Counts every arrival, so that a filtered GetMessage sleeps until
  // something new comes instead of spinning over messages it does not take.
  std::uint64_t arrivals = 0;
  kernel::WaitList waiters;

  // The owning thread only.
  std::vector<Timer> timers;
  std::array<BYTE, 256> keyState{};
  POINT messagePos{};
  DWORD messageTime = 0;
  // The key press retrieved last and its characters, for TranslateMessage.
  MSG lastKey{};
  std::string lastKeyText;
};

// The window filter of GetMessage and PeekMessage: null takes everything,
// kThreadMessagesOnly what has no window, any other window only its own.
inline const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline bool MatchesWindowFilter(HWND window, HWND filter)
{
  if (!filter)
    return true;
  return filter == kThreadMessagesOnly ? window == nullptr : window == filter;
}

// A coordinate worked out in 64 bits, held to the range a window's
// coordinates take: a rectangle or position moved past it stops at its edge.
inline LONG Clamp32(long long value)
{
  return static_cast<LONG>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

std::mutex& TableLock();
std::shared_ptr<Window> FindWindowObject(HWND window);

// With the table lock held.
std::shared_ptr<Window> FindWindowLocked(HWND window);
Window& DesktopLocked();
// Puts the window into its container's z-order after `insertAfter` (a
// sibling, HWND_TOP, HWND_BOTTOM, HWND_TOPMOST or HWND_NOTOPMOST), keeping
// the topmost band first and owned windows above their owners.
void PlaceInZOrderLocked(Window& window, HWND insertAfter);
void RemoveFromZOrderLocked(Window& window);
// The screen point of the window's top-left corner and of its client area's.
POINT WindowOriginLocked(const Window& window);
POINT ClientOriginLocked(const Window& window);
// What DefWindowProc does for WM_WINDOWPOSCHANGED: WM_MOVE and WM_SIZE.
void ReportMoveAndSize(HWND window, const WINDOWPOS& pos);
// The parts of a frame in window coordinates; absent parts are empty.
struct FrameLayout {
  int border = 0;
  bool sizing = false;
  RECT caption{};
  RECT icon{};
  RECT minimize{};
  RECT maximize{};
  RECT close{};
  // Inside the client edges: the window bars and the client area.
  RECT content{};
  RECT vscroll{};
  RECT hscroll{};
  // Where both bars meet.
  RECT sizeBox{};
  RECT client{};
};
FrameLayout LayoutFrame(DWORD style, DWORD exStyle, int width, int height);
// Paints the window bars and the box where they meet, in window coordinates.
void PaintWindowBars(HDC dc, HWND window, const FrameLayout& frame);
// Paints only the window bars in `bars` (bits 1 << SB_HORZ, 1 << SB_VERT).
void RepaintWindowBars(HWND window, unsigned bars);
// DefWindowProc's press on a window bar (SB_HORZ or SB_VERT): a modal loop
// until the button is released, sending WM_HSCROLL or WM_VSCROLL.
void TrackWindowBar(HWND window, int bar);
// Asks the window for its client area with WM_NCCALCSIZE.
void RecalculateClient(HWND window);
// The window's size limits: the defaults, then what WM_GETMINMAXINFO made of
// them.
MINMAXINFO QueryMinMax(HWND window);
// DefWindowProc's handling of frames, showing and icons; false for other
// messages.
bool DefaultGeometry(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool DefaultFrames(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Paint.cpp. TakePaint is retrieval's look for a window to paint.
bool TakePaint(ThreadQueue& queue, HWND filter, MSG* msg);
// Table lock held: the client area shrank, and the update region with it.
void ClipUpdateLocked(Window& window);
// After SetWindowPos: what was uncovered in the parent and what is new in
// the window (all of it with CS_HREDRAW or CS_VREDRAW, or when shown) wants
// painting. Rectangles in the parent's client coordinates.
void InvalidateAfterPos(HWND window, const RECT& before, const RECT& clientBefore, bool wasVisible);
// The screen has a new size: the desktop window follows.
void ResizeDesktop(int width, int height);

// Copies as much of `text` as fits with a terminating zero, without cutting a
// UTF-8 character in two; returns the bytes copied.
int CopyText(const std::string& text, LPSTR buffer, int capacity);
// The thread has ended: its windows are gone, without messages.
void ForgetThreadWindows(DWORD threadId);
// Calls the window's current procedure (or DefWindowProc when it has none).
LRESULT CallProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam);

// Input (Input.cpp). TakeInput is retrieval's look at the input, calling the
// mouse hook and doing what precedes a mouse message (WM_SETCURSOR, mouse
// activation); it takes no locks on entry.
bool TakeInput(ThreadQueue& queue, MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove);
bool HasInput(const ThreadQueue& queue, DWORD wakeMask); // kernel::Lock() held
POINT CursorPoint();
// A window was shown, hidden, moved, sized, restacked or destroyed: the
// window under the pointer may be another one now. Any thread, any lock.
void NoteLayoutChanged();
// When the window under the still pointer is another since the pointer's
// last message, gives it the move a real one would (never while a window
// holds the capture). Called as a queue is read, never from inside the call
// that changed the layout, so no window procedure runs within it.
void MoveToChangedPointerWindow();
// The window is going away or being hidden or disabled: the capture, the
// focus and the activation leave it.
void ForgetInputWindow(HWND window, bool destroyed);
// Leaves `task` for the queue's thread; false when the thread has ended.
bool RunOnThread(ThreadQueue& queue, std::function<void()> task);
bool InRange(UINT message, UINT filterMin, UINT filterMax);
// DefWindowProc's handling of the input messages; false for other messages.
bool DefaultInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Activates a top-level window that was shown, on its own thread.
void ActivateShown(HWND window);
bool IsTopLevelWindow(HWND window);

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// From now on the window takes no messages: what is queued for it is dropped
// and senders waiting on it get 0.
void CloseWindowQueue(Window& window);

// Timers of the calling thread's queue (Timers.cpp). The window filter works
// as in PeekMessage.
bool TakeDueTimer(ThreadQueue& queue, HWND filter, bool remove, MSG* msg);
std::uint64_t NextTimerDue(const ThreadQueue& queue, HWND filter);
bool IsTimerProcedure(const ThreadQueue& queue, HWND window, UINT_PTR id, TIMERPROC procedure);
void KillWindowTimers(ThreadQueue& queue, HWND window);

// Surfaces and the paint cycle (Surfaces.cpp, Paint.cpp).
// Regions as sets of rectangles: a rectangle joins, or one is cut out.
void AddToRegion(std::vector<RECT>& region, const RECT& rect);
void SubtractFromRegion(std::vector<RECT>& region, const RECT& cut);
// GetDC, ReleaseDC and the screen's pixels for the drawing layer, installed
// before the first window exists.
void InstallSurfaceHooks();
// The update region or the frame wants painting.
bool NeedsPaint(HWND window);
// RDW_FRAME: the window's frame wants WM_NCPAINT at its next paint.
void InvalidateFrame(HWND window);
// A window bar (SB_HORZ or SB_VERT) alone wants painting at the next paint.
void InvalidateWindowBar(HWND window, int bar);
// Table lock held: the update region, the frame or a bar wants painting.
inline bool WantsPaintLocked(const Window& window)
{
  return !window.update.empty() || window.frameUpdate || window.barsUpdate != 0;
}
// GetUpdateRect asked to erase: WM_ERASEBKGND now, over the update region.
void EraseUpdate(HWND window);
// DefWindowProc's frame painting (WM_NCPAINT, WM_NCACTIVATE) and caption
// button hover (WM_SETCURSOR, WM_NCMOUSEMOVE, which it leaves to the next
// handler); false when the next handler is to see the message.
bool DefaultPaintFrame(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The cursor shown over a hit code outside the client area.
UINT SizeCursorFor(LRESULT hit);
// DefWindowProc's WM_ERASEBKGND, WM_ICONERASEBKGND and the frame's messages
// (see DefaultPaintFrame); false for the others.
bool DefaultPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

} // namespace win
