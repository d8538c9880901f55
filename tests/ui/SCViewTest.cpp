// The scroll view without bars: its position held to the content, moved by
// the program only, and every drawing shifted by it.
#include "../platform/win/PictureCrop.h"

#include "platform/afx/Dc.h"
#include "platform/afx/GdiObjects.h"
#include "platform/win/Surfaces.h"
#include "platform/win/User.h"
#include "ui/SCView.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

// The colour of content column x: bands of 10 pixels, each its own.
COLORREF BandColour(int x)
{
  // Both factors are odd, so the red and green values repeat only after 256 bands, and the 40
  // bands of a 400 pixel content all differ. Column 25, for example, is band 2 and gives RGB(74,
  // 182, 128).
  const int band = x / 10;
  return RGB((band * 37) % 256, (band * 91) % 256, 128);
}

// Paints the content as bands and records the origin it painted at.
class CBandView : public CSCView {
public:
  CBandView() = default;
  void OnDraw(CDC* dc) override
  {
    ++paints;
    // Taken before any drawing. The bands below are in content coordinates, so this origin alone
    // decides which of them land in the client area.
    origin = dc->GetViewportOrg();
    const CSize content = GetContentSize();
    for (int x = 0; x < content.cx; x += 10)
      dc->FillSolidRect(x, 0, 10, content.cy, BandColour(x));
  }
  int paints = 0;
  CPoint origin;
};

// Dispatches what is queued and returns once the queue is empty, so it never blocks waiting for a
// message.
void Pump()
{
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// A borderless view with a 200 by 150 client area in a larger host window. The expected numbers in
// the tests follow from that size.
class SCViewTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    host.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 30, 30, 600, 500, nullptr, nullptr);
    view = new CBandView;
    CCreateContext context;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 150}, &host, 1000, &context));
    // Twice the client area each way, so the furthest position is (400 - 200, 300 - 150) = (200,
    // 150).
    view->SetContentSize(MM_TEXT, SIZE{400, 300});
    view->OnInitialUpdate();
    Pump();
  }
  // Destroying the host takes the child view with it, so the view must not be deleted here as
  // well.
  void TearDown() override { host.DestroyWindow(); }

  // Reads one pixel of the rendered window. The picture is stored row by row with red in the high
  // byte, while a COLORREF has red in the low one, hence the repacking through RGB.
  COLORREF Shown(int x, int y)
  {
    const win::Picture p = win::RenderWindow(view->m_hWnd);
    const std::uint32_t w = p.pixels.at(static_cast<std::size_t>(y) * p.width + x);
    return RGB((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
  }

  CWnd host;
  // Deletes itself with its window.
  CBandView* view = nullptr;
};

TEST_F(SCViewTest, SmallContentAlwaysAtTheOrigin)
{
  view->SetContentSize(MM_TEXT, SIZE{100, 80});
  for (POINT to : {POINT{50, 50}, POINT{-5, -5}, POINT{INT_MAX, INT_MAX}, POINT{INT_MIN, 3}}) {
    view->ScrollToPosition(to);
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0)) << to.x << ", " << to.y;
  }
  // A negative size is no content at all.
  view->SetContentSize(MM_TEXT, SIZE{INT_MIN, -5});
  EXPECT_EQ(view->GetContentSize(), CSize(0, 0));
  view->ScrollToPosition(POINT{10, 10});
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
}

