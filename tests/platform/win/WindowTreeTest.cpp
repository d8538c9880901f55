// The window tree: z-order of siblings and of top-level windows, the desktop,
// coordinates, style changes, SetWindowPos and the system values.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace win_test;

namespace {

// Lists the direct children from the top of the z-order down: GW_CHILD gives the topmost one and
// GW_HWNDNEXT the one below. The list is empty for a window without children.
std::vector<HWND> Children(HWND parent)
{
  std::vector<HWND> list;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    list.push_back(child);
  return list;
}

// The top-level windows among `mine`, in z-order from the top.
std::vector<HWND> TopLevelOrder(std::initializer_list<HWND> mine)
{
  // Walks the desktop's children and keeps only the given handles, so other top-level windows
  // cannot disturb a comparison. The order comes from the walk, not from the order of the
  // arguments.
  std::vector<HWND> order;
  for (HWND window : Children(GetDesktopWindow())) {
    if (std::find(mine.begin(), mine.end(), window) != mine.end())
      order.push_back(window);
  }
  return order;
}

// Like CreateRecorded, but with an extended style and no name. The window keeps the recorder's
// address, so the recorder has to live until the window is destroyed.
HWND Make(Recorder& recorder, DWORD style, HWND parent = nullptr, int id = 0, DWORD exStyle = 0)
{
  return CreateWindowEx(exStyle, RecorderClass(), "", style, 10, 20, 100, 50, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, &recorder);
}

// Destroys its windows at the end of the scope, also when a failed ASSERT leaves the test early.
// Declare it after the Recorder: locals go in reverse order, and the messages of the destruction
// are still written to the recorder's log.
class Destroyer {
public:
  explicit Destroyer(std::initializer_list<HWND> windows) : windows_(windows) {}
  ~Destroyer()
  {
    // Children and owned windows go with the window they belong to, so listing the top one is
    // enough.
    for (HWND window : windows_)
      DestroyWindow(window);
  }

private:
  std::vector<HWND> windows_;
};

} // namespace

TEST(WindowTree, ChildrenInCreationOrderAndMovedBehindASibling)
{
  Recorder r;
  HWND parent = Make(r, WS_OVERLAPPED);
  Destroyer cleanup{parent};
  HWND a = Make(r, WS_CHILD, parent, 101);
  HWND b = Make(r, WS_CHILD, parent, 102);
  HWND c = Make(r, WS_CHILD, parent, 103);
  // A new child goes to the bottom of its siblings, unlike a new top-level window, which goes on
  // top.
  EXPECT_EQ(Children(parent), (std::vector<HWND>{a, b, c}));
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), nullptr);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);

  // A placeholder child takes its place right behind a given sibling.
  ASSERT_TRUE(SetWindowPos(c, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  // Taking c out leaves a, b; putting it back right after a gives a, c, b.
  EXPECT_EQ(Children(parent), (std::vector<HWND>{a, c, b}));
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Children(parent), (std::vector<HWND>{b, a, c}));
  SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Children(parent), (std::vector<HWND>{a, c, b}));
  // SWP_NOZORDER leaves the order alone; HWND_TOPMOST means nothing to a child.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  // For a child this acts like HWND_TOP: c moves to the front of a, c, b, which gives c, a, b.
  SetWindowPos(c, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Children(parent), (std::vector<HWND>{c, a, b}));

  // The lookup by id covers direct children only, so 104, a child of a, is not found through
  // parent below. IsChild in contrast follows the whole chain of ancestors.
  EXPECT_EQ(GetDlgItem(parent, 102), b);
  EXPECT_EQ(GetDlgItem(parent, 999), nullptr);
  HWND grandchild = Make(r, WS_CHILD, a, 104);
  EXPECT_EQ(GetDlgItem(parent, 104), nullptr);
  EXPECT_TRUE(IsChild(parent, grandchild));
  EXPECT_TRUE(IsChild(a, grandchild));
  EXPECT_FALSE(IsChild(b, grandchild));
  EXPECT_FALSE(IsChild(grandchild, parent));

  // Takes the grandchild along, and the remaining siblings close up in their old order.
  DestroyWindow(a);
  EXPECT_EQ(Children(parent), (std::vector<HWND>{c, b}));
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
}

