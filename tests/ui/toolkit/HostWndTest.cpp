// Host windows over placeholders: where they come, how the picture sits at
// each alignment and is cut by the window, what the parent is asked to
// erase, and the HTML host's measuring, placing, links and resources; the
// look of both kinds against a golden and in look/host-windows.png.
#include "../../platform/win/WinTestSupport.h"
#include "Goldens.h"
#include "HostScene.h"

#include "imaging/core/ErrorResult.h"
#include "platform/base/ResourceTable.h"
#include "platform/base/Shell.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Surfaces.h"
#include "resources/ProgramResources.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using host_scene::CHostParent;
using win_test::PumpAll;

// Nearly all the tests work in one way: put a static placeholder into the fixture's parent, let a
// host take its place through CreateOverPlaceholder, pump the messages, then read pixels, hot
// spots or the parent's erase count. Pixels come from a rendering of the whole parent window, so
// what shows through a host is checked along with what the host paints. The erase count is set to
// zero just before the step under test and read after it. Recorders, drawer services, the message
// box handler and registered resources outlive a window, so the tests that set them put them back
// at their end. The last test builds its own scene and parent.
constexpr int kPlaceholder = 1200;
constexpr RECT kPlace{20, 16, 120, 96}; // 100 x 80

// The colour CHostParent fills its background with. A pixel of a host that equals it shows the
// parent through, with nothing painted over it.
COLORREF Face()
{
  return GetSysColor(COLOR_BTNFACE);
}

class HostWindows : public ::testing::Test {
protected:
  void SetUp() override
  {
    win_test::ResetInput();
    host_scene::CreateParent(parent_, 300, 200, "Hosts");
    ASSERT_NE(parent_.m_hWnd, nullptr);
    SetActiveWindow(parent_.m_hWnd);
    // The parent's first paint is done with here, before any host exists, so it cannot fall into a
    // test's erase count.
    PumpAll();
  }
  void TearDown() override
  {
    // The pointer leaves the windows before they go; this point is far outside the 300 x 200
    // parent at (40, 40).
    win::InjectMouseMove({5000, 5000});
    parent_.DestroyWindow();
    PumpAll();
  }

