// The gallery wizard's template and content pages and the binding they share:
// each run through a Wizard97 sheet over templates written by the tests and
// over the bundled ones, driven by clicks on the wizard's buttons.
#include "GalleryTestSupport.h"

#include "../platform/LookPng.h"
#include "platform/base/Allocation.h"
#include "ui/ContentPage.h"
#include "ui/GalleryTemplatePage.h"
#include "ui/GeneratePageThumbnails.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace gallery_test;
using loop_script::LoopScript;

// Index i in this array and in kContentNames means the same field, and ContentRow::shown follows
// the same order. The loops below pair them by position alone, so a new or moved box has to change
// in all three places together.
constexpr std::array<int, 4> kContentBoxes{IDC_GALLERY_TITLE, IDC_GALLERY_COPYRIGHT, IDC_GALLERY_DESCRIPTION,
                                           IDC_GALLERY_HOME_URL};
// These are the parameter names as the content page looks them up, capital letters and blanks
// included. The "LowerCase" template shows that the spelling counts: its "title" does not bind to
// the box for "Title".
const std::array<std::string, 4> kContentNames{"Title", "Copyright Message", "Description", "Home URL"};

// A box as the user sees it.
struct BoxState {
  // The defaults describe a disabled, empty box, the same value as kOff. An array of states that
  // no step has filled in therefore compares equal to rows expecting kOff, but not to a row with
  // an enabled box.
  bool enabled = false;
  std::string text;
  bool operator==(const BoxState& other) const { return enabled == other.enabled && text == other.text; }
};

// GoogleTest finds this operator when a comparison of two BoxState values fails and prints, for
// example, enabled "Only a title" instead of the object's raw bytes.
std::ostream& operator<<(std::ostream& out, const BoxState& box)
{
  return out << (box.enabled ? "enabled" : "disabled") << " \"" << box.text << "\"";
}

// Must be called while the wizard is up, because it asks the live window.
BoxState StateOf(HWND box)
{
  // A null handle gives a disabled state with the text "(missing)". Since kOff has empty text, a
  // control that does not exist cannot pass for one that the page disabled.
  return {box && ::IsWindowEnabled(box) != FALSE, box ? TextOf(box) : std::string("(missing)")};
}

// Steps that choose the template at `index` on the first page with the
// keyboard, as a user going through the list does.
LoopScript::Step ChooseTemplate(CPropertySheet& sheet, int index)
{
  // The sheet is captured by reference and used only when the step is played, so it has to outlive
  // the RunWizard call. The index is captured by value because callers may pass a temporary.
  return [&sheet, index] {
    HWND list = PageControl(sheet, IDC_TEMPLATE_LIST);
    // Returning false leaves the step unfinished, so the script tries it again later instead of
    // going on without the list.
    if (!list)
      return false;
    // The distance is counted from the present selection, not from the top. From entry 0 to index
    // 3 it is 3 steps down, from entry 2 back to index 0 it is -2. With no selection CB_GETCURSEL
    // gives -1, so index 0 is then one step down.
    const int now = static_cast<int>(::SendMessage(list, CB_GETCURSEL, 0, 0));
    StepList(list, index - now);
    return true;
  };
}

// The step hands back PressButton's own result, so that result decides whether the script moves
// on. A click that changes the page is followed by a WaitForPage step in these scripts, because
// the next step needs the new page's controls.
LoopScript::Step Press(CPropertySheet& sheet, int button)
{
  return [&sheet, button] { return PressButton(sheet, button); };
}

// Wraps an action that needs no waiting: it reports success at once and so runs a single time. The
// callers' lambdas capture test locals by reference, which holds because the steps are played
// inside RunWizard, before those locals go out of scope.
LoopScript::Step Do(std::function<void()> action)
{
  return [action = std::move(action)] {
    action();
    return true;
  };
}

// The ways off the content page that LeaveBy can play. The first page offers no Back, so the test
// of the template page uses only Next and Cancel.
enum class Exit { Next, Back, Cancel };

const char* NameOf(Exit exit)
{
  return exit == Exit::Next ? "Next" : exit == Exit::Back ? "Back" : "Cancel";
}

// Steps that leave the content page (index 1) by `exit` and end the wizard
// with Cancel.
std::vector<LoopScript::Step> LeaveBy(CPropertySheet& sheet, Exit exit)
{
  // Next waits for page index 2, so the sheet needs a further page behind the content page.
  // ContentBindingTest adds a CNumbersTestPage for this; with two pages only, the wait would not
  // be met.
  if (exit == Exit::Next)
    return {Press(sheet, ID_WIZNEXT), WaitForPage(sheet, 2), Press(sheet, IDCANCEL)};
  // Back and Next only leave the page, they do not close the sheet. The closing Cancel is pressed
  // on another page, so what was saved on leaving the content page has to survive it.
  if (exit == Exit::Back)
    return {Press(sheet, ID_WIZBACK), WaitForPage(sheet, 0), Press(sheet, IDCANCEL)};
  return {Press(sheet, IDCANCEL)};
}

// The order is part of the tests: TemplateBindingTest expects these five names in this sequence,
// and CurrentIndexOutsideTheListSelectsTheFirst relies on 5 being the first index past the end and
// 3 lying inside. A template added here changes both.
std::vector<TestTemplate> TestTemplates()
{
  return {EveryParameter(), OnlyTitle(), NoParameters(), LowerCaseTitle(), CssVariants()};
}

// --- Binding, the content page ---

struct ContentRow {
  // Looks up the template and also becomes the last part of the test's name, where GoogleTest
  // accepts only letters, digits and underscores.
  const char* templateName;
  // The four boxes in the order Title, Copyright Message, Description, Home
  // URL, as the page shows them.
  std::array<BoxState, 4> shown;
};

// Joins the wizard fixture, which supplies the template bench, with one ContentRow per test
// instance.
class ContentBindingTest : public GalleryPagesTest, public ::testing::WithParamInterface<ContentRow> {};

// Notes what the boxes show, types into the four of them whether enabled or not, leaves the page,
// and then compares the model. The enabled boxes must have written their new text, the disabled
// ones nothing, and the remaining templates must be as they were.
TEST_P(ContentBindingTest, ShowsBindsAndWritesOnEveryExit)
{
  const ContentRow& row = GetParam();
  // The templates are loaded afresh for each exit, since the run before has written "typed ..."
  // texts into the model and the page would otherwise show those instead of the row's texts.
  for (Exit exit : {Exit::Next, Exit::Back, Exit::Cancel}) {
    SCOPED_TRACE(std::string(row.templateName) + ", left by " + NameOf(exit));
    templates.Use(TestTemplates());
    const int index = TemplateBench::IndexOf(row.templateName);
    // An index of -1 would send the keyboard steps to a wrong entry and then fail in many places;
    // stopping here names the real cause.
    ASSERT_GE(index, 0);
    // What the other templates hold, which no exit may touch.
    std::vector<std::vector<std::string>> othersBefore;
    // The chosen template is recorded too, although it is expected to change. That keeps the
    // positions in othersBefore equal to the model's indexes, and the comparison below skips the
    // chosen one.
    for (int i = 0; i < Model().GetTemplateCount(); ++i) {
      std::vector<std::string> values;
      for (const auto& entry : Model().GetTemplate(i)->GetParameters())
        values.push_back(entry.first + "=" + entry.second->ToText());
      othersBefore.push_back(values);
    }

    CGeneratePageTemplate templatePage;
    CContentPage content;
    CNumbersTestPage after;
    CGalleryTestWizard wizard({&templatePage, &content, &after});
    // The steps fill these arrays through references while the sheet runs. They are compared only
    // after it has closed, when the windows themselves can no longer be asked.
    std::array<BoxState, 4> shown;
    std::array<std::string, 4> typed;
    std::vector<LoopScript::Step> steps{WaitForPage(wizard, 0), ChooseTemplate(wizard, index),
                                        Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 1), Do([&] {
                                          EXPECT_TRUE(Offered(wizard, ID_WIZBACK));
                                          EXPECT_TRUE(Offered(wizard, ID_WIZNEXT));
                                          for (std::size_t i = 0; i < 4; ++i) {
                                            HWND box = PageControl(wizard, kContentBoxes[i]);
                                            // The state has to be read before the text is
                                            // replaced, otherwise the comparison with the row
                                            // would see the typed text.
                                            shown[i] = StateOf(box);
                                            // A disabled box gets text too: it must not be written.
                                            typed[i] = "typed " + kContentNames[i];
                                            ::SetWindowText(box, typed[i].c_str());
                                          }
                                        })};
    // The leaving steps are moved one by one behind the common ones, so the three exits share the
    // same path up to the typing.
    for (auto& step : LeaveBy(wizard, exit))
      steps.push_back(std::move(step));
    // The answer is IDCANCEL for Next and Back as well, because LeaveBy ends each of its sequences
    // by pressing Cancel.
    EXPECT_EQ(RunWizard(wizard, std::move(steps)), IDCANCEL);

    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(shown[i], row.shown[i]) << kContentNames[i];
    const TemplateDescription* chosen = Model().GetTemplate(index);
    EXPECT_EQ(Model().GetCurrentTemplateIndex(), index);
    for (std::size_t i = 0; i < 4; ++i) {
      // Whether a box was enabled stands for whether the template has a parameter to bind. For
      // "OnlyTitle" this expects "typed Title" for the first name and "(none)" for the other
      // three. The same holds for Cancel: the page writes its enabled boxes on that exit too.
      const std::string expected = row.shown[i].enabled ? typed[i] : std::string("(none)");
      EXPECT_EQ(ValueOf(chosen, kContentNames[i]), expected) << kContentNames[i];
    }
    // Parameters are compared as "name=text" strings, so an added, removed or renamed parameter
    // shows up as well as a changed value.
    for (int i = 0; i < Model().GetTemplateCount(); ++i) {
      if (i == index)
        continue;
      std::vector<std::string> values;
      for (const auto& entry : Model().GetTemplate(i)->GetParameters())
        values.push_back(entry.first + "=" + entry.second->ToText());
      EXPECT_EQ(values, othersBefore[static_cast<std::size_t>(i)]) << Model().GetTemplate(i)->GetName();
    }
    // Calling front() on an empty list would be undefined, but GoogleTest evaluates the streamed
    // part only when the check has failed, and then the list holds a message.
    EXPECT_TRUE(templates.messages.empty()) << templates.messages.front();
  }
}

