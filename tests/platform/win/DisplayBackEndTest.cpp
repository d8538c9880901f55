// The seam a display back end plugs into: what the layer tells it (changed
// top-level windows, painted rectangles, cursor, capture, activation, beeps)
// and what it asks of it, with a recording back end in place of a server.
#include "WinTestSupport.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/DisplayBackEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace win_test;

namespace {

// Stands in for a real display: each notification is stored for a test to compare, and the two
// queries give fixed answers. The mutex guards the change count and the damage list, which the
// tests take and empty through small helpers. The cursor, capture, activation and beep records are
// read directly by the test body.
class RecordingBackEnd : public win::DisplayBackEnd {
public:
  struct Damage {
    HWND top;
    RECT rect;
  };

  void TopLevelsChanged() override
  {
    std::lock_guard<std::mutex> guard(lock);
    ++changes;
  }
  void SurfaceChanged(HWND top, const RECT& rect) override
  {
    std::lock_guard<std::mutex> guard(lock);
    // Stores a copy of the rectangle, since the caller's reference need not outlive the call.
    damage.push_back({top, rect});
  }
  void CursorChanged(HCURSOR c) override { cursors.push_back(c); }
  void CaptureChanged(HWND w) override { captures.push_back(w); }
  void Activated(HWND top) override { activated.push_back(top); }
  void Beep() override { ++beeps; }
  // Answers with a point the test can recognise, so a GetCursorPos that returns it must have asked
  // the back end.
  bool CursorPosition(POINT* point) override
  {
    *point = {1234, 567};
    return true;
  }
  // Builds the colour from the coordinates, so the answer shows which pixel was asked for: (3, 4)
  // gives RGB(3, 4, 7). Only the low byte of each coordinate is kept, so x = 256 reads the same as
  // x = 0.
  bool ScreenPixel(int x, int y, COLORREF* colour) override
  {
    *colour = RGB(x & 0xFF, y & 0xFF, 7);
    return true;
  }

  std::mutex lock;
  int changes = 0;
  std::vector<Damage> damage;
  std::vector<HCURSOR> cursors;
  std::vector<HWND> captures;
  std::vector<HWND> activated;
  int beeps = 0;
};

// Installs a fresh recording back end around each test. The layer is given a pointer to a member
// of the fixture, so TearDown has to take it out again before the fixture is destroyed.
class DisplaySeam : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetInput();
    win::SetDisplayBackEnd(&backEnd_);
  }
  void TearDown() override { win::SetDisplayBackEnd(nullptr); }

  // Returns the announcements since the last call and sets the count back to zero in one locked
  // step, so calling it and ignoring the result discards what came before.
  int Changes()
  {
    std::lock_guard<std::mutex> guard(backEnd_.lock);
    return std::exchange(backEnd_.changes, 0);
  }

  TestClock clock_;
  RecordingBackEnd backEnd_;
};