  // The host's client area as the parent shows it.
  win::Picture Shown(HWND host)
  {
    // Pending paints must run first, or the rendering would show the state before them.
    PumpAll();
    const win::Picture all = win::RenderWindow(parent_.m_hWnd);
    RECT window{};
    GetWindowRect(parent_.m_hWnd, &window);
    RECT client{};
    GetClientRect(host, &client);
    // The rendering starts at the parent's outer corner, frame and caption included, so the host's
    // client origin is taken to screen coordinates and the window's corner subtracted. A host
    // client at (65, 80) in a parent at (40, 40) is read from column 25, row 40.
    POINT origin{0, 0};
    ClientToScreen(host, &origin);
    // Only the client area is copied, row by row; the mask below drops the top byte, leaving the
    // three colour bytes to compare.
    win::Picture out{client.right, client.bottom, {}};
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x)
        out.pixels.push_back(all.pixels.at(static_cast<std::size_t>(origin.y - window.top + y) * all.width +
                                           (origin.x - window.left + x)) &
                             0xFFFFFF);
    return out;
  }
  static COLORREF At(const win::Picture& p, int x, int y)
  {
    // A rendered pixel has red in its high colour byte, a COLORREF in its low one, so the bytes
    // change places. The coordinate picture's pixel at x 5, y 10 is 0x4D0A05 here and comes back
    // as RGB(77, 10, 5).
    const std::uint32_t w = p.pixels.at(static_cast<std::size_t>(y) * p.width + x);
    return RGB((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
  }

  // Declared before the parent, so the clock is there before the window object and is destroyed
  // after it.
  win_test::TestClock clock_;
  CHostParent parent_;
};

TEST_F(HostWindows, ReplacesThePlaceholderWithItsStyleLastInOrder)
{
  HWND first = host_scene::MakePlaceholder(parent_.m_hWnd, kPlaceholder, kPlace, SS_BLACKFRAME | WS_TABSTOP);
  // A second child behind the first in the order: without it, a host that merely kept the
  // placeholder's position would also be last.
  HWND after = host_scene::MakePlaceholder(parent_.m_hWnd, kPlaceholder + 1, RECT{150, 16, 200, 60});
  ASSERT_NE(first, nullptr);
  CPictureHostWnd host;
  ASSERT_TRUE(host.CreateOverPlaceholder(kPlaceholder, &parent_, WS_BORDER, WS_EX_STATICEDGE));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(GetDlgItem(parent_.m_hWnd, kPlaceholder), host.m_hWnd);
  EXPECT_EQ(GetParent(host.m_hWnd), parent_.m_hWnd);
  // The styles of both sources must meet in the host: WS_TABSTOP and SS_BLACKFRAME come from the
  // placeholder, WS_BORDER from the call.
  const auto style = static_cast<DWORD>(GetWindowLong(host.m_hWnd, GWL_STYLE));
  EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | SS_BLACKFRAME),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | SS_BLACKFRAME);
  EXPECT_TRUE(GetWindowLong(host.m_hWnd, GWL_EXSTYLE) & WS_EX_STATICEDGE);
  // The window rectangle is in screen coordinates; in the parent's client coordinates it can be
  // compared with the place the placeholder was given.
  RECT rect{};
  GetWindowRect(host.m_hWnd, &rect);
  parent_.ScreenToClient(&rect);
  EXPECT_TRUE(EqualRect(&rect, &kPlace));
  // The last of the children, after the one that followed the placeholder.
  EXPECT_EQ(GetWindow(after, GW_HWNDNEXT), host.m_hWnd);
  EXPECT_EQ(GetWindow(host.m_hWnd, GW_HWNDNEXT), nullptr);
  // A hidden placeholder gives a hidden host.
  host_scene::MakePlaceholder(parent_.m_hWnd, kPlaceholder + 2, kPlace, 0);
  ShowWindow(GetDlgItem(parent_.m_hWnd, kPlaceholder + 2), SW_HIDE);
  CHtmlHostWnd hidden;
  ASSERT_TRUE(hidden.CreateOverPlaceholder(kPlaceholder + 2, &parent_, 0, 0));
  EXPECT_FALSE(IsWindowVisible(hidden.m_hWnd));

  CHtmlHostWnd none;
  EXPECT_FALSE(none.CreateOverPlaceholder(4321, &parent_, 0, 0));
  // This id still belongs to a live child, the first host, so only the null parent is left as the
  // cause of the refusal.
  EXPECT_FALSE(none.CreateOverPlaceholder(kPlaceholder, nullptr, 0, 0));
  EXPECT_EQ(none.m_hWnd, nullptr);
}

// A picture larger than the host is cut on every side when centred, at the
// right and bottom only at the top-left; a smaller one leaves the parent's
// background around it.
TEST_F(HostWindows, PictureAtEachAlignment)
{
  // Against the 100 x 80 host this picture is 40 too large both ways, so centred it starts at (100
  // - 140) / 2 = -20 and (80 - 120) / 2 = -20. The 40 x 30 one starts at 30 and 25. Alignments 0
  // and 1 both put a picture at the top-left, unlike the HTML host, where 0 centres in height.
  Image large;
  host_scene::MakeCoordinatePicture(large, 140, 120);
  Image small;
  host_scene::MakeCoordinatePicture(small, 40, 30);
  struct Case {
    const Image* picture;
    int alignment;
    // Where the picture's (0, 0) lands in the host.
    int x, y;
  } cases[] = {{&large, 2, -20, -20}, {&large, 0, 0, 0}, {&large, 1, 0, 0},
               {&small, 2, 30, 25},   {&small, 0, 0, 0}, {&small, 1, 0, 0}};
  int id = kPlaceholder;
  for (const Case& c : cases) {
    host_scene::MakePlaceholder(parent_.m_hWnd, id, kPlace);
    CPictureHostWnd host;
    host.SetAlignment(c.alignment);
    ASSERT_TRUE(host.CreateOverPlaceholder(static_cast<UINT>(id), &parent_, 0, 0));
    EXPECT_EQ(host.SetImage(*c.picture).GetCode(), 0u);
    const win::Picture shown = Shown(host.m_hWnd);
    ASSERT_EQ(shown.width, 100);
    ASSERT_EQ(shown.height, 80);
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x) {
        // Host coordinates turned into picture coordinates. With the large picture centred, host
        // pixel (0, 0) is picture pixel (20, 20) and must be RGB(77, 20, 20), so a shift or a
        // scaling by even one pixel is noticed.
        const int px = x - c.x;
        const int py = y - c.y;
        const bool inside = px >= 0 && py >= 0 && px < c.picture->GetWidth() && py < c.picture->GetHeight();
        const COLORREF expected = inside ? RGB(77, py, px) : Face();
        ASSERT_EQ(At(shown, x, y), expected) << "alignment " << c.alignment << " at " << x << "," << y;
      }
    // The cases share one place in the parent, so a host must be gone before the next one is
    // measured there.
    host.DestroyWindow();
    ++id;
  }
}