TEST(WindowTree, TopLevelBandsAndOwners)
{
  Recorder r;
  HWND first = Make(r, WS_OVERLAPPED);
  HWND second = Make(r, WS_OVERLAPPED);
  HWND pinned = Make(r, WS_POPUP, nullptr, 0, WS_EX_TOPMOST);
  // Made last, yet it must stay below pinned, which is in the topmost band.
  HWND third = Make(r, WS_OVERLAPPED);
  Destroyer cleanup{first, second, pinned, third};
  // New windows go on top of the others of their band.
  EXPECT_EQ(TopLevelOrder({first, second, pinned, third}), (std::vector<HWND>{pinned, third, second, first}));

  // Into the topmost band and back out to the top of the others.
  SetWindowPos(first, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // SetWindowPos keeps the style bit in step with the band. A window entering the band goes above
  // those already there, so first ends up over pinned.
  EXPECT_TRUE(GetWindowLong(first, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(TopLevelOrder({first, second, pinned, third}), (std::vector<HWND>{first, pinned, third, second}));
  SetWindowPos(first, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(GetWindowLong(first, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Leaving the band puts first at the head of the ordinary windows, not back in its old place at
  // the bottom.
  EXPECT_EQ(TopLevelOrder({first, second, pinned, third}), (std::vector<HWND>{pinned, first, third, second}));
  // Placing a window after one of the other band keeps it in its own.
  SetWindowPos(second, pinned, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The nearest place to "after pinned" within the ordinary band is its top, so second passes
  // first and third.
  EXPECT_EQ(TopLevelOrder({first, second, pinned, third}), (std::vector<HWND>{pinned, second, first, third}));

  // Changing the extended style moves the window between the bands too.
  SetWindowLong(third, GWL_EXSTYLE, WS_EX_TOPMOST);
  // third enters above pinned; the others keep their order.
  EXPECT_EQ(TopLevelOrder({first, second, pinned, third}), (std::vector<HWND>{third, pinned, second, first}));
  // The order of these two calls matters. third drops first, to the head of the ordinary windows;
  // pinned then drops on top of it, which gives pinned, third, second, first, now all in one band.
  SetWindowLong(third, GWL_EXSTYLE, 0);
  SetWindowLong(pinned, GWL_EXSTYLE, 0);
  EXPECT_EQ(TopLevelOrder({first, second, pinned, third}), (std::vector<HWND>{pinned, third, second, first}));

  // An owned window stays above its owner, whichever of them moves.
  HWND owned = Make(r, WS_POPUP, first);
  // Declared after the other cleanup, so it runs first and the owned window goes before its owner.
  Destroyer cleanupOwned{owned};
  EXPECT_EQ(GetWindow(owned, GW_OWNER), first);
  SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Only first was raised, but owned comes along and stays directly above it.
  EXPECT_EQ(TopLevelOrder({first, second, pinned, third, owned}),
            (std::vector<HWND>{owned, first, pinned, third, second}));
  // Sending the owned window to the bottom would put it below its owner, so the order stays as it
  // was.
  SetWindowPos(owned, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(TopLevelOrder({first, second, pinned, third, owned}),
            (std::vector<HWND>{owned, first, pinned, third, second}));
}

TEST(WindowTree, DesktopChildIsTopLevelInScreenCoordinates)
{
  Recorder r;
  HWND window = Make(r, WS_OVERLAPPED);
  // WS_CHILD with the desktop as parent: the window has the child style but takes part in the
  // top-level z-order.
  HWND list = CreateWindowEx(WS_EX_TOOLWINDOW, RecorderClass(), "", WS_CHILD, 300, 400, 80, 60, GetDesktopWindow(),
                             nullptr, nullptr, &r);
  Destroyer cleanup{window, list};
  ASSERT_NE(list, nullptr);
  // With the child style GetParent names the desktop; an unowned top-level window gives null
  // instead.
  EXPECT_EQ(GetParent(list), GetDesktopWindow());
  // Above the window made before it, like any new top-level window.
  EXPECT_EQ(TopLevelOrder({window, list}), (std::vector<HWND>{list, window}));
  RECT rect{};
  GetWindowRect(list, &rect);
  // The desktop's client area starts at the screen origin, so the place given at creation is
  // already a screen position.
  EXPECT_EQ(rect.left, 300);
  EXPECT_EQ(rect.top, 400);
  POINT point{5, 6};
  ClientToScreen(list, &point);
  EXPECT_EQ(point.x, 305);
  EXPECT_EQ(point.y, 406);

  RECT screen{};
  GetWindowRect(GetDesktopWindow(), &screen);
  // The desktop window starts at 0, 0, so its right and bottom edges equal the screen's size.
  EXPECT_EQ(screen.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(screen.bottom, GetSystemMetrics(SM_CYSCREEN));
  char name[32];
  EXPECT_GT(GetClassName(GetDesktopWindow(), name, sizeof name), 0);
  // The desktop belongs to no thread: it cannot be destroyed or posted to.
  EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
  EXPECT_FALSE(PostMessage(GetDesktopWindow(), WM_USER, 0, 0));
}

TEST(WindowTree, CoordinatesThroughNestedChildren)
{
  Recorder r;
  HWND top = CreateWindowEx(0, RecorderClass(), "", WS_POPUP, 100, 200, 400, 300, nullptr, nullptr, nullptr, &r);
  Destroyer cleanup{top};
  HWND child = CreateWindowEx(0, RecorderClass(), "", WS_CHILD, 10, 20, 200, 100, top, nullptr, nullptr, &r);
  // A negative place is allowed: the window starts 5 to the left of its parent's client area.
  HWND inner = CreateWindowEx(0, RecorderClass(), "", WS_CHILD, -5, 7, 50, 40, child, nullptr, nullptr, &r);
  RECT rect{};
  GetWindowRect(inner, &rect);
  // Without borders the offsets simply add up: 100 + 10 - 5 = 105 across and 200 + 20 + 7 = 227
  // down. The size of 50 x 40 then gives 155 and 267.
  EXPECT_EQ(rect.left, 105);
  EXPECT_EQ(rect.top, 227);
  EXPECT_EQ(rect.right, 155);
  EXPECT_EQ(rect.bottom, 267);
  GetClientRect(inner, &rect);
  EXPECT_EQ(rect.right, 50);
  EXPECT_EQ(rect.bottom, 40);

  POINT point{1, 2};
  EXPECT_TRUE(ClientToScreen(inner, &point));
  // The window's origin at 105, 227 plus the point 1, 2.
  EXPECT_EQ(point.x, 106);
  EXPECT_EQ(point.y, 229);
  EXPECT_TRUE(ScreenToClient(inner, &point));
  EXPECT_EQ(point.x, 1);
  EXPECT_EQ(point.y, 2);

  POINT points[2] = {{0, 0}, {3, 4}};
  // The answer packs the shift applied to the points, x in the low word and y in the high word: 10
  // - 5 = 5 and 20 + 7 = 27. The points are changed in place, so 3, 4 becomes 8, 31.
  int shift = MapWindowPoints(inner, top, points, 2);
  EXPECT_EQ(static_cast<short>(LOWORD(static_cast<DWORD>(shift))), 5);
  EXPECT_EQ(static_cast<short>(HIWORD(static_cast<DWORD>(shift))), 27);
  EXPECT_EQ(points[1].x, 8);
  EXPECT_EQ(points[1].y, 31);
  // Back the other way the shift is negative.
  shift = MapWindowPoints(top, inner, points, 1);
  // Without the cast to short the low word would read 65531. Only one point was passed, and it
  // returns from 5, 27 to 0, 0.
  EXPECT_EQ(static_cast<short>(LOWORD(static_cast<DWORD>(shift))), -5);
  EXPECT_EQ(points[0].x, 0);

  HWND gone = CreateWindowEx(0, RecorderClass(), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, &r);
  DestroyWindow(gone);
  point = {7, 7};
  // The call fails for a destroyed window and leaves the point as it was.
  EXPECT_FALSE(ClientToScreen(gone, &point));
  EXPECT_EQ(point.x, 7);
}

TEST(WindowTree, VisibilityEnablingAndClassName)
{
  Recorder r;
  HWND top = Make(r, WS_POPUP);
  Destroyer cleanup{top};
  HWND child = Make(r, WS_CHILD | WS_VISIBLE | WS_DISABLED, top);
  // A visible child of a hidden parent is not visible; enabling is the
  // window's own.
  EXPECT_FALSE(IsWindowVisible(child));
  // The other flags switch off moving, sizing and reordering, so that only the showing is left.
  SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  EXPECT_TRUE(IsWindowVisible(child));
  // Showing the parent does not enable the child, and a disabled child does not disable its
  // parent.
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(IsWindowEnabled(top));
  SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
  EXPECT_FALSE(IsWindowVisible(top));

  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "MixedCaseClass";
  // The answer is not checked: in a repeated run the class is already registered, and that
  // registration serves as well.
  RegisterClass(&wc);
  HWND mixed = CreateWindowEx(0, "mixedcaseclass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  Destroyer cleanupMixed{mixed};
  char name[64];
  // Created through the lower-case name, the window still reports the registered spelling, 14
  // characters long.
  EXPECT_EQ(GetClassName(mixed, name, sizeof name), 14);
  EXPECT_STREQ(name, "MixedCaseClass");
  // Room for five characters and the terminator.
  EXPECT_EQ(GetClassName(mixed, name, 6), 5);
  EXPECT_STREQ(name, "Mixed");
}

TEST(WindowTree, StyleChangesAreAnnouncedAndMayBeAltered)
{
  Recorder r;
  HWND window = Make(r, WS_POPUP | WS_CAPTION);
  Destroyer cleanup{window};
  // Holds copies made before the handler edits the structure, so it shows what the caller asked
  // for; changed shows what came out.
  std::vector<STYLESTRUCT> changing;
  std::vector<STYLESTRUCT> changed;
  r.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    // Cast for every message but read only under the two style messages, where lParam does point
    // to a STYLESTRUCT.
    auto* change = reinterpret_cast<STYLESTRUCT*>(lParam);
    // wParam tells which of the two styles is changing; a change of the extended style is passed
    // over.
    if (message == WM_STYLECHANGING && wParam == static_cast<WPARAM>(GWL_STYLE)) {
      changing.push_back(*change);
      // The handler may keep a bit from being taken away.
      change->styleNew |= WS_BORDER;
    }
    if (message == WM_STYLECHANGED && wParam == static_cast<WPARAM>(GWL_STYLE))
      changed.push_back(*change);
    return std::nullopt;
  };
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together. Dropping it would remove both bits, but the
  // handler puts the border back, so only WS_DLGFRAME goes. The call answers the style from
  // before.
  EXPECT_EQ(static_cast<DWORD>(SetWindowLong(window, GWL_STYLE, WS_POPUP | WS_VISIBLE)), WS_POPUP | WS_CAPTION);
  ASSERT_EQ(changing.size(), 1u);
  EXPECT_EQ(changing[0].styleOld, WS_POPUP | WS_CAPTION);
  EXPECT_EQ(changing[0].styleNew, WS_POPUP | WS_VISIBLE);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].styleNew, WS_POPUP | WS_VISIBLE | WS_BORDER);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE | WS_BORDER);
  // Setting WS_VISIBLE this way is a bit, not a showing: no WM_SHOWWINDOW
  // or position change was sent.
  for (UINT message : r.Messages()) {
    EXPECT_NE(message, WM_WINDOWPOSCHANGING);
    EXPECT_NE(message, WM_WINDOWPOSCHANGED);
  }

  // GWL_ID is the index of the id.
  HWND child = Make(r, WS_CHILD, window, 1286);
  // The same value GetDlgCtrlID reads, so a change through either way shows in both.
  EXPECT_EQ(GetWindowLong(child, GWL_ID), 1286);
  SetWindowLong(child, GWL_ID, 1287);
  EXPECT_EQ(GetDlgCtrlID(child), 1287);
}

TEST(WindowTree, SetWindowPosMessagesByFlags)
{
  Recorder r;
  HWND parent = CreateWindowEx(0, RecorderClass(), "", WS_POPUP, 50, 60, 300, 200, nullptr, nullptr, nullptr, &r);
  Destroyer cleanup{parent};
  HWND window = CreateWindowEx(0, RecorderClass(), "", WS_CHILD, 10, 20, 100, 50, parent, nullptr, nullptr, &r);
  // The rows build on each other: each starts from the place and size the previous one left, so
  // their order matters. "same place and size" repeats the numbers of "both" and therefore gives
  // neither WM_MOVE nor WM_SIZE. The last row shrinks 3 x 4 to nothing at an unchanged place, so
  // only WM_SIZE follows.
  struct Case {
    const char* what;
    // Ignored where the flags say so: the 9s of the z-order row must have no effect.
    int x, y, cx, cy;
    UINT flags;
    std::vector<UINT> messages;
  } cases[] = {
      {"move", 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
      {"size",
       0,
       0,
       120,
       70,
       SWP_NOMOVE | SWP_NOZORDER,
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}},
      {"both", 1, 2, 3, 4, SWP_NOZORDER, {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}},
      {"same place and size", 1, 2, 3, 4, SWP_NOZORDER, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}},
      {"z-order only", 9, 9, 9, 9, SWP_NOMOVE | SWP_NOSIZE, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}},
      {"frame changed",
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED,
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED}},
      {"negative size counts as empty",
       1,
       2,
       -5,
       -5,
       SWP_NOZORDER,
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}},
  };
  for (const Case& c : cases) {
    // Leaves only the messages of this call; the first time round it also drops those of the
    // creation.
    r.log.clear();
    EXPECT_TRUE(SetWindowPos(window, nullptr, c.x, c.y, c.cx, c.cy, c.flags)) << c.what;
    EXPECT_EQ(r.Messages(), c.messages) << c.what;
  }
  RECT rect{};
  GetWindowRect(window, &rect);
  // The parent's 50 plus 1 from the last row. Left and right are equal because the width of -5 was
  // taken as 0.
  EXPECT_EQ(rect.left, 51);
  EXPECT_EQ(rect.right, 51);

  // WM_MOVE carries the client place in the parent's client area (signed);
  // WM_SIZE the client size and SIZE_RESTORED.
  r.log.clear();
  // Place and size both change, which gives the five messages of the "both" row: WM_MOVE is at
  // index 3 and WM_SIZE at index 4.
  MoveWindow(window, -7, 8, 90, 30, TRUE);
  ASSERT_EQ(r.log.size(), 5u);
  // Read as unsigned, the word would be 65529 instead of -7.
  EXPECT_EQ(static_cast<short>(LOWORD(static_cast<DWORD>(r.log[3].lParam))), -7);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(r.log[3].lParam)), 8);
  EXPECT_EQ(r.log[4].wParam, SIZE_RESTORED);
  EXPECT_EQ(LOWORD(static_cast<DWORD>(r.log[4].lParam)), 90);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(r.log[4].lParam)), 30);

  // WM_WINDOWPOSCHANGING may change what happens.
  r.handler = [](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    // The structure is edited in place and the message still goes on to DefWindowProc, because the
    // handler gives no answer of its own.
    if (message == WM_WINDOWPOSCHANGING)
      reinterpret_cast<WINDOWPOS*>(lParam)->cx = 44;
    return std::nullopt;
  };
  SetWindowPos(window, nullptr, 0, 0, 10, 10, SWP_NOZORDER);
  GetClientRect(window, &rect);
  // The width asked for was 10 and became 44; the height was not touched.
  EXPECT_EQ(rect.right, 44);
  EXPECT_EQ(rect.bottom, 10);
  EXPECT_FALSE(SetWindowPos(GetDesktopWindow(), nullptr, 0, 0, 1, 1, 0));
}

