// Surfaces and the paint cycle: erasing, paint DCs and their clips, window
// DCs, scrolling, and the composed screen, checked on the pixels.
#include "WinTestSupport.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/DisplayBackEnd.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace win_test;

namespace {

constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kBlue = RGB(0, 0, 220);

// A recording window class with the given background brush.
const char* BrushClass(const char* name, HBRUSH brush)
{
  WNDCLASS wc{};
  wc.lpfnWndProc = RecorderProc;
  wc.hbrBackground = brush;
  wc.lpszClassName = name;
  RegisterClass(&wc);
  return name;
}

HWND Make(Recorder& r, const char* className, DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr)
{
  return CreateWindowEx(0, className, "", style, x, y, cx, cy, parent, nullptr, nullptr, &r);
}

COLORREF At(const win::Picture& picture, int x, int y)
{
  const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool Same(const RECT& a, const RECT& b)
{
  return EqualRect(&a, &b) != FALSE;
}

COLORREF ShownAt(HWND window, int x, int y)
{
  return At(win::RenderWindow(window), x, y);
}

void Fill(HDC dc, const RECT& rect, COLORREF colour)
{
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// Fills the whole client area through GetDC.
void FillClient(HWND window, COLORREF colour)
{
  RECT client;
  GetClientRect(window, &client);
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  Fill(dc, client, colour);
  EXPECT_EQ(ReleaseDC(window, dc), 1);
}

class Surfaces : public ::testing::Test {
protected:
  void SetUp() override { ResetInput(); }
  TestClock clock_;
};

} // namespace

TEST_F(Surfaces, EraseByClassBrushAndHandler)
{
  struct Case {
    const char* className;
    bool handlerErases; // answers WM_ERASEBKGND with TRUE, drawing nothing
    COLORREF expected;  // what shows after the paint, over green
    BOOL fErase;
  };
  const Case cases[] = {
      {BrushClass("SolidBrushWindow", CreateSolidBrush(kBlue)), false, kBlue, FALSE},
      {BrushClass("SystemBrushWindow", reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)), false, GetSysColor(COLOR_BTNFACE),
       FALSE},
      {BrushClass("NoBrushWindow", nullptr), false, kGreen, TRUE},
      {BrushClass("HandledBrushWindow", reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)), true, kGreen, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    Recorder r;
    PAINTSTRUCT seen{};
    r.handler = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == WM_ERASEBKGND && c.handlerErases)
        return TRUE;
      if (message != WM_PAINT)
        return std::nullopt;
      BeginPaint(window, &seen);
      EndPaint(window, &seen);
      return 0;
    };
    HWND window = Make(r, c.className, WS_POPUP | WS_VISIBLE, 0, 0, 60, 40);
    UpdateWindow(window);
    FillClient(window, kGreen);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    EXPECT_EQ(seen.fErase, c.fErase);
    EXPECT_EQ(ShownAt(window, 30, 20), c.expected);
    // Without the erase flag nothing is erased.
    FillClient(window, kGreen);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    EXPECT_EQ(seen.fErase, FALSE);
    EXPECT_EQ(ShownAt(window, 30, 20), kGreen);
    // The minimised window's icon background is the class brush too.
    HDC dc = GetDC(window);
    EXPECT_EQ(SendMessage(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0,
              c.expected != kGreen || c.handlerErases);
    ReleaseDC(window, dc);
    DestroyWindow(window);
  }
}