TEST_F(DisplaySeam, TopLevelChangesAreAnnouncedAndSnapshotInZOrder)
{
  Recorder r;
  HWND first = CreateWindowEx(0, RecorderClass(), "First", WS_POPUP | WS_CAPTION, 10, 20, 200, 100, nullptr, nullptr,
                              nullptr, &r);
  HWND second = CreateWindowEx(WS_EX_TOOLWINDOW, RecorderClass(), "Second", WS_POPUP, 50, 60, 80, 40, first, nullptr,
                               nullptr, &r);
  HWND child = CreateWindowEx(0, RecorderClass(), "", WS_CHILD | WS_VISIBLE, 1, 1, 5, 5, first, nullptr, nullptr, &r);
  EXPECT_GT(Changes(), 0);

  struct Step {
    const char* what;
    std::function<void()> run;
  };
  // The steps build on each other, and the checks after the loop rely on what they leave behind:
  // the new text, the minimised style and the icon. The last step destroys the second window, so
  // no later step may use it.
  const Step steps[] = {
      {"show", [&] { ShowWindow(first, SW_SHOW); }},
      {"move", [&] { MoveWindow(first, 30, 40, 200, 100, TRUE); }},
      {"text", [&] { SetWindowText(first, "Renamed"); }},
      {"style", [&] { SetWindowLong(second, GWL_EXSTYLE, WS_EX_TOPMOST); }},
      {"restack", [&] { SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"minimise", [&] { ShowWindow(first, SW_MINIMIZE); }},
      {"icon", [&] { SendMessage(first, WM_SETICON, ICON_BIG, 0x1234); }},
      {"destroy", [&] { DestroyWindow(second); }},
  };
  for (const Step& step : steps) {
    // Drops whatever is left from the step before, so the count below belongs to this step alone.
    Changes();
    step.run();
    PumpAll();
    // Checks for more than zero and not an exact number, because one step may be announced more
    // than once.
    EXPECT_GT(Changes(), 0) << step.what;
  }

  const std::vector<win::TopLevelState> states = win::SnapshotTopLevels();
  auto it = std::find_if(states.begin(), states.end(), [&](const win::TopLevelState& s) { return s.window == first; });
  ASSERT_NE(it, states.end());
  EXPECT_EQ(it->text, "Renamed");
  EXPECT_TRUE(it->style & WS_MINIMIZE);
  // 0x1234 is a marker and no real icon; it only has to come back unchanged. It is taken off the
  // window again before the window is destroyed.
  EXPECT_EQ(it->bigIcon, reinterpret_cast<HICON>(0x1234));
  // Topmost first, as GetWindow walks them; children are not among them.
  HWND walk = GetWindow(GetDesktopWindow(), GW_CHILD);
  // Walks the snapshot and the desktop's window list in step, so a window missing, added or out of
  // order in either one makes a comparison fail.
  for (const win::TopLevelState& s : states) {
    EXPECT_EQ(s.window, walk);
    EXPECT_NE(s.window, child);
    walk = GetWindow(walk, GW_HWNDNEXT);
  }
  // The walk must have run out as well, otherwise the snapshot left out windows at the bottom of
  // the order.
  EXPECT_EQ(walk, nullptr);
  SendMessage(first, WM_SETICON, ICON_BIG, 0);
  DestroyWindow(first);
}

TEST_F(DisplaySeam, PaintsScrollsAndFramesReportTheirRectangles)
{
  Recorder r;
  HWND top = CreateWindowEx(0, RecorderClass(), "Painted", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 300, 200,
                            nullptr, nullptr, nullptr, &r);
  HWND child = CreateWindowEx(0, RecorderClass(), "", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, top, nullptr, nullptr, &r);
  // BeginPaint validates the update region. Without that pair WM_PAINT would keep coming back and
  // pumping the queue would not settle.
  r.handler = [](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT)
      return std::nullopt;
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
  };
  PumpAll();
  // Moves the recorded damage out under the lock and leaves an empty list, so each check sees only
  // what came after the previous call.
  auto drained = [&] {
    std::lock_guard<std::mutex> guard(backEnd_.lock);
    return std::exchange(backEnd_.damage, {});
  };
  // Discards the damage from creating and first painting the windows.
  drained();

  // A paint of the child reports its rectangle on the top-level surface.
  RECT part{5, 5, 15, 15};
  InvalidateRect(child, &part, TRUE);
  UpdateWindow(child);
  POINT origin{0, 0};
  ClientToScreen(child, &origin);
  // Turns the child's screen position into one on the top-level surface by taking off the window's
  // own corner at (100, 100). It is computed and not written as (10, 20) because the caption moves
  // the client area away from that corner.
  const POINT childOnSurface{origin.x - 100, origin.y - 100};
  std::vector<RecordingBackEnd::Damage> damage = drained();
  ASSERT_FALSE(damage.empty());
  // The paint may be reported more than once, but each report has to be exactly the invalidated
  // part, moved by the child's position.
  for (const auto& d : damage) {
    EXPECT_EQ(d.top, top);
    EXPECT_EQ(d.rect.left, childOnSurface.x + 5);
    EXPECT_EQ(d.rect.top, childOnSurface.y + 5);
    EXPECT_EQ(d.rect.right, childOnSurface.x + 15);
    EXPECT_EQ(d.rect.bottom, childOnSurface.y + 15);
  }

  // A window DC reports what it could draw on when it goes back.
  HDC dc = GetWindowDC(top);
  ReleaseDC(top, dc);
  damage = drained();
  // The size is that of the whole window, 300 by 200 with its caption, and it starts at 0, 0 and
  // not at the window's screen position.
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_EQ(damage[0].rect.left, 0);
  EXPECT_EQ(damage[0].rect.top, 0);
  EXPECT_EQ(damage[0].rect.right, 300);
  EXPECT_EQ(damage[0].rect.bottom, 200);

  // Scrolled pixels are reported without a paint.
  ScrollWindow(child, 0, -10, nullptr, nullptr);
  damage = drained();
  ASSERT_FALSE(damage.empty());
  EXPECT_EQ(damage[0].rect.left, childOnSurface.x);
  EXPECT_EQ(damage[0].rect.top, childOnSurface.y);
  // The child is 40 high and scrolls up by 10, so the moved pixels fill its rows 0 to 30. The 10
  // rows uncovered at the bottom are not part of this rectangle.
  EXPECT_EQ(damage[0].rect.bottom, childOnSurface.y + 30);
  DestroyWindow(top);
}

