// The wizards' and their dialogs' look scenes on a real X server: each shows
// exactly as the layer renders it, and the read-back goes to
// look/<scene>-x11.png beside the headless picture of the same name.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "../../../ui/BatchWizardScenes.h"
#include "../../../ui/SendImagesScenes.h"
#include "XvfbSupport.h"

#include <string>

namespace {

using namespace option_pages_test;

void ExpectShownAsRendered(HWND window, const std::string& name)
{
  xvfb_test::Settle();
  xvfb_test::ExpectShownAsRendered(xvfb_test::WindowArea(window), name + "-x11.png");
  EXPECT_EQ(xvfb_test::Differences(xvfb_test::ReadBack(xvfb_test::WindowArea(window)), win::RenderWindow(window),
                                   name.c_str()),
            0);
}

class WizardsOnXvfb : public OptionPagesTest {
protected:
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    xvfb_test::PaintRootAsHeadless();
    ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
    xvfb_test::Settle();
  }
};

TEST_F(WizardsOnXvfb, BatchWizardPagesShowAsRendered)
{
  for (const batch_wizard_scene::Scene& scene : batch_wizard_scene::Scenes()) {
    SCOPED_TRACE(scene.name);
    bool shown = false;
    batch_wizard_scene::RunScene(scene, [&](CBatchWizardSheet& sheet) {
      ExpectShownAsRendered(sheet.m_hWnd, scene.name);
      shown = true;
    });
    EXPECT_TRUE(shown);
    xvfb_test::Settle();
  }
}

TEST_F(WizardsOnXvfb, SendImagesDialogShowsAsRendered)
{
  auto dialog = send_images_scene::Show();
  ASSERT_NE(dialog, nullptr);
  ExpectShownAsRendered(dialog->m_hWnd, "send-images");
  dialog->DestroyWindow();
  xvfb_test::Settle();
}

} // namespace
