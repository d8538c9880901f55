// Views: made through their run-time class in the framework's view class,
// painted through OnPrepareDC and OnDraw, activated by clicks, deleted with
// their window; scroll views with their bars, scroll codes, the wheel and
// the area outside the document.
#include "../win/WinTestSupport.h"

#include "platform/afx/View.h"

#include "platform/base/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace win_test;
using win::MouseButton;

constexpr COLORREF kMarker = RGB(200, 30, 40);
constexpr COLORREF kOutside = RGB(20, 160, 60);


COLORREF ShownAt(HWND window, int x, int y)
{
  const win::Picture picture = win::RenderWindow(window);
  const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Points and sizes as pairs, for comparisons that print.
std::pair<int, int> XY(int x, int y)
{
  return {x, y};
}
std::pair<int, int> XY(POINT point)
{
  return {point.x, point.y};
}
std::pair<int, int> XY(SIZE size)
{
  return {size.cx, size.cy};
}

CSize ClientOf(HWND window)
{
  RECT client{};
  GetClientRect(window, &client);
  return CSize(client.right, client.bottom);
}

// OnScroll's code for a vertical bar's code: none horizontally.
UINT Vertical(WORD code)
{
  return (UINT{code} << 8) | 0xFF;
}

bool HasStyle(HWND window, DWORD bits)
{
  return (static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & bits) == bits;
}

// A top-level window the views live in; it keeps the wheel messages that
// reach it.
class CHostWnd : public CWnd {
public:
  CHostWnd(int x, int y, int width, int height)
  {
    CreateEx(0,
             AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1))),
             "", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr);
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CWnd::ClassMessageMap(), {MessageEntry(WM_MOUSEWHEEL, &CHostWnd::OnWheel)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  int wheels = 0;

private:
  LRESULT OnWheel(WPARAM, LPARAM)
  {
    ++wheels;
    return 0;
  }
};

class CProbeView : public CView {
  DECLARE_DYNCREATE(CProbeView)

public:
  CProbeView() { ++alive; }
  ~CProbeView() override { --alive; }

  void OnPrepareDC(CDC* dc, CPrintInfo* info) override
  {
    calls.push_back("prepare");
    dc->SetViewportOrg(5, 7);
    CView::OnPrepareDC(dc, info);
  }
  void OnDraw(CDC* dc) override
  {
    calls.push_back("draw");
    if (drawMarker)
      dc->FillSolidRect(0, 0, 10, 10, kMarker);
  }
  int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) override
  {
    calls.push_back("activate");
    return answer ? answer : CView::OnMouseActivate(desktop, hitTest, message);
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CView::ClassMessageMap(), {MouseEntry(WM_LBUTTONDOWN, &CProbeView::OnLButtonDown)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  static int alive;
  std::vector<std::string> calls;
  bool drawMarker = true;
  int answer = 0;

private:
  void OnLButtonDown(UINT, CPoint) { calls.push_back("press"); }
};
IMPLEMENT_DYNCREATE(CProbeView, CView)
int CProbeView::alive = 0;

// A document whose every pixel tells where it lies: red and green the row,
// blue the column.
COLORREF DocumentAt(int x, int y)
{
  return RGB(y & 0xFF, (y >> 8) & 0xFF, (x * 3) & 0xFF);
}

class CDocumentView : public CScrollView {
  DECLARE_DYNCREATE(CDocumentView)

public:
  void OnDraw(CDC* dc) override
  {
    CRect clip;
    dc->GetClipBox(&clip);
    clips.push_back(clip);
    for (int y = clip.top; y < clip.bottom; ++y) {
      for (int x = clip.left; x < clip.right; ++x)
        dc->SetPixel(x, y, DocumentAt(x, y));
    }
  }
  std::vector<CRect> clips;
};
IMPLEMENT_DYNCREATE(CDocumentView, CScrollView)

// Made as a frame makes its views: from the run-time class alone.
CView* MakeView(const CRuntimeClass* kind, CWnd& parent, const RECT& rect)
{
  CObject* made = kind->CreateObject();
  EXPECT_TRUE(made && made->IsKindOf(RUNTIME_CLASS(CView)));
  auto* view = static_cast<CView*>(made);
  CCreateContext context;
  context.m_pNewViewClass = kind;
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, &parent, 1000, &context)) {
    delete view;
    return nullptr;
  }
  view->OnInitialUpdate();
  return view;
}