TEST_F(DisplaySeam, CursorCaptureActivationBeepsAndQuestions)
{
  Recorder r;
  HWND top =
      CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, &r);
  PumpAll();
  EXPECT_EQ(backEnd_.activated, std::vector<HWND>{top});

  SetCursor(nullptr);
  // Setting no cursor first gives a known start; clearing the record then hides whether that call
  // itself was reported.
  backEnd_.cursors.clear();
  HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
  SetCursor(hand);
  SetCursor(hand); // unchanged: nothing to tell
  SetCursor(nullptr);
  EXPECT_EQ(backEnd_.cursors, (std::vector<HCURSOR>{hand, nullptr}));

  SetCapture(top);
  ReleaseCapture();
  ReleaseCapture(); // nothing held: nothing to tell
  EXPECT_EQ(backEnd_.captures, (std::vector<HWND>{top, nullptr}));

  // The layer's counter is compared by difference because it may already hold earlier beeps, while
  // the back end's own count starts at zero with each fixture.
  const int beepsBefore = win::BeepCount();
  MessageBeep(0);
  EXPECT_EQ(backEnd_.beeps, 1);
  EXPECT_EQ(win::BeepCount(), beepsBefore + 1);

  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, 1234);
  EXPECT_EQ(cursor.y, 567);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 3, 4), RGB(3, 4, 7));
  ReleaseDC(nullptr, screen);
  DestroyWindow(top);
}

TEST_F(DisplaySeam, DisplayMovesAndActivatesOnTheWindowsThread)
{
  Recorder r;
  HWND first =
      CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, &r);
  HWND second =
      CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr, nullptr, &r);
  PumpAll();
  // The window created last is active, so activating the first one later is a real change.
  ASSERT_EQ(GetActiveWindow(), second);
  r.log.clear();
  // From the presenter's thread: queued for the windows' thread.
  std::thread([&] {
    win::MoveFromDisplay(first, {40, 50, 140, 170});
    win::ActivateFromDisplay(first);
    // A null window must not take the activation away: the first window is still expected to be
    // active after this call.
    win::ActivateFromDisplay(nullptr);
  }).join();
  RECT rect;
  GetWindowRect(first, &rect);
  EXPECT_EQ(rect.left, 0) << "nothing happens before the thread looks at its queue";
  PumpAll();
  GetWindowRect(first, &rect);
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 50);
  // The rectangle passed holds edges, not a size: 50 to 170 makes the height 120 where it was 100.
  // The width stays 100, so the height alone is what brings WM_SIZE along with WM_MOVE.
  EXPECT_EQ(rect.bottom - rect.top, 120);
  EXPECT_EQ(GetActiveWindow(), first);
  const std::vector<UINT> messages = r.Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), WM_MOVE), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), WM_SIZE), messages.end());

  // Keys the display says are down count for the next input.
  std::array<bool, 256> down{};
  down[VK_SHIFT] = true;
  win::SetKeysDown(down);
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  // Each call replaces the whole set, so an empty one releases Shift again.
  win::SetKeysDown({});
  EXPECT_FALSE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  DestroyWindow(first);
  DestroyWindow(second);
}