TEST_F(SCViewTest, PositionsAreHeldToTheContent)
{
  struct Case {
    POINT asked;
    CPoint held;
  };
  // Each axis is held on its own: {120, -1} keeps its 120 and only the -1 becomes 0.
  const Case cases[] = {
      {{-5, 30}, {0, 30}},      {{1000, 1000}, {200, 150}}, {{120, -1}, {120, 0}}, {{INT_MIN, INT_MAX}, {0, 150}},
      {{200, 150}, {200, 150}}, {{0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    view->ScrollToPosition(c.asked);
    EXPECT_EQ(view->GetScrollPosition(), c.held) << c.asked.x << ", " << c.asked.y;
  }
}

TEST_F(SCViewTest, ScrollingMovesThePixelsAndPaintsOnlyTheStrip)
{
  EXPECT_EQ(Shown(0, 0), BandColour(0));
  view->ScrollToPosition(POINT{25, 0});
  // Moved before any paint: what was at 25 is at 0.
  EXPECT_EQ(Shown(0, 5), BandColour(25));
  // Asked before UpdateWindow, which would empty the update region. Moving 200 columns left by 25
  // uncovers just 175 to 199.
  RECT update{};
  ASSERT_TRUE(GetUpdateRect(view->m_hWnd, &update, FALSE));
  EXPECT_EQ(update.left, 175);
  EXPECT_EQ(update.right, 200);
  view->UpdateWindow();
  EXPECT_EQ(view->origin, CPoint(-25, 0));
  // 174 is the last column that was moved and 175 the first one painted, so a seam between the two
  // would show here.
  for (int x : {0, 60, 174, 175, 199})
    EXPECT_EQ(Shown(x, 100), BandColour(x + 25)) << x;
}

TEST_F(SCViewTest, SetContentSizeLowersThePositionWithoutPainting)
{
  view->ScrollToPosition(POINT{200, 150});
  // Paints what the scroll uncovered, so that neither the paint count nor the update region
  // checked below still holds it.
  view->UpdateWindow();
  const int paints = view->paints;
  // The limit is now (300 - 200, 200 - 150) = (100, 50), below the current position.
  view->SetContentSize(MM_TEXT, SIZE{300, 200});
  EXPECT_EQ(view->GetScrollPosition(), CPoint(100, 50));
  view->SetContentSize(MM_TEXT, SIZE{100, 100});
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(view->m_hWnd, &update, FALSE)) << "callers invalidate";
  EXPECT_EQ(view->paints, paints);
}

TEST_F(SCViewTest, EnlargingLowersThePositionAndThePaintDrawsAtTheNewOrigin)
{
  view->ScrollToPosition(POINT{150, 100});
  view->UpdateWindow();
  ASSERT_EQ(Shown(0, 0), BandColour(150));
  // The larger client area leaves (400 - 300, 300 - 250) = (100, 50) to scroll.
  view->SetWindowPos(nullptr, 0, 0, 300, 250, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(100, 50));
  // The pixels shown were not scrolled: the old picture is still there.
  EXPECT_EQ(Shown(0, 0), BandColour(150));
  // Now larger than the content both ways, so only the origin is left.
  view->SetWindowPos(nullptr, 0, 0, 450, 350, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  view->UpdateWindow();
  EXPECT_EQ(view->origin, CPoint(0, 0));
  EXPECT_EQ(Shown(0, 0), BandColour(0));
  EXPECT_EQ(Shown(395, 10), BandColour(395));
}

TEST_F(SCViewTest, PrepareDCMovesTheOriginByThePosition)
{
  view->ScrollToPosition(POINT{37, 12});
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  EXPECT_EQ(dc.GetViewportOrg(), CPoint(-37, -12));
}

TEST_F(SCViewTest, FillOutsideRectFillsRightOfAndBelowTheContent)
{
  view->SetContentSize(MM_TEXT, SIZE{120, 100});
  CClientDC window(view);
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(&window));
  CBitmap bitmap;
  // Made compatible with the window, not with the memory DC: a new memory DC holds a monochrome
  // bitmap, and the colours would be lost.
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(window, 200, 150));
  CBitmap* old = memory.SelectObject(&bitmap);
  memory.FillSolidRect(0, 0, 200, 150, RGB(255, 255, 255));
  CBrush red;
  red.CreateSolidBrush(RGB(200, 0, 0));
  view->FillOutsideRect(&memory, &red);
  struct Case {
    int x, y;
    COLORREF colour;
  };
  // The content ends at column 119 and row 99, so the cases sit on both sides of each edge and in
  // the corner beyond both.
  const Case cases[] = {
      {130, 10, RGB(200, 0, 0)},  {120, 0, RGB(200, 0, 0)},     {199, 149, RGB(200, 0, 0)},
      {130, 140, RGB(200, 0, 0)}, {10, 110, RGB(200, 0, 0)},    {0, 100, RGB(200, 0, 0)},
      {119, 149, RGB(200, 0, 0)}, {10, 10, RGB(255, 255, 255)}, {119, 99, RGB(255, 255, 255)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(memory.GetPixel(c.x, c.y), c.colour) << c.x << ", " << c.y;
  // A bitmap has to be out of the DC before it is destroyed.
  memory.SelectObject(old);

  // Content larger than the client area leaves nothing to fill.
  view->SetContentSize(MM_TEXT, SIZE{400, 300});
  CBitmap second;
  ASSERT_TRUE(second.CreateCompatibleBitmap(window, 200, 150));
  old = memory.SelectObject(&second);
  memory.FillSolidRect(0, 0, 200, 150, RGB(255, 255, 255));
  view->FillOutsideRect(&memory, &red);
  EXPECT_EQ(memory.GetPixel(199, 149), RGB(255, 255, 255));
  memory.SelectObject(old);
}

} // namespace
