// The thumbnail grid against its goldens (the 1,000-item grid at the top and
// at the end, its hover tip, a drag's insert markers, the style popup's and
// the mask chooser's cells), and all of it in look/thumbnail-grid.png. After
// a deliberate change of the look, look at the pictures and rewrite the
// goldens with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/ui_tests --gtest_filter='ThumbnailViewLook*'
#include "GridScenes.h"
#include "toolkit/Goldens.h"

#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using grid_scene::GridWindow;
using ui_test::TestThumbnailList;

// Cells and pictures without text: each channel within 1 level of the
// golden (the canvas's anti-aliased outlines).
void ExpectWithinOneLevel(const std::string& name, const win::Picture& picture)
{
  if (toolkit_test::RewritingGoldens()) {
    std::filesystem::create_directories(QUILLIX_GOLDEN_DIR);
    ASSERT_TRUE(WriteLookPng(toolkit_test::GoldenPath(name, ".png"), picture.width, picture.height, picture.pixels));
    return;
  }
  std::vector<std::uint32_t> expected;
  if (!toolkit_test::ReadGolden(name, picture.width, picture.height, &expected))
    return;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((picture.pixels[i] >> shift) & 0xFF) -
                   static_cast<int>((expected[i] >> shift) & 0xFF)) > 1) {
        ++differ;
        break;
      }
  EXPECT_EQ(differ, 0u) << name << ": " << differ << " pixels differ by more than one level";
}

void ExpectNearGolden(const std::string& name, const win::Picture& picture)
{
  toolkit_test::ExpectNearGolden(name, picture.width, picture.height, picture.pixels);
}

win::Picture Client(HWND window)
{
  return win_test::Crop(win::RenderWindow(window), RECT{0, 0, grid_scene::kGridWidth, grid_scene::kGridHeight});
}

class ThumbnailViewLook : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterProgramResources();
    win_test::ResetInput();
  }
  void TearDown() override { win_test::ResetInput(); }

  grid_scene::WideScreen screen_;
  win_test::TestClock clock_;
};

TEST_F(ThumbnailViewLook, GridAtTheTopAndAtTheEndWithTipAndDragMarkers)
{
  TestThumbnailList list(grid_scene::kItems, {85, 85}, grid_scene::kUnloadedEvery);
  GridWindow grid(list, {0, 0}, {grid_scene::kGridWidth, grid_scene::kGridHeight});
  ASSERT_NE(grid.view, nullptr);
  grid_scene::ArrangeTop(grid);
  const win::Picture top = Client(grid.View());
  ExpectWithinOneLevel("grid-top", top);
  // Every paint points the loader at the first unloaded item from the top.
  ASSERT_FALSE(list.loadRequests.empty());
  EXPECT_EQ(list.loadRequests.back(), grid_scene::kUnloadedEvery - 1);

  const RECT tip = grid_scene::ShowTip(grid, 9);
  ASSERT_TRUE(grid.view->GetTooltip().IsWindowVisible());
  const win::Picture screen = win::RenderScreen();
  ExpectNearGolden("grid-hover-tip", win_test::Crop(screen, tip));
  // The look: the grid with its tip, as the screen shows it.
  const win::Picture withTip = win_test::Crop(screen, RECT{0, 0, grid_scene::kGridWidth, grid_scene::kGridHeight});

  // The drag beside it, each marker cropped around its cell for its golden.
  win::InjectMouseMove({1600, 650});
  win_test::PumpAll();
  AdvanceTestClock(1000);
  win_test::PumpAll();
  win::Picture dragging;
  const struct {
    grid_scene::DragMarker marker;
    int target;
  } drags[] = {{grid_scene::kBefore, 18}, {grid_scene::kAfter, 18}, {grid_scene::kRowEnd, 23}};
  for (const auto& drag : drags) {
    grid_scene::PlayDrag(grid, 4, drag.target, drag.marker, [&](int cell) {
      const CSize size = grid.view->GetCellSize();
      const POINT corner = grid.CellPoint(cell, 0, 0);
      POINT origin{0, 0};
      ClientToScreen(grid.View(), &origin);
      const RECT around{corner.x - origin.x - size.cx, corner.y - origin.y - 10, corner.x - origin.x + 2 * size.cx,
                        corner.y - origin.y + size.cy + 10};
      const win::Picture whole = Client(grid.View());
      ExpectWithinOneLevel(grid_scene::kDragNames[drag.marker], win_test::Crop(whole, around));
      if (drag.marker == grid_scene::kAfter)
        dragging = whole;
    });
    // Esc left the order and the selection as they were.
    EXPECT_TRUE(list.moves.empty());
  }
  const std::set<int> pressed{3, 4, 5, 11, 12};
  EXPECT_EQ(grid.view->GetSelection(), pressed);

  grid_scene::ArrangeEnd(grid);
  const win::Picture end = Client(grid.View());
  ExpectWithinOneLevel("grid-end", end);

  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  const win::Picture sheet = grid_scene::SideBySide({withTip, dragging});
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/thumbnail-grid.png", sheet.width, sheet.height,
                           sheet.pixels));
}

TEST_F(ThumbnailViewLook, StylePopupCellsShowShortenedCaptionsAndSizes)
{
  TestThumbnailList list(8, {120, 120});
  for (std::size_t i = 0; i < list.items.size(); ++i)
    list.items[i].caption = grid_scene::kStyleCaptions[i];
  GridWindow grid(list, {0, 0}, {4 * 130, 400}, grid_scene::StylePopupSettings);
  ASSERT_NE(grid.view, nullptr);
  EXPECT_EQ(grid.view->GetColumns(), 4);
  grid.view->SelectItem(2);
  SetFocus(grid.View());
  InvalidateRect(grid.View(), nullptr, FALSE);
  win_test::PumpAll();
  UpdateWindow(grid.View());
  const win::Picture picture = win::RenderWindow(grid.View());
  ExpectNearGolden("grid-style-popup", picture);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/thumbnail-grid-style-popup.png", picture.width,
                           picture.height, picture.pixels));
}

TEST_F(ThumbnailViewLook, MaskChooserTintsTheSelectedMask)
{
  TestThumbnailList list(8, {80, 60}, 0, true);
  GridWindow grid(list, {0, 0}, {4 * 90, 2 * 70}, grid_scene::MaskChooserSettings);
  ASSERT_NE(grid.view, nullptr);
  grid.view->SelectItem(1);
  InvalidateRect(grid.View(), nullptr, FALSE);
  UpdateWindow(grid.View());
  const win::Picture picture = win::RenderWindow(grid.View());
  ExpectWithinOneLevel("grid-mask-chooser", picture);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/thumbnail-grid-mask-chooser.png", picture.width,
                           picture.height, picture.pixels));
}

} // namespace
