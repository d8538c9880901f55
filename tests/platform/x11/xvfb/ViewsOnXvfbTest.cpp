// The views and previews on the X server: the thumbnail grid, the thumbnail
// popups, the preview and the JPEG options dialog are played again as their
// look tests play them, read back from the server and compared with the
// headless rendering pixel for pixel; the read-backs go to
// look/thumbnail-grid-x11.png, look/thumbnail-popups-x11.png,
// look/preview-x11.png and look/jpeg-options-x11.png. Then the server's own
// pointer drags items across a grid and turns the wheel over it, and what
// arrives is what the same input injected headless gives. GoogleTest and the
// scenes, which see the imaging library, come before Xlib, whose macros
// (None, Bool) break their declarations.
#include <gtest/gtest.h>

#include "../../../ui/GridScenes.h"
#include "../../../ui/JpegOptionsScenes.h"
#include "../../../ui/PopupScenes.h"
#include "../../../ui/PreviewScenes.h"
#include "../../../ui/TestThumbnailList.h"
#include "../../../ui/toolkit/Goldens.h"
#include "resources/ProgramResources.h"

#include "XvfbSupport.h"
#include "tests/HangCeiling.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace xvfb_test;

namespace {

using grid_scene::GridWindow;
using ui_test::TestThumbnailList;

// Far beyond what the server and the presenter need on any machine: the
// bound only keeps a lost event from hanging the run.
bool WaitLong(const std::function<bool()>& done)
{
  const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  while (std::chrono::steady_clock::now() < until) {
    PumpAll();
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string At(POINT p)
{
  return std::to_string(p.x) + " " + std::to_string(p.y);
}

// Moves the server's pointer to `at` and, over one of our windows, waits
// until the move the presenter reports is waiting in the thread's queue, so
// that it comes before anything the caller does next. Safe inside a modal
// loop: nothing is taken from the queue.
void MoveServerPointer(POINT at)
{
  ASSERT_TRUE(Xdotool("mousemove " + At(at)));
  const HWND under = WindowFromPoint(at);
  if (!under || under == GetDesktopWindow())
    return;
  const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  MSG msg{};
  while (
      !(PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE) && msg.pt.x == at.x && msg.pt.y == at.y)) {
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "the move to " << At(at) << " never arrived";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The server's pointer moved to `at`, and what followed handled.
void MovePointer(POINT at)
{
  MoveServerPointer(at);
  Settle();
}

// The pointer away from every window of the tests.
void ParkPointer()
{
  MovePointer(POINT{1790, 1130});
}

// The read-back against a golden of the headless grid tests, which are only
// read here: each channel within `levels`, and at most `farPerThousand` of
// the pixels further off (the goldens' own tolerances).
void ExpectLikeGolden(const std::string& name, const win::Picture& shown, int levels, std::size_t farPerThousand)
{
  // One with glyphs holds for the FreeType and DejaVu versions it was made
  // with.
  std::ifstream versionsIn(toolkit_test::GoldenPath(name, ".versions"));
  std::string versions;
  if (std::getline(versionsIn, versions)) {
    ASSERT_EQ(versions, gdi::FreeTypeVersion() + ", fonts-dejavu-core " + gdi::DejaVuVersion())
        << "the golden " << name << " was made with " << versions;
  }
  std::vector<std::uint32_t> expected;
  if (!toolkit_test::ReadGolden(name, shown.width, shown.height, &expected))
    return;
  std::size_t far = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((shown.pixels[i] >> shift) & 0xFF) -
                   static_cast<int>((expected[i] >> shift) & 0xFF)) > levels) {
        ++far;
        break;
      }
  EXPECT_LE(far * 1000, shown.pixels.size() * farPerThousand) << name << ": " << far << " pixels differ";
}

// The grid of the look picture with its hover tip, and beside it the same
// grid during a drag with its insert marker after a cell, as
// ThumbnailViewLook plays them at the same place.
TEST(ViewsOnXvfb, ThumbnailGridShowsAsRendered)
{
  RegisterProgramResources();
  PaintRootAsHeadless();
  ParkPointer();
  ResetInput();
  TestClock clock;
  const RECT gridArea{0, 0, grid_scene::kGridWidth, grid_scene::kGridHeight};
  TestThumbnailList list(grid_scene::kItems, {85, 85}, grid_scene::kUnloadedEvery);
  win::Picture shownTip;
  win::Picture renderedTip;
  win::Picture shownDrag;
  win::Picture renderedDrag;
  {
    GridWindow grid(list, {0, 0}, {grid_scene::kGridWidth, grid_scene::kGridHeight});
    ASSERT_NE(grid.view, nullptr);
    grid_scene::ArrangeTop(grid);
    Settle();
    // The server's pointer rests where the scene's does, so what the
    // presenter reports of it agrees with the hover played.
    MovePointer(grid.CellPoint(9, 30, 40));
    const RECT tip = grid_scene::ShowTip(grid, 9);
    ASSERT_TRUE(grid.view->GetTooltip().IsWindowVisible());
    Settle();
    // The scene the headless look shows: nothing scrolled, the tip as its
    // golden.
    EXPECT_EQ(grid.view->GetScrollPosition().y, 0);
    ExpectLikeGolden("grid-hover-tip", ReadBack(tip), 2, 5);
    shownTip = ReadBack(gridArea);
    renderedTip = win_test::Crop(win::RenderScreen(), gridArea);
    EXPECT_EQ(Differences(shownTip, renderedTip, "grid with its tip"), 0);

    MovePointer(POINT{1600, 650});
    win::InjectMouseMove({1600, 650});
    PumpAll();
    AdvanceTestClock(1000);
    PumpAll();
    Settle();
    EXPECT_FALSE(grid.view->GetTooltip().IsWindowVisible());
    // The drags of the look test in its order; the picture is the one with
    // the marker after a cell. The server's pointer plays the moves: taking
    // the capture, the drag hears where it is. The drag's own loop is
    // running: only the presenter is waited for.
    for (grid_scene::DragMarker marker : {grid_scene::kBefore, grid_scene::kAfter}) {
      grid_scene::PlayDrag(
          grid, 4, 18, marker,
          [&](int cell) {
            x11::WaitPresented();
            const win::Picture shown = ReadBack(gridArea);
            EXPECT_EQ(Differences(shown, win_test::Crop(win::RenderScreen(), gridArea), grid_scene::kDragNames[marker]),
                      0);
            // Where the server's pointer is cannot have scrolled the drag
            // or moved its marker: the cell as its golden shows it.
            EXPECT_EQ(grid.view->GetScrollPosition().y, 0);
            const CSize size = grid.view->GetCellSize();
            const POINT corner = grid.CellPoint(cell, 0, 0);
            const RECT around{corner.x - size.cx, corner.y - 10, corner.x + 2 * size.cx, corner.y + size.cy + 10};
            ExpectLikeGolden(grid_scene::kDragNames[marker], win_test::Crop(shown, around), 1, 0);
            if (marker != grid_scene::kAfter)
              return;
            shownDrag = shown;
            renderedDrag = win_test::Crop(win::RenderWindow(grid.View()), gridArea);
          },
          MoveServerPointer);
      EXPECT_TRUE(list.moves.empty());
    }
  }
  Settle();
  ASSERT_GT(shownDrag.width, 0);
  const win::Picture shown = grid_scene::SideBySide({shownTip, shownDrag});
  EXPECT_EQ(Differences(shown, grid_scene::SideBySide({renderedTip, renderedDrag}), "thumbnail-grid"), 0);
  EXPECT_TRUE(WriteLookPng(LookDir() + "/thumbnail-grid-x11.png", shown.width, shown.height, shown.pixels));
}

// The style popup, the mask popup and the texture chooser next to their
// anchors, over the work area the look test sets, so they are placed alike.
TEST(ViewsOnXvfb, ThumbnailPopupsShowAsRendered)
{
  RegisterProgramResources();
  PaintRootAsHeadless();
  ParkPointer();
  ResetInput();
  TestClock clock;
  RECT workArea{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &workArea, 0);
  win::SetWorkArea(RECT{0, 0, 1024, 740});
  std::vector<win::Picture> shownTiles;
  std::vector<win::Picture> renderedTiles;
  {
    popup_scene::LookScene scene;
    scene.settle = [] { Settle(); };
    static const char* const kNames[popup_scene::kLookPopupCount] = {"style popup", "mask popup", "texture chooser"};
    scene.Play([&](popup_scene::LookPopup which, const RECT& area) {
      x11::WaitPresented();
      const win::Picture shown = ReadBack(area);
      const win::Picture rendered = popup_scene::CropScreen(win::RenderScreen(), area);
      EXPECT_EQ(Differences(shown, rendered, kNames[which]), 0);
      shownTiles.push_back(shown);
      renderedTiles.push_back(rendered);
    });
  }
  Settle();
  win::SetWorkArea(workArea);
  ASSERT_EQ(shownTiles.size(), static_cast<std::size_t>(popup_scene::kLookPopupCount));
  EXPECT_EQ(CThumbnailPopup::LiveCount(), 0);
  EXPECT_EQ(popup_scene::LiveBars(), 0);
  const win::Picture shown = popup_scene::LookSheet(shownTiles);
  EXPECT_EQ(Differences(shown, popup_scene::LookSheet(renderedTiles), "thumbnail-popups"), 0);
  EXPECT_TRUE(WriteLookPng(LookDir() + "/thumbnail-popups-x11.png", shown.width, shown.height, shown.pixels));
}

// Each preview of the sheet read back from the server while it shows; the
// sheet made of them equals the one the look test writes.
TEST(ViewsOnXvfb, PreviewShowsAsRendered)
{
  PaintRootAsHeadless();
  ParkPointer();
  ResetInput();
  TestClock clock;
  int tiles = 0;
  const win::Picture shown = preview_scene::PreviewSheet([&](HWND preview, const win::Picture& rendered) {
    Settle();
    const RECT area = WindowArea(preview);
    const win::Picture back = ReadBack(area);
    const std::string what = "preview " + std::to_string(++tiles);
    EXPECT_EQ(Differences(back, win_test::Crop(win::RenderScreen(), area), what.c_str()), 0);
    EXPECT_EQ(Differences(back, rendered, what.c_str()), 0);
    return back;
  });
  Settle();
  EXPECT_EQ(tiles, 6);
  EXPECT_EQ(Differences(shown, preview_scene::PreviewSheet(), "preview"), 0);
  EXPECT_TRUE(WriteLookPng(LookDir() + "/preview-x11.png", shown.width, shown.height, shown.pixels));
}

// Dialog 113 over the photo at quality 10, read back from inside its own
// loop once its first run has shown the picture.
TEST(ViewsOnXvfb, JpegOptionsShowAsRendered)
{
  PaintRootAsHeadless();
  ParkPointer();
  ResetInput();
  TestClock clock;
  win::Picture shown;
  win::Picture rendered;
  std::string sizeLine;
  const INT_PTR result = jpeg_options_scene::Show([&](HWND window) {
    x11::WaitPresented();
    const RECT area = WindowArea(window);
    shown = ReadBack(area);
    rendered = win::RenderWindow(window);
    sizeLine = loop_script::ItemText(window, IDC_JPEG_FILE_SIZE);
    EXPECT_EQ(Differences(shown, win_test::Crop(win::RenderScreen(), area), "jpeg-options on the screen"), 0);
  });
  Settle();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(sizeLine.rfind("File Size: ", 0), 0u) << sizeLine;
  ASSERT_GT(shown.width, 0);
  EXPECT_EQ(Differences(shown, rendered, "jpeg-options"), 0);
  EXPECT_TRUE(WriteLookPng(LookDir() + "/jpeg-options-x11.png", shown.width, shown.height, shown.pixels));
}

// What a grid over a fresh list ends with after the same user's input.
struct GridOutcome {
  std::vector<std::pair<std::vector<int>, int>> moves;
  std::vector<std::string> captions;
  std::set<int> selection;
  int current = -1;
  std::vector<int> selChanges;
  std::vector<int> scrolled;

  bool operator==(const GridOutcome&) const = default;
};

// Three items chosen with a click and two Ctrl+clicks, dragged by one of
// them to the left half of item 9, then the wheel turned a notch down and a
// notch up over the grid: by the server's pointer (`server`) or injected as
// the headless tests play it. A click's press, the moves and the release are
// all given before the view takes any of them, so what it sees does not
// depend on how fast either side runs.
GridOutcome PlayDragAndWheel(bool server)
{
  GridOutcome outcome;
  TestThumbnailList list(40);
  GridWindow grid(list, POINT{100, 100}, SIZE{400, 300});
  if (!grid.view) {
    ADD_FAILURE() << "no grid";
    return outcome;
  }
  SetFocus(grid.View());
  Settle();
  const auto click = [&](int i, bool ctrl) {
    const POINT at = grid.CellCentre(i);
    if (server) {
      EXPECT_TRUE(Xdotool(std::string(ctrl ? "keydown ctrl " : "") + "mousemove " + At(at) + " click 1" +
                          (ctrl ? " keyup ctrl" : "")));
      EXPECT_TRUE(WaitLong([&] { return grid.view->GetCurrent() == i && GetKeyState(VK_CONTROL) >= 0; })) << i;
    } else {
      if (ctrl)
        win::InjectKey(VK_CONTROL, true);
      win::InjectMouseMove(at);
      win::InjectMouseButton(win::MouseButton::Left, true);
      win::InjectMouseButton(win::MouseButton::Left, false);
      if (ctrl)
        win::InjectKey(VK_CONTROL, false);
      PumpAll();
    }
    // No press that follows makes a double click of this one.
    AdvanceTestClock(1000);
    PumpAll();
  };
  click(2, false);
  click(6, true);
  click(5, true);

  const POINT from = grid.CellCentre(5);
  const POINT away{from.x + 20, from.y};
  const POINT to = grid.CellPoint(9, 10, 40);
  if (server) {
    EXPECT_TRUE(Xdotool("mousemove " + At(from) + " mousedown 1 mousemove " + At(away) + " mousemove " + At(to) +
                        " mouseup 1"));
    EXPECT_TRUE(WaitLong([&] { return !list.moves.empty() && !grid.view->IsDragging(); }));
  } else {
    win::InjectMouseMove(from);
    win::InjectMouseButton(win::MouseButton::Left, true);
    win::InjectMouseMove(away);
    win::InjectMouseMove(to);
    win::InjectMouseButton(win::MouseButton::Left, false);
    PumpAll();
  }
  AdvanceTestClock(1000);
  PumpAll();

  const POINT over = grid.CellCentre(10);
  for (const int notch : {-1, 1}) {
    const int before = grid.view->GetScrollPosition().y;
    if (server) {
      // X buttons 4 and 5 are the wheel's notches away from and towards
      // the user.
      EXPECT_TRUE(Xdotool("mousemove " + At(over) + " click " + (notch < 0 ? "5" : "4")));
      EXPECT_TRUE(WaitLong([&] { return grid.view->GetScrollPosition().y != before; })) << notch;
      Settle();
      // The scrolled grid shows on the server as the layer renders it.
      const RECT area = WindowArea(grid.host);
      EXPECT_EQ(Differences(ReadBack(area), win_test::Crop(win::RenderScreen(), area), "scrolled grid"), 0);
    } else {
      win::InjectMouseMove(over);
      win::InjectMouseWheel(notch * WHEEL_DELTA);
      PumpAll();
    }
    outcome.scrolled.push_back(grid.view->GetScrollPosition().y);
  }

  outcome.moves = list.moves;
  outcome.captions = list.Captions();
  outcome.selection = grid.view->GetSelection();
  outcome.current = grid.view->GetCurrent();
  outcome.selChanges = grid.Sent(TVM_SELCHANGE);
  return outcome;
}

TEST(ViewsOnXvfb, ADragAndTheWheelByTheServersPointerArriveAsHeadless)
{
  RegisterProgramResources();
  PaintRootAsHeadless();
  ParkPointer();
  ResetInput();
  TestClock clock;
  const GridOutcome injected = PlayDragAndWheel(false);
  ResetInput();
  const GridOutcome fromServer = PlayDragAndWheel(true);
  ParkPointer();
  ResetInput();

  // The drop: the three selected items, in their order, before item 9.
  ASSERT_EQ(fromServer.moves.size(), 1u);
  EXPECT_EQ(fromServer.moves[0].first, (std::vector<int>{2, 5, 6}));
  EXPECT_EQ(fromServer.moves[0].second, 9);
  EXPECT_EQ(fromServer.selection, (std::set<int>{6, 7, 8}));
  EXPECT_EQ(fromServer.current, 6);
  // A notch of the wheel scrolls 120 pixels down, the next back up.
  EXPECT_EQ(fromServer.scrolled, (std::vector<int>{120, 0}));

  EXPECT_EQ(fromServer.moves, injected.moves);
  EXPECT_EQ(fromServer.captions, injected.captions);
  EXPECT_EQ(fromServer.selection, injected.selection);
  EXPECT_EQ(fromServer.current, injected.current);
  EXPECT_EQ(fromServer.selChanges, injected.selChanges);
  EXPECT_EQ(fromServer.scrolled, injected.scrolled);
}

} // namespace