const BoxState kOff{false, ""};

// Five rows with three exits give fifteen wizard runs. "LowerCase" and "None" expect the same four
// disabled boxes for different reasons: one has parameters under other spellings, the other has
// none.
INSTANTIATE_TEST_SUITE_P(
    Templates, ContentBindingTest,
    ::testing::Values(
        ContentRow{"Every", {{{true, kTitle}, {true, kCopyright}, {true, kDescription}, {true, kHomeUrl}}}},
        ContentRow{"OnlyTitle", {{{true, "Only a title"}, kOff, kOff, kOff}}},
        ContentRow{"None", {{kOff, kOff, kOff, kOff}}},
        // "title" is not "Title": nothing binds.
        ContentRow{"LowerCase", {{kOff, kOff, kOff, kOff}}},
        ContentRow{"Styles", {{{true, "With styles"}, kOff, kOff, kOff}}}),
    [](const ::testing::TestParamInfo<ContentRow>& info) { return std::string(info.param.templateName); });

// Passes through the content page and the numbers page with Next, so both get the chance to write.
// The lower-case values must stay, and no parameter with the capitalised name may appear beside
// them.
TEST_F(GalleryPagesTest, LowerCaseParametersKeepTheirValues)
{
  templates.Use(TestTemplates());
  const int index = TemplateBench::IndexOf("LowerCase");
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CNumbersTestPage after;
  CGalleryTestWizard wizard({&templatePage, &content, &after});
  // The handle is taken while the numbers page is up and later only compared with null. It shows
  // that a window with the id kRowsBox is there even though no numeric edit was made for it.
  HWND rows = nullptr;
  RunWizard(wizard, {WaitForPage(wizard, 0), ChooseTemplate(wizard, index), Press(wizard, ID_WIZNEXT),
                     WaitForPage(wizard, 1), Do([&] { ::SetWindowText(PageControl(wizard, IDC_GALLERY_TITLE), "x"); }),
                     Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 2), Do([&] { rows = PageControl(wizard, kRowsBox); }),
                     Press(wizard, IDCANCEL)});
  const TemplateDescription* chosen = Model().GetTemplate(index);
  EXPECT_EQ(ValueOf(chosen, "title"), "lower case");
  EXPECT_EQ(ValueOf(chosen, "numrows"), "5");
  EXPECT_EQ(ValueOf(chosen, "Title"), "(none)");
  EXPECT_EQ(ValueOf(chosen, "NumRows"), "(none)");
  EXPECT_EQ(after.rows.GetSafeHwnd(), nullptr) << "a numeric edit for a parameter the template lacks";
  EXPECT_NE(rows, nullptr);
}

// The bundled templates declare every parameter the content and thumbnails
// pages bind: every box enabled and showing the template's default, and
// leaving the pages without typing changes no value.
TEST_F(GalleryPagesTest, BundledTemplatesLoadAndBind)
{
  templates.UseBundled();
  // The loop below would pass without checking anything if no template had loaded, so a minimum
  // count is asserted first.
  ASSERT_GE(Model().GetTemplateCount(), 2);
  EXPECT_TRUE(templates.messages.empty()) << templates.messages.front();
  // Pairs by position with expectedNumbers below: rows, columns, pictures per page.
  constexpr std::array<int, 3> kNumberBoxes{IDC_THUMB_ROWS, IDC_THUMB_COLUMNS, IDC_THUMB_PER_PAGE};
  // Each round builds new pages and a new sheet, so nothing a page kept for one template can carry
  // over to the next.
  for (int index = 0; index < Model().GetTemplateCount(); ++index) {
    TemplateDescription* bundled = Model().GetTemplate(index);
    SCOPED_TRACE(bundled->GetName());
    std::vector<std::string> before;
    for (const auto& entry : bundled->GetParameters())
      before.push_back(entry.first + "=" + entry.second->ToText());
    CGeneratePageTemplate templatePage;
    CContentPage content;
    CGeneratePageThumbnails thumbnails;
    CGalleryTestWizard wizard({&templatePage, &content, &thumbnails});
    std::array<BoxState, 4> shown;
    std::array<BoxState, 3> numbers;
    std::string description;
    SIZE shot{};
    RunWizard(wizard, {WaitForPage(wizard, 0), ChooseTemplate(wizard, index), Do([&] {
                         // Read here, before Next, because the content page has a box with the
                         // same id, IDC_GALLERY_DESCRIPTION. There it would be the gallery's own
                         // description and not the template's.
                         description = TextOf(PageControl(wizard, IDC_GALLERY_DESCRIPTION));
                         shot = templatePage.Screenshot().GetImage().GetSize();
                       }),
                       Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 1), Do([&] {
                         for (std::size_t i = 0; i < 4; ++i)
                           shown[i] = StateOf(PageControl(wizard, kContentBoxes[i]));
                       }),
                       Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 2), Do([&] {
                         for (std::size_t i = 0; i < 3; ++i) {
                           HWND edit = PageControl(wizard, kNumberBoxes[i]);
                           // The numeric edit is a window with a child of the same id that holds
                           // the digits. The text comes from that child; if the outer window is
                           // missing, StateOf gets null and reports "(missing)".
                           numbers[i] = StateOf(edit ? ::GetDlgItem(edit, kNumberBoxes[i]) : nullptr);
                           // A number counts as usable only when the child and the window around
                           // it are both enabled, since disabling the outer one alone already
                           // keeps the user out.
                           numbers[i].enabled = numbers[i].enabled && ::IsWindowEnabled(edit);
                         }
                       }),
                       Press(wizard, IDCANCEL)});
    const std::array<BoxState, 4> expectedText{BoxState{true, "My Photographs"}, BoxState{true, ""}, BoxState{true, ""},
                                               BoxState{true, ""}};
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(shown[i], expectedText[i]) << kContentNames[i];
    // The same three defaults are expected of each bundled template. A new one with, say, 6 rows
    // fails here even if its binding works.
    const std::array<BoxState, 3> expectedNumbers{BoxState{true, "5"}, BoxState{true, "4"}, BoxState{true, "20"}};
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(numbers[i], expectedNumbers[i]) << kNumberBoxes[i];
    EXPECT_EQ(description, bundled->GetDescription());
    // FitInto never goes below one pixel, so 1 x 1 is what a degenerate fit would give. More than
    // one in both directions shows that a real screenshot was loaded.
    EXPECT_GT(shot.cx, 1);
    EXPECT_GT(shot.cy, 1);
    std::vector<std::string> afterRun;
    for (const auto& entry : bundled->GetParameters())
      afterRun.push_back(entry.first + "=" + entry.second->ToText());
    // The pages write their boxes back on leaving, so this also checks that a value survives the
    // way into a box and out again, empty texts included.
    EXPECT_EQ(afterRun, before);
  }
}

// --- Binding, the template page ---

struct TemplateRow {
  // Used like the name in ContentRow, for finding the template and for naming the test instance.
  const char* templateName;
  // False for the rows without variants, whose templates do have a screenshot.
  // TemplateWithoutStylesOrScreenshot covers the case where the list is empty but enabled.
  bool stylesEnabled;
  std::vector<std::string> styles;
  // The combo box's own answer: -1, which is CB_ERR, when nothing is selected, otherwise the
  // variant's position.
  int styleSelected;
  // The screenshot shown, by the picture's aspect: 0 none, else width over
  // height of the picture the row's template or style shows.
  double aspect;
};