class Views : public ::testing::Test {
protected:
  Views() { UseTestClock(true); }
  ~Views() override
  {
    host_.DestroyWindow();
    PumpAll();
    UseTestClock(false);
  }

  // A document view at the host's (10, 20), no border.
  CDocumentView* Document(int width, int height, SIZE total, SIZE page = CScrollView::sizeDefault,
                          SIZE line = CScrollView::sizeDefault)
  {
    auto* view = static_cast<CDocumentView*>(
        MakeView(RUNTIME_CLASS(CDocumentView), host_, CRect(10, 20, 10 + width, 20 + height)));
    if (view)
      view->SetScrollSizes(MM_TEXT, total, page, line);
    return view;
  }

  // The view's client area shows the document from its scroll position.
  static void ExpectShowsDocument(CScrollView* view)
  {
    UpdateWindow(view->m_hWnd);
    const win::Picture picture = win::RenderWindow(view->m_hWnd);
    const CSize client = ClientOf(view->m_hWnd);
    const CPoint at = view->GetScrollPosition();
    int wrong = 0;
    for (int y = 0; y < client.cy; ++y) {
      for (int x = 0; x < client.cx; ++x) {
        const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
        if (RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != DocumentAt(x + at.x, y + at.y))
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "at " << at.x << ", " << at.y;
  }

  static void Click(POINT at) { ClickApart(at); }

  CHostWnd host_{40, 30, 400, 500};
};

} // namespace

TEST_F(Views, MadeThroughTheRunTimeClassInTheFrameworksViewClass)
{
  auto* view = static_cast<CProbeView*>(MakeView(RUNTIME_CLASS(CProbeView), host_, CRect(10, 10, 110, 90)));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CView)));
  EXPECT_FALSE(view->IsKindOf(RUNTIME_CLASS(CScrollView)));
  EXPECT_EQ(RUNTIME_CLASS(CView)->CreateObject(), nullptr);
  EXPECT_EQ(GetDlgCtrlID(view->m_hWnd), 1000);

  char name[128] = {};
  ASSERT_GT(GetClassName(view->m_hWnd, name, sizeof name), 0);
  WNDCLASS wc{};
  ASSERT_TRUE(GetClassInfo(nullptr, name, &wc));
  EXPECT_EQ(wc.style, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
  EXPECT_EQ(wc.hCursor, LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1)));

  // OnInitialUpdate asks for the whole view.
  ValidateRect(view->m_hWnd, nullptr);
  view->OnInitialUpdate();
  RECT update{};
  ASSERT_TRUE(GetUpdateRect(view->m_hWnd, &update, FALSE));
  EXPECT_TRUE(EqualRect(&update, CRect(0, 0, 100, 80)));

  // WM_PAINT prepares the DC, then draws through it: the marker drawn at
  // (0, 0) lands at the origin OnPrepareDC set. What OnDraw leaves is the
  // class's COLOR_WINDOW.
  view->calls.clear();
  UpdateWindow(view->m_hWnd);
  EXPECT_EQ(view->calls, (std::vector<std::string>{"prepare", "draw"}));
  EXPECT_EQ(ShownAt(view->m_hWnd, 5, 7), kMarker);
  EXPECT_EQ(ShownAt(view->m_hWnd, 14, 16), kMarker);
  EXPECT_EQ(ShownAt(view->m_hWnd, 4, 7), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(ShownAt(view->m_hWnd, 15, 16), GetSysColor(COLOR_WINDOW));

  // The view is deleted with its window, whoever destroys it.
  const int before = CProbeView::alive;
  host_.DestroyWindow();
  EXPECT_EQ(CProbeView::alive, before - 1);
}

