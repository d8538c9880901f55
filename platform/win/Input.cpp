/*
 * Turns raw pointer, key and activation events into messages for the thread that owns the target
 * window. The Inject functions update the shared input state, snapshot the keys and append an
 * entry to a thread's input queue. TakeInput, on the retrieving thread, then picks a window for
 * waiting mouse events, runs the hooks and settles cursor and activation before handing a message
 * out. Hit testing sends messages, so it happens at retrieval and not at injection. Capture, focus
 * and activation live in one InputState; stored handles can outlast their windows, so they are
 * checked before use, and messages go out after the state is written.
 */
#include "platform/win/Input.h"

#include "platform/base/Clock.h"
#include "platform/base/Threads.h"
#include "platform/gdi/Icons.h"
#include "platform/win/DisplayBackEnd.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowObjects.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unordered_map>

namespace win {

namespace {

// The mouse buttons as keys, for the key state.
constexpr int kLeftButtonKey = 0x01;
constexpr int kRightButtonKey = 0x02;
constexpr int kMiddleButtonKey = 0x04;

// Locks: the input lock is taken last; nothing else is locked and no window
// procedure runs while it is held.
struct InputState {
  std::mutex lock;
  // Indexed by virtual key. Bit 0x80 is set while the key is held; bit 0 flips on a fresh press
  // and survives the release.
  std::array<BYTE, 256> keys{};
  HCURSOR cursorShown = nullptr;
  HWND capture = nullptr;
  // The active top-level window across all threads of the program; null while the program is
  // inactive or when nothing could take over the activation.
  HWND foreground = nullptr;
  // Written by Activate and left alone by deactivation, so that InjectAppActivation can bring back
  // the window that was active before.
  HWND lastForeground = nullptr;
  // Set by Activate and cleared when the display reports the program inactive. Losing the last
  // active window does not clear it.
  bool appActive = false;
  // Keyed by thread id, since each thread has its own focus and active window. Entries are not
  // removed with their window, so a reader has to check that the handle is still live.
  std::unordered_map<DWORD, HWND> focus;
  std::unordered_map<DWORD, HWND> active;
  // The last press that may become a double click.
  UINT clickMessage = 0;
  HWND clickWindow = nullptr;
  DWORD clickTime = 0;
  POINT clickPoint{};
  int beeps = 0;
  // The thread that was given the last mouse event.
  std::weak_ptr<ThreadQueue> mouseThread;
  // The window the pointer was last over by rectangles alone, for the move
  // a window appearing or going away under a still pointer brings; nothing
  // is owed before the pointer was ever placed.
  bool pointerPlaced = false;
  HWND pointerWindow = nullptr;
  // The value of gLayoutChanges for which pointerWindow was worked out. While it is smaller than
  // the counter, another look under the pointer is owed.
  std::uint64_t layoutLooked = 0;
};

// Grows with every change that may put another window under the pointer.
std::atomic<std::uint64_t> gLayoutChanges{0};

// The state is allocated once and never freed, so threads still running while the process exits do
// not meet a destroyed mutex or map.
InputState& State()
{
  static InputState* state = new InputState;
  return *state;
}

// Read under the queues' lock as well, so kept apart from the input lock.
std::atomic<std::uint64_t> gCursor{0};

// Both coordinates go into one 64-bit store, so a reader cannot see a new x with an old y. The
// cast of y to 32 unsigned bits keeps a negative y from spreading its sign over x: (5, -1) becomes
// 0x00000005FFFFFFFF.
void StoreCursor(POINT point)
{
  gCursor.store((static_cast<std::uint64_t>(static_cast<std::uint32_t>(point.x)) << 32) |
                static_cast<std::uint32_t>(point.y));
}

// Keeps the low 16 bits of each coordinate, x in the low word: (-1, 2) becomes 0x0002FFFF. Values
// outside -32768..32767 wrap.
LPARAM PackPoint(LONG x, LONG y)
{
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// Undoes PackPoint. The casts to SHORT bring back the sign, so 0x0002FFFF gives (-1, 2) and not
// (65535, 2), which matters for screens left of or above the primary one.
POINT UnpackPoint(LPARAM lParam)
{
  return {static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))),
          static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
}

// Hook handles are plain numbers that get compared and not followed: 0x7000, 0x7004 and so on,
// unique over all threads because the counter is atomic.
std::atomic<std::uintptr_t> gNextHook{0x7000};

bool IsMouseMessage(UINT message)
{
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCLBUTTONDBLCLK);
}

// Double clicks count as presses: Route turns the second press into one, and it must still be able
// to activate a window.
bool IsButtonDown(UINT message)
{
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK ||
         message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONDBLCLK;
}

bool IsKeyMessage(UINT message)
{
  return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

// The caller holds the table lock. Climbs until the parent is null or the desktop; the answer is
// null when the window, or a parent on the way, is not in the table.
std::shared_ptr<Window> TopLevelLocked(std::shared_ptr<Window> window)
{
  const HWND desktop = DesktopLocked().handle;
  while (window && window->parent && window->parent != desktop)
    window = FindWindowLocked(window->parent);
  return window;
}

// Takes the table lock itself, and that mutex is not recursive, so code already holding it must
// use TopLevelLocked instead.
HWND TopLevelOf(HWND handle)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> top = TopLevelLocked(FindWindowLocked(handle));
  return top ? top->handle : nullptr;
}

// The window and every parent up to its top-level window are enabled.
bool TakesInput(HWND handle)
{
  std::lock_guard<std::mutex> guard(TableLock());
  const HWND desktop = DesktopLocked().handle;
  // Stops below the desktop, whose own style is not looked at. A handle that names no window
  // leaves the loop empty and counts as taking input.
  for (std::shared_ptr<Window> window = FindWindowLocked(handle); window;
       window = window->parent && window->parent != desktop ? FindWindowLocked(window->parent) : nullptr) {
    if (window->style & WS_DISABLED)
      return false;
  }
  return true;
}

// Zero stands for a window that has gone. It matches no running thread, so comparisons with the
// calling thread then fail.
DWORD ThreadOf(HWND handle)
{
  std::shared_ptr<Window> window = FindWindowObject(handle);
  return window ? window->threadId : 0;
}

// A window of the calling thread is sent the message; one of another thread
// has it posted, so no thread ever waits here for a busy one.
void Notify(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // A sent message is finished when this returns, but a posted one is handled later, when
  // activation or capture may have moved again. A window that has gone takes the posting branch.
  if (ThreadOf(window) == GetCurrentThreadId())
    SendMessage(window, message, wParam, lParam);
  else
    PostMessage(window, message, wParam, lParam);
}

HWND Live(HWND window)
{
  return IsWindow(window) ? window : nullptr;
}

// The calling thread's focus or active window, while it is a window.
HWND OfThisThread(std::unordered_map<DWORD, HWND> InputState::*windows)
{
  InputState& state = State();
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // The member pointer picks the focus or the active map, so both getters share this code.
    // Looking up with find keeps a mere question from adding an entry for the thread.
    const auto& map = state.*windows;
    auto it = map.find(GetCurrentThreadId());
    if (it != map.end())
      window = it->second;
  }
  return Live(window);
}

// Returns a copy, so callers can send messages while walking it even if handlers create, destroy
// or reorder windows. A handle in the copy may be gone by the time it is reached.
std::vector<HWND> ChildrenOf(HWND handle)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  return window ? window->zorder : std::vector<HWND>{};
}

// A snapshot of one child, with both rectangles in screen coordinates, usable after the table lock
// has been released.
struct Candidate {
  HWND window = nullptr;
  bool disabledChild = false;
  RECT rect{};
  RECT client{};
};