// Takes the same fixture as the content page's test, with a TemplateRow describing what the first
// page shows after the choice.
class TemplateBindingTest : public GalleryPagesTest, public ::testing::WithParamInterface<TemplateRow> {};

// Chooses the template by keyboard, copies both lists, the description and the picture's size out
// of the live page, and compares them after the sheet has closed. Leaving by Cancel must make the
// choice current just as Next does.
TEST_P(TemplateBindingTest, ShowsTheChoiceAndMakesItCurrent)
{
  const TemplateRow& row = GetParam();
  for (Exit exit : {Exit::Next, Exit::Cancel}) {
    SCOPED_TRACE(std::string(row.templateName) + ", left by " + NameOf(exit));
    templates.Use(TestTemplates());
    const int index = TemplateBench::IndexOf(row.templateName);
    CGeneratePageTemplate templatePage;
    CContentPage content;
    CGalleryTestWizard wizard({&templatePage, &content});
    std::vector<std::string> names;
    std::vector<std::string> styles;
    bool stylesEnabled = false;
    // Neither an index nor CB_ERR, so a step that did not run cannot be mistaken for an empty
    // selection, which several rows expect.
    int styleSelected = -2;
    std::string description;
    SIZE shot{};
    RECT window{};
    std::vector<LoopScript::Step> steps{
        WaitForPage(wizard, 0), ChooseTemplate(wizard, index), Do([&] {
          HWND list = PageControl(wizard, IDC_TEMPLATE_LIST);
          for (int i = 0; i < ::SendMessage(list, CB_GETCOUNT, 0, 0); ++i) {
            // CB_GETLBTEXT copies the entry without being told the buffer's size. The names of the
            // test templates are short; a name of 256 characters or more would need
            // CB_GETLBTEXTLEN first.
            char text[256] = {};
            ::SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            names.emplace_back(text);
          }
          HWND styleList = PageControl(wizard, IDC_STYLE_LIST);
          stylesEnabled = ::IsWindowEnabled(styleList) != FALSE;
          for (int i = 0; i < ::SendMessage(styleList, CB_GETCOUNT, 0, 0); ++i) {
            // The same limit holds here for the style names.
            char text[256] = {};
            ::SendMessage(styleList, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            styles.emplace_back(text);
          }
          styleSelected = static_cast<int>(::SendMessage(styleList, CB_GETCURSEL, 0, 0));
          description = TextOf(PageControl(wizard, IDC_GALLERY_DESCRIPTION));
          // The fitted copy's size and the window's client size are taken in the same step, so
          // they belong to the same showing.
          shot = templatePage.Screenshot().GetImage().GetSize();
          ::GetClientRect(templatePage.Screenshot().GetSafeHwnd(), &window);
          EXPECT_TRUE(Offered(wizard, ID_WIZNEXT));
          EXPECT_FALSE(Offered(wizard, ID_WIZBACK));
        })};
    // Only the Next run needs the content page to come up before Cancel; the Cancel run closes the
    // sheet straight from the first page.
    if (exit == Exit::Next) {
      steps.push_back(Press(wizard, ID_WIZNEXT));
      steps.push_back(WaitForPage(wizard, 1));
    }
    steps.push_back(Press(wizard, IDCANCEL));
    RunWizard(wizard, std::move(steps));

    EXPECT_EQ(names, (std::vector<std::string>{"Every", "OnlyTitle", "None", "LowerCase", "Styles"}));
    EXPECT_EQ(stylesEnabled, row.stylesEnabled);
    EXPECT_EQ(styles, row.styles);
    EXPECT_EQ(styleSelected, row.styleSelected);
    EXPECT_EQ(description, TemplateBench::Find(row.templateName)->GetDescription());
    // Fitted: one side fills the window, the other keeps the aspect.
    ASSERT_GT(shot.cx, 0);
    // These two assertions stop the test before the checks that a zero size would make
    // meaningless.
    ASSERT_GT(window.right, 0);
    EXPECT_TRUE(shot.cx == window.right || shot.cy == window.bottom) << shot.cx << " x " << shot.cy;
    EXPECT_LE(shot.cx, window.right);
    EXPECT_LE(shot.cy, window.bottom);
    // The fit works in whole pixels, so the shown aspect can differ a little from the picture's;
    // the tolerance allows for that.
    EXPECT_NEAR(static_cast<double>(shot.cx) / shot.cy, row.aspect, 0.05);
    EXPECT_EQ(Model().GetCurrentTemplateIndex(), index);
    // A template without variants has no selection in the list, -1, while the model reports
    // variant 0 for it. The conditional maps the one to the other.
    EXPECT_EQ(Model().GetCurrentTemplate()->GetCurrentCssIndex(), row.styleSelected < 0 ? 0 : row.styleSelected);
  }
}

// The "Styles" row expects 200 / 50 = 4, the picture of its first variant "Wide", and not the
// template's own screenshot of 90 x 60, which would give 1.5. The other four show their template's
// 120 x 90 picture.
INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateBindingTest,
    ::testing::Values(TemplateRow{"Every", false, {}, -1, 120.0 / 90}, TemplateRow{"OnlyTitle", false, {}, -1, 120.0 / 90},
                      TemplateRow{"None", false, {}, -1, 120.0 / 90},
                      TemplateRow{"LowerCase", false, {}, -1, 120.0 / 90},
                      TemplateRow{"Styles", true, {"Wide", "Tall", "Square"}, 0, 200.0 / 50}),
    [](const ::testing::TestParamInfo<TemplateRow>& info) { return std::string(info.param.templateName); });

// --- The mends of the binding ---

// Back to the first page and another template chosen: the pages bind to it
// when shown again, and Cancel writes nothing of the old template into it.
TEST_F(GalleryPagesTest, AnotherTemplateRebindsAndCancelKeepsItClean)
{
  // In the first round the content page has not been shown for the new template when Cancel comes,
  // so its boxes were last loaded from "Every". In the second round it has been loaded again for
  // "OnlyTitle" first.
  for (const bool showAgain : {false, true}) {
    SCOPED_TRACE(showAgain ? "content page shown again" : "cancelled on the first page");
    templates.Use(TestTemplates());
    const int every = TemplateBench::IndexOf("Every");
    const int onlyTitle = TemplateBench::IndexOf("OnlyTitle");
    CGeneratePageTemplate templatePage;
    CContentPage content;
    CNumbersTestPage after;
    CGalleryTestWizard wizard({&templatePage, &content, &after});
    std::array<BoxState, 4> again;
    // The title is saved by Next, the rows value 7 by Back from the numbers page. Two Backs then
    // lead to the first page, where the other template is chosen while both later pages have
    // already been shown once.
    std::vector<LoopScript::Step> steps{
        WaitForPage(wizard, 0), ChooseTemplate(wizard, every), Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 1),
        Do([&] { ::SetWindowText(PageControl(wizard, IDC_GALLERY_TITLE), "Typed for Every"); }),
        Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 2), Do([&] { after.rows.SetPos(7, true); }),
        Press(wizard, ID_WIZBACK), WaitForPage(wizard, 1), Press(wizard, ID_WIZBACK), WaitForPage(wizard, 0),
        ChooseTemplate(wizard, onlyTitle)};
    if (showAgain) {
      steps.push_back(Press(wizard, ID_WIZNEXT));
      steps.push_back(WaitForPage(wizard, 1));
      steps.push_back(Do([&] {
        for (std::size_t i = 0; i < 4; ++i)
          again[i] = StateOf(PageControl(wizard, kContentBoxes[i]));
      }));
    }
    steps.push_back(Press(wizard, IDCANCEL));
    RunWizard(wizard, std::move(steps));

    const TemplateDescription* first = Model().GetTemplate(every);
    const TemplateDescription* second = Model().GetTemplate(onlyTitle);
    EXPECT_EQ(Model().GetCurrentTemplateIndex(), onlyTitle);
    // Both edits were saved before the template changed, so the final Cancel must not take them
    // back.
    EXPECT_EQ(ValueOf(first, "Title"), "Typed for Every");
    EXPECT_EQ(ValueOf(first, "NumRows"), "7");
    // If a page still wrote its old boxes to whichever template is current, this would read "Typed
    // for Every".
    EXPECT_EQ(ValueOf(second, "Title"), "Only a title");
    // "OnlyTitle" has no such parameter, and a late save of the 7 must not create one.
    EXPECT_EQ(ValueOf(second, "NumRows"), "(none)");
    if (showAgain) {
      EXPECT_EQ(again[0], (BoxState{true, "Only a title"}));
      // These three boxes were enabled for "Every". Being off means that the second showing both
      // disabled them and emptied their text.
      for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(again[i], kOff) << kContentNames[i];
    }
  }
}

