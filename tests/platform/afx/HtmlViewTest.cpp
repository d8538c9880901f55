// The web page view's navigations: OnBeforeNavigate2 before each one, a
// cancelled one doing nothing, "about:blank" completing only when its posted
// message is handled, fragments going nowhere and other addresses to the
// desktop's browser, and a click on a link navigating to its address.
#include "../win/WinTestSupport.h"

#include "platform/afx/HtmlView.h"
#include "platform/base/Shell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace win_test;

// Both overrides write to the log that the fixture's shell recorder also uses, so one list shows
// the order of asking, completing and going to the desktop.
class CRecordingHtmlView : public CHtmlView {
public:
  // The log outlives the view, which deletes itself with its window.
  explicit CRecordingHtmlView(std::vector<std::string>& log) : log_(log) {}

  // Navigations to addresses that start with this are cancelled.
  std::string cancelling = "\x01";

protected:
  void OnBeforeNavigate2(LPCSTR url, BOOL* cancel) override
  {
    // Logged before the decision, so a cancelled navigation still leaves its "before" entry.
    log_.push_back(std::string("before ") + url);
    // A search that may match only at position 0 is a prefix test. The default value begins none
    // of the addresses used here, so nothing is cancelled until a test sets it.
    if (std::string(url).rfind(cancelling, 0) == 0)
      *cancel = TRUE;
  }
  void OnDocumentComplete(LPCSTR url) override { log_.push_back(std::string("complete ") + url); }

private:
  std::vector<std::string>& log_;
};

class HtmlViews : public ::testing::Test {
protected:
  HtmlViews()
  {
    UseTestClock(true);
    ResetInput();
    host_.CreateEx(0,
                   AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1))),
                   "", WS_POPUP | WS_VISIBLE, 40, 30, 400, 300, nullptr, nullptr);
    // Only the last word of the command is kept, which is the address in the entries these tests
    // expect. The earlier recorder is remembered for the destructor to put back.
    previous_ = SetShellActionRecorder(
        [this](const ShellAction& action) { log_.push_back("shell " + action.command.back()); });
  }
  ~HtmlViews() override
  {
    // The recorder's lambda holds this fixture, so it is taken out before the fixture goes.
    // Destroying the host takes its child views with it, and the pump handles what that leaves
    // queued before the test clock is switched off.
    SetShellActionRecorder(previous_);
    host_.DestroyWindow();
    PumpAll();
    UseTestClock(false);
  }

  // A view at the host's (10, 10), 300 x 200.
  CRecordingHtmlView* MakeView()
  {
    auto* view = new CRecordingHtmlView(log_);
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 310, 210), &host_, 1000)) {
      delete view;
      return nullptr;
    }
    return view;
  }

  // A view whose empty document has completed, with a clean log.
  CRecordingHtmlView* ReadyView()
  {
    CRecordingHtmlView* view = MakeView();
    if (view) {
      view->Navigate2("about:blank");
      PumpAll();
    }
    // Drops the entries of the blank navigation, so a test counts only what it causes itself.
    log_.clear();
    return view;
  }

  std::vector<std::string> log_;
  CWnd host_;
  ShellActionRecorder previous_;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(HtmlViews, AboutBlankCompletesOnlyWhenItsPostedMessageIsHandled)
{
  CRecordingHtmlView* view = MakeView();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->WriteDocument("<p>early</p>")) << "no document before the first navigation";

  // Mixed case shows that the address is recognised whatever its case, yet reported exactly as it
  // was given.
  view->Navigate2("About:Blank");
  EXPECT_EQ(log_, Log{"before About:Blank"});
  EXPECT_FALSE(view->WriteDocument("<p>early</p>")) << "the navigation has not completed";

  PumpAll();
  EXPECT_EQ(log_, (Log{"before About:Blank", "complete About:Blank"}));
  EXPECT_TRUE(view->WriteDocument("<p>now</p>"));

  view->ReleaseBrowser();
  EXPECT_FALSE(view->WriteDocument("<p>late</p>")) << "the document is gone";
  EXPECT_EQ(log_.size(), 2u) << "writing navigates nowhere";
}