// The visible children of `container` in z-order with their rectangles on
// the screen, read under one lock.
std::vector<Candidate> VisibleChildren(HWND container)
{
  std::vector<Candidate> children;
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> parent = FindWindowLocked(container);
  if (!parent)
    return children;
  // Rectangles of top-level windows are already on the screen, while those of children count from
  // the parent's client origin. With that origin at (100, 50), a child at (10, 20) starts at (110,
  // 70).
  const bool topLevel = parent.get() == &DesktopLocked();
  const POINT base = ClientOriginLocked(*parent);
  children.reserve(parent->zorder.size());
  for (HWND handle : parent->zorder) {
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window || !(window->style & WS_VISIBLE))
      continue;
    Candidate c;
    c.window = handle;
    // Disabled top-level windows are not marked, so they are still found under the pointer.
    // BeforeMouseMessage relies on this to bring a modal popup forward when its disabled owner is
    // clicked.
    c.disabledChild = !topLevel && (window->style & WS_DISABLED);
    const POINT origin = topLevel ? POINT{window->rect.left, window->rect.top}
                                  : POINT{base.x + window->rect.left, base.y + window->rect.top};
    c.rect = {origin.x, origin.y, origin.x + (window->rect.right - window->rect.left),
              origin.y + (window->rect.bottom - window->rect.top)};
    // The stored client rectangle counts from the window's own corner, so it is shifted by the
    // window's screen origin and not by the parent's.
    c.client = window->client;
    OffsetRect(&c.client, origin.x, origin.y);
    children.push_back(c);
  }
  return children;
}

// The deepest window under the point among the children of `container`, and
// what it answered to WM_NCHITTEST.
HWND Search(HWND container, POINT point, LRESULT* hit, int depth)
{
  // Bounds the recursion on very deep window trees. The caller's hit value is written only when a
  // window is found.
  if (depth > 256)
    return nullptr;
  for (const Candidate& c : VisibleChildren(container)) {
    const HWND child = c.window;
    if (c.disabledChild || !PtInRect(&c.rect, point))
      continue;
    // Children live inside the client area, so a point on the frame or caption goes straight to
    // the window's own hit test.
    if (PtInRect(&c.client, point)) {
      if (HWND inner = Search(child, point, hit, depth + 1))
        return inner;
    }
    // Asked only when no window inside claimed the point. HTTRANSPARENT passes the point on to the
    // next sibling below and, if none takes it, back to the parent. The handler may also have
    // destroyed the child, hence the second test.
    const LRESULT answer = SendMessage(child, WM_NCHITTEST, 0, PackPoint(point.x, point.y));
    if (answer == HTTRANSPARENT || !IsWindow(child))
      continue;
    *hit = answer;
    return child;
  }
  return nullptr;
}

// Works from the snapshot stored with the event, so the flags tell what was held when it happened
// and not when it is retrieved. Left button with Shift gives MK_LBUTTON | MK_SHIFT, which is 5.
WPARAM MouseKeys(const std::array<BYTE, 256>& keys)
{
  WPARAM flags = 0;
  if (keys[kLeftButtonKey] & 0x80)
    flags |= MK_LBUTTON;
  if (keys[kRightButtonKey] & 0x80)
    flags |= MK_RBUTTON;
  if (keys[kMiddleButtonKey] & 0x80)
    flags |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80)
    flags |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80)
    flags |= MK_CONTROL;
  return flags;
}

// Appends an entry whose target window is already known. It is dropped silently when the window or
// its queue is gone.
void QueueInput(HWND target, InputMessage entry)
{
  std::shared_ptr<Window> window = FindWindowObject(target);
  if (!window)
    return;
  std::lock_guard<std::mutex> guard(kernel::Lock());
  ThreadQueue& queue = *window->queue;
  if (window->gone || !queue.alive)
    return;
  // The serial lets TakeInput find this entry again after it has let go of the lock, when
  // positions in the queue may have shifted.
  entry.serial = ++queue.inputSerial;
  queue.input.push_back(std::move(entry));
  ++queue.arrivals;
  queue.waiters.WakeAll();
}

enum class MouseEvent { Move, Down, Up };

UINT ClientMessage(MouseEvent event, MouseButton button)
{
  if (event == MouseEvent::Move)
    return WM_MOUSEMOVE;
  const UINT down = button == MouseButton::Left    ? WM_LBUTTONDOWN
                    : button == MouseButton::Right ? WM_RBUTTONDOWN
                                                   : WM_MBUTTONDOWN;
  // The release message directly follows the press in the numbering: WM_LBUTTONDOWN is 0x0201 and
  // WM_LBUTTONUP is 0x0202.
  return event == MouseEvent::Down ? down : down + 1;
}

// Only the left button has non-client messages.
UINT NonClientMessage(MouseEvent event, MouseButton button)
{
  if (event == MouseEvent::Move)
    return WM_NCMOUSEMOVE;
  // Zero tells Route to drop the event, so a right or middle press on a caption or border reaches
  // no window.
  if (button != MouseButton::Left)
    return 0;
  return event == MouseEvent::Down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP;
}

// The deepest visible window under the point by rectangles alone, skipping
// disabled children; the desktop window over none of ours. Sends nothing.
HWND WindowByRectangles(POINT point)
{
  HWND container = GetDesktopWindow();
  // Each round goes one level down into the topmost child holding the point and ends where no
  // child does. Unlike Search it knows nothing of transparent windows, so its answer is good for
  // choosing a thread but not for the final target.
  for (int depth = 0; depth < 256; ++depth) {
    HWND inner = nullptr;
    for (const Candidate& c : VisibleChildren(container)) {
      if (!c.disabledChild && PtInRect(&c.rect, point)) {
        inner = c.window;
        break;
      }
    }
    if (!inner)
      break;
    container = inner;
  }
  return container;
}

// The thread of the window under the point by rectangles alone, or of the
// capture window: where a mouse event waits to be routed.
std::shared_ptr<ThreadQueue> MouseThread(POINT point)
{
  InputState& state = State();
  HWND capture;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    capture = state.capture;
  }
  // A live capture window decides the thread wherever the pointer is; a handle whose window has
  // gone falls back to the position.
  HWND container = Live(capture);
  if (!container)
    container = WindowByRectangles(point);
  if (container == GetDesktopWindow()) {
    // Over none of our windows: the thread that had the mouse last may have
    // taken the capture by the time it looks.
    std::lock_guard<std::mutex> guard(state.lock);
    // Null when no thread has had the mouse yet or its queue is gone; InjectMouse then drops the
    // event.
    return state.mouseThread.lock();
  }
  std::shared_ptr<Window> window = FindWindowObject(container);
  return window ? window->queue : nullptr;
}

// Queues an event that has no window yet. The caller must have updated the cursor and the key
// state first, since both are read here.
void InjectMouse(MouseEvent event, MouseButton button)
{
  const POINT point = CursorPoint();
  std::shared_ptr<ThreadQueue> queue = MouseThread(point);
  if (!queue)
    return;
  InputMessage entry;
  {
    InputState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    entry.keys = state.keys;
  }
  entry.routed = false;
  entry.mouseEvent = static_cast<int>(event);
  entry.mouseButton = static_cast<int>(button);
  // The window is null and the message only stands for its class until Route fills in the real
  // ones: a button event says WM_LBUTTONDOWN whichever button it is, even for a release. HasInput
  // relies on these two values.
  entry.msg = MSG{nullptr, event == MouseEvent::Move ? WM_MOUSEMOVE : WM_LBUTTONDOWN, 0, 0, GetTickCount(), point};
  {
    InputState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.mouseThread = queue;
  }
  std::lock_guard<std::mutex> guard(kernel::Lock());
  if (!queue->alive)
    return;
  const bool move = event == MouseEvent::Move;
  // A move directly behind another unrouted move replaces it and takes over its serial, so a slow
  // thread is not flooded: moves to x 10, 11 and 12 leave only 12. A button event in between ends
  // the merging, which keeps presses at the place where they happened.
  if (move && !queue->input.empty() && !queue->input.back().routed &&
      queue->input.back().mouseEvent == static_cast<int>(MouseEvent::Move)) {
    entry.serial = queue->input.back().serial;
    queue->input.back() = std::move(entry);
  } else {
    entry.serial = ++queue->inputSerial;
    queue->input.push_back(std::move(entry));
  }
  ++queue->arrivals;
  queue->waiters.WakeAll();
}