// A box disabled for a template without its parameter is enabled, with the
// value, once a template with it is chosen; the numbers come back too.
TEST_F(GalleryPagesTest, ADisabledBoxIsEnabledForATemplateWithItsParameter)
{
  // Goes through the pages twice in one sheet, first with "None" and then with "Every", so the
  // same page objects have to undo what they did for the template without parameters.
  templates.Use(TestTemplates());
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CNumbersTestPage after;
  CGalleryTestWizard wizard({&templatePage, &content, &after});
  BoxState titleWithout;
  BoxState titleWith;
  BoxState rowsWithout;
  BoxState rowsWith;
  std::string typedInto;
  RunWizard(wizard,
            {WaitForPage(wizard, 0), ChooseTemplate(wizard, TemplateBench::IndexOf("None")), Press(wizard, ID_WIZNEXT),
             WaitForPage(wizard, 1), Do([&] { titleWithout = StateOf(PageControl(wizard, IDC_GALLERY_TITLE)); }),
             Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 2),
             Do([&] { rowsWithout = StateOf(PageControl(wizard, kRowsBox)); }), Press(wizard, ID_WIZBACK),
             WaitForPage(wizard, 1), Press(wizard, ID_WIZBACK), WaitForPage(wizard, 0),
             ChooseTemplate(wizard, TemplateBench::IndexOf("Every")), Press(wizard, ID_WIZNEXT),
             WaitForPage(wizard, 1), Do([&] {
               // Selecting the whole text makes the next key replace it, so the box ends with "Q"
               // alone and not with a Q added to the old title.
               HWND title = PageControl(wizard, IDC_GALLERY_TITLE);
               titleWith = StateOf(title);
               // The user can type into it now.
               ::SetFocus(title);
               ::SendMessage(title, EM_SETSEL, 0, -1);
               // Messages caused by the focus change are handled before the key arrives, so it
               // goes to the box just focused.
               Pump();
               Key('Q', {}, "Q");
               typedInto = TextOf(title);
             }),
             Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 2),
             Do([&] {
               rowsWith = StateOf(PageControl(wizard, kRowsBox));
               // The value comes from the edit's position instead of the window's text, because
               // the digits belong to a child of the window found under kRowsBox.
               rowsWith.text = std::to_string(after.rows.GetPos());
             }),
             Press(wizard, IDCANCEL)});
  EXPECT_EQ(titleWithout, kOff);
  // Only the enabled state is compared for the rows box without a parameter; its text is left
  // open, unlike that of the title box.
  EXPECT_FALSE(rowsWithout.enabled);
  EXPECT_EQ(titleWith, (BoxState{true, kTitle}));
  EXPECT_EQ(typedInto, "Q");
  EXPECT_TRUE(rowsWith.enabled);
  EXPECT_EQ(rowsWith.text, std::to_string(kRows));
  // The value typed on the second showing was saved when Next left the page, which shows that the
  // re-enabled box is bound and not merely usable.
  EXPECT_EQ(ValueOf(TemplateBench::Find("Every"), "Title"), "Q");
}

// A parameter of the right name but the other type binds nothing: "Title"
// as a number leaves the title box disabled, "NumRows" as text the rows
// box, and neither value changes.
TEST_F(GalleryPagesTest, AParameterOfTheOtherTypeBindsNothing)
{
  // "NumColumns" has the right type and serves as the counterpart: it must bind on the same page
  // where "NumRows" does not, so the refusal is shown to concern one parameter and not the page.
  templates.Use({TestTemplate{"WrongTypes",
                              {Number("Title", "title", 4, 1, 9), Text("NumRows", "rows$", "three"),
                               Number("NumColumns", "columns", 2, 1, 9)},
                              {},
                              120,
                              90,
                              "Types the other way round."}});
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CNumbersTestPage numbers;
  CGalleryTestWizard wizard({&templatePage, &content, &numbers});
  BoxState title;
  // Both flags start opposite to what is expected, so they pass only if the step really set them.
  bool rowsEnabled = true;
  bool columnsEnabled = false;
  RunWizard(wizard, {WaitForPage(wizard, 0), Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 1), Do([&] {
                       HWND box = PageControl(wizard, IDC_GALLERY_TITLE);
                       title = StateOf(box);
                       ::SetWindowText(box, "7");
                     }),
                     Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 2), Do([&] {
                       rowsEnabled = ::IsWindowEnabled(PageControl(wizard, kRowsBox)) != FALSE;
                       columnsEnabled = ::IsWindowEnabled(PageControl(wizard, kColumnsBox)) != FALSE;
                       ::SetWindowText(PageControl(wizard, kRowsBox), "five");
                       // 8 lies inside the bounds 1 to 9 given above, so it is saved as it is,
                       // while the "five" put into the disabled rows box and the "7" in the title
                       // box must be dropped.
                       numbers.columns.SetPos(8, true);
                     }),
                     Press(wizard, IDCANCEL)});
  EXPECT_EQ(title, kOff);
  EXPECT_FALSE(rowsEnabled);
  EXPECT_TRUE(columnsEnabled);
  EXPECT_EQ(numbers.rows.GetSafeHwnd(), nullptr);
  const TemplateDescription* t = Model().GetTemplate(0);
  EXPECT_EQ(ValueOf(t, "Title"), "4");
  EXPECT_EQ(ValueOf(t, "NumRows"), "three");
  EXPECT_EQ(ValueOf(t, "NumColumns"), "8");
}

// The sheet focuses the title box when the content page is shown; a
// template without "Title" disables it, and the focus moves on to a box
// the keyboard can use, or to the sheet, never staying on the disabled one.
TEST_F(GalleryPagesTest, ABoxDisabledUnderTheFocusHandsItOn)
{
  for (const std::string second : {"CopyrightOnly", "None"}) {
    SCOPED_TRACE(second);
    // Starts from a copy of the template without parameters and gets its own name, since
    // TemplateBench::IndexOf finds templates by name.
    TestTemplate copyright = NoParameters();
    copyright.name = "CopyrightOnly";
    copyright.parameters = {Text("Copyright Message", "copyright$", "(c)")};
    templates.Use({EveryParameter(), OnlyTitle(), NoParameters(), copyright});
    CGeneratePageTemplate templatePage;
    CContentPage content;
    CGalleryTestWizard wizard({&templatePage, &content});
    int focusFirst = 0;
    int focusAfter = 0;
    bool usable = false;
    bool inWizard = false;
    const int target = TemplateBench::IndexOf(second);
    // "Every" comes first so that the title box is enabled and has the focus once. Only then does
    // the second template disable that box.
    RunWizard(wizard, {WaitForPage(wizard, 0), ChooseTemplate(wizard, TemplateBench::IndexOf("Every")),
                       Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 1), Do([&] { focusFirst = ::GetDlgCtrlID(::GetFocus()); }),
                       Press(wizard, ID_WIZBACK), WaitForPage(wizard, 0), ChooseTemplate(wizard, target),
                       Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 1), Do([&] {
                         // The focus is examined inside the step, as the sheet's windows are gone
                         // once RunWizard returns. A null focus leaves both flags false and fails
                         // the checks.
                         HWND focus = ::GetFocus();
                         focusAfter = ::GetDlgCtrlID(focus);
                         usable = focus && ::IsWindowEnabled(focus);
                         // The sheet itself counts as inside, because IsChild is true only for its
                         // descendants.
                         inWizard = focus && (focus == wizard.m_hWnd || ::IsChild(wizard.m_hWnd, focus));
                       }),
                       Press(wizard, IDCANCEL)});
    EXPECT_EQ(focusFirst, IDC_GALLERY_TITLE);
    EXPECT_TRUE(usable);
    EXPECT_TRUE(inWizard);
    if (second == "CopyrightOnly") {
      // The copyright box is the next usable one.
      EXPECT_EQ(focusAfter, IDC_GALLERY_COPYRIGHT);
    }
  }
}

