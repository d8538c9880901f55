// Input: mouse routing, double clicks, capture, cursors, the mouse hook, keys
// and their characters, retrieval order, focus, activation and enabling.
#include "WinTestSupport.h"

#include "platform/gdi/Icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace win_test;

namespace {

using win::MouseButton;

// The static initialiser runs once, so the class is registered on the first call and later calls
// just return its name. The style stays zero, without CS_DBLCLKS, which is what lets the
// double-click test expect two plain presses from a window of this class.
const char* PlainClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "PlainRecorderWindow";
    RegisterClass(&wc);
    return "PlainRecorderWindow";
  }();
  return name;
}

// The recorder's address travels as the creation parameter, so the recorder has to outlive the
// window. The position is relative to the parent's client area for WS_CHILD and to the screen for
// WS_POPUP, where the parent argument names the owner instead. The id uses the menu argument,
// which Win32 reads as the child identifier for WS_CHILD windows.
HWND Make(Recorder& r, DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, int id = 0,
          const char* className = nullptr)
{
  return CreateWindowEx(0, className ? className : RecorderClass(), "", style, x, y, cx, cy, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, &r);
}

// Hit tests and WM_SETCURSOR do not count as input here, so tests that count the result of InputOf
// need not allow for them. The non-client range ends at the left button's double click, so the
// right and middle non-client buttons fall outside it.
bool IsInput(UINT message)
{
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_CONTEXTMENU ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCLBUTTONDBLCLK) ||
         (message >= WM_KEYFIRST && message <= WM_KEYLAST);
}

std::vector<Received> InputOf(const Recorder& r)
{
  std::vector<Received> input;
  std::copy_if(r.log.begin(), r.log.end(), std::back_inserter(input),
               [](const Received& m) { return IsInput(m.message); });
  return input;
}

// Keeps the order and the duplicates of the log; the order of `wanted` has no effect. Comparing
// the result with a list therefore checks both the sequence and how often each message came.
std::vector<UINT> Only(const Recorder& r, std::initializer_list<UINT> wanted)
{
  std::vector<UINT> messages;
  for (const Received& m : r.log) {
    if (std::find(wanted.begin(), wanted.end(), m.message) != wanted.end())
      messages.push_back(m.message);
  }
  return messages;
}

// The casts to SHORT restore the sign of each half, which points left of or above a captured
// window need: -190 arrives as the low word 65346 and would otherwise be read as a large positive
// x.
POINT Unpack(LPARAM lParam)
{
  return {static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))),
          static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
}

// The move comes first so that the press and the release happen at `at`. The calls only queue
// input; windows see it when the test pumps, so a test can advance the clock between two clicks
// and still collect both in one pump.
void Click(POINT at, MouseButton button = MouseButton::Left)
{
  win::InjectMouseMove(at);
  win::InjectMouseButton(button, true);
  win::InjectMouseButton(button, false);
}

// Each test starts on the test clock with nothing pressed, the mouse away
// from its windows and no double click pending.
class Input : public ::testing::Test {
protected:
  // GoogleTest builds a fresh fixture for each test, and members are constructed before SetUp
  // runs, so the input state is reset with the test clock already in place. A key that a test
  // leaves pressed, such as Escape in the hook test, is cleared here for the next one.
  void SetUp() override { ResetInput(); }
  // Lives until after the test body, so the pumping that a Guard does at the end of the body still
  // runs on the test clock.
  TestClock clock_;
};

// Destroys the windows a test keeps before their recorders go.
class Guard {
public:
  Guard() = default;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  // Locals are destroyed in reverse order, so a guard declared after the recorders runs this while
  // they still exist. The final pump delivers what destruction left queued before the logs
  // disappear. A kept window may already have been destroyed by its test; its stale handle is
  // simply passed to DestroyWindow again.
  ~Guard()
  {
    for (HWND window : made_)
      DestroyWindow(window);
    PumpAll();
  }
  // Returns the handle so that creation can be wrapped in place. The tests keep top-level windows
  // here, since children are destroyed with their parent.
  HWND Keep(HWND window)
  {
    made_.push_back(window);
    return window;
  }

private:
  std::vector<HWND> made_;
};

} // namespace

