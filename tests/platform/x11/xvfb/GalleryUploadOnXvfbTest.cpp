// The gallery run's and the upload's windows on a real X server: each shows
// exactly as the layer renders it, and the read-back goes to
// look/<scene>-x11.png beside the headless picture of the same name.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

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