// Each load makes the numeric edit anew in the same place; the page ends
// with one window under each id whatever the templates in between.
TEST_F(GalleryPagesTest, NumberBoxesAreMadeAnewAndNeverPileUp)
{
  // The sheet has just two pages here, so the numbers page is at index 1 and directly follows the
  // choice of the template.
  templates.Use(TestTemplates());
  CGeneratePageTemplate templatePage;
  CNumbersTestPage numbers;
  CGalleryTestWizard wizard({&templatePage, &numbers});
  const int every = TemplateBench::IndexOf("Every");
  const int none = TemplateBench::IndexOf("None");
  std::vector<LoopScript::Step> steps{WaitForPage(wizard, 0)};
  std::vector<int> rowsWindows;
  std::vector<bool> rowsEnabled;
  RECT first{};
  std::vector<RECT> places;
  std::vector<bool> focusInRows;
  std::vector<bool> focusInWizard;
  // The rounds choose Every, Every, None, Every, Every, None. That covers loading the same
  // template twice, losing the parameter, and getting it back. The lists expected below follow
  // this order.
  for (int round = 0; round < 6; ++round) {
    steps.push_back(ChooseTemplate(wizard, round % 3 == 2 ? none : every));
    steps.push_back(Press(wizard, ID_WIZNEXT));
    steps.push_back(WaitForPage(wizard, 1));
    // This lambda is stored six times and captures by reference, so it may use only what outlives
    // the loop; the round number is gone by the time the steps are played.
    steps.push_back(Do([&] {
      HWND page = numbers.GetSafeHwnd();
      int count = 0;
      // GetDlgItem returns just one window for an id, so a leftover edit would stay unnoticed.
      // Walking through the page's children counts them.
      for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetDlgCtrlID(child) == kRowsBox)
          ++count;
      rowsWindows.push_back(count);
      HWND rows = ::GetDlgItem(page, kRowsBox);
      rowsEnabled.push_back(::IsWindowEnabled(rows) != FALSE);
      // Measured relative to the page, so the position of the sheet on the screen has no influence
      // on the comparison.
      places.push_back(RectIn(page, rows));
      // The sheet focused the first box before the page loaded: the focus
      // moves to the edit made anew, or on past the disabled box.
      HWND focus = ::GetFocus();
      // The keyboard focus may be on the child that takes the digits, so a descendant of the rows
      // window counts as being in it.
      focusInRows.push_back(focus && (focus == rows || ::IsChild(rows, focus)));
      focusInWizard.push_back(focus && (focus == wizard.m_hWnd || ::IsChild(wizard.m_hWnd, focus)));
    }));
    // Going back after each round makes the next Next show the page again, which is what triggers
    // another load.
    steps.push_back(Press(wizard, ID_WIZBACK));
    steps.push_back(WaitForPage(wizard, 0));
  }
  steps.push_back(Press(wizard, IDCANCEL));
  RunWizard(wizard, std::move(steps));
  // One window in each of the six rounds: two would mean an old edit was kept, none that the
  // placeholder was removed without a replacement.
  EXPECT_EQ(rowsWindows, std::vector<int>(6, 1));
  EXPECT_EQ(rowsEnabled, (std::vector<bool>{true, true, false, true, true, false}));
  // The sheet focuses the rows box when the page is shown and that box is
  // usable, i.e. when the load before enabled it: the new edit keeps the
  // focus. After "None" nothing was usable, and after loading "None" the
  // focus left the box it could no longer stay in, but never the wizard.
  EXPECT_EQ(focusInRows, (std::vector<bool>{true, true, false, false, true, false}));
  EXPECT_EQ(focusInWizard, std::vector<bool>(6, true));
  // The later places are compared with the first one, so an edit that moved or grew by a border on
  // each load would be caught.
  first = places.front();
  for (const RECT& place : places) {
    EXPECT_EQ(place.left, first.left);
    EXPECT_EQ(place.top, first.top);
    EXPECT_EQ(place.right, first.right);
    EXPECT_EQ(place.bottom, first.bottom);
  }
}

// --- The template page ---

TEST_F(GalleryPagesTest, NoTemplatesOffersNoButtonAndEmptyLists)
{
  // An empty list is a legal state for the page. It must come up, offer neither Next nor Finish,
  // and still be closable by Cancel.
  templates.Use({});
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  // The starting values differ from the expected results, so a step that was not played makes the
  // test fail.
  int templateCount = -1;
  int styleCount = -1;
  int selected = 0;
  bool back = true;
  bool next = true;
  bool finish = true;
  RunWizard(wizard, {WaitForPage(wizard, 0), Do([&] {
                       templateCount = static_cast<int>(
                           ::SendMessage(PageControl(wizard, IDC_TEMPLATE_LIST), CB_GETCOUNT, 0, 0));
                       styleCount =
                           static_cast<int>(::SendMessage(PageControl(wizard, IDC_STYLE_LIST), CB_GETCOUNT, 0, 0));
                       selected = static_cast<int>(
                           ::SendMessage(PageControl(wizard, IDC_TEMPLATE_LIST), CB_GETCURSEL, 0, 0));
                       back = Offered(wizard, ID_WIZBACK);
                       next = Offered(wizard, ID_WIZNEXT);
                       finish = Offered(wizard, ID_WIZFINISH);
                     }),
                     Press(wizard, IDCANCEL)});
  EXPECT_EQ(templateCount, 0);
  EXPECT_EQ(styleCount, 0);
  // Asking an empty combo box for its selection gives CB_ERR. The model keeps the matching -1
  // below; the page must not set index 0 without a template behind it.
  EXPECT_EQ(selected, CB_ERR);
  EXPECT_FALSE(back);
  EXPECT_FALSE(next);
  EXPECT_FALSE(finish);
  EXPECT_EQ(Model().GetCurrentTemplateIndex(), -1);
  EXPECT_FALSE(templatePage.Screenshot().GetImage().HasPixels());
}

// -1 (none chosen yet) and an index the list does not reach both start at
// the first template and make it current; an index inside is kept.
TEST_F(GalleryPagesTest, CurrentIndexOutsideTheListSelectsTheFirst)
{
  struct Case {
    int stored;
    int shown;
  };
  // Five templates have the indexes 0 to 4, so 5 is the first one outside, and 6, 1000 and -7 are
  // further off in both directions. Only 3 is kept.
  for (const Case c : {Case{-1, 0}, Case{5, 0}, Case{6, 0}, Case{1000, 0}, Case{-7, 0}, Case{3, 3}}) {
    SCOPED_TRACE(c.stored);
    templates.Use(TestTemplates());
    // Stored before the sheet starts, because the page takes the model's index when it is shown.
    Model().SetCurrentTemplateIndex(c.stored);
    CGeneratePageTemplate templatePage;
    CContentPage content;
    CGalleryTestWizard wizard({&templatePage, &content});
    int selected = -2;
    std::string description;
    RunWizard(wizard, {WaitForPage(wizard, 0), Do([&] {
                         selected = static_cast<int>(
                             ::SendMessage(PageControl(wizard, IDC_TEMPLATE_LIST), CB_GETCURSEL, 0, 0));
                         description = TextOf(PageControl(wizard, IDC_GALLERY_DESCRIPTION));
                       }),
                       Press(wizard, IDCANCEL)});
    EXPECT_EQ(selected, c.shown);
    EXPECT_EQ(Model().GetCurrentTemplateIndex(), c.shown);
    EXPECT_EQ(description, Model().GetTemplate(c.shown)->GetDescription());
  }
}

// Without variants and without a screenshot: no picture, an empty style
// list that stays enabled; the loading said the screenshot was missing.
TEST_F(GalleryPagesTest, TemplateWithoutStylesOrScreenshot)
{
  // Differs from "None" only in its name and the screenshot. With a screenshot,
  // TemplateBindingTest expects the style list of "None" to be disabled, so the enabled list here
  // comes from the missing picture.
  TestTemplate bare = NoParameters();
  bare.name = "Bare";
  bare.shotWidth = 0;
  bare.shotHeight = 0;
  templates.Use({CssVariants(), bare});
  // Exactly one message means that the other template loaded without complaint. It is asserted
  // because the next check reads the first element.
  ASSERT_EQ(templates.messages.size(), 1u);
  EXPECT_NE(templates.messages[0].find("<screenshot> field is missing."), std::string::npos);
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  bool enabled = false;
  int styles = -1;
  // Starts as true so that the final check depends on the step having seen the page without a
  // picture.
  bool picture = true;
  RunWizard(wizard, {WaitForPage(wizard, 0), ChooseTemplate(wizard, 1), Do([&] {
                       HWND list = PageControl(wizard, IDC_STYLE_LIST);
                       enabled = ::IsWindowEnabled(list) != FALSE;
                       styles = static_cast<int>(::SendMessage(list, CB_GETCOUNT, 0, 0));
                       picture = templatePage.Screenshot().GetImage().HasPixels();
                     }),
                     Press(wizard, IDCANCEL)});
  EXPECT_TRUE(enabled);
  EXPECT_EQ(styles, 0);
  EXPECT_FALSE(picture);
}

// Choosing a style selects that variant of the current template and shows
// its screenshot; the template stays current and the others keep theirs.
TEST_F(GalleryPagesTest, AStyleChangeChangesOnlyTheCurrentCss)
{
  // Two templates with the same variants but different names: a change applied to the wrong one,
  // or to both, would show in the untouched one's index.
  TestTemplate other = CssVariants();
  other.name = "OtherStyles";
  templates.Use({other, CssVariants()});
  const int styles = TemplateBench::IndexOf("Styles");
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  std::vector<double> aspects;
  std::vector<int> current;
  std::vector<LoopScript::Step> steps{WaitForPage(wizard, 0), ChooseTemplate(wizard, styles)};
  // From variant 0 the steps lead to 1, then 2, then back to 0, so the list is moved in both
  // directions and by more than one entry.
  for (int step : {1, 1, -2}) {
    // The step count is copied because the loop variable no longer exists when the wizard plays
    // the steps; the wizard itself outlives them and is held by reference.
    steps.push_back([&wizard, step] {
      StepList(PageControl(wizard, IDC_STYLE_LIST), step);
      return true;
    });
    steps.push_back(Do([&] {
      const SIZE shot = templatePage.Screenshot().GetImage().GetSize();
      aspects.push_back(static_cast<double>(shot.cx) / shot.cy);
      current.push_back(Model().GetCurrentTemplate()->GetCurrentCssIndex());
      EXPECT_EQ(Model().GetCurrentTemplateIndex(), styles);
    }));
  }
  steps.push_back(Press(wizard, IDCANCEL));
  RunWizard(wizard, std::move(steps));
  EXPECT_EQ(current, (std::vector<int>{1, 2, 0}));
  ASSERT_EQ(aspects.size(), 3u);
  // In the order visited: "Tall" with 40 x 160 gives 0.25, "Square" gives 1 and "Wide" with 200 x
  // 50 gives 4. They lie far enough apart that a wrong screenshot cannot pass within 0.05.
  EXPECT_NEAR(aspects[0], 40.0 / 160, 0.05);
  EXPECT_NEAR(aspects[1], 1.0, 0.05);
  EXPECT_NEAR(aspects[2], 200.0 / 50, 0.05);
  EXPECT_EQ(TemplateBench::Find("OtherStyles")->GetCurrentCssIndex(), 0);
}