TEST_F(Input, PressMoveReleaseInClientCoordinates)
{
  Recorder topLog;
  Recorder childLog;
  Guard guard;
  HWND top = guard.Keep(Make(topLog, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300));
  Make(childLog, WS_CHILD | WS_VISIBLE, 10, 20, 100, 80, top, 7);
  PumpAll();
  childLog.log.clear();
  // The child's client origin is at (100 + 10, 100 + 20) = (110, 120) on the screen, so this point
  // is its (5, 5) and the later (120, 130) is its (10, 10).
  win::InjectMouseMove({115, 125});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseMove({300, 90}); // outside the child and the window: goes nowhere
  win::InjectMouseMove({120, 130});
  // Shift goes to the focus window and not to the child, so it adds nothing to the child's log,
  // but the release that follows must carry it as MK_SHIFT. MK_LBUTTON is gone by then, because
  // the flags describe the state after the button went up.
  win::InjectKey(VK_SHIFT, true);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  std::vector<Received> input = InputOf(childLog);
  ASSERT_EQ(input.size(), 4u);
  EXPECT_EQ(input[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(input[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(input[1].wParam, MK_LBUTTON);
  EXPECT_EQ(Unpack(input[1].lParam).x, 5);
  EXPECT_EQ(Unpack(input[1].lParam).y, 5);
  EXPECT_EQ(input[2].message, WM_MOUSEMOVE);
  EXPECT_EQ(input[2].wParam, MK_LBUTTON);
  EXPECT_EQ(input[3].message, WM_LBUTTONUP);
  EXPECT_EQ(input[3].wParam, MK_SHIFT);
  EXPECT_EQ(Unpack(input[3].lParam).x, 10);
  EXPECT_EQ(Unpack(input[3].lParam).y, 10);
  // Every input message carries its time and cursor point.
  EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELONG(120, 130)));
}

TEST_F(Input, DoubleClicksByTimeDistanceAndClassStyle)
{
  Recorder r;
  Guard guard;
  HWND top = guard.Keep(Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 600, 400));
  HWND withDouble = Make(r, WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top, 1);
  HWND without = Make(r, WS_CHILD | WS_VISIBLE, 200, 10, 100, 100, top, 2, PlainClass());
  // `dx` and `dy` shift the second click from the first, and `second` is the message its press
  // must arrive as. The cases sit on both sides of each limit: 499 against 501 ms, and 2 against 3
  // pixels on either axis. The last one meets both limits but uses the class without CS_DBLCLKS.
  struct Case {
    const char* what;
    HWND window;
    DWORD delay;
    int dx;
    int dy;
    UINT second;
  } cases[] = {
      {"499 ms, same point", withDouble, 499, 0, 0, WM_LBUTTONDBLCLK},
      {"501 ms", withDouble, 501, 0, 0, WM_LBUTTONDOWN},
      {"2 pixels apart", withDouble, 100, 2, -2, WM_LBUTTONDBLCLK},
      {"3 pixels apart", withDouble, 100, 3, 0, WM_LBUTTONDOWN},
      {"3 pixels apart vertically", withDouble, 100, 0, 3, WM_LBUTTONDOWN},
      {"no CS_DBLCLKS", without, 100, 0, 0, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    // Moves far past the double-click time, so the last press of one case cannot pair with the
    // first press of the next.
    AdvanceTestClock(10000);
    RECT rect{};
    GetWindowRect(c.window, &rect);
    POINT first{rect.left + 50, rect.top + 50};
    Click(first);
    AdvanceTestClock(c.delay);
    Click({first.x + c.dx, first.y + c.dy});
    // Both clicks are still queued at this point, so clearing drops only what the window heard
    // earlier.
    r.log.clear();
    PumpAll();
    std::vector<UINT> presses;
    for (const Received& m : InputOf(r)) {
      // Removes only moves and releases rather than picking out presses, so an unexpected input
      // message would show up in the comparison and fail it.
      if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP)
        presses.push_back(m.message);
    }
    EXPECT_EQ(presses, (std::vector<UINT>{WM_LBUTTONDOWN, c.second})) << c.what;
  }
  // A third press after a double click starts again.
  AdvanceTestClock(10000);
  // The clock stands still and the point stays the same, so time and distance alone would also
  // pair the second press with the third. The expected down, double click, down shows that a
  // double click uses up its presses.
  Click({60, 60});
  Click({60, 60});
  Click({60, 60});
  r.log.clear();
  PumpAll();
  EXPECT_EQ(Only(r, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(Input, RightClickWheelAndTransparentWindows)
{
  Recorder topLog;
  Recorder childLog;
  Recorder glassLog;
  Guard guard;
  HWND top = guard.Keep(Make(topLog, WS_POPUP | WS_VISIBLE, 0, 0, 600, 400));
  HWND child = Make(childLog, WS_CHILD | WS_VISIBLE, 10, 10, 200, 200, top, 1);
  // A group-box-like window over the child lets the mouse through.
  HWND glass = Make(glassLog, WS_CHILD | WS_VISIBLE, 0, 0, 300, 300, top, 2);
  // Raises the glass above its sibling, so a search at (50, 50) meets it first and reaches the
  // child only because of the HTTRANSPARENT answer.
  SetWindowPos(glass, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  glassLog.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_NCHITTEST)
      return HTTRANSPARENT;
    return std::nullopt;
  };
  EXPECT_EQ(WindowFromPoint({50, 50}), child);
  // (250, 250) lies inside the glass, which ends at 300, but outside the child, which ends at 210.
  // With the glass letting the point through, the parent is what remains.
  EXPECT_EQ(WindowFromPoint({250, 250}), top);
  EXPECT_EQ(WindowFromPoint({5000, 10}), GetDesktopWindow());
  PumpAll();
  topLog.log.clear();
  childLog.log.clear();

  Click({50, 60}, MouseButton::Right);
  PumpAll();
  EXPECT_TRUE(Only(glassLog, {WM_RBUTTONDOWN, WM_RBUTTONUP}).empty());
  EXPECT_EQ(Only(childLog, {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}),
            (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}));
  // The child leaves WM_CONTEXTMENU to DefWindowProc, which hands it on.
  auto menus = Only(topLog, {WM_CONTEXTMENU});
  ASSERT_EQ(menus.size(), 1u);
  for (const Received& m : topLog.log) {
    if (m.message == WM_CONTEXTMENU) {
      // The parent hears the message second hand, yet wParam still names the child that was
      // clicked. The point stays in screen coordinates; in the child's own it would be (40, 50).
      EXPECT_EQ(reinterpret_cast<HWND>(m.wParam), child);
      EXPECT_EQ(Unpack(m.lParam).x, 50);
      EXPECT_EQ(Unpack(m.lParam).y, 60);
    }
  }

  // The wheel goes to the focus window, then up to its parent.
  SetFocus(child);
  topLog.log.clear();
  // (400, 300) is over the parent and outside the child, so a wheel message in the child's log can
  // only come from the focus and not from the pointer position.
  win::InjectMouseMove({400, 300});
  win::InjectMouseWheel(-WHEEL_DELTA);
  PumpAll();
  std::vector<Received> wheel;
  for (const Received& m : topLog.log) {
    if (m.message == WM_MOUSEWHEEL)
      wheel.push_back(m);
  }
  ASSERT_EQ(wheel.size(), 1u);
  // The rotation is the signed high word of wParam, so it needs the SHORT cast to come out
  // negative.
  EXPECT_EQ(static_cast<SHORT>(HIWORD(wheel[0].wParam)), -WHEEL_DELTA);
  EXPECT_EQ(Unpack(wheel[0].lParam).x, 400);
  EXPECT_EQ(Only(childLog, {WM_MOUSEWHEEL}).size(), 1u);

  // Disabled children are skipped: the press goes to the parent.
  EnableWindow(child, FALSE);
  EXPECT_EQ(WindowFromPoint({50, 50}), top);
}

TEST_F(Input, SetCursorAsksTheParentFirst)
{
  Recorder topLog;
  Recorder childLog;
  Guard guard;
  HWND top = guard.Keep(Make(topLog, WS_POPUP | WS_VISIBLE, 0, 0, 600, 400));
  HWND child = Make(childLog, WS_CHILD | WS_VISIBLE, 10, 10, 200, 200, top, 1);
  HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  bool parentDecides = true;
  // The child receives WM_SETCURSOR first, and its default handling asks the parent before
  // applying a cursor of its own. A TRUE answer ends the matter with the parent's choice. wParam
  // keeps naming the child, and lParam holds the hit-test code in its low word and the mouse
  // message that caused the question in its high word.
  topLog.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_SETCURSOR && parentDecides) {
      EXPECT_EQ(reinterpret_cast<HWND>(wParam), child);
      EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(lParam)), HTCLIENT);
      EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(lParam)), WM_MOUSEMOVE);
      SetCursor(wait);
      return TRUE;
    }
    return std::nullopt;
  };
  SetCursor(hand);
  win::InjectMouseMove({50, 50});
  PumpAll();
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(Only(childLog, {WM_SETCURSOR}).size(), 1u);

  // Without a class cursor the client area keeps the cursor it has.
  parentDecides = false;
  // The previous step left the wait cursor set, so the hand has to be put back before the test can
  // show that a move leaves it alone.
  SetCursor(hand);
  win::InjectMouseMove({51, 50});
  PumpAll();
  EXPECT_EQ(GetCursor(), hand);
  // While captured there is no WM_SETCURSOR.
  SetCapture(child);
  childLog.log.clear();
  win::InjectMouseMove({52, 50});
  PumpAll();
  EXPECT_TRUE(Only(childLog, {WM_SETCURSOR}).empty());
  ReleaseCapture();
}