TEST(SystemMetrics, TableScreenAndWorkArea)
{
  // Fixed values that do not depend on the machine running the test. The last row is an index
  // without a metric, which answers 0.
  struct Case {
    int index;
    int value;
  } cases[] = {
      {SM_CXBORDER, 1},
      {SM_CYBORDER, 1},
      {SM_CXEDGE, 2},
      {SM_CYEDGE, 2},
      {SM_CXDLGFRAME, 3},
      {SM_CYDLGFRAME, 3},
      {SM_CXFRAME, 4},
      {SM_CYFRAME, 4},
      {SM_CYCAPTION, 19},
      {SM_CYSMCAPTION, 15},
      {SM_CXSIZE, 18},
      {SM_CYSIZE, 18},
      {SM_CXVSCROLL, 16},
      {SM_CYVSCROLL, 16},
      {SM_CXHSCROLL, 16},
      {SM_CYHSCROLL, 16},
      {SM_CXHTHUMB, 16},
      {SM_CYVTHUMB, 16},
      {SM_CXICON, 32},
      {SM_CYICON, 32},
      {SM_CXCURSOR, 32},
      {SM_CYCURSOR, 32},
      {SM_CXSMICON, 16},
      {SM_CYSMICON, 16},
      {SM_CXDOUBLECLK, 4},
      {SM_CYDOUBLECLK, 4},
      {SM_CXDRAG, 4},
      {SM_CYDRAG, 4},
      {SM_CXMINTRACK, 112},
      {SM_CYMINTRACK, 27},
      {SM_CXSCREEN, 1280},
      {SM_CYSCREEN, 1024},
      {SM_CXVIRTUALSCREEN, 1280},
      {SM_CMONITORS, 1},
      {SM_CYVIRTUALSCREEN, 1024},
      {12345, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
  EXPECT_EQ(GetDoubleClickTime(), 500u);

  // Starts as FALSE, so that the TRUE expected below must come from the call.
  BOOL cues = FALSE;
  EXPECT_TRUE(SystemParametersInfo(SPI_GETKEYBOARDCUES, 0, &cues, 0));
  EXPECT_TRUE(cues);
  RECT area{};
  EXPECT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
  // Until one is set, the work area is the whole screen.
  EXPECT_EQ(area.right, 1280);
  EXPECT_EQ(area.bottom, 1024);
  // Without a place to put the rectangle the call fails.
  EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, nullptr, 0));

  win::SetWorkArea({0, 30, 1280, 1024});
  win::SetMonitorCount(2);
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_EQ(area.top, 30);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  // A smaller screen drops a work area that no longer fits; the desktop
  // window follows the screen.
  win::SetScreenSize(800, 600);
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  // The area reaching to 1280 x 1024 cannot fit into 800 x 600, so the whole screen takes its
  // place and the strip of 30 at the top is gone too.
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 800);
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  EXPECT_EQ(desktop.right, 800);
  EXPECT_EQ(desktop.bottom, 600);
  // A work area outside the screen is clipped to it.
  win::SetWorkArea({-50, -50, 400, 300});
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  // The left edge at -50 is cut to 0, while 400 lies within the width of 800 and stays.
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.right, 400);

  // The table above expects 1280 x 1024 and one monitor, so a repeated run needs these settings
  // put back.
  win::SetScreenSize(1280, 1024);
  win::SetWorkArea({});
  win::SetMonitorCount(1);
}