// A template whose current variant is none of its variants (an index from
// elsewhere, past the list) shows the style list without a selection,
// selects no variant itself and shows the template's own screenshot.
TEST_F(GalleryPagesTest, AStyleIndexPastTheVariantsSelectsNone)
{
  // There are three variants, so 3 is the first index past them, 7 lies further out and -1 lies
  // below.
  for (const int stored : {3, 7, -1}) {
    SCOPED_TRACE(stored);
    templates.Use({CssVariants()});
    Model().GetTemplate(0)->SelectCss(stored);
    CGeneratePageTemplate templatePage;
    CContentPage content;
    CGalleryTestWizard wizard({&templatePage, &content});
    int selected = 0;
    int count = 0;
    SIZE shot{};
    RunWizard(wizard, {WaitForPage(wizard, 0), Do([&] {
                         HWND list = PageControl(wizard, IDC_STYLE_LIST);
                         selected = static_cast<int>(::SendMessage(list, CB_GETCURSEL, 0, 0));
                         count = static_cast<int>(::SendMessage(list, CB_GETCOUNT, 0, 0));
                         shot = templatePage.Screenshot().GetImage().GetSize();
                       }),
                       Press(wizard, IDCANCEL)});
    EXPECT_EQ(selected, CB_ERR);
    EXPECT_EQ(count, 3);
    // The page must not repair the index on its own: after showing and Cancel the template still
    // holds the value stored before.
    EXPECT_EQ(Model().GetTemplate(0)->GetCurrentCssIndex(), stored);
    ASSERT_GT(shot.cy, 0);
    // 90 / 60 = 1.5 is the template's own screenshot. The variants' pictures have the aspects 4,
    // 0.25 and 1, so none of them fits.
    EXPECT_NEAR(static_cast<double>(shot.cx) / shot.cy, 90.0 / 60, 0.05);
  }
}

// A description written with LF line ends and one with CR LF show the same
// lines: the description reader folds line ends and the blanks around them
// into single spaces, so both boxes hold the same text and are drawn alike.
TEST_F(GalleryPagesTest, DescriptionLineEndsShowTheSameLines)
{
  // The empty line between "Second line" and "Fourth line" puts two line ends next to each other,
  // which must still become a single space.
  TestTemplate lf = NoParameters();
  lf.name = "Lf";
  lf.description = "First line\nSecond line\n\nFourth line";
  TestTemplate crlf = lf;
  crlf.name = "CrLf";
  crlf.description = "First line\r\nSecond line\r\n\r\nFourth line";
  templates.Use({lf, crlf});
  std::vector<std::vector<std::uint32_t>> drawn(2);
  std::vector<std::string> shown(2);
  for (int index = 0; index < 2; ++index) {
    // The template is set through the model and not by keyboard, so both runs reach the box by the
    // same steps.
    Model().SetCurrentTemplateIndex(index);
    CGeneratePageTemplate templatePage;
    CContentPage content;
    CGalleryTestWizard wizard({&templatePage, &content});
    RunWizard(wizard, {WaitForPage(wizard, 0), Do([&] {
                         HWND edit = PageControl(wizard, IDC_GALLERY_DESCRIPTION);
                         // No caret blinking into the picture.
                         ::SetFocus(PageControl(wizard, IDC_TEMPLATE_LIST));
                         Pump();
                         shown[static_cast<std::size_t>(index)] = TextOf(edit);
                         // Only the description box is rendered. The template list shows "Lf" in
                         // one run and "CrLf" in the other, so pictures of the whole page would
                         // differ.
                         drawn[static_cast<std::size_t>(index)] = win::RenderWindow(edit).pixels;
                       }),
                       Press(wizard, IDCANCEL)});
    EXPECT_EQ(shown[static_cast<std::size_t>(index)], Model().GetTemplate(index)->GetDescription());
  }
  EXPECT_EQ(shown[0], "First line Second line Fourth line");
  EXPECT_EQ(shown[1], shown[0]);
  // Two empty pictures would be equal and prove nothing.
  ASSERT_FALSE(drawn[0].empty());
  EXPECT_TRUE(drawn[0] == drawn[1]) << "LF and CR LF descriptions are drawn differently";
}

// Lines typed into the description box come back into the box from a saved
// project as they were typed, and the project saved again is the same file;
// a project of an earlier version, which doubled the CR of every line end,
// shows single line breaks (look/gallery-content-project-lines.png).
TEST_F(GalleryPagesTest, DescriptionLinesComeBackFromAProjectAsTyped)
{
  // Goes from keys to box, template and file and back again, then compares two saved files, and
  // finally loads a hand-written project with the old line ends.
  templates.Use({EveryParameter()});
  Model().SetCurrentTemplateIndex(0);
  // The pointer is used again after LoadGalleryProject, so the test relies on loading filling the
  // existing template object and not replacing it.
  TemplateDescription* every = Model().GetTemplate(0);
  test_support::TempFolder folder{"content-projects"};
  const std::string first = folder.File("first.qxgal");
  const std::string second = folder.File("second.qxgal");

  // The box's text once the content page is up, then Cancel; with `type`,
  // the keys are typed into the box first.
  auto runPage = [](const char* picture, std::function<void()> type) {
    // The content page stands alone in the sheet, at index 0. No template page chooses a template
    // here, so the current index has to be set beforehand.
    CContentPage content;
    CGalleryTestWizard wizard({&content});
    std::string shown;
    RunWizard(wizard, {WaitForPage(wizard, 0), Do([&] {
                         HWND box = PageControl(wizard, IDC_GALLERY_DESCRIPTION);
                         // An empty function, made from nullptr, means that the box is only looked
                         // at. Otherwise its whole text is selected, so the typed keys replace
                         // what was there.
                         if (type) {
                           ::SetFocus(box);
                           ::SendMessage(box, EM_SETSEL, 0, -1);
                           type();
                         }
                       }),
                       Do([&] {
                         // Read in a step of its own after the typing, and before the part for the
                         // picture moves the focus.
                         HWND box = PageControl(wizard, IDC_GALLERY_DESCRIPTION);
                         shown = TextOf(box);
                         if (picture) {
                           ::SetFocus(PageControl(wizard, IDC_GALLERY_TITLE));
                           // The pointer is moved far off so that no button is drawn highlighted,
                           // and the focus was put into the title box so that the description
                           // shows no caret.
                           win::InjectMouseMove({5000, 5000});
                           Pump();
                           const win::Picture look = win::RenderWindow(wizard.m_hWnd);
                           const std::string dir = QUILLIX_LOOK_DIR;
                           std::filesystem::create_directories(dir);
                           EXPECT_TRUE(WriteLookPng(dir + "/" + picture, look.width, look.height, look.pixels));
                         }
                       }),
                       Press(wizard, IDCANCEL)});
    return shown;
  };

  // The Return key is typed as a bare CR, but the box is expected to hold CR LF as its line end.
  const std::string typed = "First line\r\nSecond line";
  EXPECT_EQ(runPage(nullptr,
                    [] {
                      loop_script::Type("First line");
                      loop_script::Key(VK_RETURN, "\r");
                      loop_script::Type("Second line");
                    }),
            typed);
  // runPage ends with Cancel, and the text has still reached the template, as the content page
  // writes on that exit too.
  ASSERT_EQ(ValueOf(every, "Description"), typed);
  ASSERT_EQ(Model().SaveGalleryProject(first).GetCode(), 0u);
  // Cleared first, so the text found after loading can only have come from the file.
  every->GetParameter("Description")->FromText("");
  ASSERT_EQ(Model().LoadGalleryProject(first).GetCode(), 0u);
  EXPECT_EQ(ValueOf(every, "Description"), typed);
  // Showing the page without typing writes the box back into the template on Cancel. The second
  // file saved below therefore also covers the way through the box.
  EXPECT_EQ(runPage(nullptr, nullptr), typed);
  ASSERT_EQ(Model().SaveGalleryProject(second).GetCode(), 0u);
  EXPECT_EQ(model_test::ReadText(second), model_test::ReadText(first));

  const std::string old = folder.File("old.qxgal");
  // The first break has two CRs before its LF, the second has three. Both must be read as one line
  // end, so three lines come out without an empty one in between.
  model_test::WriteText(old, "<?xml version=\"1.0\"?>\r\n<QuillixGalleryProject>\r\n\t<template>\r\n"
                             "\t\t<name>Every</name>\r\n\t\t<parameters>\r\n"
                             "\t\t\t<param name=\"Description\">First line\r\r\nSecond line\r\r\r\nThird line"
                             "</param>\r\n\t\t</parameters>\r\n\t</template>\r\n</QuillixGalleryProject>\r\n");
  ASSERT_EQ(Model().LoadGalleryProject(old).GetCode(), 0u);
  EXPECT_EQ(runPage("gallery-content-project-lines.png", nullptr), "First line\r\nSecond line\r\nThird line");
}

