// The main window's layout as it is resized, its smallest size, and its
// placement saved and restored between runs, stored values of any kind
// included.
#include "MainDlgTestSupport.h"

#include "platform/win/Geometry.h"
#include "platform/win/SystemMetrics.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

namespace {

using namespace main_dlg_test;

RECT WindowRectOf(HWND window)
{
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

// The primary screen without the taskbar. Its left and top need not be 0, which is why the tests
// add to them instead of assuming an origin.
RECT WorkArea()
{
  RECT work{};
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// The window's smallest size: control 1011's bottom-right corner, as a
// window.
SIZE MinimumSize(const MainDialog& dialog)
{
  // The sums give 491 and 302, the right and bottom of the marker in dialog units. TemplateRect
  // turns them into pixels for the dialog's font before the frame is added.
  RECT rect = TemplateRect(*dialog, RECT{0, 0, 467 + 24, 286 + 16});
  ::AdjustWindowRectEx(&rect, static_cast<DWORD>(::GetWindowLong(dialog.Window(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLong(dialog.Window(), GWL_EXSTYLE)));
  // Adding the frame moves left and top below zero, so the size is the difference of the edges and
  // not just right and bottom.
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Which share of the window's growth moves and grows each control: the
// whole width growth, the height growth, half the width growth (rounded
// toward zero), a quarter of that, or the other half.
enum Share { N, X, Y, H, Q, R };
// The shares x and y move the control, w and h enlarge it. The right edge therefore moves by x
// plus w: the preview has H and R, so its left edge takes half the growth and its right edge all
// of it.
struct Rule {
  int id;
  Share x, y, w, h;
};
constexpr Rule kRules[] = {
    {IDC_ADD_FOLDER, N, Y, N, N},     {IDC_ADD_FILES, N, Y, N, N},      {IDC_ROTATE_CCW, Q, Y, N, N},
    {IDC_ROTATE_CW, Q, Y, N, N},      {IDC_MOVE_UP, Q, Y, N, N},        {IDC_MOVE_DOWN, Q, Y, N, N},
    {IDC_STATUS_LINE, N, Y, H, N},    {IDC_REMOVE_FOLDER, H, Y, N, N},  {IDC_REMOVE_FILES, H, Y, N, N},
    {IDC_OPTIONS_SHEET, H, Y, N, N},  {IDC_THUMBNAILS, N, N, H, Y},     {IDC_MAIN_PREVIEW, H, N, R, Y},
    {IDC_MAIN_ZOOM_OUT, X, Y, N, N},  {IDC_MAIN_ZOOM_IN, X, Y, N, N},   {IDC_ZOOM_GROUP, X, Y, N, N},
    {IDC_ZOOM_BOX, X, Y, N, N},       {IDC_SAVE_STYLE, H, Y, N, N},     {IDC_STYLE_BUTTON, H, Y, N, N},
    {IDC_DELETE_STYLE, H, Y, N, N},   {IDC_STYLE_GROUP, H, Y, N, N},    {IDC_RESULT_SIZE, H, Y, R, N},
    {IDC_HELP_BUTTON, X, Y, N, N},    {IDC_WEB_BUTTON, X, Y, N, N},     {IDC_HELP_GROUP, X, Y, N, N},
    {IDC_SAVE_AS, X, Y, N, N},        {IDC_MAIL, X, Y, N, N},           {IDC_ACTIONS_GROUP, X, Y, N, N},
    {IDC_GO, X, Y, N, N},             {IDC_GALLERY_GO, X, Y, N, N},
};

class MainDlgPlacementTest : public MainDlgTest {};

// Measures the controls once at the template size, then compares every later size with that first
// measurement, so rounding errors that pile up from one resize to the next are caught.
TEST_F(MainDlgPlacementTest, ControlsFollowTheWindowSize)
{
  StorePlacement({20, 30, 21, 31, false});
  MainDialog dialog;
  ASSERT_TRUE(dialog.Created());
  std::map<int, RECT> before;
  for (const Rule& rule : kRules)
    before[rule.id] = ControlRect(*dialog, rule.id);
  const RECT window = WindowRectOf(dialog.Window());
  RECT client{};
  ::GetClientRect(dialog.Window(), &client);

  // Odd and even growths, then back to where it started.
  for (int growth : {1, 101, 0}) {
    SCOPED_TRACE(growth);
    const int dx = growth;
    // The height grows by 3 more than the width, so a control that follows the wrong axis shows
    // up. In the last pass the width is back at its start while the height is still 3 larger.
    const int dy = growth + 3;
    ::SetWindowPos(dialog.Window(), nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                   SWP_NOMOVE | SWP_NOZORDER);
    RECT now{};
    ::GetClientRect(dialog.Window(), &now);
    // The frame keeps its thickness, so the client area must grow by the same amount as the
    // window. If the resize were limited, the shares below would be computed from a growth that
    // never happened.
    ASSERT_EQ(now.right - client.right, dx);
    ASSERT_EQ(now.bottom - client.bottom, dy);
    const int h = dx / 2;
    // Indexed by Share, so the order must match the enum: N, X, Y, H, Q, R. For a growth of 101,
    // dy is 104, h is 50, the quarter 25 and the other half 51; for 1, h is 0 and the other half
    // takes the whole pixel.
    const int share[] = {0, dx, dy, h, h / 2, dx - h};
    for (const Rule& rule : kRules) {
      SCOPED_TRACE(rule.id);
      const RECT& was = before[rule.id];
      const RECT is = ControlRect(*dialog, rule.id);
      EXPECT_EQ(is.left, was.left + share[rule.x]);
      EXPECT_EQ(is.top, was.top + share[rule.y]);
      EXPECT_EQ(is.right, was.right + share[rule.x] + share[rule.w]);
      EXPECT_EQ(is.bottom, was.bottom + share[rule.y] + share[rule.h]);
    }
    // The grid and the preview share the extra width exactly, and the
    // preview stays beside the grid with the same gap.
    const RECT grid = ControlRect(*dialog, IDC_THUMBNAILS);
    const RECT preview = ControlRect(*dialog, IDC_MAIN_PREVIEW);
    const RECT grid0 = before[IDC_THUMBNAILS];
    const RECT preview0 = before[IDC_MAIN_PREVIEW];
    // The grid widens by h and the preview by dx - h, which add up to dx for odd growths too: 50
    // and 51 for 101.
    EXPECT_EQ((grid.right - grid.left) - (grid0.right - grid0.left) + (preview.right - preview.left) -
                  (preview0.right - preview0.left),
              dx);
    EXPECT_EQ(preview.left - grid.right, preview0.left - grid0.right);
  }
}

// Checks the limit twice: as the answer the dialog gives when asked, and as the size it really
// takes when 50 by 40 is requested.
TEST_F(MainDlgPlacementTest, NeverSmallerThanTheMarker)
{
  MainDialog dialog;
  ASSERT_TRUE(dialog.Created());
  const SIZE minimum = MinimumSize(dialog);
  MINMAXINFO info{};
  dialog->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, minimum.cx);
  EXPECT_EQ(info.ptMinTrackSize.y, minimum.cy);

  ::SetWindowPos(dialog.Window(), nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
  const RECT rect = WindowRectOf(dialog.Window());
  EXPECT_EQ(rect.right - rect.left, minimum.cx);
  EXPECT_EQ(rect.bottom - rect.top, minimum.cy);
}

// An all-zero rectangle plays the part of a first run. With the corner at 0, 0 the right and
// bottom edges equal the minimum width and height, so they are compared directly.
TEST_F(MainDlgPlacementTest, FirstRunAtTheOriginAtTheSmallestSizeAndNothingSaved)
{
  StorePlacement({0, 0, 0, 0, false});
  MainDialog dialog;
  ASSERT_TRUE(dialog.Created());
  const SIZE minimum = MinimumSize(dialog);
  const RECT rect = WindowRectOf(dialog.Window());
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, minimum.cx);
  EXPECT_EQ(rect.bottom, minimum.cy);
  EXPECT_FALSE(::IsZoomed(dialog.Window()));
  // The placement resized the window before the dialog was set up: nothing
  // of it reached the settings.
  const StoredPlacement stored = ReadPlacement();
  EXPECT_EQ(stored.top, 0);
  EXPECT_EQ(stored.left, 0);
  EXPECT_EQ(stored.bottom, 0);
  EXPECT_EQ(stored.right, 0);
  EXPECT_FALSE(stored.maximised);
}

TEST_F(MainDlgPlacementTest, SavedRectangleRestored)
{
  int initialWidth = 0;
  int initialHeight = 0;
  {
    // A rectangle of one pixel makes the dialog open at its own size, which is measured here in
    // place of fixed numbers, as it depends on the font and frame. The block ends the probe before
    // the cases store their own placements.
    StorePlacement({40, 50, 41, 51, false});
    MainDialog probe;
    const RECT rect = WindowRectOf(probe.Window());
    initialWidth = rect.right - rect.left;
    initialHeight = rect.bottom - rect.top;
  }
  struct Case {
    const char* what;
    StoredPlacement stored;
    // StoredPlacement runs top, left, bottom, right, but RECT runs left, top, right, bottom. The
    // first case, {100, 120, 150, 180}, is 60 wide and 50 high at left 120, top 100, so the corner
    // pair appears swapped in the expected rectangle.
    RECT expected;
  } cases[] = {
      {"smaller than the dialog: enlarged, corner kept",
       {100, 120, 150, 180, false},
       {120, 100, 120 + initialWidth, 100 + initialHeight}},
      {"larger: as saved", {60, 70, 60 + initialHeight + 90, 70 + initialWidth + 80, false},
       {70, 60, 70 + initialWidth + 80, 60 + initialHeight + 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StorePlacement(c.stored);
    MainDialog dialog;
    const RECT rect = WindowRectOf(dialog.Window());
    EXPECT_EQ(rect.left, c.expected.left);
    EXPECT_EQ(rect.top, c.expected.top);
    EXPECT_EQ(rect.right, c.expected.right);
    EXPECT_EQ(rect.bottom, c.expected.bottom);
  }
}

TEST_F(MainDlgPlacementTest, MaximisedClosedAndRestarted)
{
  const RECT normal{80, 90, 80 + 900, 90 + 620};
  StorePlacement({normal.top, normal.left, normal.bottom, normal.right, false});
  {
    MainDialog dialog;
    ::ShowWindow(dialog.Window(), SW_SHOWMAXIMIZED);
    EXPECT_TRUE(::IsZoomed(dialog.Window()));
    // Read while the dialog is still open: the placement is stored as the window changes, not only
    // when it closes.
    const StoredPlacement stored = ReadPlacement();
    EXPECT_TRUE(stored.maximised);
    // The last normal rectangle stays.
    EXPECT_EQ(stored.left, normal.left);
    EXPECT_EQ(stored.top, normal.top);
    EXPECT_EQ(stored.right, normal.right);
    EXPECT_EQ(stored.bottom, normal.bottom);
  }
  // A second dialog takes the place of a restart; the first was destroyed at the end of the block,
  // so only the stored values can carry the state over.
  MainDialog dialog;
  EXPECT_TRUE(::IsZoomed(dialog.Window()));
  ::ShowWindow(dialog.Window(), SW_RESTORE);
  EXPECT_FALSE(::IsZoomed(dialog.Window()));
  const RECT rect = WindowRectOf(dialog.Window());
  EXPECT_EQ(rect.left, normal.left);
  EXPECT_EQ(rect.top, normal.top);
  EXPECT_EQ(rect.right, normal.right);
  EXPECT_EQ(rect.bottom, normal.bottom);
  // Restoring must clear the stored flag at once, or the next start would come up maximised again.
  EXPECT_FALSE(ReadPlacement().maximised);
}

TEST_F(MainDlgPlacementTest, MovesAndResizesSaved)
{
  StorePlacement({100, 100, 101, 101, false});
  MainDialog dialog;
  ::SetWindowPos(dialog.Window(), nullptr, 33, 44, 1000, 700, SWP_NOZORDER);
  // The store holds edges, not sizes: left 33 plus width 1000 gives 1033, and top 44 plus height
  // 700 gives 744. The move that follows leaves the size alone, so both edges shift with the
  // corner, to 1055 and 766.
  StoredPlacement stored = ReadPlacement();
  EXPECT_EQ(stored.left, 33);
  EXPECT_EQ(stored.top, 44);
  EXPECT_EQ(stored.right, 1033);
  EXPECT_EQ(stored.bottom, 744);
  ::SetWindowPos(dialog.Window(), nullptr, 55, 66, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  stored = ReadPlacement();
  EXPECT_EQ(stored.left, 55);
  EXPECT_EQ(stored.top, 66);
  EXPECT_EQ(stored.right, 1055);
  EXPECT_EQ(stored.bottom, 766);
  EXPECT_FALSE(stored.maximised);
}

// Whatever a settings store holds, the window comes up whole-sized, on the
// screen with its caption within reach.
TEST_F(MainDlgPlacementTest, AnyStoredValuesBringTheWindowOntoTheScreen)
{
  const RECT work = WorkArea();
  ASSERT_GT(work.right, work.left);
  // The extremes also strain the arithmetic: with left at INT_MIN and right at 900 the width no
  // longer fits an int, and with right at INT_MAX it is over two thousand million. A -1 or 0 as
  // right or bottom turns the rectangle inside out.
  const int values[] = {INT_MIN, -1, 0, INT_MAX};
  int checked = 0;
  for (int field = 0; field < 4; ++field) {
    for (int value : values) {
      // A sensible rectangle with one of its values replaced.
      StoredPlacement stored{100, 100, 700, 900, false};
      int* fields[] = {&stored.top, &stored.left, &stored.bottom, &stored.right};
      *fields[field] = value;
      for (bool maximised : {false, true}) {
        stored.maximised = maximised;
        SCOPED_TRACE(testing::Message() << "field " << field << " = " << value << (maximised ? ", maximised" : ""));
        StorePlacement(stored);
        MainDialog dialog;
        ASSERT_TRUE(dialog.Created());
        // The maximised rectangle would hide what became of the stored values, so the window is
        // restored first and its normal rectangle is the one checked.
        if (maximised)
          ::ShowWindow(dialog.Window(), SW_RESTORE);
        const RECT rect = WindowRectOf(dialog.Window());
        const SIZE minimum = MinimumSize(dialog);
        EXPECT_GE(rect.right - rect.left, minimum.cx);
        EXPECT_GE(rect.bottom - rect.top, minimum.cy);
        EXPECT_LE(rect.right - rect.left, 32767);
        EXPECT_LE(rect.bottom - rect.top, 32767);
        // The top edge must lie inside the work area, so the caption is not above it; sideways it
        // is enough that the window overlaps the area.
        EXPECT_GE(rect.top, work.top);
        EXPECT_LT(rect.top, work.bottom);
        EXPECT_GT(rect.right, work.left);
        EXPECT_LT(rect.left, work.right);
        ++checked;
      }
    }
  }
  // Four fields, four values and two maximised states make 32 runs.
  EXPECT_EQ(checked, 32);
}

// A rectangle saved on a larger screen, or beside this one.
TEST_F(MainDlgPlacementTest, OffScreenRectangleMovedOntoTheWorkAreaKeepingItsSize)
{
  const RECT work = WorkArea();
  // Larger than the dialog, so the union with it changes nothing.
  const int width = 950;
  const int height = 700;
  struct Case {
    const char* what;
    int left, top;
  } cases[] = {
      {"right of the screen", work.right + 500, 100},
      {"below the screen", 100, work.bottom + 10},
      {"left of the screen", work.left - width - 300, 100},
      {"above the screen", 100, work.top - 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bottom and right are built from the fixed size, so a window that was cut down or stretched
    // while being moved back fails the size checks.
    StorePlacement({c.top, c.left, c.top + height, c.left + width, false});
    MainDialog dialog;
    const RECT rect = WindowRectOf(dialog.Window());
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);
    EXPECT_GE(rect.left, work.left);
    EXPECT_GE(rect.top, work.top);
    // The whole caption height must fit above the bottom of the work area, so the window can still
    // be dragged.
    EXPECT_LE(rect.top + ::GetSystemMetrics(SM_CYCAPTION), work.bottom);
    // At least 48 pixels of the window stay left of the work area's right edge; the minimum would
    // matter only for a window narrower than that.
    EXPECT_LE(rect.left, work.right - std::min(width, 48));
  }
  // One whose caption is within reach stays where it was.
  StorePlacement({work.top + 5, work.left + 7, work.top + 5 + height, work.left + 7 + width, false});
  MainDialog dialog;
  const RECT rect = WindowRectOf(dialog.Window());
  // Only a few pixels in from the corner, so a window that was needlessly snapped to the work
  // area's edge or centred would show.
  EXPECT_EQ(rect.left, work.left + 7);
  EXPECT_EQ(rect.top, work.top + 5);
}

} // namespace
