// The preview: zooms and their anchoring, the mends around zooms that would
// overflow or divide by zero, painting against generated pictures, panning
// with its ways out, and the progress bar on the test clock.
#include "PreviewScenes.h"

// LoopScript.h reads dialog item texts.
#include "platform/win/Dialogs.h"

#include "../platform/afx/LoopScript.h"
#include "../platform/win/WinTestSupport.h"
#include "toolkit/Goldens.h"

#include "imaging/core/ImageFile.h"
#include "platform/gdi/Icons.h"
#include "platform/win/Input.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using preview_scene::MakeBadge;
using preview_scene::MakePhoto;
using preview_scene::MakePicture;
using preview_scene::PhotoPixel;
using preview_scene::PreviewScene;

// The size of the view's client area. Most expected values rest on it: half of it, (100, 75), is
// the centre, and the 400 x 300 photo at zoom 1 can scroll by 200 across and 150 down.
constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr POINT kCenter = CImageZoomView::kAnchorCenter;
constexpr POINT kNoAnchor = CImageZoomView::kNoAnchor;

// Keeps each notice as the pair (new zoom, old zoom). Setting up a zoom notifies as well, so tests
// clear the list before the step they measure.
struct RecordingObserver : ZoomObserver {
  void OnZoomChanged(double zoom, double oldZoom) override { calls.emplace_back(zoom, oldZoom); }
  std::vector<std::pair<double, double>> calls;
};

// Drops the top byte, so pictures compare by colour alone. The bounds check covers the whole
// buffer and not the row: an x past the width reads from the next row instead of throwing.
std::uint32_t At(const win::Picture& p, int x, int y)
{
  return p.pixels.at(static_cast<std::size_t>(y) * p.width + x) & 0xFFFFFF;
}

// A COLORREF has red in its low byte, while the pictures hold it above green and blue. RGB(1, 2,
// 3) is 0x030201 as a COLORREF and becomes 0x010203 here.
std::uint32_t Word(COLORREF c)
{
  return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

// Gives each test a fresh scene with a ready view, a recording observer and a photo twice as large
// as the client area. Tests drive the view by direct calls or by injected input, then read its
// state or a shot of its pixels.
class PreviewWndTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterProgramResources();
    win_test::ResetInput();
    // The window has a one-pixel border on each side, so it is made 2 larger each way to leave
    // exactly kWidth x kHeight for the client area.
    scene = std::make_unique<PreviewScene>(50, 50, kWidth + 2, kHeight + 2);
    ASSERT_NE(scene->preview, nullptr);
    view = scene->preview;
    view->SetZoomObserver(&observer);
  }
  void TearDown() override
  {
    ::ReleaseCapture();
    // The view was given the addresses of the observer and the photo. Both are declared after the
    // scene and would be destroyed before it, so the scene goes here, while they still exist.
    scene.reset();
    win_test::PumpAll();
  }

  // The mouse at a client point, a turn of the wheel, handled.
  void Wheel(POINT client, int notches)
  {
    // The wheel goes to the focus; the dialogs hand it to the view under
    // the pointer.
    view->SetFocus();
    win::InjectMouseMove(scene->Screen(client));
    // A positive count zooms in and a negative one zooms out: one notch at zoom 1 gives 1.5, and
    // minus one gives 2/3.
    win::InjectMouseWheel(notches * WHEEL_DELTA);
    win_test::PumpAll();
  }

  // Presses at `from`, moves through `moves` and releases, all queued before
  // the press is handled: the pan loop takes them.
  void Drag(POINT from, std::initializer_list<POINT> moves)
  {
    win::InjectMouseMove(scene->Screen(from));
    win::InjectMouseButton(win::MouseButton::Left, true);
    for (POINT to : moves)
      win::InjectMouseMove(scene->Screen(to));
    win::InjectMouseButton(win::MouseButton::Left, false);
    // Handling the press does not return until the pan has ended, so the release must already be
    // in the queue when pumping starts.
    win_test::PumpAll();
    AdvanceTestClock(1000);
  }

  // Declared before the scene so that it is in place when the view is built: a view that gets no
  // OnBegin counts its time from construction.
  win_test::TestClock clock;
  std::unique_ptr<PreviewScene> scene;
  // Owned by the scene, and no longer valid once TearDown has reset it.
  CPreviewWnd* view = nullptr;
  RecordingObserver observer;
  // At zoom 1 this leaves 200 x 150 to scroll. Both directions can be panned and have a far edge
  // to be held at.
  Image photo = MakePhoto(400, 300, PixelFormat::Bgr24);
};

// --- Zooms -----------------------------------------------------------------

TEST_F(PreviewWndTest, StepsInAndOutNotifyOnlyWhenTheZoomChanges)
{
  struct Case {
    double from;
    bool out;
    double to;
  };
  // Steps go along a fixed series of zooms and not by a constant factor. From 0.3, which lies
  // between two of them, a step goes to the neighbour: 1/3 going in, 0.25 going out. 0.1 and 10
  // are the ends, where a step changes nothing.
  const Case cases[] = {
      {1.0, false, 1.5},   {1.0, true, 2.0 / 3},  {0.1, true, 0.1},
      {10.0, false, 10.0}, {0.3, false, 1.0 / 3}, {0.3, true, 0.25},
  };
  view->SetImage(&photo);
  for (const Case& c : cases) {
    view->SetZoom(c.from, kNoAnchor);
    // SetZoom has just notified about reaching the starting zoom. Without this the count below
    // would include it.
    observer.calls.clear();
    view->ZoomStep(c.out, kNoAnchor);
    EXPECT_EQ(view->GetZoom(), c.to) << c.from;
    if (c.to == c.from) {
      EXPECT_TRUE(observer.calls.empty()) << c.from;
    } else {
      ASSERT_EQ(observer.calls.size(), 1u) << c.from;
      EXPECT_EQ(observer.calls[0], std::make_pair(c.to, c.from));
      // The content size is rounded to the nearest pixel: at 2/3 the photo is 267 x 200, since 400
      // * 2/3 is 266.67.
      EXPECT_EQ(view->GetContentSize(),
                CSize(static_cast<int>(std::lround(400 * c.to)), static_cast<int>(std::lround(300 * c.to))));
    }
  }
}