TEST_F(Surfaces, BeginPaintClipsToTheUpdateRegionAndValidates)
{
  Recorder r;
  PAINTSTRUCT seen{};
  r.handler = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT)
      return std::nullopt;
    HDC dc = BeginPaint(window, &seen);
    RECT clipBox{};
    GetClipBox(dc, &clipBox);
    EXPECT_TRUE(Same(clipBox, seen.rcPaint));
    Fill(dc, {0, 0, 1000, 1000}, kRed);
    EndPaint(window, &seen);
    return 0;
  };
  HWND window = Make(r, BrushClass("WhitePaintWindow", reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)),
                     WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  UpdateWindow(window);
  FillClient(window, kGreen);
  const RECT a{10, 10, 20, 20};
  const RECT b{50, 40, 60, 70};
  InvalidateRect(window, &a, FALSE);
  InvalidateRect(window, &b, FALSE);
  UpdateWindow(window);
  EXPECT_TRUE(Same(seen.rcPaint, RECT{10, 10, 60, 70}));
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  EXPECT_EQ(ShownAt(window, 15, 15), kRed);
  EXPECT_EQ(ShownAt(window, 55, 65), kRed);
  // Inside the bounding box but outside both rectangles.
  EXPECT_EQ(ShownAt(window, 35, 30), kGreen);
  EXPECT_EQ(ShownAt(window, 20, 20), kGreen);

  // RedrawWindow with RDW_UPDATENOW has painted before it returns.
  FillClient(window, kGreen);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(ShownAt(window, 99, 79), kRed);

  // GetUpdateRect asked to erase erases now, and the paint does not again.
  r.log.clear();
  InvalidateRect(window, &a, TRUE);
  RECT box{};
  EXPECT_TRUE(GetUpdateRect(window, &box, TRUE));
  EXPECT_EQ(r.Messages(), std::vector<UINT>{WM_ERASEBKGND});
  EXPECT_EQ(ShownAt(window, 15, 15), GetSysColor(COLOR_WINDOW));
  r.log.clear();
  UpdateWindow(window);
  EXPECT_EQ(r.Messages(), std::vector<UINT>{WM_PAINT});

  // A frame invalidated with RDW_FRAME gets WM_NCPAINT at the paint.
  r.log.clear();
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  EXPECT_EQ(r.Messages(), (std::vector<UINT>{WM_PAINT, WM_NCPAINT}));
  DestroyWindow(window);
}

TEST_F(Surfaces, ChildrenAndSiblingsClipTheDcs)
{
  Recorder r;
  const char* plain = BrushClass("PlainClipWindow", nullptr);
  for (DWORD clip : {DWORD{0}, DWORD{WS_CLIPCHILDREN}}) {
    SCOPED_TRACE(clip);
    HWND parent = Make(r, plain, WS_POPUP | WS_VISIBLE | clip, 0, 0, 200, 100);
    HWND child = Make(r, plain, WS_CHILD | WS_VISIBLE, 20, 20, 40, 40, parent);
    FillClient(child, kBlue);
    FillClient(parent, kRed);
    EXPECT_EQ(ShownAt(parent, 30, 30), clip ? kBlue : kRed);
    EXPECT_EQ(ShownAt(parent, 100, 30), kRed);
    DestroyWindow(parent);
  }
  // A child with WS_CLIPSIBLINGS leaves out the sibling above it, not the
  // one below; the child is drawn within its parent's client area.
  HWND parent = Make(r, plain, WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 202, 102);
  HWND upper = Make(r, plain, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 60, 60, parent);
  HWND lower = Make(r, plain, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 40, 40, 200, 60, parent);
  UpdateWindow(parent);
  FillClient(parent, kGreen);
  FillClient(upper, kRed);
  FillClient(lower, kBlue);
  // Made first, `upper` is above.
  EXPECT_EQ(ShownAt(parent, 1 + 50, 1 + 50), kRed);
  EXPECT_EQ(ShownAt(parent, 1 + 70, 1 + 50), kBlue);
  // The border is not drawn over by the children.
  EXPECT_EQ(ShownAt(parent, 201, 60), GetSysColor(COLOR_WINDOWFRAME));
  FillClient(upper, kGreen);
  EXPECT_EQ(ShownAt(parent, 1 + 50, 1 + 50), kGreen);
  // The window DC covers the frame; a child's is its own rectangle.
  HDC dc = GetWindowDC(parent);
  Fill(dc, {0, 0, 1, 1}, kBlue);
  ReleaseDC(parent, dc);
  EXPECT_EQ(ShownAt(parent, 0, 0), kBlue);
  EXPECT_EQ(ShownAt(lower, 30, 0), kBlue);
  EXPECT_EQ(ShownAt(lower, 0, 0), kGreen); // under `upper`, as shown
  EXPECT_EQ(win::RenderWindow(lower).width, 200);
  DestroyWindow(parent);
}