TEST_F(Views, AClickActivatesTheWindowByDefault)
{
  auto* view = static_cast<CProbeView*>(MakeView(RUNTIME_CLASS(CProbeView), host_, CRect(10, 10, 110, 90)));
  ASSERT_NE(view, nullptr);
  CHostWnd other(600, 30, 100, 100);
  EXPECT_EQ(GetActiveWindow(), other.m_hWnd);
  PumpAll();

  view->calls.clear();
  Click({40 + 50, 30 + 50});
  EXPECT_EQ(GetActiveWindow(), host_.m_hWnd);
  EXPECT_EQ(view->calls, (std::vector<std::string>{"activate", "press"}));

  // A view answering MA_NOACTIVATE still gets its click, and the window
  // stays as it was.
  SetActiveWindow(other.m_hWnd);
  view->answer = MA_NOACTIVATE;
  view->calls.clear();
  Click({40 + 50, 30 + 50});
  EXPECT_EQ(GetActiveWindow(), other.m_hWnd);
  EXPECT_EQ(view->calls, (std::vector<std::string>{"activate", "press"}));
}

TEST_F(Views, ScrollSizesShowAndHideTheBarsWithTheClientSize)
{
  const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
  const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
  CDocumentView* view = Document(200, 100, {150, 300});
  ASSERT_NE(view, nullptr);
  HWND window = view->m_hWnd;
  EXPECT_TRUE(HasStyle(window, WS_VSCROLL));
  EXPECT_FALSE(HasStyle(window, WS_HSCROLL));
  EXPECT_EQ(XY(ClientOf(window)), XY(200 - barWidth, 100));
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &info));
  EXPECT_EQ(info.nMin, 0);
  EXPECT_EQ(info.nMax, 299);
  EXPECT_EQ(info.nPage, 100u);
  // Defaults: a page is a tenth of the document, a line a tenth of a page.
  view->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 30));
  view->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 33));

  // Taller than the document: WM_SIZE takes the bar away.
  view->MoveWindow(10, 20, 200, 400);
  EXPECT_FALSE(HasStyle(window, WS_VSCROLL));
  EXPECT_EQ(XY(ClientOf(window)), XY(200, 400));
  view->MoveWindow(10, 20, 200, 100);
  EXPECT_TRUE(HasStyle(window, WS_VSCROLL));
  EXPECT_EQ(XY(ClientOf(window)), XY(200 - barWidth, 100));

  // The position stays inside the document as the window grows.
  view->ScrollToPosition(CPoint(0, 500));
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 200));
  view->MoveWindow(10, 20, 200, 250);
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 50));
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 50);
  ExpectShowsDocument(view);

  // The vertical bar's room makes a document of 190 too wide: both bars.
  view->MoveWindow(10, 20, 200, 100);
  view->SetScrollSizes(MM_TEXT, {190, 300});
  EXPECT_TRUE(HasStyle(window, WS_VSCROLL | WS_HSCROLL));
  EXPECT_EQ(XY(ClientOf(window)), XY(200 - barWidth, 100 - barHeight));
  info.fMask = SIF_RANGE | SIF_PAGE;
  ASSERT_TRUE(GetScrollInfo(window, SB_HORZ, &info));
  EXPECT_EQ(info.nMax, 189);
  EXPECT_EQ(info.nPage, static_cast<UINT>(200 - barWidth));

  // A document that fits takes both away.
  view->SetScrollSizes(MM_TEXT, {200, 100});
  EXPECT_FALSE(HasStyle(window, WS_VSCROLL));
  EXPECT_FALSE(HasStyle(window, WS_HSCROLL));
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 0));
  ExpectShowsDocument(view);
}

