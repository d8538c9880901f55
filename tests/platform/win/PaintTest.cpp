// Update regions and WM_PAINT: where paints come in retrieval, their order,
// what invalidates what, and painting at once.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace win_test;

namespace {

HWND Make(Recorder& r, DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr,
          const char* className = nullptr)
{
  return CreateWindowEx(0, className ? className : RecorderClass(), "", style, x, y, cx, cy, parent, nullptr, nullptr,
                        &r);
}

RECT UpdateOf(HWND window)
{
  RECT rect{};
  GetUpdateRect(window, &rect, FALSE);
  return rect;
}

bool Same(const RECT& a, const RECT& b)
{
  return EqualRect(&a, &b) != FALSE;
}

std::vector<HWND> Painted(const Recorder& r)
{
  std::vector<HWND> painted;
  for (const Received& m : r.log) {
    if (m.message == WM_PAINT)
      painted.push_back(m.window);
  }
  return painted;
}

const char* RedrawClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "RedrawRecorderWindow";
    RegisterClass(&wc);
    return "RedrawRecorderWindow";
  }();
  return name;
}

class Paint : public ::testing::Test {
protected:
  void SetUp() override { ResetInput(); }
  TestClock clock_;
};

} // namespace

TEST_F(Paint, RetrievalOrderAndThePaintOnlyPeekLoop)
{
  Recorder r;
  HWND top = Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND child = Make(r, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  HWND hidden = Make(r, WS_CHILD, 100, 10, 50, 50, top);
  PumpAll();
  SetTimer(top, 1, 10, nullptr);
  AdvanceTestClock(20);
  InvalidateRect(child, nullptr, FALSE);
  InvalidateRect(hidden, nullptr, FALSE);
  win::InjectKey('Q', true);
  PostQuitMessage(0);
  PostMessage(top, WM_USER, 0, 0);
  MSG msg;
  std::vector<UINT> order;
  for (int i = 0; i < 5 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    order.push_back(msg.message);
    DispatchMessage(&msg);
    if (msg.message == WM_TIMER)
      KillTimer(top, 1);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
  win::InjectKey('Q', false);
  PumpAll();

  // Pending paints emptied by WM_PAINT-only peeks, parents first; a hidden
  // window gets none until it is shown.
  InvalidateRect(top, nullptr, TRUE);
  r.log.clear();
  while (PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
    DispatchMessage(&msg);
  EXPECT_EQ(Painted(r), (std::vector<HWND>{top, child}));
  EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
  EXPECT_TRUE(GetUpdateRect(hidden, nullptr, FALSE));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT), static_cast<DWORD>(WAIT_TIMEOUT));
  ShowWindow(hidden, SW_SHOWNA);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT), WAIT_OBJECT_0);
  r.log.clear();
  while (PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
    DispatchMessage(&msg);
  EXPECT_EQ(Painted(r), (std::vector<HWND>{hidden}));
  // A window filter takes only that window's paint.
  InvalidateRect(child, nullptr, FALSE);
  EXPECT_FALSE(PeekMessage(&msg, top, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessage(&msg, child, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  PumpAll();
  DestroyWindow(top);
}

TEST_F(Paint, InvalidatingValidatingAndChildren)
{
  Recorder r;
  HWND top = Make(r, WS_POPUP | WS_BORDER, 0, 0, 302, 202); // client 300 x 200
  HWND child = Make(r, WS_CHILD | WS_VISIBLE, 100, 50, 100, 100, top);
  HWND clipping = Make(r, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 300, 200);
  HWND clipped = Make(r, WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, clipping);
  // Made visible, they start wholly invalid.
  EXPECT_TRUE(Same(UpdateOf(child), RECT{0, 0, 100, 100}));
  ValidateRect(child, nullptr);
  ValidateRect(clipped, nullptr);

  const RECT part{50, 25, 150, 100};
  InvalidateRect(top, &part, FALSE);
  EXPECT_TRUE(Same(UpdateOf(top), part));
  // The child's overlapping part, in its own client coordinates.
  EXPECT_TRUE(Same(UpdateOf(child), RECT{0, 0, 50, 50}));
  // Clipped to the client area.
  const RECT beyond{250, 150, 900, 900};
  InvalidateRect(top, &beyond, FALSE);
  EXPECT_TRUE(Same(UpdateOf(top), RECT{50, 25, 300, 200}));
  // Validating cuts pieces out.
  const RECT cut{0, 0, 300, 100};
  ValidateRect(top, &cut);
  EXPECT_TRUE(Same(UpdateOf(top), RECT{250, 150, 300, 200}));
  ValidateRect(top, nullptr);
  EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));

  InvalidateRect(clipping, nullptr, FALSE);
  EXPECT_TRUE(GetUpdateRect(clipping, nullptr, FALSE));
  EXPECT_FALSE(GetUpdateRect(clipped, nullptr, FALSE)) << "WS_CLIPCHILDREN keeps the children out";
  RedrawWindow(clipping, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  EXPECT_TRUE(GetUpdateRect(clipped, nullptr, FALSE));
  DestroyWindow(top);
  DestroyWindow(clipping);
}

TEST_F(Paint, RedrawWindowPaintsAtOnce)
{
  Recorder r;
  HWND top = Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND child = Make(r, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  PumpAll();
  r.log.clear();
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(Painted(r), (std::vector<HWND>{top, child}));
  EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
  // A paint nobody validates is validated by DefWindowProc: nothing repeats.
  r.log.clear();
  InvalidateRect(top, nullptr, FALSE);
  EXPECT_LT(PumpAll(), 5);
  EXPECT_EQ(Painted(r).size(), 2u);
  DestroyWindow(top);
}

TEST_F(Paint, SizingAndMovingInvalidate)
{
  Recorder r;
  HWND top = Make(r, WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
  HWND plain = Make(r, WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, top);
  HWND redraw = Make(r, WS_CHILD | WS_VISIBLE, 10, 100, 100, 50, top, RedrawClass());
  PumpAll();
  // Grown: only the new strips, unless the class redraws on a size change.
  SetWindowPos(plain, nullptr, 0, 0, 120, 50, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(Same(UpdateOf(plain), RECT{100, 0, 120, 50}));
  SetWindowPos(redraw, nullptr, 0, 0, 120, 50, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(Same(UpdateOf(redraw), RECT{0, 0, 120, 50}));
  // Shrunk: what is left of the update region lies inside.
  SetWindowPos(redraw, nullptr, 0, 0, 30, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
  EXPECT_TRUE(Same(UpdateOf(redraw), RECT{0, 0, 30, 20}));
  PumpAll();
  // Moved: the parent repaints what the child uncovered, and the child,
  // whose pixels stayed behind, paints all of itself in its new place.
  SetWindowPos(plain, nullptr, 60, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(Same(UpdateOf(top), RECT{10, 10, 60, 60}));
  EXPECT_TRUE(Same(UpdateOf(plain), RECT{0, 0, 120, 50}));
  PumpAll();
  // SWP_NOREDRAW leaves everything as it is; hiding uncovers all of it.
  SetWindowPos(plain, nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
  EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
  ShowWindow(plain, SW_HIDE);
  EXPECT_TRUE(Same(UpdateOf(top), RECT{200, 200, 320, 250}));
  PumpAll();
  DestroyWindow(top);
}