TEST_F(HostWindows, PictureChangesEraseTheParentOnceThenPaint)
{
  host_scene::MakePlaceholder(parent_.m_hWnd, kPlaceholder, kPlace);
  CPictureHostWnd host;
  // Before the window exists nothing is drawn or erased.
  parent_.erases = 0;
  Image picture;
  host_scene::MakeCoordinatePicture(picture, 40, 30);
  // The call succeeds without a window: the picture is kept and appears once the host is created,
  // as checked below.
  EXPECT_EQ(host.SetImage(picture).GetCode(), 0u);
  EXPECT_EQ(parent_.erases, 0);
  ASSERT_TRUE(host.CreateOverPlaceholder(kPlaceholder, &parent_, 0, 0));
  PumpAll();
  // No alignment was set, and the picture sits centred: its corner is at (100 - 40) / 2 = 30 and
  // (80 - 30) / 2 = 25.
  EXPECT_EQ(At(Shown(host.m_hWnd), 30, 25), RGB(77, 0, 0)) << "the picture shared before the window";

  parent_.erases = 0;
  Image other;
  host_scene::MakeCoordinatePicture(other, 20, 10);
  EXPECT_EQ(host.SetImage(other).GetCode(), 0u);
  // Erased and painted at once, before anything is pumped.
  EXPECT_EQ(parent_.erases, 1);
  const win::Picture shown = Shown(host.m_hWnd);
  // The 20 x 10 picture has its corner at (40, 35). The old corner (30, 25) lies outside it and
  // must be back to the parent's colour.
  EXPECT_EQ(At(shown, 40, 35), RGB(77, 0, 0));
  EXPECT_EQ(At(shown, 30, 25), Face()) << "the old picture erased";
  // Shown has pumped the queue in between, so a second erase left waiting there would have been
  // counted.
  EXPECT_EQ(parent_.erases, 1);

  // A bitmap resource (a packed DIB of 2 x 1 pixels) becomes the picture,
  // with nothing repainted.
  const std::uint8_t dib[] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
                              0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 3, 2, 1, 6, 5, 4, 0, 0};
  RegisterResource(kBitmapResourceType, 4241, dib, sizeof dib);
  EXPECT_EQ(host.LoadBitmapResource(4241).GetCode(), 0u);
  EXPECT_EQ(host.GetImage().GetWidth(), 2);
  EXPECT_EQ(host.GetImage().GetHeight(), 1);
  // An empty update region: loading only swaps the picture, and the window keeps its old pixels
  // until someone invalidates it.
  EXPECT_FALSE(GetUpdateRect(host.m_hWnd, nullptr, FALSE));
  UnregisterResource(kBitmapResourceType, 4241);
  // A missing bitmap: the failure comes back and the host shows nothing.
  EXPECT_EQ(host.LoadBitmapResource(4242).GetCode(), 101u);
  EXPECT_FALSE(host.GetImage().HasPixels());
  // Even when an erase is asked for, the pixels of the 20 x 10 picture painted earlier stay, as
  // neither the host nor the parent clears them.
  host.Invalidate(TRUE);
  const win::Picture empty = Shown(host.m_hWnd);
  EXPECT_EQ(At(empty, 40, 35), RGB(77, 0, 0)) << "a host paints no background of its own";
}

// The blank in the first address is deliberate: the click test expects it to reach the browser as
// it stands.
constexpr char kTwoLinks[] = "<b>Two</b> links:<br><a href=\"http://example.com/a b\">one</a> and "
                             "<a href=\"mailto:me@example.com\">two</a>";