TEST_F(Views, ScrollCodesMoveThePositionInsideTheDocument)
{
  CDocumentView* view = Document(200, 100, {100, 1000}, {50, 80}, {5, 10});
  ASSERT_NE(view, nullptr);
  struct Case {
    WORD code;
    WORD position;
    int expected;
  };
  const Case cases[] = {
      {SB_LINEDOWN, 0, 110},  {SB_LINEUP, 0, 90},  {SB_PAGEDOWN, 0, 180},     {SB_PAGEUP, 0, 20},
      {SB_TOP, 0, 0},         {SB_BOTTOM, 0, 900}, {SB_THUMBTRACK, 333, 333}, {SB_THUMBPOSITION, 444, 444},
      {SB_ENDSCROLL, 0, 100},
  };
  for (const Case& c : cases) {
    view->ScrollToPosition(CPoint(0, 100));
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(c.code, c.position), 0);
    EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, c.expected)) << "code " << c.code;
    EXPECT_EQ(GetScrollPos(view->m_hWnd, SB_VERT), c.expected) << "code " << c.code;
  }

  // At the ends nothing moves, and OnScroll says so; the direction without
  // a bar does not scroll.
  view->ScrollToPosition(CPoint(0, 0));
  EXPECT_FALSE(view->OnScroll(Vertical(SB_LINEUP), 0));
  view->ScrollToPosition(CPoint(0, 5000));
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 900));
  EXPECT_FALSE(view->OnScroll(Vertical(SB_PAGEDOWN), 0));
  view->SendMessage(WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 900));
  // Without doScroll it only answers.
  EXPECT_TRUE(view->OnScroll(Vertical(SB_TOP), 0, FALSE));
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 900));
  EXPECT_TRUE(view->OnScrollBy(CSize(0, -15)));
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 885));
}

TEST_F(Views, ScrolledPixelsEqualAFreshPaint)
{
  CDocumentView* view = Document(120, 90, {300, 5000}, {40, 60}, {7, 11});
  ASSERT_NE(view, nullptr);
  ExpectShowsDocument(view);
  // Lines, pages and jumps both ways, each painting only what it uncovered.
  const WPARAM vertical[] = {SB_LINEDOWN, SB_LINEDOWN, SB_PAGEDOWN, SB_LINEUP, SB_PAGEUP, SB_BOTTOM, SB_LINEUP};
  for (WPARAM code : vertical) {
    view->clips.clear();
    view->SendMessage(WM_VSCROLL, code, 0);
    ExpectShowsDocument(view);
    if (code == SB_LINEDOWN || code == SB_LINEUP) {
      ASSERT_EQ(view->clips.size(), 1u);
      EXPECT_EQ(view->clips[0].Height(), 11) << "a line uncovers one line";
    }
  }
  view->SendMessage(WM_HSCROLL, SB_LINEDOWN, 0);
  view->SendMessage(WM_HSCROLL, SB_PAGEDOWN, 0);
  ExpectShowsDocument(view);
  view->ScrollToPosition(CPoint(3, 17));
  ExpectShowsDocument(view);
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(3, 17));
}

TEST_F(Views, AThumbDragOverATallDocumentReachesTheWholePosition)
{
  CDocumentView* view = Document(200, 300, {100, 1000000});
  ASSERT_NE(view, nullptr);
  PumpAll();
  // The bar runs down the view's right edge: arrows of 16, a thumb of 8 at
  // 16; grabbed 4 pixels in and dragged to 150 it stands 130 of its 260
  // pixels of travel down.
  const int barX = 40 + 10 + 200 - 8;
  win::InjectMouseMove({barX, 30 + 20 + 20});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseMove({barX, 30 + 20 + 150});
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  const int expected = static_cast<int>(130LL * (1000000 - 300) / 260); // past 65,535
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, expected));
  EXPECT_EQ(GetScrollPos(view->m_hWnd, SB_VERT), expected);
  ExpectShowsDocument(view);

  // A thumb position from a caller's own message below 65,536 is taken as
  // it stands.
  view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1234), 0);
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 1234));
}

