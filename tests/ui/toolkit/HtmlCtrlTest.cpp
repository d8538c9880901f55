// The web page control: reading its texts from RT_HTML resources, taking a
// placeholder's place, showing text set before and after its first document,
// the accented letters, its links, hovering, outliving its window and pages
// nested too deep; and its pictures against goldens, with the scene of
// look/web-page.png.
#include "../../platform/win/WinTestSupport.h"
#include "Goldens.h"
#include "WebPageScene.h"

#include "platform/base/ResourceModule.h"
#include "platform/base/ResourceTable.h"
#include "platform/base/Shell.h"
#include "platform/gdi/Gdi.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/toolkit/HtmlCtrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Both the fixture and the plain resource test register this module after the program's own
// resources, so one lookup by id covers the program's pages and the ones made for these tests.
const ResourceModule& HtmlCtrlTestResources();

namespace {

using namespace win_test;
using web_page_scene::MakePlaceholder;

// The text under kWithNul goes on past a NUL, and kMissing has to stay an id that no registered
// module holds, or the failure cases would find a page.
constexpr UINT kWithNul = 9701;
constexpr UINT kMissing = 9799;
// TakesThePlaceholdersIdRectangleAndStyle also uses kPlaceholder + 1 as an id without a child, so
// no control of the dialog may take 1239.
constexpr int kPlaceholder = 1238;

// A COLORREF keeps red in its low byte, while a picture's pixel keeps it in bits 16 to 23.
// Word(RGB(0xfd, 0xf6, 0xe3)) gives 0xFDF6E3, with a zero top byte, so it compares equal only to
// pixels masked with 0xFFFFFF.
std::uint32_t Word(COLORREF c)
{
  return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

// How many pixels of a window's picture pass `test`.
int CountPixels(HWND window, const std::function<bool(int r, int g, int b)>& test)
{
  // UpdateWindow paints what is invalid without running the message loop. The tests rely on that:
  // they can look at the control before its first document completes, which takes a PumpAll.
  UpdateWindow(window);
  const win::Picture picture = win::RenderWindow(window);
  int count = 0;
  for (std::uint32_t p : picture.pixels)
    count += test((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  return count;
}

// The limits leave room for the blended edges of letters: #c00000 passes with red 192, while white
// fails on green and blue and black fails on red.
int Reddish(HWND window)
{
  return CountPixels(window, [](int r, int g, int b) { return r > 150 && g < 110 && b < 110; });
}
// Text in #008000 passes with green 128; white fails because its red and blue are not below 90.
int Greenish(HWND window)
{
  return CountPixels(window, [](int r, int g, int b) { return g > 100 && r < 90 && b < 90; });
}

// The picture as bare 0xRRGGBB values. The top byte is cleared so that two pictures compare equal
// by colour alone.
std::vector<std::uint32_t> Shown(HWND window)
{
  UpdateWindow(window);
  std::vector<std::uint32_t> pixels = win::RenderWindow(window).pixels;
  for (auto& p : pixels)
    p &= 0xFFFFFF;
  return pixels;
}

// Stands in for a program's own subclass: it keeps what each app link hands over, in click order,
// and does not call the base class.
class CRecordingCtrl : public CHTMLCtrl {
public:
  void OnAppCommand(LPCSTR command) override { commands.push_back(command); }
  std::vector<std::string> commands;
};

// Each test gets a fresh borderless dialog at (30, 40), the test clock and reset input. Controls
// are locals of the test body, so they are destroyed before the destructor takes the dialog down.
class WebPageControl : public ::testing::Test {
protected:
  WebPageControl()
  {
    UseTestClock(true);
    ResetInput();
    RegisterProgramResources();
    RegisterResourceModule(HtmlCtrlTestResources());
    dialog_.CreateEx(0,
                     AfxRegisterWndClass(0, nullptr,
                                         reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1))),
                     "", WS_POPUP | WS_VISIBLE, 30, 40, 560, 300, nullptr, nullptr);
    SetActiveWindow(dialog_.m_hWnd);
    // The recorder captures this fixture, so it must be replaced before the fixture dies; the one
    // it displaces is kept for that.
    previous_ = SetShellActionRecorder([this](const ShellAction& action) { shell_.push_back(action.command); });
  }
  ~WebPageControl() override
  {
    SetShellActionRecorder(previous_);
    // One test has already destroyed the dialog by the time this runs. The pump after it handles
    // messages still queued, so they don't reach the next test, and real time returns only after
    // that.
    dialog_.DestroyWindow();
    PumpAll();
    UseTestClock(false);
  }

  // The control over a 320 x 200 placeholder at (10, 10), its first
  // document completed.
  void Place(CHTMLCtrl& control, const RECT& rect = RECT{10, 10, 330, 210})
  {
    // The placeholder comes first because CreateOverPlaceholder looks for a child with this id and
    // fails without one.
    MakePlaceholder(dialog_.m_hWnd, kPlaceholder, rect);
    ASSERT_TRUE(control.CreateOverPlaceholder(kPlaceholder, &dialog_));
    // Pumping lets the first document complete. After Place, a test can call SetHtmlText and look
    // at the result with no further pump.
    PumpAll();
  }

  // Injected input takes screen coordinates. With the dialog at (30, 40) and a borderless control
  // at (10, 10) in it, the control's (6, 8) is (46, 58) on the screen.
  POINT OnScreen(const CHTMLCtrl& control, int x, int y) const
  {
    POINT at{x, y};
    ClientToScreen(control.m_hWnd, &at);
    return at;
  }

  CWnd dialog_;
  // One entry per recorded shell action, each the list of its command's strings; the address is
  // the last of them.
  std::vector<std::vector<std::string>> shell_;
  ShellActionRecorder previous_;
};

} // namespace

// Each case starts from the text "untouched", so any write on a failure or on a mere check shows
// up. The expected full text comes from the raw resource bytes, not from the function under test.
TEST(HtmlResourceText, ReadsTheBytesUpToANulAndLeavesTheTextAloneOnEveryFailure)
{
  RegisterProgramResources();
  RegisterResourceModule(HtmlCtrlTestResources());
  ResourceBytes sample;
  ASSERT_TRUE(FindResourceBytes(kHtmlResourceType, IDH_CSS_SAMPLE, &sample));
  const std::string sampleText(static_cast<const char*>(sample.data), sample.size);
  // Makes sure the bytes are the real sample page, so that the full-text case can't pass on an
  // empty one.
  ASSERT_NE(sampleText.find("<style>"), std::string::npos);

  enum class Fail { None, Load, Lock };
  const struct {
    const char* name;
    UINT id;
    bool checkOnly;
    Fail fail;
    bool answer;
    std::string text;
  } cases[] = {
      {"219 checked only", IDH_CSS_SAMPLE, true, Fail::None, true, "untouched"},
      {"219 in full", IDH_CSS_SAMPLE, false, Fail::None, true, sampleText},
      {"a text with a NUL", kWithNul, false, Fail::None, true, "<p>before the stop</p>"},
      {"a missing id", kMissing, false, Fail::None, false, "untouched"},
      {"a missing id checked only", kMissing, true, Fail::None, false, "untouched"},
      {"a failing load", IDH_CSS_SAMPLE, false, Fail::Load, false, "untouched"},
      {"a failing lock", IDH_CSS_SAMPLE, false, Fail::Lock, false, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hooks fail the next load or lock, whichever call makes it, so they are armed per case
    // and no other resource may be read before LoadHtmlResourceText.
    if (c.fail == Fail::Load)
      testing_hooks::FailNextResourceLoad();
    if (c.fail == Fail::Lock)
      testing_hooks::FailNextResourceLock();
    CString text("untouched");
    EXPECT_EQ(LoadHtmlResourceText(c.id, text, c.checkOnly), c.answer);
    EXPECT_EQ(text.str(), c.text);
  }
}

TEST_F(WebPageControl, TakesThePlaceholdersIdRectangleAndStyle)
{
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
  HWND placeholder = CreateWindowEx(0, "STATIC", "", style, 14, 22, 250, 120, dialog_.m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kPlaceholder)), nullptr, nullptr);
  CHTMLCtrl control;
  // A failed attempt must leave the object without a window and still usable: the same control
  // succeeds two lines on.
  EXPECT_FALSE(control.CreateOverPlaceholder(kPlaceholder + 1, &dialog_)) << "no child of that id";
  EXPECT_EQ(control.GetSafeHwnd(), nullptr);
  ASSERT_TRUE(control.CreateOverPlaceholder(kPlaceholder, &dialog_));
  EXPECT_FALSE(IsWindow(placeholder));
  EXPECT_EQ(GetDlgItem(dialog_.m_hWnd, kPlaceholder), control.m_hWnd);
  // The whole style has to match, so the border and tab stop carry over and no extra bit appears.
  EXPECT_EQ(control.GetStyle(), style);
  RECT rect{};
  control.GetWindowRect(&rect);
  // GetWindowRect answers in screen coordinates. Back in the dialog's, the right edge is 14 + 250
  // = 264 and the bottom 22 + 120 = 142.
  dialog_.ScreenToClient(&rect);
  EXPECT_EQ(rect.left, 14);
  EXPECT_EQ(rect.top, 22);
  EXPECT_EQ(rect.right, 264);
  EXPECT_EQ(rect.bottom, 142);
  EXPECT_TRUE(control.IsKindOf(RUNTIME_CLASS(CHtmlView)));
}