TEST_F(HostWindows, HtmlMeasuresOncePerTextAndPlacesIt)
{
  // The offsets of the text's origin for alignments 0, 1 and 2, found from
  // where the first link is drawn.
  std::vector<RECT> spots;
  SIZE measured{};
  int id = kPlaceholder;
  // The order fixes the indices used at the end: spots[0] is alignment 1, the reference for the
  // others, then 0, 2 and the out-of-range 7.
  for (int alignment : {1, 0, 2, 7}) {
    host_scene::MakePlaceholder(parent_.m_hWnd, id, RECT{20, 16, 220, 116});
    CHtmlHostWnd host;
    host.SetAlignment(alignment);
    // Text set before the window exists is measured at the first paint.
    host.SetText(kTwoLinks);
    ASSERT_TRUE(host.CreateOverPlaceholder(static_cast<UINT>(id++), &parent_, 0, 0));
    // Reset after the creation and before the first paint, so that the count holds just the erase
    // made for the text.
    parent_.erases = 0;
    EXPECT_FALSE(host.IsMeasured());
    PumpAll();
    EXPECT_TRUE(host.IsMeasured());
    EXPECT_EQ(parent_.erases, 1) << "the parent erased once under the text";
    // Overwritten in each round; the text is the same each time, so the last size serves for the
    // sums after the loop.
    measured = host.GetMeasuredSize();
    ASSERT_EQ(host.GetDrawer().HotSpots().size(), 2u);
    spots.push_back(host.GetDrawer().HotSpots()[0].rect);
    // Repainting draws again without measuring or erasing.
    for (int i = 0; i < 100; ++i) {
      // TRUE asks for the background to be erased as well, and still the parent's count must not
      // move.
      host.Invalidate(TRUE);
      host.UpdateWindow();
    }
    EXPECT_EQ(parent_.erases, 1);
    EXPECT_EQ(host.GetDrawer().HotSpots().size(), 2u) << "hot spots do not pile up";
    // A new text: measured once more, the parent erased once more.
    host.SetText("<b>Other</b>");
    // Setting a text only marks the old measure as void; the measuring and the erase wait for the
    // paint pumped next.
    EXPECT_FALSE(host.IsMeasured());
    PumpAll();
    EXPECT_EQ(parent_.erases, 2);
    EXPECT_TRUE(host.GetDrawer().HotSpots().empty());
    host.DestroyWindow();
  }
  ASSERT_GT(measured.cx, 0);
  // The space left over in the 200 x 100 host, halved. A text of 80 x 30 would move by 60 and 35.
  const int dx = (200 - measured.cx) / 2;
  const int dy = (100 - measured.cy) / 2;
  // 1 at the top-left; 0 at the left, centred in height; 2 centred; any
  // other value as 1.
  EXPECT_EQ(spots[1].left - spots[0].left, 0);
  EXPECT_EQ(spots[1].top - spots[0].top, dy);
  EXPECT_EQ(spots[2].left - spots[0].left, dx);
  EXPECT_EQ(spots[2].top - spots[0].top, dy);
  EXPECT_EQ(spots[3].left - spots[0].left, 0);
  EXPECT_EQ(spots[3].top - spots[0].top, 0);
}

TEST_F(HostWindows, HtmlLinksCursorAndClicks)
{
  std::vector<std::vector<std::string>> actions;
  SetShellActionRecorder([&](const ShellAction& action) { actions.push_back(action.command); });
  HtmlDrawerServices services;
  // A fixed answer makes the expected command the same on machines with other browsers or none.
  services.findBrowserCommand = [](const char*) { return std::string("/usr/bin/test-browser"); };
  SetHtmlDrawerServices(services);

  host_scene::MakePlaceholder(parent_.m_hWnd, kPlaceholder, RECT{20, 16, 220, 116});
  CHtmlHostWnd host;
  host.SetText(kTwoLinks);
  ASSERT_TRUE(host.CreateOverPlaceholder(kPlaceholder, &parent_, 0, 0));
  PumpAll();
  ASSERT_EQ(host.GetDrawer().HotSpots().size(), 2u);
  // Hot spots are in the host's client coordinates, while the injected pointer takes screen
  // coordinates.
  auto screenPoint = [&](POINT p) {
    ClientToScreen(host.m_hWnd, &p);
    return p;
  };
  const RECT one = host.GetDrawer().HotSpots()[0].rect;
  const POINT onLink = screenPoint({(one.left + one.right) / 2, (one.top + one.bottom) / 2});
  // Below the last of the two text lines, but still inside the host.
  const POINT offLink = screenPoint({one.left, one.bottom + 30});
  const POINT onParent{onLink.x, onLink.y - 200};

  win::InjectMouseMove(onLink);
  PumpAll();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
  // The index into HotSpots, here the first link; with the pointer in the host but on no link it
  // is -2, as expected below.
  EXPECT_EQ(host.GetDrawer().HoveredLink(), 0);
  win::InjectMouseMove(offLink);
  PumpAll();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW)) << "the arrow, never the parent's cursor";
  EXPECT_EQ(host.GetDrawer().HoveredLink(), -2);
  RECT window{};
  GetWindowRect(parent_.m_hWnd, &window);
  if (PtInRect(&window, onParent)) {
    win::InjectMouseMove(onParent);
    PumpAll();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE)) << "the parent's own";
  }

  // The click beside the link comes first, so that the single action counted afterwards can only
  // stem from the click on it.
  win_test::ClickApart(offLink);
  EXPECT_TRUE(actions.empty());
  win_test::ClickApart(onLink);
  ASSERT_EQ(actions.size(), 1u);
  // Program and address are separate arguments, so the blank does not split the address.
  EXPECT_EQ(actions[0], (std::vector<std::string>{"/usr/bin/test-browser", "http://example.com/a b"}));

  SetHtmlDrawerServices(HtmlDrawerServices{});
  // The recorder holds a reference to the local vector and must go before it does.
  SetShellActionRecorder({});
}

