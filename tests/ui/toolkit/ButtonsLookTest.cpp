// The owner-drawn buttons as they show: each kind in each state over the
// striped panel, and the classic painters, against goldens, with the pixels
// that tell each state of the image button; and look/toolkit-buttons.png.
#include "ButtonsLook.h"
#include "../../platform/win/WinTestSupport.h"
#include "Goldens.h"

#include "imaging/pixel/LibraryTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace buttons_scene;

COLORREF At(const win::Picture& p, int x, int y)
{
  const std::uint32_t w = p.pixels.at(static_cast<std::size_t>(y) * p.width + x);
  return RGB((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
}

// Tiles side by side on one strip, for a golden.
win::Picture Strip(const std::vector<win::Picture>& tiles)
{
  int width = 0;
  int height = 0;
  for (const win::Picture& t : tiles) {
    width += t.width;
    height = std::max(height, t.height);
  }
  win::Picture strip{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0)};
  int x = 0;
  for (const win::Picture& t : tiles) {
    for (int row = 0; row < t.height; ++row)
      std::copy_n(t.pixels.begin() + static_cast<std::ptrdiff_t>(row) * t.width, t.width,
                  strip.pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + x);
    x += t.width;
  }
  return strip;
}

TEST(ButtonsLook, EveryKindInEveryStateAndThePainters)
{
  ASSERT_EQ(InitImagingLibrary(), 0);
  ResetThemeAccessForTesting();
  win_test::TestClock clock;
  win_test::ResetInput();
  std::vector<std::vector<win::Picture>> tiles(kKindCount + 1);
  RECT panel{};
  ButtonsSheet sheet;
  {
    ButtonsLookScene scene;
    ::GetWindowRect(scene.panel.m_hWnd, &panel);
    scene.Play([&](int kind, int state, const RECT& area) {
      win::Picture tile = CropScreen(win::RenderScreen(), area);
      sheet.Put(kind, state, tile);
      tiles[kind].push_back(std::move(tile));
    });
    EXPECT_EQ(scene.panel.clicks, 0) << "no state was made with a click";
  }
  const win::Picture look = sheet.Picture();
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  ASSERT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/toolkit-buttons.png", look.width, look.height, look.pixels));

  const char* names[] = {"themed-button", "image-button", "colour-button", "drop-list-button", "button-painters"};
  for (int kind = 0; kind <= kKindCount; ++kind) {
    const win::Picture strip = Strip(tiles[kind]);
    // Only the themed and drop-list buttons draw text.
    if (kind == kThemed || kind == kDropList)
      toolkit_test::ExpectNearGolden(names[kind], strip.width, strip.height, strip.pixels);
    else
      toolkit_test::ExpectExactGolden(names[kind], strip.width, strip.height, strip.pixels);
  }

  // The image button's tile: 4 pixels of the panel's stripes around the
  // button, whose corner shows the frame, if any, and whose next pixel in
  // shows the gradient, if any, or the stripes the panel painted there.
  const auto& image = tiles[kImage];
  ASSERT_EQ(image.size(), static_cast<size_t>(kStateCount));
  const int left = 110 - 4;
  const int top = 10 - 4;
  auto stripe = [&](int x, int y) { return StripeAt(left + x, top + y); };
  struct Case {
    int state;
    COLORREF corner;
    COLORREF inside;
  };
  const Case cases[] = {
      {kNormal, stripe(4, 4), stripe(5, 5)},          {kHot, RGB(63, 93, 56), RGB(255, 244, 204)},
      {kPressed, RGB(63, 93, 56), RGB(255, 145, 78)}, {kDisabled, stripe(4, 4), stripe(5, 5)},
      {kFocused, RGB(135, 176, 126), stripe(5, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kStateNames[c.state]);
    const win::Picture& tile = image[c.state];
    EXPECT_EQ(At(tile, 0, 0), stripe(0, 0));
    EXPECT_EQ(At(tile, 4, 4), c.corner);
    EXPECT_EQ(At(tile, 5, 5), c.inside);
  }
  // The white middle of the picture (its pixel 12, 12) lands on the button's
  // pixel 14, 14: as it is when hot, and when pressed one pixel further,
  // multiplied into the gradient, whose row 15 it leaves as it was.
  EXPECT_EQ(At(image[kHot], 4 + 14, 4 + 14), RGB(255, 255, 255));
  auto step = [](int from, int to) { return static_cast<BYTE>(from + (to - from) * 14 / 26); };
  EXPECT_EQ(At(image[kPressed], 4 + 15, 4 + 15), RGB(step(255, 255), step(145, 211), step(78, 142)));
  // Hot and pressed differ by the shift, the gradient and the multiply.
  EXPECT_NE(image[kHot].pixels, image[kPressed].pixels);
  EXPECT_NE(image[kNormal].pixels, image[kDisabled].pixels);
}

} // namespace
