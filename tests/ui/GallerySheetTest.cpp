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
  HWND active = ::GetActiveWindow();
  CWnd* window = active ? CWnd::FromHandlePermanent(active) : nullptr;
  return dynamic_cast<CGenerateSheet*>(window);
}

TEST_F(GalleryOutputTest, WithoutTemplatesOnlyCancelIsOffered)
{
  Model().GetTemplateList().Clear();
  // The program's templates folder holds none.
  AddJpeg("a.jpg", 64, 48);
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
  UseTemplate();
  for (int i = 0; i < 4; ++i)
    AddJpeg("p" + std::to_string(i) + ".jpg", 64, 48);
  struct Case {
    std::set<int> selected;
    bool selectedOnly;
  } cases[] = {{{}, false}, {{2}, false}, {{1, 3}, true}, {{0, 1, 2, 3}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected.size());
    mainWindow.selected = c.selected;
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

} // namespace