TEST_F(WebPageControl, TextSetBeforeTheFirstDocumentShowsOnceItCompletesAndLaterTextAtOnce)
{
  CHTMLCtrl control;
  // Here the control has no window at all yet, so the text has to be kept in the object until a
  // document can take it.
  control.SetHtmlText("<body bgcolor=#00a000>", false);
  MakePlaceholder(dialog_.m_hWnd, kPlaceholder, RECT{10, 10, 330, 210});
  ASSERT_TRUE(control.CreateOverPlaceholder(kPlaceholder, &dialog_));
  EXPECT_EQ(Greenish(control.m_hWnd), 0) << "the first document has not completed";
  control.SetHtmlText("<body bgcolor=#00b000>", false);
  EXPECT_EQ(Greenish(control.m_hWnd), 0);
  PumpAll();
  // All 64000 pixels: the background reaches every edge of the control.
  EXPECT_EQ(Greenish(control.m_hWnd), 320 * 200);
  control.SetHtmlText("<body bgcolor=#c00000>", false);
  EXPECT_EQ(Reddish(control.m_hWnd), 320 * 200) << "shown without waiting";
}

TEST_F(WebPageControl, NewTextReplacesTheWholePage)
{
  CHTMLCtrl control;
  Place(control);
  control.SetHtmlText("<h1 style='color:#d00000'>Old heading</h1><p style='color:#d00000'>Old words, many of them, "
                      "running on over several lines of the page so that much of it is red.</p>",
                      false);
  // Without red on the old page, the zero after the change would prove nothing.
  ASSERT_GT(Reddish(control.m_hWnd), 200);
  control.SetHtmlText("<p style='color:#008000'>New</p>", false);
  EXPECT_EQ(Reddish(control.m_hWnd), 0) << "no word of the old page is drawn";
  EXPECT_GT(Greenish(control.m_hWnd), 10);
}

