// The gallery wizard as the main window opens it: with no templates only
// Cancel is offered, and the selection decides the first choice between the
// selected and all images.
#include "GalleryOutputTestSupport.h"

#include "model/SettingsSets.h"
#include "ui/GenerateSheet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace gallery_output_test;

// The wizard's sheet while it runs: the one window captioned as it is.
CGenerateSheet* OpenSheet()
{
  // Null when no window of this thread is active or the active one is not the sheet; the
  // conditions below test for that before they use it.
  HWND active = ::GetActiveWindow();
  CWnd* window = active ? CWnd::FromHandlePermanent(active) : nullptr;
  return dynamic_cast<CGenerateSheet*>(window);
}

TEST_F(GalleryOutputTest, WithoutTemplatesOnlyCancelIsOffered)
{
  Model().GetTemplateList().Clear();
  // The program's templates folder holds none.
  AddJpeg("a.jpg", 64, 48);
  // Read while the sheet is open and checked after it has closed. `shown` proves that the step
  // ran, so the values are not just those the struct began with.
  Buttons first;
  bool shown = false;
  LoopScript script({
      When([&] { return OpenSheet() != nullptr && OpenSheet()->GetActiveIndex() == 0; },
           [&] {
             Pump();
             shown = true;
             first = ReadButtons(OpenSheet()->m_hWnd);
             loop_script::Click(::GetDlgItem(OpenSheet()->m_hWnd, IDCANCEL));
           }),
  });
  EXPECT_EQ(RunGalleryWizard(), IDCANCEL);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(shown);
  EXPECT_FALSE(first.back);
  EXPECT_FALSE(first.forward) << "no Next without a template";
  EXPECT_TRUE(first.cancel);
}

TEST_F(GalleryOutputTest, MoreThanOneSelectedImageChoosesTheSelection)
{
  // The pages can be left only if there is a template, so one is set up first.
  UseTemplate();
  for (int i = 0; i < 4; ++i)
    AddJpeg("p" + std::to_string(i) + ".jpg", 64, 48);
  // Covers both sides of the limit: none or one selected image means all images, two or more mean
  // the selection.
  struct Case {
    std::set<int> selected;
    bool selectedOnly;
  } cases[] = {{{}, false}, {{2}, false}, {{1, 3}, true}, {{0, 1, 2, 3}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected.size());
    mainWindow.selected = c.selected;
    // Both start as the opposite of what is expected, so a step that did not run fails the checks.
    bool selectedChecked = !c.selectedOnly;
    bool allChecked = c.selectedOnly;
    LoopScript script({
        When([&] { return OpenSheet() && OpenSheet()->GetActiveIndex() == 0; },
             [&] { OpenSheet()->SetActivePage(4); }),
        When([&] { return OpenSheet() && OpenSheet()->GetActiveIndex() == 4; },
             [&] {
               HWND page = OpenSheet()->GetDirectoriesPage().m_hWnd;
               selectedChecked = IsChecked(::GetDlgItem(page, IDC_PROCESS_SELECTED));
               allChecked = IsChecked(::GetDlgItem(page, IDC_PROCESS_ALL));
               loop_script::Click(::GetDlgItem(OpenSheet()->m_hWnd, IDCANCEL));
             }),
    });
    EXPECT_EQ(RunGalleryWizard(), IDCANCEL);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(selectedChecked, c.selectedOnly);
    EXPECT_EQ(allChecked, !c.selectedOnly);
  }
}

// Cancel leaves the folder last typed, which the page stored at once;
// Finish stores the folder of the last Generate, not a text typed after it.
TEST_F(GalleryOutputTest, FinishStoresTheGeneratedFolderAndCancelStoresNothing)
{
  UseTemplate();
  AddJpeg("a.jpg", 64, 48);
  const std::string generated = (Output() / "made").string();
  const std::string typedAfter = (Output() / "typed later").string();
  // After Cancel the setting holds the text typed last, as typed; after Finish it holds the
  // generated folder with a slash added.
  struct Case {
    int button;
    INT_PTR result;
    std::string stored;
  } cases[] = {{IDCANCEL, IDCANCEL, typedAfter}, {ID_WIZFINISH, ID_WIZFINISH, generated + "/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Removes what the previous case made, so the index.html found at the end comes from this run.
    fs::remove_all(generated);
    // A value that neither case expects, so the setting must have been written during the wizard.
    Model().GetWebGallerySettings().GetParameter(WebSetting::LastOutputWebDir)->SetString("/before");
    // Looks the page up again on each call, because the sheet exists only while the wizard runs.
    // Call it only when the sheet is the active window.
    auto page = [] { return &OpenSheet()->GetDirectoriesPage(); };
    bool started = false;
    LoopScript script({
        When([&] { return OpenSheet() && OpenSheet()->GetActiveIndex() == 0; },
             [&] { OpenSheet()->SetActivePage(4); }),
        When([&] { return OpenSheet() && OpenSheet()->GetActiveIndex() == 4 && ::IsWindowVisible(page()->m_hWnd); },
             [&] { TypeFolder(*page(), generated); }),
        When([&] { return TextOf(Item(*page(), IDC_OUTPUT_FOLDER)) == generated; },
             [&] { loop_script::Click(Item(*page(), IDC_GENERATE)); }),
        When([&] { return !page()->IsRunning() && !page()->GetStatusWindow().GetText().IsEmpty(); },
             [&] {
               // Set once the run has ended with a status text, so it proves that Generate did its
               // work before the second folder was typed.
               started = true;
               TypeFolder(*page(), typedAfter);
             }),
        When([&] { return TextOf(Item(*page(), IDC_OUTPUT_FOLDER)) == typedAfter; },
             [&] {
               // Handles what is still queued from the typing before the button closes the sheet.
               Pump();
               loop_script::Click(::GetDlgItem(OpenSheet()->m_hWnd, c.button));
             }),
    });
    EXPECT_EQ(RunGalleryWizard(), c.result);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(started);
    EXPECT_TRUE(fs::is_regular_file(fs::path(generated) / "index.html"));
    EXPECT_EQ(StringOf(Model().GetWebGallerySettings(), WebSetting::LastOutputWebDir), c.stored);
  }
}

} // namespace