namespace {

struct HookCall {
  int code;
  UINT message;
  MOUSEHOOKSTRUCT info;
};
// Hook procedures are plain functions without a context argument, so their log and settings live
// in globals. These outlast a test, which is why a test clears them before it installs a hook.
std::vector<HookCall> gHookCalls;
HHOOK gHook = nullptr;
bool gHookDiscards = false;

// The structure is copied because lParam points to data that is valid only during the call. The
// call is recorded before the decision, so a discarded press is logged too. Returning 1 without
// calling the next hook is what discards it.
LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
  gHookCalls.push_back({code, static_cast<UINT>(wParam), *reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam)});
  if (gHookDiscards && wParam == WM_LBUTTONDOWN)
    return 1;
  return CallNextHookEx(gHook, code, wParam, lParam);
}

} // namespace

namespace {

// One record serves three hooks, told apart by `hook`: 'o' for the older key hook, 'n' for the
// newer and 's' for sent messages. The key hooks leave `message` at 0.
struct KindCall {
  char hook;
  WPARAM wParam;
  LPARAM lParam;
  UINT message; // of a sent message
};
// All three hooks append to the same list, so it also shows the order in which they ran relative
// to each other.
std::vector<KindCall> gKindCalls;
HHOOK gOlderKeys = nullptr;
HHOOK gNewerKeys = nullptr;
HHOOK gSent = nullptr;

// Runs only for keys that the newer hook passes on, so a missing 'o' after an 'n' means the newer
// hook stopped the key.
LRESULT OlderKeyHook(int code, WPARAM wParam, LPARAM lParam)
{
  gKindCalls.push_back({'o', wParam, lParam, 0});
  return CallNextHookEx(gOlderKeys, code, wParam, lParam);
}

// Discards Escape; passes the rest on to the older hook.
LRESULT NewerKeyHook(int code, WPARAM wParam, LPARAM lParam)
{
  // Recorded before the Escape check, so a discarded key still leaves an 'n' entry.
  gKindCalls.push_back({'n', wParam, lParam, 0});
  if (code == HC_ACTION && wParam == VK_ESCAPE)
    return 1;
  return CallNextHookEx(gNewerKeys, code, wParam, lParam);
}

// Only messages from WM_USER up are recorded, since the system's own sends during activation and
// input would make the count unpredictable. The check that the sender is this thread still runs
// for every sent message.
LRESULT SentHook(int code, WPARAM wParam, LPARAM lParam)
{
  const CWPSTRUCT& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (sent.message >= WM_USER)
    gKindCalls.push_back({'s', sent.wParam, sent.lParam, sent.message});
  EXPECT_EQ(wParam, 1u) << "sent by this thread";
  return CallNextHookEx(gSent, code, wParam, lParam);
}

} // namespace