TEST_F(WebPageControl, AccentedLettersBecomeEntitiesOnlyWhenAsked)
{
  CHTMLCtrl control;
  Place(control);
  // An xmp element shows its text as it is: an entity there is not decoded.
  const auto show = [&](const std::string& text, bool replace) {
    control.SetHtmlText(("<xmp>" + text + "</xmp>").c_str(), replace);
    return Shown(control.m_hWnd);
  };
  const struct {
    const char* letter;
    const char* replaced;
  } cases[] = {
      {"à", "&agrave;"}, {"á", "&aacute;"}, {"è", "&egrave;"}, {"é", "&eacute;"}, {"ì", "&igrave;"},
      {"í", "&iacute;"}, {"ò", "&ograve;"}, {"ó", "&oacute;"}, {"ù", "&ugrave;"}, {"ú", "&uacute;"},
      // Capitals and other letters stay.
      {"É", "É"},        {"À", "À"},        {"ñ", "ñ"},        {"ü", "ü"},        {"â", "â"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    // The letter occurs three times, twice side by side, so replacing only the first would show:
    // "cafà àà" must become "caf&agrave; &agrave;&agrave;".
    const std::string word = std::string("caf") + c.letter + " " + c.letter + c.letter;
    std::string expected = std::string("caf") + c.replaced + " " + c.replaced + c.replaced;
    EXPECT_EQ(show(word, true), show(expected, false));
    // For letters that stay, the word and the expected text are the same, so their pictures can't
    // differ.
    if (std::string(c.letter) != c.replaced) {
      EXPECT_NE(show(word, false), show(expected, false)) << "nothing is replaced unless asked";
    }
  }

  // In the page's own text each entity shows as its letter, so é reads the
  // same either way.
  const auto page = [&](const char* text, bool replace) {
    control.SetHtmlText(text, replace);
    return Shown(control.m_hWnd);
  };
  const auto entity = page("<p>caf&eacute; cr&egrave;me</p>", false);
  EXPECT_EQ(page("<p>café crème</p>", true), entity);
  EXPECT_EQ(page("<p>café crème</p>", false), entity);
  // Shows that the picture comparison does notice a missing accent, which gives the two equalities
  // above their weight.
  EXPECT_NE(page("<p>cafe creme</p>", false), entity);
}

TEST_F(WebPageControl, AppLinksCallOnAppCommandOtherLinksOpenInTheBrowserAndFragmentsGoNowhere)
{
  CRecordingCtrl control;
  Place(control);
  // With no margin and rows 30 pixels high, the clicks at y 8, 38, 68 and 98 land on the four
  // links in turn.
  control.SetHtmlText("<body style='margin:0; font-size:16px'>"
                      "<div style='height:30px'><a href='APP:Word'>Word</a></div>"
                      "<div style='height:30px'><a href='http://example.com/a b'>Example</a></div>"
                      "<div style='height:30px'><a href='#'>Top</a></div>"
                      "<div style='height:30px'><a href='app:'>Empty</a></div></body>",
                      false);
  UpdateWindow(control.m_hWnd);

  ClickApart(OnScreen(control, 6, 8));
  // The scheme matches in capitals too, and only what follows the colon is handed over.
  EXPECT_EQ(control.commands, std::vector<std::string>{"Word"});
  EXPECT_TRUE(shell_.empty()) << "an app link navigates nowhere";

  ClickApart(OnScreen(control, 6, 38));
  ASSERT_EQ(shell_.size(), 1u);
  // The space in the address arrives as written, not as %20.
  EXPECT_EQ(shell_[0].back(), "http://example.com/a b");

  ClickApart(OnScreen(control, 6, 68));
  EXPECT_EQ(shell_.size(), 1u);
  EXPECT_EQ(control.commands.size(), 1u);

  ClickApart(OnScreen(control, 6, 98));
  // An app link with nothing after the colon still calls OnAppCommand, with an empty string.
  EXPECT_EQ(control.commands, (std::vector<std::string>{"Word", ""}));
  EXPECT_EQ(shell_.size(), 1u);
}

TEST_F(WebPageControl, HoveringALinkShowsTheHandAndItsHoverColourUntilThePointerLeaves)
{
  CHTMLCtrl control;
  Place(control);
  control.SetHtmlText("<style>a:hover { color: #ff0000 }</style><body style='margin:0; font-size:16px'>"
                      "<div style='height:30px'><a href='#x'>Hover here</a></div><div>Plain text</div></body>",
                      false);
  const HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  // The link's resting colour doesn't count as reddish, so red seen later comes from the a:hover
  // rule.
  EXPECT_EQ(Reddish(control.m_hWnd), 0);

  win::InjectMouseMove(OnScreen(control, 10, 8));
  PumpAll();
  EXPECT_EQ(GetCursor(), hand);
  EXPECT_GT(Reddish(control.m_hWnd), 20);

  win::InjectMouseMove(OnScreen(control, 10, 38));
  PumpAll();
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(Reddish(control.m_hWnd), 0);

  win::InjectMouseMove(OnScreen(control, 10, 8));
  PumpAll();
  ASSERT_GT(Reddish(control.m_hWnd), 20);
  // Out of the control, onto the dialog: nothing else tells the page.
  win::InjectMouseMove(OnScreen(control, 10, 250));
  PumpAll();
  // The leave is noticed only as time passes, so the clock is moved on and the messages then due
  // are pumped. The pointer is at y 250, below the 200 pixel control but still within the dialog.
  AdvanceTestClock(500);
  PumpAll();
  EXPECT_EQ(Reddish(control.m_hWnd), 0);
}

TEST_F(WebPageControl, TheObjectOutlivesItsWindowAndLaterTextTouchesNothing)
{
  CHTMLCtrl control;
  Place(control);
  control.SetHtmlText("<p>Shown</p>", true);
  // Destroying the parent destroys the control's window with it, while the C++ object lives on to
  // the end of the test.
  dialog_.DestroyWindow();
  PumpAll();
  EXPECT_EQ(control.GetSafeHwnd(), nullptr);
  control.SetHtmlText("<p>Kept only: café</p>", true);
  // Unlike SetHtmlText, which keeps the text quietly, WriteDocument reports that there is no
  // document to write to.
  EXPECT_FALSE(control.WriteDocument("<p>no document</p>"));
  EXPECT_EQ(control.GetSafeHwnd(), nullptr);
}

TEST_F(WebPageControl, APageNestedDeeperThanTheCapShowsEmptyWithoutACrash)
{
  CHTMLCtrl control;
  Place(control);
  // html and body, then the divs: the text lies as deep as the divs + 2.
  const struct {
    int divs;
    bool shown;
  } cases[] = {{10, true}, {510, true}, {511, false}, {600, false}, {20000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divs);
    std::string page = "<body style='margin:0'><div style='color:#e00000; font-size:24px'>";
    // The coloured div already counts as one, so the loop starts at 1. With html and body, 510
    // divs put the text at depth 512, the deepest shown; 511 make 513 and the page comes out
    // empty.
    for (int i = 1; i < c.divs; ++i)
      page += "<div>";
    page += "Deep words";
    control.SetHtmlText(page.c_str(), false);
    EXPECT_EQ(Reddish(control.m_hWnd) > 0, c.shown);
  }
}

TEST_F(WebPageControl, PicturesMatchTheirGoldens)
{
  CString sample;
  ASSERT_TRUE(LoadHtmlResourceText(IDH_CSS_SAMPLE, sample, false));
  // Draws a text in a new control of the given size, lets `act` change it, compares the picture
  // with the golden of that name and returns the pixels for exact colour checks.
  const auto golden = [&](const char* name, const char* text, int width, int height,
                          const std::function<void(CHTMLCtrl&)>& act = nullptr) {
    SCOPED_TRACE(name);
    CHTMLCtrl control;
    Place(control, RECT{10, 10, 10 + width, 10 + height});
    control.SetHtmlText(text, false);
    if (act)
      act(control);
    UpdateWindow(control.m_hWnd);
    const win::Picture picture = win::RenderWindow(control.m_hWnd);
    std::vector<std::uint32_t> pixels = picture.pixels;
    for (auto& p : pixels)
      p &= 0xFFFFFF;
    toolkit_test::ExpectNearGolden(name, picture.width, picture.height, pixels);
    // Frees the id in the dialog: the next picture makes its placeholder under the same one.
    control.DestroyWindow();
    return pixels;
  };
  const auto narrow = golden("web-page-sample-320", sample, 320, 200);
  // The body's colours from the page's style element.
  EXPECT_EQ(narrow[0], Word(RGB(255, 255, 255)));
  golden("web-page-sample-480", sample, 480, 200);
  const auto attributes =
      golden("web-page-body-attributes",
             "<body bgcolor='#fdf6e3' text='#5b4636' link='#b03060'><h4>Body colours</h4>"
             "<p>Text in the body's own colour, <a href='#x'>a link in the link colour</a>.</p></body>",
             320, 110);
  EXPECT_EQ(attributes[0], Word(RGB(0xfd, 0xf6, 0xe3)));
  // Letter edges are blended, so the test asks only that the pure link colour occurs somewhere.
  EXPECT_NE(std::find(attributes.begin(), attributes.end(), Word(RGB(0xb0, 0x30, 0x60))), attributes.end());
  golden("web-page-scrolled", web_page_scene::kTallPage, 320, 200, [](CHTMLCtrl& control) {
    // Wheel messages go to the window with the focus; a negative delta scrolls towards the end of
    // the page.
    control.SetFocus();
    win::InjectMouseWheel(-WHEEL_DELTA);
    PumpAll();
  });
}

TEST(WebPageLook, TheSampleAndAScrolledPageWithAHoveredLink)
{
  UseTestClock(true);
  ResetInput();
  {
    // The inner block destroys the scene's windows while the test clock still runs.
    web_page_scene::WebPageScene scene;
    scene.Scroll();
    // Looked up after Scroll, since scrolling moves the link on the screen.
    const std::optional<POINT> link = scene.LinkPoint();
    ASSERT_TRUE(link.has_value());
    scene.Hover(*link);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    EXPECT_TRUE(web_page_scene::FindColour(scene.tall.m_hWnd, web_page_scene::kHoverColour).has_value());
    const win::Picture picture = win::RenderWindow(scene.dialog.m_hWnd);
    std::filesystem::create_directories(QUILLIX_LOOK_DIR);
    ASSERT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/web-page.png", picture.width, picture.height,
                             picture.pixels));
  }
  UseTestClock(false);
}