// Routes a mouse event on the thread that retrieves it: false when it goes
// to no window.
bool Route(InputMessage& entry)
{
  InputState& state = State();
  const auto event = static_cast<MouseEvent>(entry.mouseEvent);
  const auto button = static_cast<MouseButton>(entry.mouseButton);
  const DWORD time = entry.msg.time;
  const POINT point = entry.msg.pt;
  HWND capture;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    capture = state.capture;
  }
  capture = Live(capture);
  HWND target = capture;
  // With a capture no hit test is made and this value stands, so the capture window gets client
  // messages even while the pointer is outside it.
  LRESULT hit = HTCLIENT;
  if (!target)
    target = Search(GetDesktopWindow(), point, &hit, 0);
  if (!target)
    return false;
  const bool client = capture || hit == HTCLIENT;
  UINT message = client ? ClientMessage(event, button) : NonClientMessage(event, button);
  if (!message)
    return false;
  // Presses on the frame can always pair into a double click; in the client area the window's
  // class must ask for it with CS_DBLCLKS. Without that style, two fast presses arrive as two
  // plain ones.
  bool doubleClicks = !client;
  if (client && event == MouseEvent::Down) {
    WNDCLASS info{};
    char name[256];
    GetClassName(target, name, sizeof name);
    doubleClicks = GetClassInfo(nullptr, name, &info) && (info.style & CS_DBLCLKS);
  }
  POINT clientPoint = point;
  ScreenToClient(target, &clientPoint);
  if (event == MouseEvent::Down) {
    std::lock_guard<std::mutex> guard(state.lock);
    // The metrics give the full size of the allowed box, so half of it counts on each side. With a
    // width of 4, a first press at x 100 pairs with one at 102 but not at 103.
    const bool near = std::abs(point.x - state.clickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                      std::abs(point.y - state.clickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // The time difference is unsigned, so it holds when the tick count wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    if (doubleClicks && state.clickMessage == message && state.clickWindow == target &&
        time - state.clickTime <= GetDoubleClickTime() && near) {
      // Two up from the press is the double click: 0x0201 becomes 0x0203, and the non-client
      // 0x00A1 becomes 0x00A3. Forgetting the press makes a third fast one a plain press that can
      // start a new pair.
      message += 2;
      state.clickMessage = 0;
      state.clickWindow = nullptr;
    } else {
      state.clickMessage = message;
      state.clickWindow = target;
      state.clickTime = time;
      state.clickPoint = point;
    }
  }
  entry.routed = true;
  entry.hitTest = client ? HTCLIENT : hit;
  // A client message carries the held keys and client coordinates, a non-client one the hit code
  // and screen coordinates. The pt member stays in screen coordinates for both.
  entry.msg = MSG{target,
                  message,
                  client ? MouseKeys(entry.keys) : static_cast<WPARAM>(hit),
                  client ? PackPoint(clientPoint.x, clientPoint.y) : PackPoint(point.x, point.y),
                  time,
                  point};
  // A window of another thread let through by a transparent one.
  if (ThreadOf(target) != GetCurrentThreadId()) {
    // The entry goes to the other thread's queue under a new serial. Returning false makes
    // TakeInput erase the original here, so the event is not delivered twice.
    QueueInput(target, std::move(entry));
    return false;
  }
  return true;
}

// Where keys and the wheel go: the focus window of the active window's
// thread, else the active window.
HWND KeyboardTarget()
{
  InputState& state = State();
  HWND foreground;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    foreground = state.foreground;
  }
  // With no active window the thread is 0 and the input has no target, so the callers drop it.
  const DWORD thread = ThreadOf(foreground);
  if (!thread)
    return nullptr;
  HWND focus;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.focus.find(thread);
    focus = it == state.focus.end() ? nullptr : it->second;
  }
  // A thread whose focus window is unset or gone still gets its keys, at the active window.
  return Live(focus) ? focus : foreground;
}

BYTE ScanCode(WORD key)
{
  // Each row lists the keys in physical order, so the code is the row's first code plus the
  // position: 'E' is third in the top row and gives 0x10 + 2 = 0x12. Virtual keys of letters equal
  // their capital characters, which makes the comparison work.
  static constexpr char kTopRow[] = "QWERTYUIOP";
  static constexpr char kMiddleRow[] = "ASDFGHJKL";
  static constexpr char kBottomRow[] = "ZXCVBNM";
  for (const auto& [row, first] : {std::pair{kTopRow, 0x10}, {kMiddleRow, 0x1E}, {kBottomRow, 0x2C}}) {
    for (int i = 0; row[i]; ++i) {
      if (row[i] == key)
        return static_cast<BYTE>(first + i);
    }
  }
  if (key >= '1' && key <= '9')
    return static_cast<BYTE>(0x02 + (key - '1'));
  if (key >= VK_F1 && key <= VK_F10)
    return static_cast<BYTE>(0x3B + (key - VK_F1));
  // The digit 0 sits behind 9 on the keyboard, so it cannot join the range for 1 to 9 above. Keys
  // not listed report scan code 0.
  switch (key) {
  case '0':
    return 0x0B;
  case VK_ESCAPE:
    return 0x01;
  case VK_BACK:
    return 0x0E;
  case VK_TAB:
    return 0x0F;
  case VK_RETURN:
    return 0x1C;
  case VK_CONTROL:
    return 0x1D;
  case VK_SHIFT:
    return 0x2A;
  case VK_MENU:
    return 0x38;
  case VK_SPACE:
    return 0x39;
  case VK_F11:
    return 0x57;
  case VK_F12:
    return 0x58;
  case VK_HOME:
    return 0x47;
  case VK_UP:
    return 0x48;
  case VK_PRIOR:
    return 0x49;
  case VK_LEFT:
    return 0x4B;
  case VK_RIGHT:
    return 0x4D;
  case VK_END:
    return 0x4F;
  case VK_DOWN:
    return 0x50;
  case VK_NEXT:
    return 0x51;
  case VK_INSERT:
    return 0x52;
  case VK_DELETE:
    return 0x53;
  default:
    return 0;
  }
}

// The characters of a key on the US layout, with the key state given.
std::string UsLayoutText(WORD key, const std::array<BYTE, 256>& keys)
{
  const bool shift = keys[VK_SHIFT] & 0x80;
  const bool control = keys[VK_CONTROL] & 0x80;
  // Ctrl with a letter gives the control characters 1 to 26, Shift or not: Ctrl+C is 3. With Ctrl
  // held the remaining keys give no text.
  if (key >= 'A' && key <= 'Z') {
    if (control)
      return std::string(1, static_cast<char>(key - 'A' + 1));
    return std::string(1, static_cast<char>(shift ? key : key - 'A' + 'a'));
  }
  if (control)
    return {};
  if (key >= '0' && key <= '9') {
    // Indexed by the digit, so the string starts with the character above 0: Shift+2 picks index
    // 2, '@'.
    static constexpr char kShifted[] = ")!@#$%^&*(";
    return std::string(1, shift ? kShifted[key - '0'] : static_cast<char>(key));
  }
  switch (key) {
  case VK_SPACE:
    return " ";
  case VK_RETURN:
    return "\r";
  case VK_BACK:
    return "\b";
  case VK_TAB:
    return "\t";
  case VK_ESCAPE:
    return "\x1b";
  // Keys without an entry, punctuation among them, produce characters only from the text handed to
  // InjectKey.
  default:
    return {};
  }
}

