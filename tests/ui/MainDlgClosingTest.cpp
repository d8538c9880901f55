// Whichever way the main window goes, its window's end stops what could
// still write into the preview's pictures before they go, and leaves nothing
// pointing back at the dialog.
#include "MainDlgTestSupport.h"

#include "../TempFolder.h"

#include "commands/GenericCommand.h"
#include "commands/LoadCommand.h"
#include "commands/ShadowCommand.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace main_dlg_test;

// Counts what reaches the dialog as an observer.
class CountingMainDlg : public CMainDlg {
public:
  void FolderScanning(ImageCollection* collection, const std::string& folder) override
  {
    ++scans;
    CMainDlg::FolderScanning(collection, folder);
  }
  int OnStyleChanged() override
  {
    ++styleChanges;
    return 0;
  }
  int scans = 0;
  int styleChanges = 0;
};

class MainDlgClosingTest : public MainDlgTest {};

TEST_F(MainDlgClosingTest, NothingPointsBackAtTheDialogOnceItsWindowIsGone)
{
  test_support::TempFolder photos("main-closing-photos");
  model_test::WriteJpeg(photos.File("a.jpg"), 64, 48);

  auto owned = std::make_unique<CountingMainDlg>();
  CountingMainDlg* counting = owned.get();
  MainDialog dialog(std::move(owned));
  ASSERT_TRUE(dialog.Created());

  // The model finds the main window through its link.
  ASSERT_NE(GetMainWindowLink(), nullptr);
  EXPECT_EQ(GetMainWindowLink()->GetWindow(), dialog.Window());
  EXPECT_EQ(GetMainWindow(), dialog.Window());

  ImageCollection& list = Model().GetImageList();
  list.AddFolder(photos.Path().string(), false, false);
  EXPECT_GT(counting->scans, 0);
  GetMainWindowLink()->EnsureSelection();
  EXPECT_TRUE(GetMainWindowLink()->IsThumbnailSelected(0));
  option_pages_test::Announce();
  EXPECT_EQ(counting->styleChanges, 1);
  ::SetWindowText(dialog->GetDlgItem(IDC_STYLE_BUTTON)->GetSafeHwnd(), "Preset");
  option_pages_test::Announce();
  // The style's name goes with an edit.
  EXPECT_EQ(option_pages_test::TextOf(dialog.Control(IDC_STYLE_BUTTON)), "");

  dialog.Destroy();
  EXPECT_EQ(GetMainWindowLink(), nullptr);
  const int scans = counting->scans;
  list.AddFolder(photos.Path().string(), false, false);
  option_pages_test::Announce();
  EXPECT_EQ(counting->scans, scans);
  EXPECT_EQ(counting->styleChanges, 2);
  list.RemoveAll();
}

// A preview job of a large photo with a shadow is still running when the
// window goes: the workers are stopped before the preview's picture is
// deleted (the sanitizer build sees any write after that).
TEST_F(MainDlgClosingTest, PreviewJobStoppedBeforeItsPicturesGo)
{
  test_support::TempFolder photos("main-closing-large");
  const std::string photo = photos.File("large.jpg");
  model_test::WriteJpeg(photo, 3000, 2000);
  Model().GetCommandParameters("ShadowCommand").At(ShadowCommand::kEnableShadow)->SetBool(true, true);

  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    MainDialog dialog;
    ASSERT_TRUE(dialog.Created());
    // What the preview shows, the dialog's to delete.
    auto* shown = new Image();
    ASSERT_EQ(shown->CreateBgr24(30, 20, nullptr).GetCode(), 0u);
    dialog->GetPreview()->SetImage(shown);

    const ProcessingContextRef& context = dialog->GetPreviewContext();
    ASSERT_EQ(context->jobs.size(), 1u);
    ASSERT_NE(context->image, nullptr);
    EXPECT_EQ(context->jobs[0].image, context->image);
    context->style = Model().GetStyle();
    ProcessingStyle perImage;
    perImage["LoadCommand"] = Model().FindCommand("LoadCommand")->GetParameters();
    perImage["LoadCommand"].At(LoadCommand::kLoadFileName)->SetString(photo);
    context->jobs[0].style = perImage;
    JobRunner::GetInstance().Run(context, Model().GetPreviewChain(), false);

    dialog.Destroy();
    EXPECT_FALSE(JobRunner::GetInstance().IsRunning());
    // The views went with their windows.
    EXPECT_EQ(dialog->GetPreview(), nullptr);
    EXPECT_EQ(dialog->GetThumbnailView(), nullptr);
  }
}

} // namespace