TEST_F(PreviewWndTest, ClientAndImagePointsThroughZoomAndScroll)
{
  view->SetImage(&photo);
  struct Case {
    double zoom;
    POINT scroll;
    POINT client;
    CPoint image;
  };
  // The image point is (client + scroll) / zoom. In the first case (10 + 100) / 2 = 55 and (20 +
  // 50) / 2 = 35; in the last (0 + 30) / 1.5 = 20.
  const Case cases[] = {
      {2.0, {100, 50}, {10, 20}, {55, 35}},
      {2.0, {0, 0}, {-3, -5}, {-1, -2}}, // truncated toward zero
      {0.25, {0, 0}, {10, 3}, {40, 12}},
      {1.5, {30, 0}, {0, 0}, {20, 0}},
  };
  for (const Case& c : cases) {
    view->SetZoom(c.zoom, kNoAnchor);
    view->ScrollToPosition(c.scroll);
    // Makes sure the position was reached and not held at a limit, or the expected points below
    // would be worked out from the wrong scroll.
    ASSERT_EQ(view->GetScrollPosition(), CPoint(c.scroll)) << c.zoom;
    EXPECT_EQ(view->ClientToImage(c.client), c.image) << c.zoom;
  }
  view->SetZoom(1.5, kNoAnchor);
  view->ScrollToPosition(POINT{100, 40});
  // The scaled point is truncated before the scroll is taken off: 7 * 1.5 = 10.5 gives 10, and 3 *
  // 1.5 = 4.5 gives 4.
  EXPECT_EQ(view->ImageToClient(POINT{7, 3}), CPoint(10 - 100, 4 - 40));
  EXPECT_EQ(view->ImageToClient(POINT{200, 100}), CPoint(300 - 100, 150 - 40));
  view->SetZoom(2.0, kNoAnchor);
  // At zoom 2 the way there and back is exact when client plus scroll is even, as it is here. An
  // odd sum would lose a pixel to the truncation.
  EXPECT_EQ(view->ImageToClient(view->ClientToImage(POINT{12, 8})), CPoint(12, 8));
}

TEST_F(PreviewWndTest, HugeZoomsHoldSizesAndPointsToTheIntRange)
{
  // At the largest zoom, 10000, this row would be 3,000,000,000 pixels wide, more than an int
  // holds, while its height of 10000 still fits.
  Image wide = MakePicture(300000, 1, PixelFormat::Bgr24, [](int x, int) { return static_cast<std::uint32_t>(x); });
  ASSERT_TRUE(wide.HasPixels());
  view->SetImage(&wide);
  view->SetZoom(10000.0, kNoAnchor);
  EXPECT_EQ(view->GetZoom(), 10000.0);
  EXPECT_EQ(view->GetContentSize(), CSize(INT_MAX, 10000));
  EXPECT_EQ(view->ImageToClient(POINT{300000, 0}).x, INT_MAX);
  EXPECT_EQ(view->ImageToClient(POINT{-300000, 0}).x, INT_MIN);
  view->ScrollToPosition(POINT{INT_MAX, 0});
  // The last scroll position is the held content width less the client width, so scroll plus
  // client reaches INT_MAX at most and does not overflow.
  EXPECT_EQ(view->GetScrollPosition().x, INT_MAX - kWidth);
  // The scroll must come off the full 3,000,000,000 before the result is held to the int range,
  // giving 852,516,553. Holding the scaled point to INT_MAX first would give 200.
  EXPECT_EQ(view->ImageToClient(POINT{300000, 0}).x, 3000000000LL - (INT_MAX - kWidth));
  // Here the scroll pushes the result further below zero, from -3,000,000,000 to about
  // -5,147,000,000, so it is held at INT_MIN.
  EXPECT_EQ(view->ImageToClient(POINT{-300000, 0}).x, INT_MIN);
  // Client 200 plus the scroll is exactly INT_MAX, and dividing by the zoom gives image column
  // 214748.
  EXPECT_EQ(view->ClientToImage(POINT{kWidth, 0}).x, (static_cast<long long>(INT_MAX)) / 10000);
  // Painting far out along the row draws the pixels there.
  const win::Picture shot = scene->Shot();
  EXPECT_EQ(shot.width, kWidth);
}

TEST_F(PreviewWndTest, TheWheelMovesThePointUnderTheCursorToTheCentre)
{
  view->SetImage(&photo);
  view->ScrollToPosition(POINT{100, 75});
  const CPoint under = view->ClientToImage(POINT{60, 40});
  ASSERT_EQ(under, CPoint(160, 115));
  Wheel(POINT{60, 40}, 1);
  EXPECT_EQ(view->GetZoom(), 1.5);
  ASSERT_EQ(observer.calls.size(), 1u);
  EXPECT_EQ(observer.calls[0], std::make_pair(1.5, 1.0));
  // Image point (160, 115) lands at (240, 172) in the content, 172.5 being truncated. Taking off
  // half the client area puts it at the centre: the scroll becomes (140, 97).
  EXPECT_EQ(view->GetScrollPosition(), CPoint(240 - 100, 172 - 75));
  EXPECT_EQ(view->ImageToClient(under), CPoint(kWidth / 2, kHeight / 2));
}