// Activates a top-level window of the calling thread.
void Activate(HWND window, WPARAM how)
{
  InputState& state = State();
  const DWORD thread = GetCurrentThreadId();
  HWND old;
  bool appWasActive;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    old = state.foreground;
    // Activating the window that is already active sends nothing, which also ends the loop when a
    // handler activates the same window again.
    if (old == window && state.appActive)
      return;
    // The state changes before any message goes out. The default WM_ACTIVATE handling calls
    // SetFocus, which compares with GetActiveWindow; if it still saw the old window there it would
    // start a second activation.
    state.foreground = window;
    state.lastForeground = window;
    appWasActive = state.appActive;
    state.appActive = true;
    // The old window may be listed under another thread, so the whole map is searched and its
    // entry emptied.
    for (auto& [id, active] : state.active) {
      if (active == old)
        active = nullptr;
    }
    state.active[thread] = window;
  }
  {
    // The active window comes to the top; its owners remember it as their
    // last active popup.
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> entry = FindWindowLocked(window);
    if (entry && entry->container == DesktopLocked().handle)
      PlaceInZOrderLocked(*entry, HWND_TOP);
    // Climbs the chain of owners: when A owns B and B owns C, activating C makes C the last active
    // popup of A, B and C. GetLastActivePopup later uses this to find the modal window in front of
    // a disabled owner.
    for (std::shared_ptr<Window> owner = entry ? FindWindowLocked(entry->owner) : nullptr; owner;
         owner = FindWindowLocked(owner->owner))
      owner->lastActivePopup = window;
    if (entry)
      entry->lastActivePopup = window;
  }
  old = Live(old);
  // The window losing the activation is told before the one gaining it. If it has gone, nobody is
  // told and the new window gets a null handle in WM_ACTIVATE.
  if (old && old != window) {
    Notify(old, WM_NCACTIVATE, FALSE, 0);
    Notify(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
  }
  // Uses the flag as it was before this call, so the top-level windows hear WM_ACTIVATEAPP when
  // the program becomes active and not on each change between its own windows.
  if (!appWasActive) {
    for (HWND top : ChildrenOf(GetDesktopWindow()))
      Notify(top, WM_ACTIVATEAPP, TRUE, 0);
  }
  if (DisplayBackEnd* backEnd = CurrentDisplayBackEnd())
    backEnd->Activated(window);
  SendMessage(window, WM_NCACTIVATE, TRUE, 0);
  SendMessage(window, WM_ACTIVATE, how, reinterpret_cast<LPARAM>(old));
}

// For when nothing can take over the activation. The foreground is emptied only if it is still
// `old`, so an activation made meanwhile stands.
void Deactivate(HWND old)
{
  InputState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.foreground == old)
      state.foreground = nullptr;
    for (auto& [id, active] : state.active) {
      if (active == old)
        active = nullptr;
    }
  }
  if (Live(old)) {
    Notify(old, WM_NCACTIVATE, FALSE, 0);
    Notify(old, WM_ACTIVATE, WA_INACTIVE, 0);
  }
}

// Activates a window on its own thread.
void ActivateOnItsThread(HWND window, WPARAM how)
{
  std::shared_ptr<Window> entry = FindWindowObject(window);
  if (!entry)
    return;
  // Activate files the active window under the calling thread's id, so it has to run on the thread
  // that owns the window.
  if (entry->threadId == GetCurrentThreadId())
    Activate(window, how);
  else
    RunOnThread(*entry->queue, [window, how] {
      // The window may have been destroyed between the request and the moment its thread runs it.
      if (IsWindow(window))
        Activate(window, how);
    });
}

// Who takes the activation when `leaving` goes: its owner when enabled and
// visible, else the next visible, enabled top-level window.
HWND Successor(HWND leaving)
{
  HWND owner = GetWindow(leaving, GW_OWNER);
  if (owner && IsWindowVisible(owner) && IsWindowEnabled(owner))
    return owner;
  // The list is in z-order, so the topmost fitting window wins. Windows owned by the leaving one
  // are passed over. Null makes the caller use Deactivate.
  for (HWND top : ChildrenOf(GetDesktopWindow())) {
    if (top != leaving && IsWindowVisible(top) && IsWindowEnabled(top) && GetWindow(top, GW_OWNER) != leaving)
      return top;
  }
  return nullptr;
}

// Changes the calling thread's focus only if it is still `from`. The live check runs between the
// two locked sections, so the stored value is compared once more before it is replaced.
void MoveFocus(HWND from, HWND to)
{
  InputState& state = State();
  const DWORD thread = GetCurrentThreadId();
  HWND stored;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    stored = state.focus[thread];
  }
  // A focus window that has gone counts as none.
  if (stored != from && Live(stored))
    return;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    HWND& focus = state.focus[thread];
    // The focus changed while the lock was free; the later change wins and no messages are sent
    // for this one.
    if (focus != stored)
      return;
    focus = to;
  }
  // The new focus is stored already, so a WM_KILLFOCUS handler calling GetFocus sees it. That
  // handler may destroy the new window, which is why it is tested after the send and not before.
  if (Live(from))
    SendMessage(from, WM_KILLFOCUS, reinterpret_cast<WPARAM>(to), 0);
  if (Live(to))
    SendMessage(to, WM_SETFOCUS, reinterpret_cast<WPARAM>(from), 0);
}

bool InSubtree(HWND root, HWND window)
{
  return window && (window == root || IsChild(root, window));
}

// What every mouse message costs before it is returned: WM_SETCURSOR when
// the mouse is free, and the activation a press brings. False when the
// message is not to be delivered.
bool BeforeMouseMessage(const InputMessage& entry)
{
  const MSG& msg = entry.msg;
  const HWND top = TopLevelOf(msg.hwnd);
  const bool down = IsButtonDown(msg.message);
  // The message has already left the queue, so refusing it here loses it for good.
  if (!TakesInput(msg.hwnd)) {
    // A press on a disabled window brings its modal popup forward.
    if (down && top) {
      HWND popup = GetLastActivePopup(top);
      if (popup && popup != top && IsWindowEnabled(popup))
        ActivateOnItsThread(popup, WA_ACTIVE);
    }
    return false;
  }
  // GetCapture answers for the calling thread, so a captured mouse keeps the cursor its owner
  // chose. The low word is the hit code and the high word the message: a move over the client area
  // sends 0x02000001.
  if (msg.message != WM_MOUSEWHEEL && !GetCapture())
    SendMessage(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                static_cast<LPARAM>(MAKELONG(static_cast<WORD>(entry.hitTest), static_cast<WORD>(msg.message))));
  // Asked only when the press would change the active window. An answer other than MA_ACTIVATE
  // leaves the activation as it is, yet the press is still delivered.
  if (down && top && top != GetActiveWindow()) {
    const LRESULT answer =
        SendMessage(msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                    static_cast<LPARAM>(MAKELONG(static_cast<WORD>(entry.hitTest), static_cast<WORD>(msg.message))));
    if (answer == MA_ACTIVATE && IsWindow(top))
      Activate(top, WA_CLICKACTIVE);
  }
  // The cursor and activation handlers can destroy the target, in which case the press has nowhere
  // to go.
  return IsWindow(msg.hwnd);
}

// Hooks are appended as they are installed, so searching from the back finds the newest. Only the
// procedure is returned, to be called after the lock is free: hook procedures usually call
// CallNextHookEx, which takes the same lock.
HOOKPROC NewestHook(const ThreadQueue& queue, int kind)
{
  std::lock_guard<std::mutex> guard(kernel::Lock());
  for (auto it = queue.hooks.rbegin(); it != queue.hooks.rend(); ++it)
    if (it->kind == kind)
      return it->procedure;
  return nullptr;
}