// A description longer than its box: the box's bar shows, and the wheel
// turned over the box scrolls it although the focus is in the template
// list, which keeps its choice; turned elsewhere, it leaves the box alone.
TEST_F(GalleryPagesTest, ALongDescriptionScrollsByTheBarAndTheWheel)
{
  TestTemplate wordy = NoParameters();
  wordy.name = "Wordy";
  // Twelve sentences make the text longer than the box; a larger box on the page could need more
  // of them for the bar to show.
  for (int i = 0; i < 12; ++i)
    wordy.description += "Sentence " + std::to_string(i) + " of a description that goes on. ";
  // A second entry stands below the chosen one, so that a wheel turn reaching the focused list
  // could move its selection from 0 to 1. With one template the final check could not fail.
  templates.Use({wordy, NoParameters()});
  Model().SetCurrentTemplateIndex(0);
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  struct Seen {
    bool bar = false;
    int range = 0;
    int page = 0;
    int overBox = 0;
    int elsewhere = 0;
    LRESULT chosen = -1;
  } seen;
  // Asks the bar for its position, which is 0 while the box shows its first line.
  const auto position = [](HWND box) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(box, SB_VERT, &info);
    return info.nPos;
  };
  const auto centre = [](HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  RunWizard(wizard, {WaitForPage(wizard, 0), Do([&] {
                       HWND box = PageControl(wizard, IDC_GALLERY_DESCRIPTION);
                       HWND list = PageControl(wizard, IDC_TEMPLATE_LIST);
                       ::SetFocus(list);
                       Pump();
                       seen.bar = (::GetWindowLong(box, GWL_STYLE) & WS_VSCROLL) != 0;
                       SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
                       ::GetScrollInfo(box, SB_VERT, &info);
                       // nMin and nMax both belong to the range, hence the added one. Text is left
                       // to scroll to only when the range is larger than the visible page.
                       seen.range = info.nMax - info.nMin + 1;
                       seen.page = static_cast<int>(info.nPage);
                       win::InjectMouseMove(centre(box));
                       // A negative turn scrolls down, away from the start of the text, so a
                       // position above 0 shows that the box received it.
                       win::InjectMouseWheel(-WHEEL_DELTA);
                       Pump();
                       seen.overBox = position(box);
                       win::InjectMouseMove(centre(templatePage.Screenshot().GetSafeHwnd()));
                       // Turned the other way over the screenshot. If the box got this turn it
                       // would scroll back up, and the position would differ from the one noted
                       // before.
                       win::InjectMouseWheel(WHEEL_DELTA);
                       Pump();
                       seen.elsewhere = position(box);
                       seen.chosen = ::SendMessage(list, CB_GETCURSEL, 0, 0);
                     }),
                     Press(wizard, IDCANCEL)});
  EXPECT_TRUE(seen.bar);
  EXPECT_GT(seen.range, seen.page);
  EXPECT_GT(seen.overBox, 0);
  EXPECT_EQ(seen.elsewhere, seen.overBox);
  EXPECT_EQ(seen.chosen, 0);
}

// --- ShowScreenshot ---

struct FitRow {
  // Names the row's test instance through the function at the end of the instantiation.
  const char* label;
  int pictureWidth;
  int pictureHeight;
  int windowWidth;
  int windowHeight;
  // The size after truncating to whole pixels, with one pixel as the least in either direction.
  int fittedWidth;
  int fittedHeight;
};

// Each row is checked twice, through the bare calculation and through a live page.
class ShowScreenshotTest : public GalleryPagesTest, public ::testing::WithParamInterface<FitRow> {};

// The window's client area sized as the row says, the picture shown: its
// fitted size, and the picture scaled whole (its corner colours where they
// belong).
TEST_P(ShowScreenshotTest, FitsThePictureIntoTheWindow)
{
  // FitInto is static and is checked first without a window, so a failure there points to the
  // arithmetic and one further down to the drawing.
  const FitRow& row = GetParam();
  EXPECT_EQ(CGeneratePageTemplate::FitInto(row.pictureWidth, row.pictureHeight, row.windowWidth, row.windowHeight).cx,
            row.fittedWidth);
  EXPECT_EQ(CGeneratePageTemplate::FitInto(row.pictureWidth, row.pictureHeight, row.windowWidth, row.windowHeight).cy,
            row.fittedHeight);
  templates.Use({NoParameters()});
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  SIZE shown{};
  COLORREF topLeft = 0;
  COLORREF bottomRight = 0;
  RunWizard(wizard, {WaitForPage(wizard, 0), Do([&] {
                       HWND host = templatePage.Screenshot().GetSafeHwnd();
                       RECT outer{};
                       RECT inner{};
                       ::GetWindowRect(host, &outer);
                       ::GetClientRect(host, &inner);
                       // The border comes on top of the client size wanted.
                       ::SetWindowPos(host, nullptr, 0, 0,
                                      row.windowWidth + (outer.right - outer.left) - inner.right,
                                      row.windowHeight + (outer.bottom - outer.top) - inner.bottom,
                                      SWP_NOMOVE | SWP_NOZORDER);
                       ::GetClientRect(host, &inner);
                       // Confirms the client area before the picture is shown, since the expected
                       // size is only right for exactly this window.
                       EXPECT_EQ(inner.right, row.windowWidth);
                       EXPECT_EQ(inner.bottom, row.windowHeight);
                       Image picture = model_test::CornerPicture(row.pictureWidth, row.pictureHeight);
                       templatePage.ShowScreenshot(picture);
                       const Image& fitted = templatePage.Screenshot().GetImage();
                       shown = fitted.GetSize();
                       // With fewer than eight pixels on a side the corner colours are not
                       // compared, as in the 1 x 200 and 300 x 1 results. The same condition
                       // guards the checks after the run, where the colours would still be 0.
                       if (fitted.HasPixels() && shown.cx >= 8 && shown.cy >= 8) {
                         // PixelAddress takes the row first, then the column. The bytes lie in the
                         // order blue, green, red, which is why index 2 is handed to RGB first.
                         const std::uint8_t* first = const_cast<Image&>(fitted).PixelAddress(0, 0, 1);
                         topLeft = RGB(first[2], first[1], first[0]);
                         // The row is given back only after its bytes were copied into topLeft;
                         // the pointer is not used after that.
                         const_cast<Image&>(fitted).UnlockRow(0);
                         const std::uint8_t* last =
                             const_cast<Image&>(fitted).PixelAddress(shown.cy - 1, shown.cx - 1, 1);
                         bottomRight = RGB(last[2], last[1], last[0]);
                         const_cast<Image&>(fitted).UnlockRow(shown.cy - 1);
                       }
                     }),
                     Press(wizard, IDCANCEL)});
  EXPECT_EQ(shown.cx, row.fittedWidth);
  EXPECT_EQ(shown.cy, row.fittedHeight);
  if (shown.cx >= 8 && shown.cy >= 8) {
    // Red at the top left and white at the bottom right are the colours CornerPicture is expected
    // to place there. A picture that was cropped or turned over would show others.
    EXPECT_EQ(topLeft, RGB(255, 0, 0));
    EXPECT_EQ(bottomRight, RGB(255, 255, 255));
  }
}

// 400 x 100 in 150 x 300 fills the width, and 150 * 100 / 400 = 37.5 is cut to 37. 20 x 10 in 300
// x 100 is limited by the height, ten times larger, so 200 x 100. 1 x 20000 in 300 x 200 would be
// 0.01 wide and is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ShowScreenshotTest,
    ::testing::Values(FitRow{"WideIntoTall", 400, 100, 150, 300, 150, 37}, FitRow{"TallIntoWide", 100, 400, 300, 150, 37, 150},
                      FitRow{"SameAspect", 200, 150, 120, 90, 120, 90}, FitRow{"Enlarged", 20, 10, 300, 100, 200, 100},
                      FitRow{"OneByTwentyThousand", 1, 20000, 300, 200, 1, 200},
                      FitRow{"TwentyThousandByOne", 20000, 1, 300, 200, 300, 1},
                      FitRow{"ZeroWindow", 200, 150, 0, 0, 1, 1}, FitRow{"ZeroWidth", 200, 150, 0, 80, 1, 1},
                      FitRow{"ZeroHeight", 200, 150, 80, 0, 1, 1}),
    [](const ::testing::TestParamInfo<FitRow>& info) { return std::string(info.param.label); });