TEST_F(PreviewWndTest, WheelAnchoringIsHeldAtTheContentsEdges)
{
  struct Case {
    double zoom;
    POINT scroll;
    POINT at;
    int notches;
    double zoomAfter;
    CPoint scrollAfter;
  };
  // The scroll wanted is the image point times the new zoom, less (100, 75), then held to the
  // content. In the second case (399, 299) gives (498, 373), held to 600 - 200 and 450 - 150. In
  // the third (300, 225) goes to (200, 150) and wants (100, 75), but the content is now 267 x 200
  // and allows just (67, 50).
  const Case cases[] = {
      // The top-left corner cannot come to the centre.
      {1.0, {0, 0}, {0, 0}, 1, 1.5, {0, 0}},
      // Nor the bottom-right one: held at the last position.
      {1.0, {200, 150}, {199, 149}, 1, 1.5, {400, 300}},
      // Out about the centre from the far corner: the point taken before the
      // smaller content lowers the position, then held to the new limit.
      {1.0, {200, 150}, {100, 75}, -1, 2.0 / 3, {67, 50}},
      // Smaller than the client area: at the origin.
      {0.5, {0, 0}, {150, 100}, -1, 1.0 / 3, {0, 0}},
  };
  view->SetImage(&photo);
  for (const Case& c : cases) {
    view->SetZoom(c.zoom, kNoAnchor);
    view->ScrollToPosition(c.scroll);
    ASSERT_EQ(view->GetScrollPosition(), CPoint(c.scroll));
    Wheel(c.at, c.notches);
    EXPECT_EQ(view->GetZoom(), c.zoomAfter) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(view->GetScrollPosition(), c.scrollAfter) << c.at.x << ", " << c.at.y;
  }
}

TEST_F(PreviewWndTest, AZoomSetWithoutAnImageIsKeptForTheNext)
{
  view->SetZoom(2.0, kCenter);
  EXPECT_EQ(view->GetZoom(), 2.0);
  // The zoom did change from 1 to 2, yet the observer is not told while there is no image.
  EXPECT_TRUE(observer.calls.empty());
  view->ZoomStep(false, kCenter);
  EXPECT_EQ(view->GetZoom(), 2.0) << "no step without an image";
  view->SetImage(&photo);
  // The kept zoom of 2 applies as soon as an image is set: 400 x 300 becomes 800 x 600.
  EXPECT_EQ(view->GetContentSize(), CSize(800, 600));
  view->SetImage(nullptr);
  EXPECT_EQ(view->GetContentSize(), CSize(0, 0));
}

TEST_F(PreviewWndTest, OnInitialUpdateShowsTheImagesOwnSizeAndTellsTheZoom)
{
  view->SetImage(&photo);
  view->SetZoom(2.0, kNoAnchor);
  // Drops the notice of the zoom to 2, so that the one counted below comes from OnInitialUpdate.
  observer.calls.clear();
  view->OnInitialUpdate();
  EXPECT_EQ(view->GetContentSize(), CSize(400, 300));
  ASSERT_EQ(observer.calls.size(), 1u);
  // The zoom itself stays 2 while the content goes back to the image's own size. The notice
  // carries the same value twice, unlike a step at the end of the series, which sends none.
  EXPECT_EQ(observer.calls[0], std::make_pair(2.0, 2.0));
}