TEST_F(HtmlViews, EveryNavigationAsksFirstAndGoesWhereItsAddressSays)
{
  // The last expected entry also tells whether a document may be written afterwards. Only the
  // first case ends in "complete", so only there must WriteDocument succeed.
  struct Case {
    const char* url;
    bool cancel;
    Log expected;
  } cases[] = {
      {"about:blank", false, {"before about:blank", "complete about:blank"}},
      {"ABOUT:BLANK", true, {"before ABOUT:BLANK"}},
      {"#section", false, {"before #section"}},
      {"http://example.com/a b", false, {"before http://example.com/a b", "shell http://example.com/a b"}},
      {"http://example.com/a b", true, {"before http://example.com/a b"}},
      {"file:///tmp/page.html", false, {"before file:///tmp/page.html", "shell file:///tmp/page.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.cancel ? " cancelled" : ""));
    CRecordingHtmlView* view = MakeView();
    ASSERT_NE(view, nullptr);
    log_.clear();
    if (c.cancel)
      view->cancelling = c.url;
    view->Navigate2(c.url);
    PumpAll();
    EXPECT_EQ(log_, c.expected);
    EXPECT_EQ(view->WriteDocument("<p>text</p>"), c.expected.back().rfind("complete", 0) == 0);
    // The view deletes itself here, so the pointer is dead until the next round makes a new one.
    view->DestroyWindow();
  }
}

TEST_F(HtmlViews, AClickOnALinkNavigatesToItsAddress)
{
  CRecordingHtmlView* view = ReadyView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->WriteDocument("<body style='margin:0'><div><a href='#down'>Down the page</a></div>"
                                  "<div><a href='http://example.com/'>Away from it</a></div>"
                                  "<div>No link here</div></body>"));
  UpdateWindow(view->m_hWnd);
  // Injected mouse input takes screen positions, so the client origin is converted once and added
  // to each point.
  POINT origin{0, 0};
  ClientToScreen(view->m_hWnd, &origin);
  // The three lines of text, one under the other from the top.
  TEXTMETRIC metrics{};
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONT font{};
  // A negative height asks for the character height without internal leading, so tmHeight can
  // exceed 16. The click points below rely on the page's text lines being this tall.
  font.lfHeight = -16;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Times New Roman");
  HFONT made = CreateFontIndirect(&font);
  HGDIOBJ old = SelectObject(dc, made);
  GetTextMetrics(dc, &metrics);
  // The font must leave the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(made);
  DeleteDC(dc);
  const int line = metrics.tmHeight;
  ASSERT_GT(line, 10);

  // Each click aims at the middle of a line. If a line is 18 high, the three clicks fall 9, 27 and
  // 45 below the top.
  ClickApart(POINT{origin.x + 10, origin.y + line / 2});
  EXPECT_EQ(log_, Log{"before #down"});
  ClickApart(POINT{origin.x + 10, origin.y + line + line / 2});
  EXPECT_EQ(log_, (Log{"before #down", "before http://example.com/", "shell http://example.com/"}));
  ClickApart(POINT{origin.x + 10, origin.y + 2 * line + line / 2});
  EXPECT_EQ(log_.size(), 3u) << "plain text is no link";

  // A press on a link released elsewhere clicks nothing.
  win::InjectMouseMove(POINT{origin.x + 10, origin.y + line / 2});
  // The press lands on the first link and the release 150 below the top, under all three lines, so
  // the log must stay at three entries.
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseMove(POINT{origin.x + 10, origin.y + 150});
  win::InjectMouseButton(win::MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(HtmlViews, ALineBreakEndsItsLineAndTwoInARowLeaveAnEmptyOne)
{
  CRecordingHtmlView* view = ReadyView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->WriteDocument("<body style='margin:0; font-size:16px; line-height:30px; color:#ff0000'>"
                                  "x<br>x<br><br>x<br></body>"));
  UpdateWindow(view->m_hWnd);
  const win::Picture picture = win::RenderWindow(view->m_hWnd);
  // The first row of each run of rows that hold red.
  std::vector<int> lineTops;
  bool inLine = false;
  for (int y = 0; y < picture.height; ++y) {
    bool red = false;
    for (int x = 0; x < 40; ++x) {
      const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      // The limits accept the softened edges of a glyph as well as pure red. A white pixel fails
      // because its green is 255.
      red = red || (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 120);
    }
    // Only the change from a row without red to one with red starts a line, so a glyph many rows
    // high counts once.
    if (red && !inLine)
      lineTops.push_back(y);
    inLine = red;
  }
  ASSERT_EQ(lineTops.size(), 3u);
  EXPECT_EQ(lineTops[1] - lineTops[0], 30);
  EXPECT_EQ(lineTops[2] - lineTops[1], 60);
}

TEST_F(HtmlViews, APageTallerThanTheViewIsLaidOutBesideItsBarAndAShortOneAcrossTheWholeView)
{
  CRecordingHtmlView* view = ReadyView();
  ASSERT_NE(view, nullptr);
  // Samples row 5, which lies inside the band's 20 rows, after bringing the window up to date.
  const auto redAt = [&](int x) {
    UpdateWindow(view->m_hWnd);
    const win::Picture picture = win::RenderWindow(view->m_hWnd);
    return picture.pixels.at(static_cast<std::size_t>(5) * picture.width + x) == 0xFF0000u;
  };
  const char* band = "<body style='margin:0'><div style='background:#ff0000; height:20px'></div>";
  // 20 and 400 make 420, more than the view's 200, while the band alone fits easily.
  const std::string tall = std::string(band) + "<div style='height:400px'></div>";
  // The second round goes from the short page back to the tall one, so the bar must also return
  // after it has been removed.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(view->WriteDocument(tall.c_str()));
    RECT client{};
    view->GetClientRect(&client);
    EXPECT_TRUE(view->GetStyle() & WS_VSCROLL);
    // With a bar 17 wide the client area would end at 283, and column 282 would be the last one to
    // hold red.
    EXPECT_EQ(client.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_TRUE(redAt(client.right - 1)) << "the band reaches the bar";
    EXPECT_FALSE(view->GetStyle() & WS_HSCROLL) << "and no further";

    ASSERT_TRUE(view->WriteDocument(band));
    EXPECT_FALSE(view->GetStyle() & WS_VSCROLL);
    EXPECT_TRUE(redAt(299)) << "the band crosses the whole view";
  }
}