// Sizes no window or picture should have still give a picture of at least
// one pixel, never a division by zero or a number out of range.
TEST(ScreenshotFit, DegenerateSizesGiveOnePixel)
{
  // Window and picture take turns at being zero or negative. The last case pairs a valid 1 x 1
  // picture with an empty window.
  struct Case {
    int pictureWidth, pictureHeight, clientWidth, clientHeight;
  };
  for (const Case c : {Case{200, 150, -5, -5}, Case{0, 0, 100, 100}, Case{0, 10, 100, 100}, Case{10, 0, 100, 100},
                       Case{-3, 7, 100, 100}, Case{1, 1, 0, 0}}) {
    const SIZE fitted = CGeneratePageTemplate::FitInto(c.pictureWidth, c.pictureHeight, c.clientWidth, c.clientHeight);
    EXPECT_EQ(fitted.cx, 1) << c.pictureWidth << " x " << c.pictureHeight << " in " << c.clientWidth;
    EXPECT_EQ(fitted.cy, 1) << c.pictureWidth << " x " << c.pictureHeight << " in " << c.clientWidth;
  }
  // The widest picture into the largest window keeps to the window.
  const SIZE huge = CGeneratePageTemplate::FitInto(2147483647, 1, 2147483647, 2147483647);
  EXPECT_EQ(huge.cx, 2147483647);
  EXPECT_EQ(huge.cy, 1);
}

// When the fitted copy cannot be made the window shows no picture, and the
// page goes on.
TEST_F(GalleryPagesTest, AFittedPictureThatCannotBeMadeShowsNone)
{
  // The template brings a screenshot of its own, so the window holds a picture before the failure.
  // The failed call has to take that one away and not leave it standing.
  templates.Use({CssVariants()});
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  bool before = false;
  bool failed = true;
  bool after = false;
  RunWizard(wizard, {WaitForPage(wizard, 0), Do([&] {
                       before = templatePage.Screenshot().GetImage().HasPixels();
                       Image picture = model_test::CornerPicture(300, 200);
                       // Armed only after the picture was made, so the allocation that fails is
                       // one inside ShowScreenshot.
                       testing_hooks::FailNextAllocation();
                       templatePage.ShowScreenshot(picture);
                       // A true answer means that the failure was really used up. The call also
                       // clears the hook, so that the retry below can allocate.
                       EXPECT_TRUE(testing_hooks::ResetAllocationFailure()) << "no allocation failed";
                       failed = templatePage.Screenshot().GetImage().HasPixels();
                       // The same picture is shown again to prove that the failed attempt harmed
                       // neither the page nor the source picture.
                       templatePage.ShowScreenshot(picture);
                       after = templatePage.Screenshot().GetImage().HasPixels();
                     }),
                     Press(wizard, IDCANCEL)});
  EXPECT_TRUE(before);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(after);
}

// --- Template parameters from outside ---

// Bounds the wrong way round, equal bounds, values outside the range, a
// 100,000-byte text and screenshots of 1 x 20,000 and 20,000 x 1 pixels are
// shown and saved without a fault: numbers come back inside their range,
// the text byte for byte.
TEST_F(GalleryPagesTest, OddTemplateParametersShowAndSave)
{
  // A letter is set at each multiple of 97: 'a' at 0, 't' at 97 because 97 % 26 = 19, 'm' at 194.
  // A text that was cut, shifted or joined wrongly then no longer compares equal.
  std::string longText(100000, 'x');
  for (std::size_t i = 0; i < longText.size(); i += 97)
    longText[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* label;
    TestParameter rows;
    std::string rowsSaved;
    int shotWidth;
    int shotHeight;
  };
  // The numbers after the two names are the value and its two bounds. 50 with the bounds 10 and 2
  // is saved as 10, the larger one, so the reversed pair still acts as the range 2 to 10. The
  // lowest int is written as -2147483647 - 1 because 2147483648 does not fit into an int.
  const Case cases[] = {
      {"bounds reversed", Number("NumRows", "rows", 50, 10, 2), "10", 1, 20000},
      {"equal bounds", Number("NumRows", "rows", 7, 5, 5), "5", 20000, 1},
      {"below the range", Number("NumRows", "rows", -3, 0, 9), "0", 120, 90},
      {"above the range", Number("NumRows", "rows", 2147483647, 0, 9), "9", 120, 90},
      {"widest range", Number("NumRows", "rows", -2147483647 - 1, -2147483647 - 1, 2147483647), "-2147483648", 120,
       90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The style and the template itself get the two screenshot sizes in opposite orders. "Footer"
    // has no box on the content page, so its long text has to pass through untouched, while
    // "Title" goes through an edit box.
    TestTemplate odd{"Odd", {c.rows, Text("Title", "title$", longText), Text("Footer", "footer$", longText)},
                     {{"Thin", c.shotWidth, c.shotHeight}}, c.shotHeight, c.shotWidth, "Odd values."};
    templates.Use({odd});
    CGeneratePageTemplate templatePage;
    CContentPage content;
    CNumbersTestPage numbers;
    CGalleryTestWizard wizard({&templatePage, &content, &numbers});
    SIZE shot{};
    std::size_t titleLength = 0;
    // The numbers page is left twice, by Back and by the final Cancel, and nothing is typed
    // anywhere. A changed value therefore comes from the pages' own loading and saving.
    RunWizard(wizard, {WaitForPage(wizard, 0), Do([&] { shot = templatePage.Screenshot().GetImage().GetSize(); }),
                       Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 1),
                       Do([&] { titleLength = TextOf(PageControl(wizard, IDC_GALLERY_TITLE)).size(); }),
                       Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 2), Press(wizard, ID_WIZBACK),
                       WaitForPage(wizard, 1), Press(wizard, ID_WIZNEXT), WaitForPage(wizard, 2),
                       Press(wizard, IDCANCEL)});
    EXPECT_GE(shot.cx, 1);
    EXPECT_GE(shot.cy, 1);
    EXPECT_EQ(titleLength, longText.size());
    const TemplateDescription* t = Model().GetTemplate(0);
    // The range is applied even though the user changed nothing: for "below the range" the -3
    // comes back as 0.
    EXPECT_EQ(ValueOf(t, "NumRows"), c.rowsSaved);
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not two texts of
    // 100,000 characters.
    EXPECT_TRUE(ValueOf(t, "Title") == longText) << "the long title changed";
    EXPECT_TRUE(ValueOf(t, "Footer") == longText) << "the long footer changed";
    EXPECT_GE(numbers.saves, 2);
  }
}

} // namespace

namespace {

using namespace gallery_test;
using loop_script::LoopScript;

// While a page keeps Cancel disabled, neither the button nor Esc nor the
// close box ends the wizard; enabled again, Esc does.
TEST_F(GalleryPagesTest, EnableSheetCancelGovernsEveryWayOut)
{
  templates.Use({NoParameters()});
  // Called without a sheet: this must do nothing, and in particular leave the wizard created below
  // unaffected.
  EnableSheetCancel(nullptr, false);
  CGeneratePageTemplate templatePage;
  CContentPage content;
  CGalleryTestWizard wizard({&templatePage, &content});
  bool disabled = false;
  bool upAfterEsc = false;
  bool upAfterClose = false;
  bool enabled = false;
  const INT_PTR answer = RunWizard(
      wizard, {WaitForPage(wizard, 0),
               [&] {
                 // Called from inside the running loop, when the Cancel button exists.
                 EnableSheetCancel(&wizard, false);
                 disabled = !::IsWindowEnabled(SheetButton(wizard, IDCANCEL));
                 Key(VK_ESCAPE);
                 upAfterEsc = ::IsWindowVisible(wizard.m_hWnd) != FALSE;
                 ::SendMessage(wizard.m_hWnd, WM_CLOSE, 0, 0);
                 // The close message may post further messages, so they are handled before looking
                 // whether the sheet is still there.
                 Pump();
                 upAfterClose = ::IsWindowVisible(wizard.m_hWnd) != FALSE;
                 return true;
               },
               [&] {
                 // Still running: the loop took this step.
                 EnableSheetCancel(&wizard, true);
                 enabled = ::IsWindowEnabled(SheetButton(wizard, IDCANCEL)) != FALSE;
                 // The same key that had no effect in the step before now has to end the sheet; if
                 // it did not, the modal loop would go on with no steps left.
                 Key(VK_ESCAPE);
                 return true;
               }});
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(upAfterEsc);
  EXPECT_TRUE(upAfterClose);
  EXPECT_TRUE(enabled);
  // Esc gives the same answer as a click on Cancel, so callers need not tell the two apart.
  EXPECT_EQ(answer, IDCANCEL);
}

} // namespace