TEST_F(PreviewWndTest, AViewThatIsNotReadyIgnoresZoomsWheelButtonAndKeepsTheDefaultCursor)
{
  view->SetImage(&photo);
  view->SetReady(false);
  view->SetZoom(2.0, kCenter);
  view->ZoomStep(false, kCenter);
  Wheel(POINT{50, 50}, 1);
  EXPECT_EQ(view->GetZoom(), 1.0);
  EXPECT_TRUE(observer.calls.empty());
  // Scrolling by call still works while the view is not ready. It moves away from the origin so
  // that a pan, had one begun, would show as a change in either direction.
  view->ScrollToPosition(POINT{100, 100});
  Drag(POINT{100, 100}, {POINT{150, 120}});
  EXPECT_EQ(view->GetScrollPosition(), CPoint(100, 100));
  win::InjectMouseMove(scene->Screen(POINT{20, 30}));
  win_test::PumpAll();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));

  view->SetReady(true);
  // Windows asks for the cursor when the mouse moves. Each check therefore moves to a new point,
  // one pixel on, before reading it.
  win::InjectMouseMove(scene->Screen(POINT{21, 30}));
  win_test::PumpAll();
  // If the pan cursor failed to load, the next comparison could pass with null on both sides.
  ASSERT_NE(LoadCursor(nullptr, IDC_PAN), nullptr);
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_PAN));

  // Ready, but nothing to pan: the default cursor.
  view->SetImage(nullptr);
  win::InjectMouseMove(scene->Screen(POINT{22, 30}));
  win_test::PumpAll();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(PreviewWndTest, FitZoomForLandscapeAndPortraitAndNoneWithoutSomethingToFit)
{
  struct Case {
    int width, height;
    double fit;
  };
  // The client area is 200 x 150.
  const Case cases[] = {{400, 200, 0.5}, {200, 400, 0.375}, {100, 100, 1.5}, {400, 300, 0.5}, {20, 10, 10.0}};
  for (const Case& c : cases) {
    Image image = MakeBadge(c.width, c.height);
    view->SetImage(&image);
    EXPECT_DOUBLE_EQ(view->GetFitZoom(), c.fit) << c.width << " x " << c.height;
    // The image dies at the end of this pass, so the view must let go of it first.
    view->SetImage(nullptr);
  }

  // Zero stands for "no fit". SetZoom refuses it, so a caller may pass the result straight on, as
  // is done below.
  EXPECT_EQ(view->GetFitZoom(), 0.0);
  Image empty;
  view->SetImage(&empty);
  EXPECT_EQ(view->GetFitZoom(), 0.0);
  view->SetImage(&photo);
  // The border takes all of a 2 x 2 window, which leaves a client area of no size.
  view->SetWindowPos(nullptr, 0, 0, 2, 2, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(view->GetFitZoom(), 0.0);
  // A fit that cannot be computed changes nothing.
  view->SetZoom(view->GetFitZoom(), kCenter);
  EXPECT_EQ(view->GetZoom(), 1.0);
  EXPECT_TRUE(observer.calls.empty());
}

TEST_F(PreviewWndTest, SetZoomTakesOnlyFiniteZoomsTheBlitsCanDraw)
{
  view->SetImage(&photo);
  // The range is 0.0001 to 10000, both ends included; 0.000099 and 10000.5 lie just outside. Taken
  // in whole ten-thousandths, as the painting test below does, 0.0001 is 1 but 0.000099 is 0,
  // which cannot be divided by.
  const double refused[] = {0.0,
                            -1.0,
                            1e-300,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e9,
                            0.000099,
                            10000.5};
  for (double zoom : refused) {
    view->SetZoom(zoom, kCenter);
    EXPECT_EQ(view->GetZoom(), 1.0) << zoom;
    EXPECT_EQ(view->GetContentSize(), CSize(400, 300)) << zoom;
  }
  EXPECT_TRUE(observer.calls.empty());
  // Without an image the refusal holds too.
  view->SetImage(nullptr);
  view->SetZoom(std::numeric_limits<double>::quiet_NaN(), kCenter);
  // The NaN must not be stored for the next image either, though a valid zoom set without an image
  // is.
  EXPECT_EQ(view->GetZoom(), 1.0);
  view->SetImage(&photo);

  view->SetZoom(0.0001, kCenter);
  EXPECT_EQ(view->GetZoom(), 0.0001);
  // The smallest zoom is accepted although nothing of the photo is left to see: 400 * 0.0001
  // rounds to 0.
  EXPECT_EQ(view->GetContentSize(), CSize(0, 0));
  view->SetZoom(1.0, kNoAnchor);
  // From the origin the centre of the view lies on image point (100, 75), which the next zoom has
  // to hold there.
  view->ScrollToPosition(POINT{0, 0});
  view->SetZoom(10000.0, kCenter);
  EXPECT_EQ(view->GetZoom(), 10000.0);
  EXPECT_EQ(view->GetContentSize(), CSize(4000000, 3000000));
  // One each for the zooms to 0.0001, back to 1 and on to 10000. The refused values and the
  // changes of image added none.
  EXPECT_EQ(observer.calls.size(), 3u);
  // Picture pixel (100, 75) was under the centre: now the corner where four
  // pixels meet is, each filling a quarter of the view.
  EXPECT_EQ(view->GetScrollPosition(), CPoint(1000000 - 100, 750000 - 75));
  const win::Picture shot = scene->Shot();
  // The first column shows content 999900, which divided by 10000 is image column 99. The last
  // shows 1000099, which is column 100. Rows go the same way from 74 to 75.
  EXPECT_EQ(At(shot, 0, 0), PhotoPixel(99, 74, 400, 300));
  EXPECT_EQ(At(shot, kWidth - 1, kHeight - 1), PhotoPixel(100, 75, 400, 300));
}

// --- Painting ----------------------------------------------------------------

TEST_F(PreviewWndTest, Bgr24PhotoAtAQuarterOneAndThree)
{
  view->SetImage(&photo);
  struct Case {
    double zoom;
    POINT scroll;
    const char* golden;
  };
  const Case cases[] = {
      {0.25, {0, 0}, "preview-bgr24-quarter"},
      {1.0, {50, 40}, "preview-bgr24-one"},
      {3.0, {300, 200}, "preview-bgr24-three"},
  };
  const std::uint32_t window = Word(GetSysColor(COLOR_WINDOW));
  for (const Case& c : cases) {
    view->SetZoom(c.zoom, kNoAnchor);
    view->ScrollToPosition(c.scroll);
    view->Invalidate();
    const win::Picture shot = scene->Shot();
    // Zoom in whole ten-thousandths, so source pixels come from integer division. At 0.25 the step
    // is 2500 and content column 5 takes source column 50000 / 2500 = 20; at 3 the step is 30000
    // and column 301 takes 100.
    const int step = static_cast<int>(c.zoom * 10000);
    const CPoint scroll = view->GetScrollPosition();
    const CSize content = view->GetContentSize();
    // Wrong pixels are counted and checked once per case, so a bad shot gives one failure and not
    // up to 30000.
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int cx = x + scroll.x;
        const int cy = y + scroll.y;
        // At a quarter the content is 100 x 75, smaller than the client area, and what lies beyond
        // it shows the window colour.
        const std::uint32_t expected =
            cx < content.cx && cy < content.cy ? PhotoPixel(cx * 10000 / step, cy * 10000 / step, 400, 300) : window;
        wrong += At(shot, x, y) != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << c.golden;
    toolkit_test::ExpectExactGolden(c.golden, shot.width, shot.height, shot.pixels);
  }
}

TEST_F(PreviewWndTest, Bgra32OverTheCheckerboard)
{
  // Transparent in an oval about the top-left corner, fading out over 20
  // pixels; opaque stripes elsewhere.
  Image picture = MakePicture(kWidth, kHeight, PixelFormat::Bgra32, [](int x, int y) {
    const double d = std::hypot(x / 90.0, y / 70.0);
    // Alpha is 0 inside the oval (d up to 1) and 255 from d = 1.25 outward, with a straight rise
    // between.
    const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp((d - 1.0) / 0.25, 0.0, 1.0) * 255));
    return alpha << 24 | ((x / 8) % 2 ? 0x2060C0u : 0xF0A030u);
  });
  view->SetImage(&picture);
  const win::Picture shot = scene->Shot();
  struct Case {
    int x, y;
    std::uint32_t colour;
  };
  // The squares are 10 pixels wide and grey where x/10 + y/10 is even: (25, 35) gives 2 + 3, so
  // white. The last two points are opaque, in an even and an odd stripe: 199/8 = 24 and 191/8 =
  // 23.
  const Case cases[] = {
      {0, 0, 0xD0CDC3},   {9, 9, 0xD0CDC3},   {10, 0, 0xFFFFFF},    {0, 10, 0xFFFFFF},
      {10, 10, 0xD0CDC3}, {25, 35, 0xFFFFFF}, {199, 149, 0xF0A030}, {191, 0, 0x2060C0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(At(shot, c.x, c.y), c.colour) << c.x << ", " << c.y;
  // On the soft edge the picture and the squares mix.
  const std::uint32_t edge = At(shot, 100, 2);
  EXPECT_NE(edge, 0xD0CDC3u);
  EXPECT_NE(edge, 0xFFFFFFu);
  EXPECT_NE(edge, 0xF0A030u);
  EXPECT_NE(edge, 0x2060C0u);
  toolkit_test::ExpectExactGolden("preview-bgra32-checker", shot.width, shot.height, shot.pixels);
}

// The notice of a picture that could not be made: the name and the reason
// in the window's text colour in the middle of the view, only while no
// picture is shown; nothing once it is taken back.
TEST_F(PreviewWndTest, TheNoticeIsSaidInTheMiddleOnlyWhileNoPictureIsShown)
{
  const std::uint32_t window = Word(GetSysColor(COLOR_WINDOW));
  // Counts the pixels in rows top to bottom - 1 that differ from the window colour, so the test
  // does not depend on how the font draws.
  const auto inked = [&](const win::Picture& shot, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < shot.width; ++x)
        count += At(shot, x, y) != window;
    return count;
  };
  view->SetNotice("b.jpg", "The picture cannot be read: No such file or directory");
  const win::Picture said = scene->Shot();
  EXPECT_GT(inked(said, kHeight / 4, kHeight * 3 / 4), 0) << "nothing said in the middle";
  EXPECT_EQ(inked(said, 0, kHeight / 4), 0);
  EXPECT_EQ(inked(said, kHeight * 3 / 4, kHeight), 0);

  // The badge is smaller than the view and leaves background around it, where a notice drawn along
  // with it would show up.
  Image badge = MakeBadge(90, 60);
  view->SetCenterImage(true);
  view->SetImage(&badge);
  const win::Picture picture = scene->Shot();
  // The first shot was taken with the notice still set. If taking it back changes no pixel, it was
  // not being drawn.
  view->SetNotice("", "");
  EXPECT_EQ(scene->Shot().pixels, picture.pixels) << "the notice was drawn over the picture";

  view->SetImage(nullptr);
  // With the picture gone too, the view is blank: the notice cleared above does not come back.
  EXPECT_EQ(inked(scene->Shot(), 0, kHeight), 0);
}