LRESULT CallHooks(ThreadQueue& queue, int code, const InputMessage& entry)
{
  const UINT message = entry.msg.message;
  // Character messages in the key range are not shown to keyboard hooks, which see presses and
  // releases only.
  if (IsKeyMessage(message)) {
    if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_SYSKEYDOWN && message != WM_SYSKEYUP)
      return 0;
    HOOKPROC procedure = NewestHook(queue, WH_KEYBOARD);
    return procedure ? procedure(code, entry.msg.wParam, entry.msg.lParam) : 0;
  }
  HOOKPROC procedure = NewestHook(queue, WH_MOUSE);
  if (!procedure)
    return 0;
  MOUSEHOOKSTRUCT info{entry.msg.pt, entry.msg.hwnd, static_cast<UINT>(entry.hitTest), 0};
  return procedure(code, message, reinterpret_cast<LPARAM>(&info));
}

// Finds the entry by serial because the lock was free since it was read. False means it has been
// taken already, for instance by a hook that retrieved messages itself.
bool EraseInput(ThreadQueue& queue, std::uint64_t serial)
{
  std::lock_guard<std::mutex> guard(kernel::Lock());
  auto it = std::find_if(queue.input.begin(), queue.input.end(),
                         [serial](const InputMessage& entry) { return entry.serial == serial; });
  if (it == queue.input.end())
    return false;
  queue.input.erase(it);
  return true;
}

} // namespace

// Reverses StoreCursor. Going through 32 unsigned bits to LONG gives negative coordinates back.
POINT CursorPoint()
{
  const std::uint64_t packed = gCursor.load();
  return {static_cast<LONG>(static_cast<std::uint32_t>(packed >> 32)),
          static_cast<LONG>(static_cast<std::uint32_t>(packed))};
}

// Takes no lock, so the caller must hold kernel::Lock while the queue is walked. It routes
// nothing, so an event counts as present even if it later turns out to reach no window.
bool HasInput(const ThreadQueue& queue, DWORD wakeMask)
{
  for (const InputMessage& entry : queue.input) {
    // Unrouted, a move says WM_MOUSEMOVE and a button WM_LBUTTONDOWN.
    const UINT message = entry.msg.message;
    if (IsKeyMessage(message) && (wakeMask & QS_KEY))
      return true;
    if ((message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) && (wakeMask & QS_MOUSEMOVE))
      return true;
    // Whatever in the mouse ranges is not a move counts as a button.
    if (IsMouseMessage(message) && message != WM_MOUSEMOVE && message != WM_NCMOUSEMOVE && (wakeMask & QS_MOUSEBUTTON))
      return true;
  }
  return false;
}

bool TakeInput(ThreadQueue& queue, MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove)
{
  // Done before the queue is searched, so a move owed because the layout changed can be found by
  // this same call.
  MoveToChangedPointerWindow();
  for (;;) {
    InputMessage entry;
    {
      std::lock_guard<std::mutex> guard(kernel::Lock());
      // Unrouted events match any filter because their window and message are not known yet. They
      // are routed first, and the loop then applies the filter to the result.
      auto it = std::find_if(queue.input.begin(), queue.input.end(), [&](const InputMessage& waiting) {
        return !waiting.routed ||
               (MatchesWindowFilter(waiting.msg.hwnd, filter) && InRange(waiting.msg.message, filterMin, filterMax));
      });
      if (it == queue.input.end())
        return false;
      // Copied because routing and hooks run without the lock and may change the queue.
      entry = *it;
    }
    if (!entry.routed) {
      const std::uint64_t serial = entry.serial;
      const bool routed = Route(entry);
      std::lock_guard<std::mutex> guard(kernel::Lock());
      auto it = std::find_if(queue.input.begin(), queue.input.end(),
                             [serial](const InputMessage& waiting) { return waiting.serial == serial; });
      if (it != queue.input.end()) {
        // The routed form is put back in place, so a message only peeked at is not routed again
        // later; that would count its press twice for the double click. An event that reaches no
        // window here is removed.
        if (routed)
          *it = std::move(entry);
        else
          queue.input.erase(it);
      }
      continue;
    }
    const bool mouse = IsMouseMessage(entry.msg.message);
    // Hooks run even when the caller only peeks, told apart by HC_NOREMOVE. A nonzero answer
    // discards the message in both cases, and the search goes on with the next entry.
    if ((mouse || IsKeyMessage(entry.msg.message)) && CallHooks(queue, remove ? HC_ACTION : HC_NOREMOVE, entry) != 0) {
      EraseInput(queue, entry.serial);
      continue;
    }
    if (remove) {
      if (!EraseInput(queue, entry.serial))
        continue;
      // The thread's key state advances only as messages are taken. GetKeyState therefore fits the
      // message being handled, even when further keys are already waiting in the queue.
      queue.keyState = entry.keys;
      queue.messagePos = entry.msg.pt;
      queue.messageTime = entry.msg.time;
      if (entry.msg.message == WM_KEYDOWN || entry.msg.message == WM_SYSKEYDOWN) {
        // TranslateMessage compares against this copy to find the text that came with the key
        // press.
        queue.lastKey = entry.msg;
        queue.lastKeyText = entry.text;
      }
      if (mouse ? !BeforeMouseMessage(entry) : !TakesInput(entry.msg.hwnd))
        continue;
    }
    *msg = entry.msg;
    return true;
  }
}

// Takes capture, activation and focus away from a window and its children. It must run on the
// window's thread, because focus is looked up under the calling thread's id.
void ForgetInputWindow(HWND window, bool destroyed)
{
  InputState& state = State();
  HWND capture;
  HWND focus;
  HWND foreground;
  const DWORD thread = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    capture = state.capture;
    auto it = state.focus.find(thread);
    focus = it == state.focus.end() ? nullptr : it->second;
    foreground = state.foreground;
  }
  // A capture held by another thread is left alone, as ReleaseCapture would refuse it.
  if (InSubtree(window, capture) && ThreadOf(capture) == thread)
    ReleaseCapture();
  const HWND top = TopLevelOf(window);
  if (top == window && foreground == window) {
    HWND next = Successor(window);
    if (next)
      ActivateOnItsThread(next, WA_ACTIVE);
    else
      Deactivate(window);
  }
  if (InSubtree(window, focus)) {
    // The nearest visible, enabled ancestor in the same top-level window.
    HWND to = nullptr;
    if (top != window) {
      // Climbs from the parent up to and including the top-level window. A top-level window has no
      // such ancestor, so its focus goes to nothing.
      for (HWND up = GetParent(window); up; up = up == top ? nullptr : GetParent(up)) {
        if (IsWindowVisible(up) && IsWindowEnabled(up)) {
          to = up;
          break;
        }
      }
    }
    {
      // The activation above may already have moved the focus through the new window's
      // WM_ACTIVATE; that choice is kept.
      std::lock_guard<std::mutex> guard(state.lock);
      HWND& current = state.focus[thread];
      if (current != focus)
        return;
    }
    // A window being destroyed without an heir just loses the entry and gets no WM_KILLFOCUS. In
    // the other cases MoveFocus tells both sides.
    if (destroyed && to == nullptr) {
      std::lock_guard<std::mutex> guard(state.lock);
      state.focus[thread] = nullptr;
    } else {
      MoveFocus(focus, to);
    }
  }
}

