// The page font and colour page in a test Wizard97 sheet: its lists, its
// colour buttons and boxes, where its first values come from, its sample
// and what leaving it writes.
#include "CSSPageScenes.h"

#include "commands/GenerateCSSCommand.h"
#include "commands/GenericParameter.h"
#include "model/SettingsSets.h"
#include "ui/toolkit/ColorPickerPopup.h"
#include "web/WebFunctions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace css_page_scene;

// Rows run in the order of `CssValues::colours` and of the page's own indices: background, text,
// link, visited link, active link. `kBoxes` below keeps the same order, so one index picks the
// button, the box and the expected text of a row. Reordering one table alone would compare
// different rows.
constexpr int kButtons[CCSSPage::kColourCount] = {IDC_CSS_BACKGROUND_COLOR, IDC_CSS_TEXT_COLOR, IDC_CSS_LINK_COLOR,
                                                  IDC_CSS_VISITED_COLOR, IDC_CSS_ACTIVE_COLOR};
constexpr int kBoxes[CCSSPage::kColourCount] = {IDC_CSS_BACKGROUND_TEXT, IDC_CSS_TEXT_TEXT, IDC_CSS_LINK_TEXT,
                                                IDC_CSS_VISITED_TEXT, IDC_CSS_ACTIVE_TEXT};