// A link's address reaches the opener with its letters as written, and an
// opener that fails, at once or while it is still watched, is answered
// with a box naming the address and the reason; no browser at all too.
TEST_F(HostWindows, HtmlLinksKeepTheirCaseAndTellAFailingOpener)
{
  // Mixed case and an escaped blank, so that any folding or unescaping on the way would show.
  constexpr char kAddress[] = "file:///tmp/hA/My%20Gallery/Index.html";
  struct Case {
    const char* name;
    const char* browser;
    int answer;
    int late; // what a browser still running at the bound ends with, when it runs on
    const char* reason; // none: nothing to tell
  };
  const Case cases[] = {
      {"taken", "/usr/bin/test-browser", 0, 0, nullptr},
      {"no such browser", "/usr/bin/test-browser", kRunNotStarted, 0,
       "The program that opens it is missing or cannot be started."},
      {"browser failed", "/usr/bin/test-browser", 1, 0, "The program that opens it failed."},
      {"no browser known", "", 0, 0, "The program that opens it is missing or cannot be started."},
      {"runs on and ends well", "/usr/bin/test-browser", kRunStillRunning, 0, nullptr},
      {"runs on, then fails", "/usr/bin/test-browser", kRunStillRunning, 4, "The program that opens it failed."},
  };
  // Static, so that the browser lambda, which captures nothing, can read the case in hand.
  static const Case* current = nullptr;
  RegisterProgramResources();
  std::vector<std::vector<std::string>> actions;
  RunLateEnd lateEnd;
  // Taken by non-const reference, because the recorder also plays the opener: it writes the case's
  // result into exitStatus and keeps lateEnd, through which the test later reports how a browser
  // still running ended.
  SetShellActionRecorder([&](ShellAction& action) {
    actions.push_back(action.command);
    action.exitStatus = current->answer;
    lateEnd = action.lateEnd;
  });
  std::vector<std::string> boxes;
  // Answers each box at once and keeps its text, so no box waits for a user.
  const MessageBoxHandler previousBox = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    boxes.push_back(request.text);
    return IDOK;
  });
  HtmlDrawerServices services;
  services.findBrowserCommand = [](const char*) { return std::string(current->browser); };
  SetHtmlDrawerServices(services);

  host_scene::MakePlaceholder(parent_.m_hWnd, kPlaceholder, RECT{20, 16, 220, 116});
  CHtmlHostWnd host;
  // The tag and attribute are in capitals: they must be recognised whatever their case, while the
  // address keeps its own.
  host.SetText(std::string("<A HREF=\"") + kAddress + "\">the gallery</A>");
  ASSERT_TRUE(host.CreateOverPlaceholder(kPlaceholder, &parent_, 0, 0));
  PumpAll();
  ASSERT_EQ(host.GetDrawer().HotSpots().size(), 1u);
  const RECT link = host.GetDrawer().HotSpots()[0].rect;
  POINT onLink{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  ClientToScreen(host.m_hWnd, &onLink);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    actions.clear();
    boxes.clear();
    // Cleared for each case, so a callback left from an earlier one cannot satisfy the check
    // below.
    lateEnd = nullptr;
    win_test::ClickApart(onLink);
    if (*c.browser) {
      ASSERT_EQ(actions.size(), 1u);
      EXPECT_EQ(actions[0], (std::vector<std::string>{c.browser, kAddress}));
    } else {
      EXPECT_TRUE(actions.empty());
    }
    // A browser still running is told about in two steps: lateEnd only leaves word, and the box,
    // if the late status calls for one, comes when the messages are pumped. Late status 0 gives no
    // box, 4 gives the failure text.
    if (c.answer == kRunStillRunning) {
      EXPECT_TRUE(boxes.empty()) << "nothing told while the browser may still show it";
      ASSERT_TRUE(lateEnd);
      lateEnd(c.late);
      EXPECT_TRUE(boxes.empty()) << "told from the loop, not from the thread that saw the end";
      PumpAll();
    }
    // In the other branch, boxes.front() is evaluated only if the expectation fails, so it is not
    // called on an empty vector.
    if (c.reason)
      EXPECT_EQ(boxes, std::vector<std::string>{std::string("Could not open ") + kAddress + "\n" + c.reason});
    else
      EXPECT_TRUE(boxes.empty()) << boxes.front();
  }
  host.DestroyWindow();
  // It points into the local array of cases and would dangle after the test.
  current = nullptr;
  SetHtmlDrawerServices(HtmlDrawerServices{});
  SetMessageBoxHandler(previousBox);
  SetShellActionRecorder({});
}