// Gives the default answer to input messages. True means the message was dealt with and the result
// is the reply; false leaves both to the caller.
bool DefaultInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  *result = 0;
  switch (message) {
  case WM_SETCURSOR: {
    HWND parent = (GetWindowLong(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
    // The parent is asked first and can settle the cursor by answering nonzero. Its own default
    // handling asks its parent in turn, so the outermost window has the first say.
    if (parent && parent != GetDesktopWindow() && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) {
      *result = TRUE;
      return true;
    }
    // Hit codes can be negative, so the word is read as signed before comparing. A class without a
    // cursor leaves the shown one unchanged and answers FALSE.
    if (static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))) == HTCLIENT) {
      WNDCLASS info{};
      char name[256];
      GetClassName(window, name, sizeof name);
      if (GetClassInfo(nullptr, name, &info) && info.hCursor) {
        SetCursor(info.hCursor);
        *result = TRUE;
      }
      return true;
    }
    SetCursor(LoadCursor(nullptr, SizeCursorFor(static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))))));
    *result = TRUE;
    return true;
  }
  case WM_MOUSEACTIVATE: {
    HWND parent = (GetWindowLong(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
    if (parent && parent != GetDesktopWindow()) {
      // Zero from the parent counts as no opinion and leads to the MA_ACTIVATE below.
      if (LRESULT answer = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam)) {
        *result = answer;
        return true;
      }
    }
    *result = MA_ACTIVATE;
    return true;
  }
  case WM_RBUTTONUP: {
    POINT point = UnpackPoint(lParam);
    ClientToScreen(window, &point);
    // WM_RBUTTONUP carries client coordinates but WM_CONTEXTMENU needs screen ones, hence the
    // conversion before packing.
    SendMessage(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), PackPoint(point.x, point.y));
    return true;
  }
  case WM_CONTEXTMENU:
  case WM_MOUSEWHEEL: {
    // Unhandled context menus and wheel turns climb from child to parent until a window handles
    // them or a window without WS_CHILD is reached.
    HWND parent = (GetWindowLong(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
    if (parent && parent != GetDesktopWindow())
      *result = SendMessage(parent, message, wParam, lParam);
    return true;
  }
  case WM_CANCELMODE:
    if (GetCapture() == window)
      ReleaseCapture();
    return true;
  case WM_ACTIVATE:
    // Activation brings the focus to the window itself. A window wanting it on one of its children
    // has to handle WM_ACTIVATE and not pass it on to here.
    if (LOWORD(wParam) != WA_INACTIVE && !(GetWindowLong(window, GWL_STYLE) & WS_MINIMIZE))
      SetFocus(window);
    return true;
  case WM_NCACTIVATE:
    *result = TRUE;
    return true;
  case WM_SYSKEYDOWN:
    // Alt+F4 closes the top-level window, wherever the focus is in it.
    if (wParam == VK_F4 && (static_cast<std::uintptr_t>(lParam) & (1u << 29))) {
      if (HWND top = win::TopLevelOf(window))
        SendMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return true;
  default:
    return false;
  }
}

void ActivateShown(HWND window)
{
  ActivateOnItsThread(window, WA_ACTIVE);
}

void InjectMouseMove(POINT screen)
{
  StoreCursor(screen);
  // The counter is read before the look. If it goes from 7 to 8 in between, 7 is stored and
  // MoveToChangedPointerWindow sees 7 < 8 and looks again; read afterwards, that change would be
  // missed.
  const std::uint64_t changes = gLayoutChanges.load();
  const HWND under = WindowByRectangles(screen);
  {
    InputState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.pointerPlaced = true;
    state.pointerWindow = under;
    state.layoutLooked = changes;
  }
  InjectMouse(MouseEvent::Move, MouseButton::Left);
}

void InjectPointerEntered(POINT screen)
{
  const POINT before = CursorPoint();
  if (before.x == screen.x && before.y == screen.y) {
    // A window of ours appeared under the still pointer: the move it brings
    // has been given already, or will be when the layout is next looked at.
    const HWND under = WindowByRectangles(screen);
    InputState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // Before the first placement the cursor reads (0, 0), so a pointer that really enters there
    // must not be taken for a still one.
    if (state.pointerPlaced && state.pointerWindow == under)
      return;
  }
  InjectMouseMove(screen);
}

// Only counts, taking no lock, so it can be called while other locks are held. The look itself is
// left to the next TakeInput.
void NoteLayoutChanged()
{
  gLayoutChanges.fetch_add(1);
}

void MoveToChangedPointerWindow()
{
  const std::uint64_t changes = gLayoutChanges.load();
  InputState& state = State();
  HWND capture;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // The usual case: nothing changed since the last look, so retrieving input costs no walk over
    // the windows.
    if (!state.pointerPlaced || state.layoutLooked >= changes)
      return;
    capture = state.capture;
  }
  // The capture window has the pointer's messages whatever is under it; the
  // layout is looked at again once it lets go.
  if (Live(capture))
    return;
  const HWND under = WindowByRectangles(CursorPoint());
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // Another thread may have looked while the lock was free; only one of them may queue the move.
    if (state.layoutLooked >= changes)
      return;
    state.layoutLooked = changes;
    if (state.pointerWindow == under)
      return;
    state.pointerWindow = under;
  }
  // Over the desktop there is no window of ours to tell. The change has been noted all the same,
  // so it is not looked at again.
  if (under != GetDesktopWindow())
    InjectMouse(MouseEvent::Move, MouseButton::Left);
}

void InjectMouseButton(MouseButton button, bool down)
{
  const int key = button == MouseButton::Left    ? kLeftButtonKey
                  : button == MouseButton::Right ? kRightButtonKey
                                                 : kMiddleButtonKey;
  {
    InputState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // The exclusive or flips the toggle bit: a first press makes 0x00 into 0x81, the release
    // leaves 0x01, and the next press gives 0x80.
    if (down)
      state.keys[key] = static_cast<BYTE>((state.keys[key] | 0x80) ^ 1);
    else
      state.keys[key] &= 0x7F;
  }
  // Comes after the state change because InjectMouse snapshots the keys: a press reports its own
  // button as held and a release does not.
  InjectMouse(down ? MouseEvent::Down : MouseEvent::Up, button);
}

// The wheel goes to the keyboard target and not to the window under the pointer; without an active
// window the turn is dropped.
void InjectMouseWheel(int delta)
{
  HWND target = KeyboardTarget();
  if (!target)
    return;
  InputMessage entry;
  {
    InputState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    entry.keys = state.keys;
  }
  const POINT point = CursorPoint();
  // The distance has to fit a signed word. A turn of -120 travels as 0xFF88 in the high word,
  // above the held keys.
  const auto notches = static_cast<SHORT>(std::clamp(delta, -32768, 32767));
  entry.hitTest = HTCLIENT;
  entry.msg = MSG{target,
                  WM_MOUSEWHEEL,
                  static_cast<WPARAM>(MAKELONG(static_cast<WORD>(MouseKeys(entry.keys)), static_cast<WORD>(notches))),
                  PackPoint(point.x, point.y),
                  GetTickCount(),
                  point};
  QueueInput(target, std::move(entry));
}

void InjectKey(WORD key, bool down, std::string_view text)
{
  // Keeps the key inside the 256 entries of the state array.
  key &= 0xFF;
  InputMessage entry;
  bool wasDown;
  bool alt;
  bool control;
  {
    InputState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    wasDown = state.keys[key] & 0x80;
    // A press of a key already held is a repeat and leaves the toggle bit alone, so holding a key
    // down does not flip it over and over.
    if (down)
      state.keys[key] = static_cast<BYTE>(wasDown ? state.keys[key] : (state.keys[key] | 0x80) ^ 1);
    else
      state.keys[key] &= 0x7F;
    // Read after the update, so Alt counts as held on its own press but no longer on its release.
    // That is why the system-key test below names VK_MENU separately.
    alt = state.keys[VK_MENU] & 0x80;
    control = state.keys[VK_CONTROL] & 0x80;
    entry.keys = state.keys;
  }
  HWND target = KeyboardTarget();
  // The key state has been updated even so, and later events will carry it.
  if (!target)
    return;
  // Keys with Alt (and Alt itself) are system keys, unless Ctrl is held too.
  const bool system = (alt || key == VK_MENU) && !control;
  const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // The low word is a repeat count of 1, bits 16 to 23 hold the scan code, and bits 29, 30 and 31
  // mean Alt held, previously down and release. A first press of A gives 0x001E0001 and its
  // release 0xC01E0001.
  std::uint32_t flags = 1u | (static_cast<std::uint32_t>(ScanCode(key)) << 16);
  if (alt)
    flags |= 1u << 29;
  if (wasDown)
    flags |= 1u << 30;
  if (!down)
    flags |= 1u << 31;
  const POINT point = CursorPoint();
  entry.msg = MSG{target, message, key, static_cast<LPARAM>(static_cast<std::int32_t>(flags)), GetTickCount(), point};
  if (down)
    entry.text = text;
  QueueInput(target, std::move(entry));
}