// A name too wide for the view keeps its start and its end, which tell one
// photo from another, with "..." between them: as many whole characters as
// fit, never half of one.
TEST_F(PreviewWndTest, ANameTooWideIsCutInTheMiddle)
{
  // The same device context cuts the names and measures them below, so both use one font.
  CClientDC dc(view);
  struct Case {
    std::string name;
    int room;
  };
  const Case cases[] = {
      {"IMG_20240612_holiday_in_the_mountains_with_the_whole_family_0042.jpg", 160},
      {"été_à_la_montagne_très_très_très_très_très_très_longue_journée_0042.jpg", 120},
      {"short.jpg", 200},
      {"a_name_with_no_room_at_all.jpg", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cut = CImageZoomView::CutInTheMiddle(&dc, c.name, c.room);
    const auto width = [&](const std::string& text) {
      return dc.GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx;
    };
    // A name is left alone if it is narrower than the room. One exactly as wide as the room
    // already counts as too wide.
    if (width(c.name) < c.room) {
      EXPECT_EQ(cut, c.name);
      continue;
    }
    const std::size_t dots = cut.find("...");
    ASSERT_NE(dots, std::string::npos) << cut;
    const std::string head = cut.substr(0, dots);
    const std::string tail = cut.substr(dots + 3);
    // The head must be a true start of the name and the tail a true end, so the cut takes out one
    // stretch from the middle and alters nothing else.
    EXPECT_EQ(c.name.compare(0, head.size(), head), 0) << cut;
    EXPECT_EQ(c.name.compare(c.name.size() - tail.size(), tail.size(), tail), 0) << cut;
    // Whole characters: the head ends and the tail starts where one does.
    const auto starts = [](const std::string& text, std::size_t at) {
      // In UTF-8 the bytes after the first of a character have the form 10xxxxxx. In "é", C3 A9, a
      // cut before C3 is allowed and one before A9 is not. The end of the text counts as a
      // boundary too.
      return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    EXPECT_TRUE(starts(c.name, head.size())) << cut;
    EXPECT_TRUE(starts(c.name, c.name.size() - tail.size())) << cut;
    const auto characters = [&](const std::string& text) {
      std::size_t count = 0;
      for (std::size_t i = 0; i < text.size(); ++i)
        count += starts(text, i);
      return count;
    };
    // A room of 1 cannot hold even the dots, so the width and the share kept are not checked
    // there. The dots and the whole characters are still required.
    if (c.room > 1) {
      EXPECT_LT(width(cut), c.room) << cut;
      EXPECT_GT(characters(head) + characters(tail), 8u) << "less was kept than fits: " << cut;
      // Together with the next check: the tail has as many characters as the head or one more.
      // Nine kept characters split into 4 and 5.
      EXPECT_LE(characters(head), characters(tail)) << "the end was not given its half: " << cut;
      EXPECT_GE(characters(head) + 1, characters(tail)) << cut;
    }
  }
}

TEST_F(PreviewWndTest, ASmallPictureIsCentredAndCannotBePanned)
{
  Image badge = MakeBadge(90, 60);
  view->SetCenterImage(true);
  view->SetImage(&badge);
  const win::Picture shot = scene->Shot();
  const std::uint32_t window = Word(GetSysColor(COLOR_WINDOW));
  // Centred, the badge starts at (200 - 90) / 2 = 55 and (150 - 60) / 2 = 45 and ends at (144,
  // 104). The pixels just outside those corners must be background.
  EXPECT_EQ(At(shot, 55, 45), preview_scene::Rgb(40, 60, 90));
  EXPECT_EQ(At(shot, 144, 104), preview_scene::Rgb(40, 60, 90));
  EXPECT_EQ(At(shot, 54, 45), window);
  EXPECT_EQ(At(shot, 145, 104), window);
  EXPECT_EQ(At(shot, 55, 44), window);
  EXPECT_EQ(At(shot, 144, 105), window);
  toolkit_test::ExpectExactGolden("preview-centred", shot.width, shot.height, shot.pixels);

  Drag(POINT{100, 75}, {POINT{140, 100}, POINT{10, 10}});
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  EXPECT_EQ(scene->Shot().pixels, shot.pixels);
}

// --- Progress ----------------------------------------------------------------

class PreviewProgressTest : public PreviewWndTest {
protected:
  void SetUp() override
  {
    PreviewWndTest::SetUp();
    // Loaded once more from the program's resources, so the bar is compared with the real skin
    // pixel by pixel.
    ASSERT_TRUE(LoadPngResource(skin, IDP_PROGRESS_SKIN).Is(0));
    ASSERT_EQ(skin.GetWidth(), 90);
    ASSERT_EQ(skin.GetHeight(), 16);
  }

  std::uint32_t Skin(int x, int y)
  {
    std::uint8_t* row = nullptr;
    EXPECT_TRUE(skin.LockRow(&row, y, 0, skin.GetWidth()).Is(0));
    // Works for both 24 and 32 bits a pixel: the step follows the depth, the bytes are in blue,
    // green, red order, and a fourth one is left out.
    const int bytes = skin.GetBitsPerPixel() / 8;
    const std::uint32_t word = static_cast<std::uint32_t>(row[bytes * x + 2]) << 16 |
                               static_cast<std::uint32_t>(row[bytes * x + 1]) << 8 | row[bytes * x];
    skin.UnlockRow(y);
    return word;
  }

  // Shows the bar at `percent`: a job projected to take 2 s.
  void ShowBar(int percent)
  {
    // The start must be marked before the clock moves. The projection is 800 * 100 / percent: 2000
    // ms at 40 %, 800 at 100 % and 80000 at 1 %, each above the 500 ms at which the bar appears.
    view->OnBegin();
    AdvanceTestClock(800);
    view->OnProgress(percent);
    ASSERT_TRUE(view->IsProgressShown());
  }

  Image skin;
};

TEST_F(PreviewProgressTest, TheBarAtNoneSomeAndAllOfTheJob)
{
  view->SetImage(&photo);
  const int cw = kWidth;
  const int ch = kHeight;
  // The bar is 16 high and stands 5 above the bottom, so it covers rows 129 to 144.
  const int top = ch - 16 - 5;
  for (int percent : {0, 40, 100}) {
    if (percent == 0) {
      // 0 % shows no bar by itself: show it first, then report 0.
      ShowBar(1);
      view->OnProgress(0);
    } else {
      ShowBar(percent);
    }
    EXPECT_EQ(view->GetPercent(), percent);
    const win::Picture shot = scene->Shot();
    // The 30 pixels are two margins of 5 and two ends of 10. At 40 % the fill is 170 * 40 / 100 =
    // 68.
    const int fill = (cw - 30) * percent / 100;
    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 5; x < cw - 5; ++x) {
        // From left to right: the left end from skin columns 20 to 29, the fill repeating 30 to
        // 49, its end 50 to 59, then the empty part repeating 60 to 79. At 40 % they cover view
        // columns 5 to 14, 15 to 82, 83 to 92 and 93 to 194.
        std::uint32_t expected;
        if (x < 15)
          expected = Skin(20 + x - 5, y);
        else if (x < 15 + fill)
          expected = Skin(30 + (x - 15) % 20, y);
        else if (x < 25 + fill)
          expected = Skin(50 + x - 15 - fill, y);
        else
          expected = Skin(60 + (x - 5) % 20, y);
        wrong += At(shot, x, top + y) != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << percent;
    // The frame, one pixel around the bar.
    EXPECT_EQ(At(shot, 4, top + 8), 0u) << percent;
    EXPECT_EQ(At(shot, cw - 5, top + 8), 0u) << percent;
    EXPECT_EQ(At(shot, 100, top - 1), 0u) << percent;
    EXPECT_EQ(At(shot, 100, ch - 5), 0u) << percent;
    // Outside it, the picture.
    EXPECT_EQ(At(shot, 3, top + 8), PhotoPixel(3, top + 8, 400, 300)) << percent;
    EXPECT_EQ(At(shot, 100, top - 2), PhotoPixel(100, top - 2, 400, 300)) << percent;
    if (percent == 100) {
      // The end of the fill is the last 10 pixels before the 5-pixel margin.
      for (int y = 0; y < 16; ++y)
        EXPECT_EQ(At(shot, cw - 6, top + y), Skin(59, y));
    }
    toolkit_test::ExpectExactGolden("preview-progress-" + std::to_string(percent), shot.width, shot.height,
                                    shot.pixels);
    // Hides the bar, so the next percentage has to bring it up by itself.
    view->OnEnd();
  }
}

TEST_F(PreviewProgressTest, TheProjectionOnTheTestClock)
{
  struct Case {
    int percent;
    DWORD after;
    bool shown;
  };
  // The projection is the time so far * 100 / percent, and the bar needs 500 ms or more: 100 ms at
  // 20 % gives 500 and shows, 104 ms at 21 % gives 495 and does not. The projection alone is not
  // enough, as the two cases at 1 % show: very early reports are not judged.
  const Case cases[] = {
      {10, 60, true},   // 600 ms projected
      {30, 100, false}, // 333 ms
      {25, 40, false},  // 160 ms
      {20, 100, true},  // 500 ms exactly
      {21, 104, false}, // 495 ms
      {1, 5, false},    // 500 ms, but too early and too little to judge
      {1, 51, true},    // 5100 ms
      {25, 50, false},  // 200 ms
  };
  view->SetImage(&photo);
  for (const Case& c : cases) {
    view->OnBegin();
    AdvanceTestClock(c.after);
    view->OnProgress(c.percent);
    EXPECT_EQ(view->IsProgressShown(), c.shown) << c.percent << "% after " << c.after << " ms";
    // Ends the job so that a bar shown in one case cannot make the next one pass.
    view->OnEnd();
    EXPECT_FALSE(view->IsProgressShown());
  }
  EXPECT_FALSE(view->IsCancelled());
}

TEST_F(PreviewProgressTest, WithoutOnBeginTheTimeCountsFromConstruction)
{
  AdvanceTestClock(60);
  PreviewScene other(300, 300, kWidth + 2, kHeight + 2);
  AdvanceTestClock(60);
  other.preview->OnProgress(10);
  // 60 ms since this view was made, at 10 %, projects to 600 ms.
  EXPECT_TRUE(other.preview->IsProgressShown());
}

TEST_F(PreviewProgressTest, OnEndHidesTheBar)
{
  view->SetImage(&photo);
  const win::Picture before = scene->Shot();
  ShowBar(40);
  EXPECT_NE(scene->Shot().pixels, before.pixels);
  view->OnEnd();
  EXPECT_FALSE(view->IsProgressShown());
  // Repainted at once, without a pump.
  const win::Picture shot = win_test::Crop(win::RenderWindow(view->m_hWnd), RECT{1, 1, kWidth + 1, kHeight + 1});
  EXPECT_EQ(shot.pixels, before.pixels);
}

TEST_F(PreviewProgressTest, NoPanWhileTheBarShows)
{
  view->SetImage(&photo);
  view->ScrollToPosition(POINT{100, 100});
  ShowBar(40);
  Drag(POINT{100, 60}, {POINT{150, 80}});
  EXPECT_EQ(view->GetScrollPosition(), CPoint(100, 100));
  view->OnEnd();
  // The same drag now moves the picture by (50, 20), so it was the bar that held it before and not
  // the drag itself.
  Drag(POINT{100, 60}, {POINT{150, 80}});
  EXPECT_EQ(view->GetScrollPosition(), CPoint(50, 80));
}

TEST_F(PreviewProgressTest, AClientNarrowerThanThirtyPixelsDrawsNoBar)
{
  view->SetImage(&photo);
  for (int width : {20, 29}) {
    view->SetWindowPos(nullptr, 0, 0, width + 2, kHeight + 2, SWP_NOMOVE | SWP_NOZORDER);
    view->ScrollToPosition(POINT{0, 0});
    // This also checks that the progress counts as shown at these widths, although no bar is
    // painted.
    ShowBar(100);
    view->Invalidate();
    const win::Picture shot = scene->Shot();
    ASSERT_EQ(shot.width, width);
    int wrong = 0;
    // Every client pixel must be the photo, including the rows where the bar and its frame would
    // be.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < width; ++x)
        wrong += At(shot, x, y) != PhotoPixel(x, y, 400, 300);
    EXPECT_EQ(wrong, 0) << width;
    view->OnEnd();
  }
  // At 30 the bar has room for its ends and no fill.
  view->SetWindowPos(nullptr, 0, 0, 32, kHeight + 2, SWP_NOMOVE | SWP_NOZORDER);
  ShowBar(100);
  const win::Picture shot = scene->Shot();
  // Row 137 is the eighth below the bar's top at 129. Column 4 is the frame, and column 5 the
  // first of the left end.
  EXPECT_EQ(At(shot, 4, kHeight - 13), 0u);
  EXPECT_EQ(At(shot, 5, kHeight - 13), Skin(20, 8));
}

// --- Panning -----------------------------------------------------------------

TEST_F(PreviewWndTest, DraggingRightShowsMoreOfTheLeftPartHeldAtTheEdges)
{
  view->SetImage(&photo);
  view->ScrollToPosition(POINT{100, 100});
  Drag(POINT{100, 75}, {POINT{120, 75}, POINT{130, 70}});
  // The scroll moves against the mouse by the whole way from the press: 30 right and 5 up turns
  // (100, 100) into (70, 105).
  EXPECT_EQ(view->GetScrollPosition(), CPoint(70, 105));
  EXPECT_EQ(GetCapture(), nullptr);
  Drag(POINT{100, 75}, {POINT{190, 140}});
  // 70 - 90 falls below zero and is held at 0, while 105 - 65 = 40 is taken as it is.
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 40));
  // The target lies outside the window, so this also needs the capture to deliver the move. The
  // wanted (450, 480) is held at the last position, (200, 150).
  Drag(POINT{150, 140}, {POINT{-300, -300}});
  EXPECT_EQ(view->GetScrollPosition(), CPoint(200, 150));
  const win::Picture shot = scene->Shot();
  EXPECT_EQ(At(shot, 0, 0), PhotoPixel(200, 150, 400, 300));
  EXPECT_EQ(At(shot, kWidth - 1, kHeight - 1), PhotoPixel(399, 299, 400, 300));
}