// Key hooks see key presses and releases, newest first, and may discard
// them; the sent-message hook sees what is sent, not what is posted.
TEST_F(Input, KeyAndSentMessageHooksSeeTheirOwnKind)
{
  Recorder r;
  Guard guard;
  HWND top = guard.Keep(Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200));
  SetActiveWindow(top);
  SetFocus(top);
  PumpAll();
  gKindCalls.clear();
  // The order of installation matters: the hook installed last is called first, so the expected
  // list starts with 'n'.
  gOlderKeys = SetWindowsHookEx(WH_KEYBOARD, OlderKeyHook, nullptr, 0);
  gNewerKeys = SetWindowsHookEx(WH_KEYBOARD, NewerKeyHook, nullptr, 0);
  gSent = SetWindowsHookEx(WH_CALLWNDPROC, SentHook, nullptr, 0);
  ASSERT_TRUE(gOlderKeys && gNewerKeys && gSent);

  r.log.clear();
  // Gives five hook calls: 'n' and 'o' for the press of A, the same for its release, and a lone
  // 'n' for Escape. The mouse move at the end must add none.
  win::InjectKey('A', true, "a");
  win::InjectKey('A', false);
  win::InjectKey(VK_ESCAPE, true);
  win::InjectMouseMove({20, 20});
  PumpAll();
  // Bit 31 of a key's lParam is the transition state, set on a release and clear on a press.
  const auto released = [](LPARAM data) { return (static_cast<DWORD>(data) & 0x80000000u) != 0; };
  std::vector<std::pair<char, WPARAM>> seen;
  for (const KindCall& call : gKindCalls)
    seen.push_back({call.hook, call.wParam});
  const std::vector<std::pair<char, WPARAM>> expected{{'n', 'A'}, {'o', 'A'}, {'n', 'A'}, {'o', 'A'}, {'n', VK_ESCAPE}};
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(gKindCalls.size(), expected.size());
  // Entries 0 and 1 are the two hooks' views of the press and entries 2 and 3 those of the
  // release, so 0 and 2 compare the same hook on both.
  EXPECT_FALSE(released(gKindCalls[0].lParam));
  EXPECT_TRUE(released(gKindCalls[2].lParam));
  EXPECT_EQ(Only(r, {WM_KEYDOWN}), (std::vector<UINT>{WM_KEYDOWN})) << "Escape was discarded";

  gKindCalls.clear();
  SendMessage(top, WM_USER + 5, 7, 9);
  PostMessage(top, WM_USER + 6, 0, 0);
  PumpAll();
  ASSERT_EQ(gKindCalls.size(), 1u);
  EXPECT_EQ(gKindCalls[0].message, WM_USER + 5);
  EXPECT_EQ(gKindCalls[0].wParam, 7u);
  EXPECT_EQ(gKindCalls[0].lParam, 9);

  // After all three are removed, the same kinds of input and a sent message are repeated below and
  // must leave the list empty.
  for (HHOOK hook : {gOlderKeys, gNewerKeys, gSent})
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
  gKindCalls.clear();
  win::InjectKey('B', true, "b");
  win::InjectKey('B', false);
  SendMessage(top, WM_USER + 5, 0, 0);
  PumpAll();
  EXPECT_TRUE(gKindCalls.empty());
}