void InjectAppActivation(bool active)
{
  InputState& state = State();
  HWND old;
  HWND last;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // Repeated reports of the same state are ignored, so windows do not hear WM_ACTIVATEAPP twice.
    if (state.appActive == active)
      return;
    old = state.foreground;
    last = state.lastForeground;
    if (!active) {
      state.appActive = false;
      state.foreground = nullptr;
      for (auto& [id, window] : state.active) {
        if (window == old)
          window = nullptr;
      }
    }
  }
  if (active) {
    // The active flag is left for Activate to set, because it announces WM_ACTIVATEAPP only when
    // it finds the flag still clear. If the last window has gone, the program stays inactive until
    // another window is activated.
    if (Live(last))
      ActivateOnItsThread(last, WA_ACTIVE);
    return;
  }
  if (Live(old)) {
    Notify(old, WM_NCACTIVATE, FALSE, 0);
    Notify(old, WM_ACTIVATE, WA_INACTIVE, 0);
  }
  for (HWND top : ChildrenOf(GetDesktopWindow()))
    Notify(top, WM_ACTIVATEAPP, FALSE, 0);
}

void ActivateFromDisplay(HWND top)
{
  std::shared_ptr<Window> entry = IsTopLevelWindow(top) ? FindWindowObject(top) : nullptr;
  if (!entry)
    return;
  // The display's focus arrives late: a window activated, then disabled
  // under a modal window opened at once (the startup wizard ends and the
  // folder browser opens), hears of its focus only once that modal window
  // is up. Activating it then would take the activation from the modal
  // window, so that keys go nowhere; as with a click on it, its last active
  // popup keeps or takes the activation instead.
  auto activate = [top] {
    if (!IsWindow(top))
      return;
    if (IsWindowEnabled(top)) {
      Activate(top, WA_ACTIVE);
      return;
    }
    HWND popup = GetLastActivePopup(top);
    if (popup && popup != top && IsWindowEnabled(popup) && IsWindowVisible(popup) && popup != GetActiveWindow())
      Activate(popup, WA_ACTIVE);
  };
  if (entry->threadId == GetCurrentThreadId())
    activate();
  else
    RunOnThread(*entry->queue, activate);
}

void CloseFromDisplay(HWND top)
{
  std::shared_ptr<Window> entry = IsTopLevelWindow(top) ? FindWindowObject(top) : nullptr;
  if (!entry)
    return;
  // Decided on the window's thread, where its modal loop enables and
  // disables it, so the answer fits the state the request meets.
  auto close = [top] {
    if (!IsWindow(top))
      return;
    if (IsWindowEnabled(top)) {
      // Posted and not sent, so the close runs from the window's own message loop once this call
      // has returned.
      PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    }
    // A modal window of its own is open: closing the owner under it would
    // pull the ground from under that loop, so the user is shown the popup.
    HWND popup = GetLastActivePopup(top);
    if (popup && popup != top && IsWindowEnabled(popup))
      Activate(popup, WA_ACTIVE);
  };
  if (entry->threadId == GetCurrentThreadId())
    close();
  else
    RunOnThread(*entry->queue, close);
}

// Brings the held bits in line with the given keys without queuing messages and keeps the toggle
// bits. GetAsyncKeyState shows the change at once, GetKeyState only after the thread takes its
// next input message.
void SetKeysDown(const std::array<bool, 256>& down)
{
  InputState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  for (std::size_t key = 0; key < down.size(); ++key)
    state.keys[key] = static_cast<BYTE>(down[key] ? state.keys[key] | 0x80 : state.keys[key] & 0x7F);
}

int BeepCount()
{
  InputState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.beeps;
}

} // namespace win

using win::State;

// The pointer position that belongs to the message TakeInput last removed for this thread, which
// may differ from where the pointer is now.
DWORD GetMessagePos()
{
  const POINT point = win::CurrentQueue()->messagePos;
  return MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
}

LONG GetMessageTime()
{
  return static_cast<LONG>(win::CurrentQueue()->messageTime);
}

// Reads the thread's own state, in step with the messages it has taken. A held key gives a
// negative value, and bit 0 is the toggle: held and toggled is 0xFF81.
SHORT GetKeyState(int key)
{
  const BYTE state = win::CurrentQueue()->keyState[static_cast<std::size_t>(key & 0xFF)];
  return static_cast<SHORT>(((state & 0x80) ? 0xFF80 : 0) | (state & 1));
}

// Reads the shared state as last injected, ahead of messages still waiting in the queue. The
// toggle bit is not reported.
SHORT GetAsyncKeyState(int key)
{
  win::InputState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return static_cast<SHORT>((state.keys[static_cast<std::size_t>(key & 0xFF)] & 0x80) ? 0x8000 : 0);
}

BOOL TranslateMessage(const MSG* msg)
{
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return FALSE;
  std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
  const MSG& last = queue->lastKey;
  std::string text;
  // The delivered text is used only for the very key press that was taken last. For another
  // message, or one without text, the US layout with the thread's key state decides.
  if (last.hwnd == msg->hwnd && last.message == msg->message && last.wParam == msg->wParam &&
      last.lParam == msg->lParam && last.time == msg->time)
    text = queue->lastKeyText;
  if (text.empty())
    text = win::UsLayoutText(static_cast<WORD>(msg->wParam), queue->keyState);
  if (text.empty())
    return FALSE;
  const UINT character = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  std::lock_guard<std::mutex> guard(kernel::Lock());
  // Retrieved next, before anything already posted.
  auto at = queue->posted.begin();
  for (char byte : text) {
    // The cast to BYTE keeps characters above 0x7F positive: 0xE9 is sent as 233, not as a
    // negative number. Moving the position on after each insert keeps the bytes of a longer text
    // in order.
    at = queue->posted.insert(at, MSG{msg->hwnd, character, static_cast<BYTE>(byte), msg->lParam, msg->time, msg->pt});
    ++at;
  }
  ++queue->arrivals;
  return TRUE;
}

// Only a window of the calling thread can take the capture. The state is set before the old holder
// is told, so its handler already finds the new one in place. A previous holder on another thread
// is notified, but null is returned for it.
HWND SetCapture(HWND window)
{
  std::shared_ptr<win::Window> entry = win::FindWindowObject(window);
  if (!entry || entry->threadId != GetCurrentThreadId())
    return nullptr;
  win::InputState& state = State();
  HWND old;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    old = state.capture;
    state.capture = window;
  }
  if (win::DisplayBackEnd* backEnd = win::CurrentDisplayBackEnd())
    backEnd->CaptureChanged(window);
  old = win::Live(old);
  if (old && old != window)
    win::Notify(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old && win::ThreadOf(old) == GetCurrentThreadId() ? old : nullptr;
}

// FALSE when a live window of another thread holds the capture. Releasing when nobody holds it
// succeeds quietly, and a capture left by a window that has gone can be cleared from any thread.
BOOL ReleaseCapture()
{
  win::InputState& state = State();
  HWND old;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    old = state.capture;
    if (old && win::Live(old) && win::ThreadOf(old) != GetCurrentThreadId())
      return FALSE;
    state.capture = nullptr;
  }
  if (win::DisplayBackEnd* backEnd = win::CurrentDisplayBackEnd(); backEnd && old)
    backEnd->CaptureChanged(nullptr);
  if (win::Live(old))
    SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