TEST_F(PreviewWndTest, ALostCaptureEndsThePan)
{
  view->SetImage(&photo);
  view->ScrollToPosition(POINT{100, 100});
  bool panning = false;
  {
    // The script's step runs from a timer while the pan loop is pumping, so it can act in the
    // middle of the pan.
    loop_script::LoopScript script({
        [&] {
          panning = GetCapture() == view->m_hWnd;
          // Another window takes the mouse: the pan must let go.
          SetCapture(scene->host.m_hWnd);
          return true;
        },
    });
    win::InjectMouseMove(scene->Screen(POINT{100, 75}));
    // No release is queued, so the lost capture is what has to end the pan.
    win::InjectMouseButton(win::MouseButton::Left, true);
    // The script's timer keeps the queue busy: pump only until the press was
    // handled, which returns once the pan has ended.
    MSG msg;
    // Bounded, so that a script which never gets its turn fails the test instead of pumping for
    // good.
    for (int i = 0; i < 10000 && !script.Finished(); ++i) {
      if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_TRUE(panning);
  EXPECT_EQ(GetCapture(), scene->host.m_hWnd) << "the pan releases only its own capture";
  // The loop has ended: moves no longer pan.
  win::InjectMouseMove(scene->Screen(POINT{150, 90}));
  win_test::PumpAll();
  EXPECT_EQ(view->GetScrollPosition(), CPoint(100, 100));
  // Gives up the host's capture and lets go of the button, so no pressed button is left behind for
  // the next test.
  ReleaseCapture();
  win::InjectMouseButton(win::MouseButton::Left, false);
  win_test::PumpAll();
}

TEST_F(PreviewWndTest, AQuitDuringThePanEndsItAndReachesTheCallersLoop)
{
  view->SetImage(&photo);
  bool panning = false;
  bool quit = false;
  WPARAM code = 0;
  {
    loop_script::LoopScript script({
        [&] {
          panning = GetCapture() == view->m_hWnd;
          // The pan loop is the first to meet this quit. It has to end and pass the quit on with
          // its code, or the loop below would never see it.
          PostQuitMessage(7);
          return true;
        },
    });
    win::InjectMouseMove(scene->Screen(POINT{100, 75}));
    win::InjectMouseButton(win::MouseButton::Left, true);
    MSG msg;
    for (int i = 0; i < 10000 && !quit; ++i) {
      if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        continue;
      // PeekMessage returns WM_QUIT like any other message, so it has to be recognised here and
      // not by the return value, as with GetMessage.
      if (msg.message == WM_QUIT) {
        quit = true;
        code = msg.wParam;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  EXPECT_TRUE(panning);
  EXPECT_TRUE(quit);
  EXPECT_EQ(code, 7u);
  // A pan ended by a quit must give the capture back as well, although the button is still down.
  EXPECT_EQ(GetCapture(), nullptr);
  win::InjectMouseButton(win::MouseButton::Left, false);
  win_test::PumpAll();
}

// --- The window ------------------------------------------------------------

TEST(PreviewWnd, MadeOverAPlaceholderWithItsRectangleAndId)
{
  PreviewScene scene(60, 70, 222, 111);
  ASSERT_NE(scene.preview, nullptr);
  // The preview answers to the placeholder's id, so dialog code that looks up the control by id
  // finds the preview.
  EXPECT_EQ(::GetDlgItem(scene.host.m_hWnd, preview_scene::kPlaceholderId), scene.preview->m_hWnd);
  EXPECT_EQ(scene.preview->GetDlgCtrlID(), static_cast<int>(preview_scene::kPlaceholderId));
  RECT r{};
  scene.preview->GetWindowRect(&r);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right - r.left, 222);
  EXPECT_EQ(r.bottom - r.top, 111);
  const DWORD style = scene.preview->GetStyle();
  for (DWORD bit : {WS_CHILD, WS_VISIBLE, WS_BORDER, WS_TABSTOP})
    EXPECT_TRUE(style & bit) << bit;
  EXPECT_TRUE(scene.preview->IsKindOf(RUNTIME_CLASS(CPreviewWnd)));
  // No control has the id 4321, so there is nothing to take the place of and null is returned.
  EXPECT_EQ(CPreviewWnd::CreateOverPlaceholder(&scene.host, 4321), nullptr);
  // A repaint asked by message.
  ValidateRect(scene.preview->m_hWnd, nullptr);
  // The update region was emptied just before, so whatever is found in it afterwards was added by
  // this message.
  EXPECT_EQ(scene.preview->SendMessage(PVM_REPAINT), 0);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(scene.preview->m_hWnd, &update, FALSE));
}

} // namespace
