// The gallery run's and the upload's windows on a real X server: each shows
// exactly as the layer renders it, and the read-back goes to
// look/<scene>-x11.png beside the headless picture of the same name.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "../../../FtpUploader/dialogs/UploadScenes.h"
#include "../../../ui/CSSPageScenes.h"
#include "../../../ui/GalleryOutputScenes.h"
#include "XvfbSupport.h"

#include <string>

namespace {

class GalleryUploadOnXvfb : public gallery_test::GalleryPagesTest {
protected:
  void SetUp() override
  {
    gallery_test::GalleryPagesTest::SetUp();
    xvfb_test::PaintRootAsHeadless();
    ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
    xvfb_test::Settle();
  }
};

TEST_F(GalleryUploadOnXvfb, CssPageShowsAsRendered)
{
  bool shown = false;
  css_page_scene::RunCssScene([&](gallery_test::CGalleryTestWizard& wizard) {
    xvfb_test::ExpectWindowShownAsRendered(wizard.m_hWnd, "css-page");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

} // namespace

namespace gallery_output_xvfb {

using namespace gallery_output_scene;

class GalleryOutputOnXvfb : public OptionPagesTest {
protected:
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    xvfb_test::PaintRootAsHeadless();
    ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
    xvfb_test::Settle();
  }
};

TEST_F(GalleryOutputOnXvfb, OutputPageShowsAsRendered)
{
  struct Case {
    OutputScene scene;
    const char* name;
  } cases[] = {
      {OutputScene::Idle, "gallery-output-idle"},
      {OutputScene::Running, "gallery-output-running"},
      {OutputScene::Done, "gallery-output-done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputSceneBench bench;
    bool shown = false;
    RunOutputScene(bench, c.scene, [&](CPropertySheet& sheet, CGeneratePageDirectories&) {
      xvfb_test::ExpectWindowShownAsRendered(sheet.m_hWnd, c.name);
      shown = true;
    });
    EXPECT_TRUE(shown);
    xvfb_test::Settle();
  }
}

} // namespace gallery_output_xvfb

namespace upload_xvfb {

using namespace upload_scene;

class UploadOnXvfb : public option_pages_test::OptionPagesTest {
protected:
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    UseSceneSettings();
    xvfb_test::PaintRootAsHeadless();
    ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
    xvfb_test::Settle();
  }

  test_support::TempFolder gallery{"upload-gallery"};
  test_support::TempFolder serverHome{"upload-home"};
};

// The history's list is a window of the screen of its own, shown as the
// override-redirect window it is.
TEST_F(UploadOnXvfb, HistoryOpenUnderTheServerBoxShowsAsRendered)
{
  RecordedBoxes boxes;
  bool shown = false;
  const auto [rows, result] = RunHistoryScene(gallery.Path().string(), [&](HWND dialog, HWND list) {
    xvfb_test::ExpectShownAsRendered(AroundWindows({dialog, list}), "upload-dialog-x11.png");
    shown = true;
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(result, IDCANCEL);
  xvfb_test::Settle();
}

TEST_F(UploadOnXvfb, QuestionAndProgressShowAsRendered)
{
  bool asked = false, midway = false;
  UploadSceneTexts texts;
  const INT_PTR result = RunUploadScene(
      gallery.Path().string(), serverHome.Path().string(),
      [&](HWND question) {
        xvfb_test::ExpectShownAsRendered(AroundWindows({question}), "file-exists-x11.png");
        asked = true;
      },
      [&](HWND dialog) {
        xvfb_test::ExpectShownAsRendered(AroundWindows({dialog}), "upload-progress-x11.png");
        midway = true;
      },
      texts);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(midway);
  xvfb_test::Settle();
}

} // namespace upload_xvfb