// A capture held by another thread reads as null, so the answer says whether this thread has the
// mouse and not whether it is free.
HWND GetCapture()
{
  win::InputState& state = State();
  HWND capture;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    capture = state.capture;
  }
  return win::Live(capture) && win::ThreadOf(capture) == GetCurrentThreadId() ? capture : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
  win::InputState& state = State();
  HCURSOR old;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    old = std::exchange(state.cursorShown, cursor);
  }
  // The display is told only about a real change, because WM_SETCURSOR sets the same cursor again
  // on nearly every move.
  if (win::DisplayBackEnd* backEnd = win::CurrentDisplayBackEnd(); backEnd && old != cursor)
    backEnd->CursorChanged(cursor);
  return old;
}

HCURSOR GetCursor()
{
  win::InputState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.cursorShown;
}

BOOL GetCursorPos(POINT* point)
{
  if (!point)
    return FALSE;
  // A display that knows the position is preferred; otherwise the last injected point is given.
  if (win::DisplayBackEnd* backEnd = win::CurrentDisplayBackEnd(); backEnd && backEnd->CursorPosition(point))
    return TRUE;
  *point = win::CursorPoint();
  return TRUE;
}

// Sends WM_NCHITTEST on the way, so window procedures run during this call and transparent windows
// are looked through.
HWND WindowFromPoint(POINT point)
{
  LRESULT hit = HTNOWHERE;
  HWND found = win::Search(GetDesktopWindow(), point, &hit, 0);
  return found ? found : GetDesktopWindow();
}

HWND SetFocus(HWND window)
{
  const DWORD thread = GetCurrentThreadId();
  if (window) {
    std::shared_ptr<win::Window> entry = win::FindWindowObject(window);
    if (!entry || entry->threadId != thread)
      return nullptr;
    HWND top = win::TopLevelOf(window);
    // Activation comes first, and its default WM_ACTIVATE handling may already put the focus on
    // the top-level window; the focus then moves on to the wanted one. Handlers may destroy that
    // window meanwhile, hence the test that follows.
    if (top && top != GetActiveWindow())
      win::Activate(top, WA_ACTIVE);
    if (!IsWindow(window))
      return nullptr;
  }
  // Read only now, so the returned window is the one that had the focus after the activation, not
  // necessarily at the start of the call.
  HWND old = GetFocus();
  if (old != window)
    win::MoveFocus(old, window);
  return old;
}

HWND GetFocus()
{
  return win::OfThisThread(&win::InputState::focus);
}

HWND SetActiveWindow(HWND window)
{
  // Taken before the activation replaces it. Children and windows of other threads are refused
  // with null.
  HWND old = GetActiveWindow();
  std::shared_ptr<win::Window> entry = win::FindWindowObject(window);
  if (!entry || entry->threadId != GetCurrentThreadId() || win::TopLevelOf(window) != window)
    return nullptr;
  win::Activate(window, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow()
{
  return win::OfThisThread(&win::InputState::active);
}

HWND GetLastActivePopup(HWND window)
{
  HWND popup;
  {
    std::lock_guard<std::mutex> guard(win::TableLock());
    std::shared_ptr<win::Window> entry = win::FindWindowLocked(window);
    if (!entry)
      return nullptr;
    popup = entry->lastActivePopup;
  }
  // A popup that is gone or hidden is replaced by the window itself, so callers test for a
  // different handle to learn whether there is a popup.
  return popup && IsWindow(popup) && IsWindowVisible(popup) ? popup : window;
}

BOOL EnableWindow(HWND window, BOOL enable)
{
  std::shared_ptr<win::Window> entry = win::FindWindowObject(window);
  if (!entry)
    return FALSE;
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> guard(win::TableLock());
    wasDisabled = (entry->style & WS_DISABLED) != 0;
  }
  const bool disable = !enable;
  // Setting the state it already has sends no messages. The answer is whether the window was
  // disabled before, not whether the call succeeded.
  if (disable == wasDisabled)
    return wasDisabled;
  // Runs on the window's thread, since focus is kept per thread. WM_CANCELMODE goes first so the
  // window can end a drag or release the capture before activation and focus are moved away.
  auto announce = [window, disable] {
    if (disable) {
      SendMessage(window, WM_CANCELMODE, 0, 0);
      win::ForgetInputWindow(window, false);
    }
    SendMessage(window, WM_ENABLE, disable ? FALSE : TRUE, 0);
  };
  {
    // The style changes before the messages go out, so handlers and the search for a new focus
    // window see the new state.
    std::lock_guard<std::mutex> guard(win::TableLock());
    if (disable)
      entry->style |= WS_DISABLED;
    else
      entry->style &= ~WS_DISABLED;
  }
  if (entry->threadId == GetCurrentThreadId())
    announce();
  else
    win::RunOnThread(*entry->queue, announce);
  return wasDisabled;
}

BOOL MessageBeep(UINT)
{
  if (win::DisplayBackEnd* backEnd = win::CurrentDisplayBackEnd())
    backEnd->Beep();
  // Counted with or without a display, so BeepCount works when no sound can be made.
  win::InputState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  ++state.beeps;
  return TRUE;
}

namespace win {

// The number of WH_CALLWNDPROC hooks of this thread, kept in step when hooks are set and removed.
// Being thread-local, it can be read without the queue lock.
thread_local int tWindowProcHooks = 0;

void CallWindowProcHooks(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool fromThisThread)
{
  HOOKPROC procedure = NewestHook(*CurrentQueue(), WH_CALLWNDPROC);
  if (!procedure)
    return;
  CWPSTRUCT info{lParam, wParam, message, window};
  // The hook's answer is ignored: it can watch a message but not stop it.
  procedure(HC_ACTION, fromThisThread ? 1 : 0, reinterpret_cast<LPARAM>(&info));
}

} // namespace win

HHOOK SetWindowsHookEx(int kind, HOOKPROC procedure, HINSTANCE, DWORD threadId)
{
  // Hooks cover the calling thread alone, so a thread id of 0 means this thread and not the whole
  // desktop. Other hook kinds are refused.
  if ((kind != WH_MOUSE && kind != WH_KEYBOARD && kind != WH_CALLWNDPROC) || !procedure ||
      (threadId != 0 && threadId != GetCurrentThreadId()))
    return nullptr;
  std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
  auto handle = reinterpret_cast<HHOOK>(win::gNextHook.fetch_add(4));
  std::lock_guard<std::mutex> guard(kernel::Lock());
  queue->hooks.push_back({kind, handle, procedure});
  if (kind == WH_CALLWNDPROC)
    ++win::tWindowProcHooks;
  return handle;
}

// Passes on to the next older hook of the same kind by walking back through the list: with mouse,
// keyboard and mouse hooks installed in that order, the second mouse hook leads to the first. The
// end of the chain, or a hook removed meanwhile, answers 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
  if (!hook)
    return 0;
  std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
  HOOKPROC next = nullptr;
  {
    std::lock_guard<std::mutex> guard(kernel::Lock());
    auto it =
        std::find_if(queue->hooks.begin(), queue->hooks.end(), [hook](const win::Hook& h) { return h.handle == hook; });
    if (it != queue->hooks.end()) {
      const int kind = it->kind;
      while (it != queue->hooks.begin()) {
        --it;
        if (it->kind == kind) {
          next = it->procedure;
          break;
        }
      }
    }
  }
  // Called with the lock released, because the next hook will usually come through here again.
  return next ? next(code, wParam, lParam) : 0;
}

// Searches the calling thread's hooks only, so a hook must be removed by the thread that set it.
// That also keeps the thread-local count right.
BOOL UnhookWindowsHookEx(HHOOK hook)
{
  std::shared_ptr<win::ThreadQueue> queue = win::CurrentQueue();
  std::lock_guard<std::mutex> guard(kernel::Lock());
  auto it =
      std::find_if(queue->hooks.begin(), queue->hooks.end(), [hook](const win::Hook& h) { return h.handle == hook; });
  if (it == queue->hooks.end())
    return FALSE;
  if (it->kind == WH_CALLWNDPROC)
    --win::tWindowProcHooks;
  queue->hooks.erase(it);
  return TRUE;
}