TEST_F(HostWindows, HtmlTextFromResources)
{
  constexpr UINT kId = 7301;
  // No terminating zero, and a zero inside: exactly these bytes.
  const char bytes[] = {'<', 'b', '>', 'A', '<', '/', 'b', '>', '\0', 'Z', '&'};
  // The size is passed explicitly: 11 bytes, where a reading up to the first zero would stop after
  // 8.
  RegisterResource(kHtmlResourceType, kId, bytes, sizeof bytes);
  host_scene::MakePlaceholder(parent_.m_hWnd, kPlaceholder, kPlace);
  CHtmlHostWnd host;
  ASSERT_TRUE(host.CreateOverPlaceholder(kPlaceholder, &parent_, 0, 0));
  PumpAll();
  parent_.erases = 0;

  // This text accounts for the one erase expected at the end; the loads that follow must add none.
  host.SetText("kept");
  PumpAll();
  ASSERT_TRUE(host.IsMeasured());
  struct Case {
    const char* what;
    UINT id;
    // Makes the next load or lock fail. The id is registered in those cases, so the failure comes
    // from the hook alone; null leaves loading undisturbed.
    void (*arm)();
    bool loaded;
  } cases[] = {
      {"missing", 7399, nullptr, false},
      {"load fails", kId, testing_hooks::FailNextResourceLoad, false},
      {"lock fails", kId, testing_hooks::FailNextResourceLock, false},
      {"found", kId, nullptr, true},
  };
  // The successful load has to come last, since the failing ones are checked against the text
  // still being "kept".
  for (const Case& c : cases) {
    if (c.arm)
      c.arm();
    EXPECT_EQ(host.LoadHtmlResource(c.id), c.loaded) << c.what;
    if (c.loaded) {
      // Compared with an explicit length, so the zero and the two characters after it count too.
      EXPECT_EQ(host.GetText().str(), std::string(bytes, sizeof bytes));
      EXPECT_FALSE(host.IsMeasured());
    } else {
      EXPECT_EQ(host.GetText(), CString("kept")) << c.what;
      EXPECT_TRUE(host.IsMeasured()) << c.what;
    }
  }
  // Nothing is repainted until the caller asks.
  EXPECT_EQ(parent_.erases, 1);
  // The new text is unmeasured, yet no part of the window is marked for painting.
  EXPECT_FALSE(GetUpdateRect(host.m_hWnd, nullptr, FALSE));
  UnregisterResource(kHtmlResourceType, kId);
}

TEST_F(HostWindows, LookOfBothHosts)
{
  // The constructor does the whole set-up: six hosts over their placeholders, the paints pumped,
  // and the pointer left on the last HTML host's link.
  host_scene::HostWindowsScene scene;
  const win::Picture picture = win::RenderWindow(scene.parent.m_hWnd);
  toolkit_test::ExpectNearGolden("host-windows", picture.width, picture.height, picture.pixels);
  // Needed before writing the picture; a directory that already exists is no error.
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/host-windows.png", picture.width, picture.height, picture.pixels));
  // Confirms that the rendering was made with the link hovered, which the golden's look depends
  // on.
  EXPECT_EQ(scene.texts[2].GetDrawer().HoveredLink(), 0);
}

} // namespace