// Reads the entries back through combo box messages, in list order and not from the model, so the
// result is what the control really holds. A list without entries gives an empty vector.
std::vector<std::string> ListEntries(HWND combo)
{
  std::vector<std::string> entries;
  const int count = static_cast<int>(::SendMessage(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // The length message leaves out the terminating null while the text message writes it, hence
    // the extra character: "small" reports 5 and gets a buffer of 6.
    std::string text(static_cast<std::size_t>(::SendMessage(combo, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
    // The text message returns the length without the null, so this resize drops the spare
    // character. With it left in, no entry would compare equal to a plain string.
    text.resize(static_cast<std::size_t>(::SendMessage(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
    entries.push_back(text);
  }
  return entries;
}

// The selected entry's text; "(none)" without a selection.
std::string Chosen(HWND combo)
{
  const int index = static_cast<int>(::SendMessage(combo, CB_GETCURSEL, 0, 0));
  // No selection is reported as CB_ERR, which is kept apart from index 0, the first entry.
  if (index == CB_ERR)
    return "(none)";
  return ListEntries(combo).at(static_cast<std::size_t>(index));
}

// Reads a parameter of the style's CSS command, where the page's font and size end up. `index` is
// one of the GenerateCSSCommand constants. The value comes from the model, so it shows what was
// written and not what the page displays.
std::string StoredCss(int index)
{
  std::string text;
  Model().GetStyle().Find("GenerateCSSCommand")->At(index)->GetString(text);
  return text;
}

// The background is kept in the web gallery settings, not in the style's CSS command, so it needs
// its own reader.
COLORREF StoredBackground()
{
  COLORREF colour = 0;
  Model().GetWebGallerySettings().At(WebSetting::WebBackgroundColor)->GetColor(&colour);
  return colour;
}

// Turns an expected HTML text into the colour it stands for. A text that doesn't parse is a
// mistake in the test's own data and is reported with the text. EXPECT is used because ASSERT
// can't return from a function that has a result.
COLORREF Colour(const std::string& html)
{
  bool ok = false;
  const COLORREF colour = HtmlToColor(html, ok);
  EXPECT_TRUE(ok) << html;
  return colour;
}

// Runs the page first in the test sheet, with the numbers page after it so
// that the page can be left; `act` runs once the page is up.
void RunPage(const std::function<void(CGalleryTestWizard&, CCSSPage&)>& act)
{
  // Both pages are declared before the sheet that takes their addresses. Locals are destroyed in
  // reverse order, so the sheet goes first and never outlives its pages.
  CCSSPage page;
  CNumbersTestPage after;
  CGalleryTestWizard wizard({&page, &after});
  bool ran = false;
  RunWizard(wizard, {WaitForPage(wizard, 0),
                     [&] {
                       // Set before `act`, so that the check at the end tells only whether the
                       // page came up. An ASSERT failing inside `act` leaves just that callback,
                       // and the step still returns true, so the sheet is cancelled as usual.
                       ran = true;
                       act(wizard, page);
                       return true;
                     },
                     [&wizard] {
                       ::PostMessage(wizard.m_hWnd, WM_COMMAND, IDCANCEL, 0);
                       return true;
                     }});
  // Without this check a page that never came up would pass, since the expectations of the tests
  // sit inside `act`.
  EXPECT_TRUE(ran);
}

using CssPage = GalleryPagesTest;

TEST_F(CssPage, BothListsHoldTheStyleSheetChoicesInOrder)
{
  templates.Use({NoParameters()});
  std::vector<std::string> families;
  std::vector<std::string> sizes;
  ApplicationModel::GetCssFontFamilies(families);
  ApplicationModel::GetCssFontSizes(sizes);
  // Two empty lists would compare equal, so the expected ones must hold something first.
  ASSERT_FALSE(families.empty());
  ASSERT_FALSE(sizes.empty());
  RunPage([&](CGalleryTestWizard&, CCSSPage& page) {
    EXPECT_EQ(ListEntries(::GetDlgItem(page.m_hWnd, IDC_CSS_FONT_FAMILY)), families);
    EXPECT_EQ(ListEntries(::GetDlgItem(page.m_hWnd, IDC_CSS_FONT_SIZE)), sizes);
  });
}

// Each case gives the templates, the texts the boxes must show and, where these differ, the
// colours of the buttons. The box shows the template's text unchanged while the button shows what
// it parses to: "#GG0000" stays in the box over a black button, and "#a0b0c0" gives the same
// colour as "#A0B0C0".
TEST_F(CssPage, FirstValuesComeFromTheFirstTemplateOrTheDefaults)
{
  // Differs from the scene's values in every field, so a value taken from the second template
  // would show up.
  const CssValues other{"Courier New, Courier, mono", "x-large", {"#010203", "#040506", "#070809", "#0A0B0C", "#0D0E0F"}};
  // A template whose colour parameters are numbers: not the String
  // parameters the page reads.
  TestTemplate numbers{"Numbers", {Number("BackgroundColor", "bg", 5, 0, 9), Number("TextColor", "tc", 5, 0, 9)}, {}, 120, 90, "Numbers."};
  // One that is not a colour and one in small letters.
  CssValues odd = kSceneValues;
  odd.colours[1] = "#GG0000";
  odd.colours[2] = "#a0b0c0";
  // "(stored)" is a marker, not a font: the check below replaces it with the family and size put
  // into the style for the case. The colours don't come from the style; they are white for the
  // background and black for the rest.
  const CssValues defaults{"(stored)", "(stored)", {"#FFFFFF", "#000000", "#000000", "#000000", "#000000"}};
  struct Case {
    const char* name;
    std::vector<TestTemplate> templates;
    CssValues shown;
    // The buttons' colours; empty: those of the boxes.
    std::vector<std::string> buttons;
  };
  const std::vector<Case> cases = {
      {"the template's values", {CssTemplate("Fonts", kSceneValues)}, kSceneValues, {}},
      {"only the first template counts", {CssTemplate("Fonts", kSceneValues), CssTemplate("Other", other)},
       kSceneValues, {}},
      {"a template without them", {NoParameters(), CssTemplate("Other", other)}, defaults, {}},
      {"Integer parameters of those names", {numbers}, defaults, {}},
      {"texts that are no colour",
       {CssTemplate("Odd", odd)},
       odd,
       {"#FFF4D6", "#000000", "#A0B0C0", "#802080", "#D02010"}},
      {"no templates at all", {}, defaults, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes before the style texts and templates are set, so each case starts from the same model
    // and not from what the previous one left.
    ResetModel();
    // What the style holds is the lists' fallback.
    Model().GetStyle().Find("GenerateCSSCommand")->At(GenerateCSSCommand::kFontFamily)->SetString(
        "Verdana, Arial, Helvetica, sans-serif");
    Model().GetStyle().Find("GenerateCSSCommand")->At(GenerateCSSCommand::kFontSize)->SetString("large");
    templates.Use(c.templates);
    RunPage([&](CGalleryTestWizard&, CCSSPage& page) {
      const bool stored = c.shown.family == "(stored)";
      EXPECT_EQ(Chosen(::GetDlgItem(page.m_hWnd, IDC_CSS_FONT_FAMILY)),
                stored ? "Verdana, Arial, Helvetica, sans-serif" : c.shown.family);
      EXPECT_EQ(Chosen(::GetDlgItem(page.m_hWnd, IDC_CSS_FONT_SIZE)), stored ? "large" : c.shown.size);
      for (int i = 0; i < CCSSPage::kColourCount; ++i) {
        SCOPED_TRACE(i);
        const auto at = static_cast<std::size_t>(i);
        EXPECT_EQ(TextOf(::GetDlgItem(page.m_hWnd, kBoxes[i])), c.shown.colours[at]);
        const std::string button = c.buttons.empty() ? c.shown.colours[at] : c.buttons[at];
        EXPECT_EQ(page.ColorButton(i).GetColor(), Colour(button));
        EXPECT_EQ(page.GetColor(i), Colour(button));
      }
    });
  }
}

// Covers both outcomes of the fallback. The family is missing from the list and so is the stored
// one, which leaves no selection. The size "Small" differs from the listed "small" only in its
// capital, so it counts as missing and the stored "x-small" is selected.
TEST_F(CssPage, AFontTheListsLackFallsBackToWhatTheStyleHolds)
{
  CssValues unknown = kSceneValues;
  unknown.family = "Comic Sans MS";
  unknown.size = "Small";
  templates.Use({CssTemplate("Unknown", unknown)});
  Model().GetStyle().Find("GenerateCSSCommand")->At(GenerateCSSCommand::kFontFamily)->SetString("not listed");
  Model().GetStyle().Find("GenerateCSSCommand")->At(GenerateCSSCommand::kFontSize)->SetString("x-small");
  RunPage([&](CGalleryTestWizard&, CCSSPage& page) {
    EXPECT_EQ(Chosen(::GetDlgItem(page.m_hWnd, IDC_CSS_FONT_FAMILY)), "(none)");
    EXPECT_EQ(Chosen(::GetDlgItem(page.m_hWnd, IDC_CSS_FONT_SIZE)), "x-small") << "sizes compare exactly";
  });
}

TEST_F(CssPage, APickedColourSetsItsOwnButtonAndBoxOnly)
{
  templates.Use({CssTemplate("Fonts", kSceneValues)});
  RunPage([&](CGalleryTestWizard&, CCSSPage& page) {
    for (int i = 0; i < CCSSPage::kColourCount; ++i) {
      SCOPED_TRACE(i);
      // Taken anew in every round, so it includes the earlier picks: in round 1 row 0 must still
      // hold the colour picked in round 0.
      std::vector<COLORREF> before;
      for (int j = 0; j < CCSSPage::kColourCount; ++j)
        before.push_back(page.GetColor(j));
      Click(::GetDlgItem(page.m_hWnd, kButtons[i]));
      // The open picker holds the mouse capture, which is how the test finds its window. If none
      // opened, the cast below gives null and the ASSERT ends the callback.
      HWND popup = ::GetCapture();
      auto* picker = dynamic_cast<CColorPickerPopup*>(CWnd::FromHandlePermanent(popup));
      ASSERT_NE(picker, nullptr) << "the button opens the picker";
      // A different table colour for every row.
      const int index = 3 + 7 * i;
      // The index runs through 3, 10, 17, 24 and 31. The same index gives the box to click and the
      // table colour expected from it.
      const RECT box = picker->PositionRect(index);
      // The middle of the box in the popup's own coordinates, turned into screen coordinates
      // before the click.
      POINT point{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
      ::ClientToScreen(popup, &point);
      ClickAt(point);
      EXPECT_FALSE(::IsWindow(popup)) << "the pick ends the picker";
      const COLORREF picked = kPickerColours[index].colour;
      for (int j = 0; j < CCSSPage::kColourCount; ++j) {
        SCOPED_TRACE(j);
        const COLORREF expected = j == i ? picked : before[static_cast<std::size_t>(j)];
        EXPECT_EQ(page.ColorButton(j).GetColor(), expected);
        EXPECT_EQ(TextOf(::GetDlgItem(page.m_hWnd, kBoxes[j])), ColorToHtml(expected));
      }
    }
  });
}

// Sends the picker's message straight to the page. The first two cases carry a valid colour with a
// caller that isn't a colour button, the third a real button with the value that stands for no
// sampled colour.
TEST_F(CssPage, APickForAnotherOrNoButtonOrWithoutAColourChangesNothing)
{
  templates.Use({CssTemplate("Fonts", kSceneValues)});
  RunPage([&](CGalleryTestWizard&, CCSSPage& page) {
    const struct {
      const char* name;
      COLORREF colour;
      LPARAM caller;
    } cases[] = {
        {"a box's id", RGB(1, 2, 3), IDC_CSS_LINK_TEXT},
        {"no caller", RGB(1, 2, 3), 0},
        {"the unsampled screen box", kPickFromScreenColour, IDC_CSS_LINK_COLOR},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ::SendMessage(page.m_hWnd, CPM_PICKCOLOR, c.colour, c.caller);
      for (int j = 0; j < CCSSPage::kColourCount; ++j)
        EXPECT_EQ(TextOf(::GetDlgItem(page.m_hWnd, kBoxes[j])), kSceneValues.colours[static_cast<std::size_t>(j)]);
    }
    ::SendMessage(page.m_hWnd, CPM_PICKCOLOR, RGB(0x12, 0x34, 0x56), IDC_CSS_VISITED_COLOR);
    // A valid pick sent the same way must work. Otherwise a page that ignored the message
    // altogether would pass the cases above.
    EXPECT_EQ(TextOf(::GetDlgItem(page.m_hWnd, IDC_CSS_VISITED_TEXT)), "#123456");
    EXPECT_EQ(page.ColorButton(CCSSPage::kVisitedLink).GetColor(), RGB(0x12, 0x34, 0x56));
  });
}

TEST_F(CssPage, TypingAColourSetsTheButtonAndAnythingElseLeavesIt)
{
  templates.Use({CssTemplate("Fonts", kSceneValues)});
  // "#202020", the template's text colour, which the button must keep whenever the typed text is
  // no colour.
  const COLORREF start = Colour(kSceneValues.colours[CCSSPage::kText]);
  const struct {
    const char* typed;
    COLORREF button;
  } cases[] = {
      {"#12AB3C", RGB(0x12, 0xAB, 0x3C)},
      {"#12ab3d", RGB(0x12, 0xAB, 0x3D)},
      {"12AB3", start},
      {"12AB3CD", start},
      {"#GGGGGG", start},
      {"#12AB3", start},
      {"#12AB3C0", start},
      {"#-1AB3C", start},
      {"", start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new page for each text, so the button starts from the template's colour. On a shared page
    // a refused text would leave the colour of the last accepted one instead.
    RunPage([&](CGalleryTestWizard&, CCSSPage& page) {
      HWND box = ::GetDlgItem(page.m_hWnd, IDC_CSS_TEXT_TEXT);
      ReplaceText(box, c.typed);
      EXPECT_EQ(TextOf(box), c.typed) << "the box keeps what was typed";
      EXPECT_EQ(page.ColorButton(CCSSPage::kText).GetColor(), c.button);
      EXPECT_EQ(page.GetColor(CCSSPage::kText), c.button);
      EXPECT_EQ(page.ColorButton(CCSSPage::kLink).GetColor(), Colour(kSceneValues.colours[CCSSPage::kLink]));
    });
  }
}

TEST_F(CssPage, TheSampleShowsTheProgramsSamplePage)
{
  templates.Use({NoParameters()});
  CString sample;
  ASSERT_TRUE(LoadHtmlResourceText(IDH_CSS_SAMPLE, sample, false));
  RunPage([&](CGalleryTestWizard&, CCSSPage& page) {
    CHTMLCtrl& control = page.Sample();
    ASSERT_TRUE(::IsWindow(control.m_hWnd));
    EXPECT_EQ(::GetDlgCtrlID(control.m_hWnd), IDC_CSS_SAMPLE);
    EXPECT_EQ(::GetParent(control.m_hWnd), page.m_hWnd);
    ::UpdateWindow(control.m_hWnd);
    // Kept as the reference before the test puts other pages into the control. The update before
    // it has any pending painting done first.
    const std::vector<std::uint32_t> shown = win::RenderWindow(control.m_hWnd).pixels;
    // An empty page looks different, so the control shows a page at all.
    control.SetHtmlText("<html><body></body></html>", false);
    ::UpdateWindow(control.m_hWnd);
    EXPECT_NE(win::RenderWindow(control.m_hWnd).pixels, shown);
    // And it was exactly the sample: showing it again gives every pixel back.
    control.SetHtmlText(sample, false);
    ::UpdateWindow(control.m_hWnd);
    EXPECT_EQ(win::RenderWindow(control.m_hWnd).pixels, shown);
  });
}

TEST_F(CssPage, LeavingThePageWritesTheFontAndTheBackground)
{
  templates.Use({CssTemplate("Fonts", kSceneValues)});
  const std::string familyBefore = StoredCss(GenerateCSSCommand::kFontFamily);
  const std::string sizeBefore = StoredCss(GenerateCSSCommand::kFontSize);
  const COLORREF backgroundBefore = StoredBackground();
  // The stored values must differ from those the page will write, or a page that wrote nothing
  // would pass.
  ASSERT_NE(familyBefore, kSceneValues.family);
  ASSERT_NE(backgroundBefore, RGB(0x33, 0x66, 0x99));
  RunPage([&](CGalleryTestWizard& wizard, CCSSPage& page) {
    StepList(::GetDlgItem(page.m_hWnd, IDC_CSS_FONT_SIZE), 2);
    ReplaceText(::GetDlgItem(page.m_hWnd, IDC_CSS_BACKGROUND_TEXT), "#336699");
    ReplaceText(::GetDlgItem(page.m_hWnd, IDC_CSS_TEXT_TEXT), "#010101");
    // Nothing is written while the page is up.
    EXPECT_EQ(StoredCss(GenerateCSSCommand::kFontFamily), familyBefore);
    EXPECT_EQ(StoredCss(GenerateCSSCommand::kFontSize), sizeBefore);
    EXPECT_EQ(StoredBackground(), backgroundBefore);
    // Page 1 is the numbers page, so this leaves the colour page the way moving on in the wizard
    // does. A refusal to leave would make the call fail.
    ASSERT_TRUE(wizard.SetActivePage(1));
    Pump();
  });
  // Read after RunPage has cancelled the sheet, so what leaving the page wrote must also outlast
  // Cancel.
  EXPECT_EQ(StoredCss(GenerateCSSCommand::kFontFamily), kSceneValues.family);
  // Two entries below "small".
  EXPECT_EQ(StoredCss(GenerateCSSCommand::kFontSize), "large");
  EXPECT_EQ(StoredBackground(), RGB(0x33, 0x66, 0x99));
}

// Neither the template's family nor the stored one is in the list, so the page is left without a
// family selected. The stored text must then stay as it was and not become empty.
TEST_F(CssPage, LeavingWithNothingChosenKeepsTheStoredFont)
{
  CssValues unknown = kSceneValues;
  unknown.family = "Comic Sans MS";
  templates.Use({CssTemplate("Unknown", unknown)});
  Model().GetStyle().Find("GenerateCSSCommand")->At(GenerateCSSCommand::kFontFamily)->SetString("not listed");
  RunPage([&](CGalleryTestWizard& wizard, CCSSPage&) {
    ASSERT_TRUE(wizard.SetActivePage(1));
    Pump();
  });
  EXPECT_EQ(StoredCss(GenerateCSSCommand::kFontFamily), "not listed");
  // The size and the background had valid values and are still written, so a missing family holds
  // back only itself.
  EXPECT_EQ(StoredCss(GenerateCSSCommand::kFontSize), kSceneValues.size);
  EXPECT_EQ(StoredBackground(), Colour(kSceneValues.colours[CCSSPage::kBackground]));
}

} // namespace