TEST_F(Views, TheWheelScrollsThreeLinesANotch)
{
  CDocumentView* view = Document(200, 100, {100, 10000}, {0, 90}, {0, 10});
  ASSERT_NE(view, nullptr);
  view->SetFocus();
  win::InjectMouseMove({40 + 50, 30 + 50});
  struct Turn {
    int delta;
    int expected;
  };
  const Turn turns[] = {
      {-WHEEL_DELTA, 30},      // a notch towards the user: three lines down
      {-2 * WHEEL_DELTA, 90},  // two notches
      {WHEEL_DELTA, 60},       // back up
      {-40, 70},               // a third of a notch: a line
      {-20, 70},               // half a line is kept...
      {-20, 80},               // ...until the next half
      {20, 80},                // a turn back forgets what was kept
      {-WHEEL_DELTA * 4, 170}, // twelve lines, but no more than a page
  };
  for (const Turn& t : turns) {
    win::InjectMouseWheel(t.delta);
    PumpAll();
    EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, t.expected)) << "delta " << t.delta;
  }
  EXPECT_EQ(host_.wheels, 0);
  ExpectShowsDocument(view);

  // Only wider than the view: the wheel scrolls across, by the default line
  // of a hundredth of the document.
  view->SetScrollSizes(MM_TEXT, {1000, 50});
  ASSERT_FALSE(HasStyle(view->m_hWnd, WS_VSCROLL));
  win::InjectMouseWheel(-WHEEL_DELTA);
  PumpAll();
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(30, 0));

  // A document that fits has no bars: the wheel goes on to the parent.
  view->SetScrollSizes(MM_TEXT, {100, 50});
  win::InjectMouseWheel(-WHEEL_DELTA);
  PumpAll();
  EXPECT_EQ(host_.wheels, 1);
  EXPECT_EQ(XY(view->GetScrollPosition()), XY(0, 0));
}

TEST_F(Views, OutsideTheDocumentIsFilled)
{
  struct Case {
    SIZE total;
    POINT scrolled;
    // What is filled: right of x, and below y left of x.
    int right;
    int below;
  };
  const Case cases[] = {
      {{120, 50}, {0, 0}, 120, 50},       // smaller both ways
      {{120, 500}, {0, 400}, 120, 100},   // taller, scrolled to its end: only the right strip
      {{400, 500}, {100, 100}, 200, 100}, // larger both ways: nothing
  };
  for (const Case& c : cases) {
    CDocumentView* view = Document(200, 100, c.total);
    ASSERT_NE(view, nullptr);
    view->ScrollToPosition(c.scrolled);
    UpdateWindow(view->m_hWnd);
    {
      CClientDC dc(view);
      CBrush brush(kOutside);
      view->FillOutsideRect(&dc, &brush);
    }
    const CSize client = ClientOf(view->m_hWnd);
    const win::Picture picture = win::RenderWindow(view->m_hWnd);
    int wrong = 0;
    for (int y = 0; y < client.cy; ++y) {
      for (int x = 0; x < client.cx; ++x) {
        const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
        const bool filled = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == kOutside;
        if (filled != (x >= c.right || y >= c.below))
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "document " << c.total.cx << " x " << c.total.cy;
    view->DestroyWindow();
  }
}

TEST_F(Views, PreparedDCsStartAtTheScrollPositionUnlessPrinting)
{
  CDocumentView* view = Document(200, 100, {100, 1000});
  ASSERT_NE(view, nullptr);
  view->ScrollToPosition(CPoint(0, 40));
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  EXPECT_EQ(XY(dc.GetViewportOrg()), XY(0, -40));
  CRect clip;
  dc.GetClipBox(&clip);
  EXPECT_EQ(clip.top, 40);

  CDC printing;
  printing.CreateCompatibleDC(nullptr);
  printing.m_bPrinting = TRUE;
  view->OnPrepareDC(&printing);
  EXPECT_EQ(XY(printing.GetViewportOrg()), XY(0, 0));
}