// Two pages in one place, one shown at a time: the page shown again paints
// its child, frame and inside, over what the other page left there, whether
// or not it clips its children; and so does the page moved elsewhere.
TEST_F(Surfaces, AWindowShownAgainOrMovedPaintsItsChildrensFramesAndInsides)
{
  Recorder r;
  const char* face = BrushClass("FacePageWindow", reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  const char* red = BrushClass("RedPageWindow", CreateSolidBrush(kRed));
  const char* blue = BrushClass("BlueBoxWindow", CreateSolidBrush(kBlue));
  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
  ASSERT_NE(frame, kRed);
  for (DWORD clip : {DWORD{0}, DWORD{WS_CLIPCHILDREN}}) {
    SCOPED_TRACE(clip);
    HWND top = Make(r, face, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
    HWND first = Make(r, face, WS_CHILD | WS_VISIBLE | clip, 10, 10, 100, 80, top);
    HWND box = Make(r, blue, WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 40, 30, first);
    HWND second = Make(r, red, WS_CHILD | clip, 10, 10, 100, 80, top);
    UpdateWindow(top);
    auto expectBoxDrawn = [&] {
      EXPECT_EQ(ShownAt(box, 0, 0), frame);
      EXPECT_EQ(ShownAt(box, 39, 29), frame);
      EXPECT_EQ(ShownAt(box, 20, 15), kBlue);
    };
    expectBoxDrawn();

    ShowWindow(first, SW_HIDE);
    ShowWindow(second, SW_SHOW);
    UpdateWindow(top);
    EXPECT_EQ(ShownAt(top, 10 + 20, 10 + 20), kRed);
    ShowWindow(second, SW_HIDE);
    ShowWindow(first, SW_SHOW);
    UpdateWindow(top);
    expectBoxDrawn();

    // Moved, the page and its box are drawn in their new place.
    SetWindowPos(first, nullptr, 60, 15, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(top);
    expectBoxDrawn();
    EXPECT_EQ(ShownAt(top, 15, 15), GetSysColor(COLOR_BTNFACE));
    DestroyWindow(top);
  }
}

TEST_F(Surfaces, ParentPaintsItsBackgroundIntoAChildsDcs)
{
  Recorder r;
  HWND parent =
      Make(r, BrushClass("GreenParentWindow", CreateSolidBrush(kGreen)), WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
  HWND child = Make(r, BrushClass("BareChildWindow", nullptr), WS_CHILD | WS_VISIBLE, 150, 50, 40, 40, parent);
  UpdateWindow(parent);
  FillClient(child, kRed);

  // Into a memory DC through a viewport shifted by the child's position: the
  // parent fills its own client rectangle, of which the child's part lands.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 40);
  HGDIOBJ old = SelectObject(memory, bitmap);
  Fill(memory, {0, 0, 40, 40}, kRed);
  SetViewportOrgEx(memory, -150, -50, nullptr);
  EXPECT_EQ(SendMessage(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0), TRUE);
  SetViewportOrgEx(memory, 0, 0, nullptr);
  EXPECT_EQ(GetPixel(memory, 39, 39), kGreen);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  // Into the child's own window DC: the child's pixels only.
  HDC dc = GetWindowDC(child);
  SetViewportOrgEx(dc, -150, -50, nullptr);
  SendMessage(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(child, dc);
  EXPECT_EQ(ShownAt(child, 0, 0), kGreen);
  EXPECT_EQ(ShownAt(child, 39, 39), kGreen);
  DestroyWindow(parent);
}

TEST_F(Surfaces, ScrollWindowMovesPixelsUpdateAndChildren)
{
  Recorder r;
  HWND window = Make(r, BrushClass("ScrolledWindow", nullptr), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND child = Make(r, BrushClass("ScrolledChild", nullptr), WS_CHILD | WS_VISIBLE, 10, 50, 20, 20, window);
  // A stripe per row: row y has colour y.
  HDC dc = GetDC(window);
  for (int y = 0; y < 100; ++y)
    Fill(dc, {0, y, 100, y + 1}, RGB(y, 0, 0));
  ReleaseDC(window, dc);
  ValidateRect(window, nullptr);
  ValidateRect(child, nullptr);
  const RECT invalid{5, 30, 15, 40};
  InvalidateRect(window, &invalid, FALSE);

  EXPECT_TRUE(ScrollWindow(window, 0, -10, nullptr, nullptr));
  EXPECT_EQ(ShownAt(window, 50, 0), RGB(10, 0, 0));
  EXPECT_EQ(ShownAt(window, 50, 89), RGB(99, 0, 0));
  // The invalid area moved with the pixels, and the uncovered strip joined it
  // with erasing.
  RECT box{};
  GetUpdateRect(window, &box, FALSE);
  EXPECT_TRUE(Same(box, RECT{0, 20, 100, 100}));
  const RECT strip{0, 90, 100, 100};
  const RECT moved{5, 20, 15, 30};
  ValidateRect(window, &strip);
  GetUpdateRect(window, &box, FALSE);
  EXPECT_TRUE(Same(box, moved));
  ValidateRect(window, &moved);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  // The child moved too, without a paint of its own.
  RECT childRect;
  GetWindowRect(child, &childRect);
  EXPECT_EQ(childRect.top, 40);
  EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));

  // A rectangle scrolls only itself; children stay.
  const RECT part{50, 0, 100, 100};
  EXPECT_TRUE(ScrollWindow(window, 10, 0, &part, nullptr));
  EXPECT_EQ(ShownAt(window, 70, 0), RGB(10, 0, 0));
  GetUpdateRect(window, &box, FALSE);
  EXPECT_TRUE(Same(box, RECT{50, 0, 60, 100}));
  GetWindowRect(child, &childRect);
  EXPECT_EQ(childRect.top, 40);
  // Scrolling further than the area is wide uncovers all of it.
  ValidateRect(window, nullptr);
  EXPECT_TRUE(ScrollWindow(window, 500, 500, &part, nullptr));
  GetUpdateRect(window, &box, FALSE);
  EXPECT_TRUE(Same(box, part));

  // Offsets at the ends of the coordinate range: nothing is copied, all of
  // the client is uncovered, and the child goes the way it was sent, as far
  // as coordinates reach.
  for (const POINT d : {POINT{INT_MAX, INT_MIN}, POINT{INT_MIN, INT_MAX}, POINT{INT_MAX - 5, 0}}) {
    SetWindowPos(child, nullptr, 10, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ValidateRect(window, nullptr);
    const COLORREF before = ShownAt(window, 70, 0);
    EXPECT_TRUE(ScrollWindow(window, d.x, d.y, nullptr, nullptr));
    EXPECT_EQ(ShownAt(window, 70, 0), before);
    GetUpdateRect(window, &box, FALSE);
    EXPECT_TRUE(Same(box, RECT{0, 0, 100, 100}));
    GetWindowRect(child, &childRect);
    EXPECT_EQ(childRect.left > 10, d.x > 0) << d.x;
    EXPECT_EQ(childRect.top > 50, d.y > 0) << d.y;
  }
  DestroyWindow(window);
}

// A sibling above the scrolled window leaves it in pieces; pixels move
// within each piece, read from where they were before the scroll, whatever
// the direction.
TEST_F(Surfaces, ScrollWindowMovesPiecesAroundACoveringSibling)
{
  Recorder r;
  HWND top = Make(r, BrushClass("PiecesTop", nullptr), WS_POPUP | WS_VISIBLE, 600, 600, 120, 120);
  HWND window =
      Make(r, BrushClass("PiecesScrolled", nullptr), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 100, 100, top);
  HWND cover = Make(r, BrushClass("PiecesCover", CreateSolidBrush(kBlue)), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                    40, 30, 12, 20, top);
  SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  PumpAll();
  HDC dc = GetDC(window);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      SetPixel(dc, x, y, RGB(x * 2, y * 2, (x + y) & 0xFF));
  ReleaseDC(window, dc);
  const auto read = [&] {
    std::vector<std::uint32_t> pixels(100 * 100);
    RECT all{0, 0, 100, 100};
    EXPECT_TRUE(win::ReadSurface(top, &all, pixels.data(), 100));
    return pixels;
  };
  const auto covered = [](int x, int y) { return x >= 40 && x < 52 && y >= 30 && y < 50; };
  EXPECT_EQ(read()[35 * 100 + 45] & 0xFFFFFF, 0xDCu) << "the sibling shows above";
  for (POINT d : {POINT{5, 0}, POINT{-5, 0}, POINT{0, 6}, POINT{0, -6}, POINT{7, 3}, POINT{-3, -7}, POINT{15, 0}}) {
    const std::vector<std::uint32_t> before = read();
    ASSERT_TRUE(ScrollWindow(window, d.x, d.y, nullptr, nullptr));
    const std::vector<std::uint32_t> after = read();
    int wrong = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const int sx = x - d.x;
        const int sy = y - d.y;
        const bool moves = !covered(x, y) && sx >= 0 && sx < 100 && sy >= 0 && sy < 100;
        const std::uint32_t expected = before[moves ? sy * 100 + sx : y * 100 + x];
        if ((after[y * 100 + x] & 0xFFFFFF) != (expected & 0xFFFFFF) && wrong++ == 0)
          ADD_FAILURE() << "scrolled by " << d.x << "," << d.y << ": first wrong pixel at " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  DestroyWindow(top);
}

// A DIB stretched through a window DC lands in the client area, from its
// origin, and stays out of the frame and of clipped children, also when the
// destination runs backwards.
TEST_F(Surfaces, StretchedDibsKeepToTheClientAreaAndItsClip)
{
  Recorder r;
  HWND window = Make(r, BrushClass("DibTarget", CreateSolidBrush(kRed)),
                     WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN, 300, 300, 200, 150);
  Make(r, BrushClass("DibChild", CreateSolidBrush(kGreen)), WS_CHILD | WS_VISIBLE, 10, 0, 30, 40, window);
  PumpAll();
  POINT client{0, 0};
  ClientToScreen(window, &client);
  RECT frame;
  GetWindowRect(window, &frame);
  const int cx = client.x - frame.left, cy = client.y - frame.top;
  ASSERT_GT(cy, 0) << "the caption lies above the client area";
  const COLORREF caption = ShownAt(window, 5, 2);

  // Two columns: blue, then white.
  const std::uint32_t bits[2] = {0x0000FF, 0xFFFFFF};
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = GetDC(window);
  // Backwards: client column 99 takes the first source column.
  EXPECT_EQ(StretchDIBits(dc, 99, -20, -100, 60, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  ReleaseDC(window, dc);
  EXPECT_EQ(ShownAt(window, cx + 99, cy), RGB(0, 0, 255));
  EXPECT_EQ(ShownAt(window, cx + 60, cy + 39), RGB(0, 0, 255));
  EXPECT_EQ(ShownAt(window, cx + 5, cy), RGB(255, 255, 255));
  EXPECT_EQ(ShownAt(window, cx + 20, cy + 10), kGreen) << "the child is clipped out";
  EXPECT_EQ(ShownAt(window, cx + 60, cy + 40), kRed) << "below the destination";
  EXPECT_EQ(ShownAt(window, 5, 2), caption) << "the caption is left alone";
  DestroyWindow(window);
}

TEST_F(Surfaces, TheScreenComposesWindowsInZOrder)
{
  Recorder r;
  const char* blue = BrushClass("BlueScreenWindow", CreateSolidBrush(kBlue));
  const char* red = BrushClass("RedScreenWindow", CreateSolidBrush(kRed));
  HWND below = Make(r, blue, WS_POPUP | WS_VISIBLE, 300, 300, 100, 100);
  HWND above = Make(r, red, WS_POPUP | WS_VISIBLE, 350, 350, 100, 100);
  PumpAll();
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 320, 320), kBlue);
  EXPECT_EQ(GetPixel(screen, 370, 370), kRed);
  EXPECT_EQ(GetPixel(screen, 299, 299), GetSysColor(COLOR_BACKGROUND));
  EXPECT_EQ(GetPixel(screen, -1, 0), CLR_INVALID);
  const win::Picture picture = win::RenderScreen();
  EXPECT_EQ(picture.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(At(picture, 370, 370), kRed);
  EXPECT_EQ(At(picture, 320, 320), kBlue);

  SetWindowPos(below, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetPixel(screen, 370, 370), kBlue);
  EXPECT_EQ(At(win::RenderScreen(), 370, 370), kBlue);
  // Drawing into the screen DC draws nothing.
  Fill(screen, {0, 0, 1280, 1024}, kGreen);
  EXPECT_EQ(GetPixel(screen, 370, 370), kBlue);
  ShowWindow(below, SW_HIDE);
  PumpAll();
  EXPECT_EQ(GetPixel(screen, 370, 370), kRed);
  ReleaseDC(nullptr, screen);
  DestroyWindow(below);
  DestroyWindow(above);
}