TEST_F(DisplaySeam, CloseFromTheDisplayClosesNothingUnderAModalWindow)
{
  struct Case {
    const char* what;
    bool disabled;
    bool popup;
    bool closes;
  };
  const Case cases[] = {
      {"enabled, no popup", false, false, true},
      {"enabled, with a popup", false, true, true},
      {"disabled under its popup", true, true, false},
      {"disabled, no popup", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    // Kept alive, so what arrived can be read after.
    r.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == WM_CLOSE)
        return 0;
      return std::nullopt;
    };
    // The other windows log to a recorder of their own, so a WM_CLOSE found in the first one can
    // only have gone to the owner.
    Recorder others;
    HWND owner =
        CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, &r);
    HWND popup = c.popup ? CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 20, 20, 50, 50, owner, nullptr,
                                          nullptr, &others)
                         : nullptr;
    HWND elsewhere = CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 300, 0, 100, 100, nullptr, nullptr,
                                    nullptr, &others);
    PumpAll();
    if (popup)
      SetActiveWindow(popup);
    // Leaves an unrelated window active, so that a move of the activation to the popup shows up
    // below.
    SetActiveWindow(elsewhere);
    if (c.disabled)
      EnableWindow(owner, FALSE);
    PumpAll();
    ASSERT_EQ(GetActiveWindow(), elsewhere);
    r.log.clear();
    // From the presenter's thread, as the window manager's request arrives.
    std::thread([&] { win::CloseFromDisplay(owner); }).join();
    PumpAll();
    const std::vector<UINT> messages = r.Messages();
    const bool closed = std::find(messages.begin(), messages.end(), WM_CLOSE) != messages.end();
    EXPECT_EQ(closed, c.closes);
    // The handler answers WM_CLOSE itself, so the owner survives even where the close got through.
    EXPECT_TRUE(IsWindow(owner));
    // A close that is delivered leaves the activation alone. One that is refused brings the popup
    // forward, or changes nothing when there is no popup.
    if (c.closes)
      EXPECT_EQ(GetActiveWindow(), elsewhere);
    else
      EXPECT_EQ(GetActiveWindow(), popup ? popup : elsewhere);
    DestroyWindow(elsewhere);
    // The popup goes before its owner, because destroying an owner also destroys the windows it
    // owns.
    if (popup)
      DestroyWindow(popup);
    DestroyWindow(owner);
    // Empties the queue while both recorders still exist, since they go out of scope with each
    // case.
    PumpAll();
  }
}

// The display's focus for a window may come after that window has been
// disabled under a modal window of its own (the focus asked for as one
// wizard ended, the folder browser opened at once): the modal window must
// keep the activation, or keys go nowhere.
TEST_F(DisplaySeam, FocusFromTheDisplayLeavesAModalWindowActive)
{
  enum class Active { Owner, Popup, Elsewhere };
  struct Case {
    const char* what;
    bool disabled;
    bool popup;
    Active before;
    Active after;
  };
  // The fourth row is the telling one: the owner is disabled and another window is active, so
  // focus for the owner has to end on its popup, neither on the owner nor where it was.
  const Case cases[] = {
      {"enabled, another window active", false, false, Active::Elsewhere, Active::Owner},
      {"enabled, its popup active", false, true, Active::Popup, Active::Owner},
      {"disabled under its active popup", true, true, Active::Popup, Active::Popup},
      {"disabled under its popup, another window active", true, true, Active::Elsewhere, Active::Popup},
      {"disabled, no popup", true, false, Active::Elsewhere, Active::Elsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    HWND owner =
        CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, &r);
    HWND popup = c.popup ? CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 20, 20, 50, 50, owner, nullptr,
                                          nullptr, &r)
                         : nullptr;
    HWND elsewhere =
        CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 300, 0, 100, 100, nullptr, nullptr, nullptr, &r);
    PumpAll();
    if (popup)
      SetActiveWindow(popup);
    SetActiveWindow(c.before == Active::Popup ? popup : elsewhere);
    if (c.disabled)
      EnableWindow(owner, FALSE);
    PumpAll();
    // Turns the table's names into this round's windows, which are created anew for each case.
    const auto which = [&](Active a) { return a == Active::Owner ? owner : a == Active::Popup ? popup : elsewhere; };
    // Confirms the starting point, as a wrong one could make the check after the request pass for
    // no reason.
    ASSERT_EQ(GetActiveWindow(), which(c.before));
    // From the presenter's thread, as the server's news arrives.
    std::thread([&] { win::ActivateFromDisplay(owner); }).join();
    PumpAll();
    EXPECT_EQ(GetActiveWindow(), which(c.after));
    DestroyWindow(elsewhere);
    if (popup)
      DestroyWindow(popup);
    DestroyWindow(owner);
    PumpAll();
  }
}

} // namespace