TEST_F(Input, MouseHookSeesPeeksAndMayDiscard)
{
  Recorder r;
  Guard guard;
  HWND top = guard.Keep(Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 600, 400));
  HWND child = Make(r, WS_CHILD | WS_VISIBLE, 10, 10, 200, 200, top, 1);
  PumpAll();
  gHookCalls.clear();
  gHookDiscards = false;
  gHook = SetWindowsHookEx(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(gHook, nullptr);
  // A hook for a thread other than the caller's is refused with null.
  EXPECT_EQ(SetWindowsHookEx(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId() + 1), nullptr);

  win::InjectMouseMove({30, 40});
  MSG msg;
  // The same move is looked at twice, first left in the queue and then removed. The hook runs both
  // times, and its code tells the two apart: HC_NOREMOVE, then HC_ACTION.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  ASSERT_EQ(gHookCalls.size(), 2u);
  EXPECT_EQ(gHookCalls[0].code, HC_NOREMOVE);
  EXPECT_EQ(gHookCalls[1].code, HC_ACTION);
  EXPECT_EQ(gHookCalls[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(gHookCalls[1].info.hwnd, child);
  EXPECT_EQ(gHookCalls[1].info.pt.x, 30);
  EXPECT_EQ(gHookCalls[1].info.pt.y, 40);
  EXPECT_EQ(gHookCalls[1].info.wHitTestCode, static_cast<UINT>(HTCLIENT));

  // A non-zero answer discards the message.
  gHookDiscards = true;
  r.log.clear();
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  // Both messages passed through the hook, but only the press was answered with 1, so the release
  // reaches the window alone.
  EXPECT_EQ(Only(r, {WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<UINT>{WM_LBUTTONUP}));
  EXPECT_TRUE(UnhookWindowsHookEx(gHook));
  // The handle is spent after the first removal, so a second one reports failure.
  EXPECT_FALSE(UnhookWindowsHookEx(gHook));
  EXPECT_EQ(CallNextHookEx(nullptr, HC_ACTION, 0, 0), 0);
  gHookCalls.clear();
  win::InjectMouseMove({31, 40});
  PumpAll();
  EXPECT_TRUE(gHookCalls.empty());
}

TEST_F(Input, CaptureGetsEverythingUntilReleased)
{
  Recorder topLog;
  Recorder popupLog;
  Recorder otherLog;
  Guard guard;
  HWND top = guard.Keep(Make(topLog, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300));
  HWND popup = guard.Keep(Make(popupLog, WS_POPUP | WS_VISIBLE, 200, 200, 50, 50, top));
  HWND other = Make(otherLog, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
  PumpAll();
  EXPECT_EQ(SetCapture(popup), nullptr);
  EXPECT_EQ(GetCapture(), popup);
  popupLog.log.clear();
  // The popup's client origin is (200, 200), so this point becomes (10 - 200, 5 - 200) = (-190,
  // -195). Capture delivers it although it lies outside both the popup and its owner.
  win::InjectMouseMove({10, 5}); // far left of and above the popup
  PumpAll();
  std::vector<Received> input = InputOf(popupLog);
  ASSERT_EQ(input.size(), 1u);
  EXPECT_EQ(input[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(Unpack(input[0].lParam).x, -190);
  EXPECT_EQ(Unpack(input[0].lParam).y, -195);

  // Another window takes it: the loser hears who.
  popupLog.log.clear();
  EXPECT_EQ(SetCapture(other), popup);
  // The loser's WM_CAPTURECHANGED carries the new holder in lParam, so the check looks for that
  // handle and not only for the message.
  bool told = false;
  for (const Received& m : popupLog.log)
    told = told || (m.message == WM_CAPTURECHANGED && reinterpret_cast<HWND>(m.lParam) == other);
  EXPECT_TRUE(told);

  // Four ways to lose the capture without another window taking it. Each must leave no holder and
  // tell the loser exactly once.
  struct Case {
    const char* what;
    std::function<void(HWND)> release;
  } cases[] = {
      {"EnableWindow(FALSE) through WM_CANCELMODE", [](HWND w) { EnableWindow(w, FALSE); }},
      {"hiding",
       [](HWND w) { SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW); }},
      {"destroying", [](HWND w) { DestroyWindow(w); }},
      {"ReleaseCapture", [](HWND) { ReleaseCapture(); }},
  };
  for (const Case& c : cases) {
    Recorder log;
    HWND window = Make(log, WS_CHILD | WS_VISIBLE, 60, 60, 10, 10, top);
    SetCapture(window);
    c.release(window);
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
    EXPECT_EQ(Only(log, {WM_CAPTURECHANGED}).size(), 1u) << c.what;
    // The recorder belongs to this pass of the loop and no guard holds the window, so the window
    // has to go before the pass ends. In the "destroying" case the handle is already dead. The
    // notifications were counted above, so this call cannot change the result.
    DestroyWindow(window);
  }
}

TEST_F(Input, KeysTheirFlagsAndCharacters)
{
  Recorder r;
  Guard guard;
  HWND top = guard.Keep(Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  ASSERT_EQ(GetFocus(), top);
  PumpAll();
  r.log.clear();
  win::InjectKey('A', true);
  win::InjectKey('A', true); // auto-repeat
  win::InjectKey('A', false);
  PumpAll();
  std::vector<Received> keys;
  for (const Received& m : r.log)
    keys.push_back(m);
  // Down, character, down, character, up: the repeated press yields a character of its own and the
  // release none. The whole log is copied, so any other message would break the count as well.
  ASSERT_EQ(keys.size(), 5u);
  const auto flags = [](const Received& m) { return static_cast<std::uint32_t>(m.lParam); };
  EXPECT_EQ(keys[0].message, WM_KEYDOWN);
  // The low 16 bits of lParam hold the repeat count and bits 16 to 23 the scan code. Shifting by
  // 29 leaves the Alt, previous-state and transition bits, so a repeat reads 2 (binary 010) and a
  // release 6 (binary 110).
  EXPECT_EQ(flags(keys[0]) & 0xFFFF, 1u);
  EXPECT_EQ((flags(keys[0]) >> 16) & 0xFF, 0x1Eu);
  EXPECT_EQ(flags(keys[0]) >> 29, 0u);
  EXPECT_EQ(keys[1].message, WM_CHAR);
  EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>('a'));
  EXPECT_EQ(keys[2].message, WM_KEYDOWN);
  EXPECT_EQ(flags(keys[2]) >> 29, 2u) << "repeat: the previous-state bit";
  EXPECT_EQ(keys[4].message, WM_KEYUP);
  EXPECT_EQ(flags(keys[4]) >> 29, 6u) << "release: previous state and transition";

  // An empty `text` leaves the character to be worked out from the key and the held modifiers.
  // `expected` joins one byte from each character message, so the two-byte character must arrive
  // as two WM_CHAR messages, and F5 must produce none.
  struct Case {
    const char* what;
    std::vector<WORD> held;
    WORD key;
    std::string text;
    UINT message;
    std::string expected;
  } cases[] = {
      {"Shift", {VK_SHIFT}, 'B', "", WM_CHAR, "B"},
      {"Shift digit", {VK_SHIFT}, '1', "", WM_CHAR, "!"},
      {"Ctrl+C", {VK_CONTROL}, 'C', "", WM_CHAR, "\x03"},
      {"Alt+key", {VK_MENU}, 'F', "", WM_SYSCHAR, "f"},
      {"Enter", {}, VK_RETURN, "", WM_CHAR, "\r"},
      {"Backspace", {}, VK_BACK, "", WM_CHAR, "\b"},
      {"Escape", {}, VK_ESCAPE, "", WM_CHAR, "\x1b"},
      {"Tab", {}, VK_TAB, "", WM_CHAR, "\t"},
      {"Space", {}, VK_SPACE, "", WM_CHAR, " "},
      {"a mapped character outside ASCII", {}, 'E', "\xc3\xa9", WM_CHAR, "\xc3\xa9"},
      {"no character", {}, VK_F5, "", WM_CHAR, ""},
  };
  for (const Case& c : cases) {
    // Modifiers go down before the key and come up after it, so they are held for its whole press.
    for (WORD key : c.held)
      win::InjectKey(key, true);
    win::InjectKey(c.key, true, c.text);
    win::InjectKey(c.key, false);
    for (WORD key : c.held)
      win::InjectKey(key, false);
    r.log.clear();
    PumpAll();
    std::string characters;
    for (const Received& m : r.log) {
      if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
        EXPECT_EQ(m.message, c.message) << c.what;
        characters += static_cast<char>(m.wParam);
      }
    }
    EXPECT_EQ(characters, c.expected) << c.what;
  }
}

TEST_F(Input, KeyStateAsRetrievedAgainstNow)
{
  Recorder r;
  Guard guard;
  guard.Keep(Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  PumpAll();
  win::InjectKey(VK_SHIFT, true);
  // The high bit of the state means down and makes the SHORT negative, hence the comparisons with
  // 0. GetAsyncKeyState follows the injection at once, while GetKeyState changes only when the key
  // message is taken out of the queue.
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "not yet retrieved";
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "a peek that leaves the message";
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  // The low bit flips on each press, so its value depends on earlier presses. It is saved here
  // because the release must clear the down bit and leave this one as it is.
  const SHORT toggled = GetKeyState(VK_SHIFT) & 1;
  win::InjectKey(VK_SHIFT, false);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  PumpAll();
  EXPECT_EQ(GetKeyState(VK_SHIFT), toggled);
}

TEST_F(Input, AltF4Closes)
{
  Recorder r;
  // No guard holds this window, because Alt+F4 itself has to destroy it during the pump, before
  // the recorder goes.
  HWND top = Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  PumpAll();
  win::InjectKey(VK_MENU, true);
  win::InjectKey(VK_F4, true);
  win::InjectKey(VK_F4, false);
  win::InjectKey(VK_MENU, false);
  PumpAll();
  EXPECT_FALSE(IsWindow(top));
  // The first WM_SYSKEYDOWN is Alt itself and the second is F4. Default handling of the second
  // leads through WM_SYSCOMMAND and WM_CLOSE to WM_DESTROY.
  std::vector<UINT> seen = Only(r, {WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
  EXPECT_EQ(seen, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
}

TEST_F(Input, RetrievalOrderAndPeeks)
{
  Recorder r;
  Guard guard;
  HWND top = guard.Keep(Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  PumpAll();
  // Due after 10 ms and the clock then moves 20, so the timer is ready before any input or posted
  // message exists. It must still be retrieved last.
  SetTimer(top, 1, 10, nullptr);
  AdvanceTestClock(20);
  win::InjectMouseMove({10, 10});
  win::InjectMouseMove({11, 10});
  win::InjectMouseMove({12, 11});
  win::InjectKey('Q', true);
  PostMessage(top, WM_USER, 0, 0);
  // A wheel-scrolling loop looks for a waiting click or key and leaves it.
  MSG msg;
  // The range begins at WM_LBUTTONDOWN, just above WM_MOUSEMOVE, so the moves already waiting do
  // not satisfy it.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_LBUTTONDOWN, WM_RBUTTONDBLCLK, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_SYSDEADCHAR, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_SYSDEADCHAR, PM_NOREMOVE));
  PostQuitMessage(0);

  std::vector<UINT> order;
  // Unlike a GetMessage loop, this one carries on past WM_QUIT, which is how the timer can be seen
  // after it. Nothing is translated, so the key brings no WM_CHAR into the order.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(msg.message);
    if (msg.message == WM_MOUSEMOVE) {
      EXPECT_EQ(msg.pt.x, 12) << "moves combine into the latest";
      EXPECT_EQ(Unpack(msg.lParam).y, 11);
    }
    // The timer would otherwise repeat and turn up again in later pumps.
    if (msg.message == WM_TIMER)
      KillTimer(top, 1);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_MOUSEMOVE, WM_KEYDOWN, WM_QUIT, WM_TIMER}));
  win::InjectKey('Q', false);
  PumpAll();

  // MsgWaitForMultipleObjects wakes for the input it is asked about.
  win::InjectMouseMove({13, 11});
  // With a timeout of 0 this is a poll. Only a mouse move is waiting, so asking for keys times out
  // and asking for moves succeeds. With no handles given, the answer for input is WAIT_OBJECT_0
  // plus 0.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_KEY), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_MOUSEMOVE), WAIT_OBJECT_0);
  PumpAll();
  win::InjectKey('Q', true);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  win::InjectKey('Q', false);
  PumpAll();
}

TEST_F(Input, FocusNotificationsAndWhereFocusGoes)
{
  Recorder topLog;
  Recorder aLog;
  Recorder bLog;
  Guard guard;
  HWND top = guard.Keep(Make(topLog, WS_POPUP | WS_VISIBLE, 0, 0, 300, 300));
  HWND a = Make(aLog, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
  // `box` shares the top window's recorder, because the checks on it use GetFocus and not its
  // messages. It puts a second level between `b` and the top window, so the search for a new focus
  // has more than one ancestor to consider.
  HWND box = Make(topLog, WS_CHILD | WS_VISIBLE, 60, 0, 200, 200, top, 2);
  HWND b = Make(bLog, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, box, 3);
  EXPECT_EQ(SetFocus(a), top);
  aLog.log.clear();
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(Only(aLog, {WM_KILLFOCUS}).size(), 1u);
  // Reads the last entry, so WM_KILLFOCUS must also be the final message the old focus window
  // heard. Its wParam names the window gaining the focus, and that of WM_SETFOCUS below the one
  // losing it.
  EXPECT_EQ(reinterpret_cast<HWND>(aLog.log.back().wParam), b);
  ASSERT_EQ(Only(bLog, {WM_SETFOCUS}).size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(bLog.log.back().wParam), a);
  EXPECT_EQ(GetFocus(), b);

  // Hidden, disabled or destroyed: the nearest visible, enabled ancestor.
  SetWindowPos(b, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
  EXPECT_EQ(GetFocus(), box);
  SetFocus(a);
  EnableWindow(a, FALSE);
  EXPECT_EQ(GetFocus(), top);
  HWND c = Make(bLog, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, box, 4);
  SetFocus(c);
  // The focus is on `c`, which is enabled itself. Disabling its parent must still move the focus,
  // past both of them to the top window.
  EnableWindow(box, FALSE);
  EXPECT_EQ(GetFocus(), top) << "a disabled parent passes it on";
  EnableWindow(box, TRUE);
  SetFocus(c);
  DestroyWindow(box);
  EXPECT_EQ(GetFocus(), top);
  DestroyWindow(top);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(Input, ActivationByClicksPopupsAndTheApplication)
{
  Recorder firstLog;
  Recorder secondLog;
  Guard guard;
  HWND first = guard.Keep(Make(firstLog, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND second = guard.Keep(Make(secondLog, WS_POPUP | WS_VISIBLE, 200, 0, 100, 100));
  // Showing a new top-level window activates it, so the one created last is active and the click
  // below has to change that.
  EXPECT_EQ(GetActiveWindow(), second);
  PumpAll();
  firstLog.log.clear();
  secondLog.log.clear();
  Click({50, 50});
  PumpAll();
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetFocus(), first);
  // The order matters: the window is asked, activated and given the focus before the press reaches
  // it.
  std::vector<UINT> seen = Only(firstLog, {WM_MOUSEACTIVATE, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_LBUTTONDOWN});
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOUSEACTIVATE, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_LBUTTONDOWN}));
  for (const Received& m : firstLog.log) {
    if (m.message == WM_ACTIVATE) {
      EXPECT_EQ(LOWORD(m.wParam), WA_CLICKACTIVE);
      EXPECT_EQ(reinterpret_cast<HWND>(m.lParam), second);
    }
  }
  for (const Received& m : secondLog.log) {
    if (m.message == WM_ACTIVATE) {
      EXPECT_EQ(LOWORD(m.wParam), WA_INACTIVE);
      EXPECT_EQ(reinterpret_cast<HWND>(m.lParam), first);
    }
  }

  // A new visible popup takes the activation; destroyed, it gives it back to
  // its owner.
  Recorder popupLog;
  // `popupLog` is declared after the guard and so is destroyed before it. Windows that record into
  // it must be destroyed by hand, as this popup and the later `modal` are, and not handed to the
  // guard.
  HWND popup = Make(popupLog, WS_POPUP | WS_VISIBLE, 20, 20, 30, 30, first);
  EXPECT_EQ(GetActiveWindow(), popup);
  EXPECT_EQ(GetLastActivePopup(first), popup);
  DestroyWindow(popup);
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetLastActivePopup(first), first);

  // A press on a disabled owner brings its popup forward.
  HWND modal = Make(popupLog, WS_POPUP | WS_VISIBLE, 500, 500, 30, 30, first);
  EnableWindow(first, FALSE);
  // Moves the activation away from `modal`, so the press on the disabled owner has something to
  // change. That press itself must not be delivered to the owner.
  SetActiveWindow(second);
  firstLog.log.clear();
  Click({50, 50});
  PumpAll();
  EXPECT_EQ(GetActiveWindow(), modal);
  EXPECT_TRUE(Only(firstLog, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
  // The owner is enabled before its popup is destroyed. Still disabled, it could not take the
  // activation back, and the last check of the test expects it to be the window that becomes
  // active again.
  EnableWindow(first, TRUE);
  DestroyWindow(modal);

  // Another program takes the activation.
  firstLog.log.clear();
  secondLog.log.clear();
  win::InjectAppActivation(false);
  PumpAll();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  // Both top-level windows must hear WM_ACTIVATEAPP, not only the one that was active.
  for (Recorder* log : {&firstLog, &secondLog}) {
    bool heard = false;
    for (const Received& m : log->log)
      heard = heard || (m.message == WM_ACTIVATEAPP && m.wParam == FALSE);
    EXPECT_TRUE(heard);
  }
  win::InjectAppActivation(true);
  PumpAll();
  EXPECT_EQ(GetActiveWindow(), first);
}

TEST_F(Input, EnableWindowFromAnotherThread)
{
  Watchdog watchdog("EnableWindowFromAnotherThread");
  Recorder r;
  Guard guard;
  HWND top = guard.Keep(Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND button = Make(r, WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, 1286);
  PumpAll();
  r.log.clear();
  // The main thread sits in join and pumps nothing, so EnableWindow has to return without waiting
  // for the window's thread; otherwise the two would wait for each other. It returns whether the
  // window was disabled before, hence false here and true for the later call that enables it.
  std::thread worker([button] { EXPECT_FALSE(EnableWindow(button, FALSE)); });
  worker.join();
  // The style changed at once; the messages wait for the window's thread.
  EXPECT_FALSE(IsWindowEnabled(button));
  EXPECT_TRUE(Only(r, {WM_ENABLE}).empty());
  PumpAll();
  EXPECT_EQ(Only(r, {WM_CANCELMODE, WM_ENABLE}), (std::vector<UINT>{WM_CANCELMODE, WM_ENABLE}));
  EXPECT_TRUE(EnableWindow(button, TRUE));
  EXPECT_TRUE(IsWindowEnabled(button));
}

// A window shown, hidden, moved, sized or destroyed under a still pointer
// gives the window now under it one move, as a real one would come (hit test
// and cursor first); changes that leave the same window under the pointer,
// or happen elsewhere, give none. While a window holds the capture nothing
// comes; once it lets go, the window under the pointer gets its move.
TEST_F(Input, AWindowChangingUnderAStillPointerGetsOneMove)
{
  Recorder beneathLog;
  Recorder overLog;
  Recorder elsewhereLog;
  Recorder childLog;
  Guard guard;
  HWND beneath = guard.Keep(Make(beneathLog, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300));
  // Created hidden. Once shown it spans 120 to 220 by 120 to 200, which covers the pointer's
  // resting place at (150, 150).
  HWND over = guard.Keep(Make(overLog, WS_POPUP, 120, 120, 100, 80));
  HWND elsewhere = guard.Keep(Make(elsewhereLog, WS_POPUP, 700, 500, 100, 80));
  win::InjectMouseMove({150, 150});
  PumpAll();
  ASSERT_EQ(Only(beneathLog, {WM_MOUSEMOVE}).size(), 1u);
  auto clear = [&] {
    for (Recorder* r : {&beneathLog, &overLog, &elsewhereLog, &childLog})
      r->log.clear();
  };
  auto moves = [](const Recorder& r) { return Only(r, {WM_MOUSEMOVE}).size(); };
  clear();

  // The steps run in sequence, each starting from the layout the previous one left, so they cannot
  // be reordered or removed singly. The two counts are the moves each window must receive for that
  // step.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::size_t beneathMoves;
    std::size_t overMoves;
  } steps[] = {
      {"shown under the pointer", [&] { ShowWindow(over, SW_SHOWNA); }, 0, 1},
      {"moved and sized, still under it",
       [&] {
         // Ends at (123, 120) with width 103, and (150, 150) stays inside at every stage, so the
         // window under the pointer never changes.
         for (int i = 1; i <= 3; ++i)
           SetWindowPos(over, nullptr, 120 + i, 120, 100 + i, 80, SWP_NOZORDER | SWP_NOACTIVATE);
       },
       0, 0},
      {"another shown and hidden elsewhere",
       [&] {
         ShowWindow(elsewhere, SW_SHOWNA);
         ShowWindow(elsewhere, SW_HIDE);
       },
       0, 0},
      {"hidden", [&] { ShowWindow(over, SW_HIDE); }, 1, 0},
      {"shown and hidden again before anything looked",
       [&] {
         // The two changes cancel out before the queue is read. What counts is the window under
         // the pointer at that time compared with the one before, so neither gets a move.
         ShowWindow(over, SW_SHOWNA);
         ShowWindow(over, SW_HIDE);
       },
       0, 0},
      {"moved under the pointer",
       [&] {
         // Shown first at (300, 300), away from the pointer, so that the move to (130, 130) is
         // what brings the window under it. Its width of 103 and height of 80 then cover (150,
         // 150).
         SetWindowPos(over, nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
         SetWindowPos(over, nullptr, 130, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       },
       0, 1},
      {"moved away from it",
       [&] { SetWindowPos(over, nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }, 1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Nothing comes from inside the calls that changed the layout.
    EXPECT_EQ(moves(beneathLog) + moves(overLog), 0u);
    PumpAll();
    // The second pump shows that the move comes once and is not produced again while the layout
    // stays the same.
    PumpAll();
    EXPECT_EQ(moves(beneathLog), step.beneathMoves);
    EXPECT_EQ(moves(overLog), step.overMoves);
    EXPECT_EQ(moves(elsewhereLog), 0u);
    clear();
  }

  // The move is one a real pointer would give: hit test, cursor, move.
  SetWindowPos(over, nullptr, 120, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpAll();
  const std::vector<UINT> sequence = Only(overLog, {WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE});
  ASSERT_EQ(sequence.size(), 3u);
  EXPECT_EQ(sequence[0], static_cast<UINT>(WM_NCHITTEST));
  EXPECT_EQ(sequence[1], static_cast<UINT>(WM_SETCURSOR));
  EXPECT_EQ(sequence[2], static_cast<UINT>(WM_MOUSEMOVE));
  for (const Received& m : overLog.log) {
    if (m.message == WM_MOUSEMOVE) {
      // The window is back at (120, 120), so the resting pointer at (150, 150) is its (30, 30).
      EXPECT_EQ(Unpack(m.lParam).x, 30);
      EXPECT_EQ(Unpack(m.lParam).y, 30);
    }
  }
  clear();

  // A child made under the pointer, and its window destroyed under it.
  HWND child = Make(childLog, WS_CHILD | WS_VISIBLE, 10, 10, 60, 50, over, 5);
  // The child's corner is at (120 + 10, 120 + 10) on the screen and it is 60 by 50, so it covers
  // the pointer and takes the move in place of its parent.
  PumpAll();
  EXPECT_EQ(moves(childLog), 1u);
  EXPECT_EQ(moves(overLog), 0u);
  clear();
  DestroyWindow(child);
  PumpAll();
  EXPECT_EQ(moves(overLog), 1u);
  clear();
  // The guard also holds this window; destroying it here uncovers `beneath`, which must get the
  // move.
  DestroyWindow(over);
  PumpAll();
  EXPECT_EQ(moves(beneathLog), 1u);
  clear();

  // Under the capture, nothing; after it, the window now under the pointer.
  HWND again = guard.Keep(Make(overLog, WS_POPUP, 120, 120, 100, 80));
  SetCapture(beneath);
  PumpAll();
  ShowWindow(again, SW_SHOWNA);
  PumpAll();
  EXPECT_EQ(moves(overLog), 0u);
  EXPECT_EQ(moves(beneathLog), 0u);
  // `beneath` held the capture, but `again` was shown over the pointer in the meantime. The
  // postponed move therefore goes to `again`, and the former holder gets none.
  ReleaseCapture();
  PumpAll();
  EXPECT_EQ(moves(overLog), 1u);
  EXPECT_EQ(moves(beneathLog), 0u);
}
