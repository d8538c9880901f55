// The option pages' look scenes on a real X server: every page of the options
// sheet as the active tab, the texture chooser, the mask popup and the naming
// page in its wizard show exactly as the layer renders them; the read-backs
// go to look/<scene>-x11.png beside the headless pictures of the same name.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "../../../ui/ChooserScenes.h"
#include "../../../ui/MarkerNamingScenes.h"
#include "../../../ui/OptionPageScenes.h"
#include "XvfbSupport.h"

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace option_pages_test;

// The server's pointer in the screen's far corner, away from every scene.
void PointerAway()
{
  ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
}

// The layer's pointer away from the scene, as the headless look moves it
// after a click in a chooser.
void LayerPointerAway()
{
  win::InjectMouseMove({5000, 5000});
  xvfb_test::Settle();
}

const std::function<void()> kSettle = [] { xvfb_test::Settle(); };

class OptionPagesOnXvfb : public OptionPagesTest {
protected:
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    xvfb_test::PaintRootAsHeadless();
    PointerAway();
    xvfb_test::Settle();
  }
};

TEST_F(OptionPagesOnXvfb, PagesInTheOptionsSheetShowAsRendered)
{
  for (const option_page_scene::Scene& scene : option_page_scene::Scenes()) {
    SCOPED_TRACE(scene.name);
    auto dialog = option_page_scene::ShowScene(scene);
    ASSERT_NE(dialog, nullptr);
    xvfb_test::ExpectWindowShownAsRendered(dialog->m_hWnd, scene.name);
    dialog->DestroyWindow();
    xvfb_test::Settle();
  }
}

TEST_F(OptionPagesOnXvfb, FrameAndMaskPagesShowAsRendered)
{
  {
    chooser_scene::FilesInProgramFolder files;
    auto dialog = chooser_scene::ShowFrameScene(files, kSettle);
    ASSERT_NE(dialog, nullptr);
    LayerPointerAway();
    xvfb_test::ExpectWindowShownAsRendered(dialog->m_hWnd, "page-frame");
    dialog->DestroyWindow();
    xvfb_test::Settle();
  }
  ResetModel();
  {
    chooser_scene::FilesInProgramFolder files;
    auto dialog = chooser_scene::ShowMaskScene(files, kSettle);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(StringOf(SetOf("FrameCommand"), FrameCommand::kMaskPathName), "{APP_PATH}/Masks/Circle.png");
    LayerPointerAway();
    xvfb_test::ExpectWindowShownAsRendered(dialog->m_hWnd, "page-mask");
    dialog->DestroyWindow();
    xvfb_test::Settle();
  }
}

TEST_F(OptionPagesOnXvfb, ChoosersShowAsRendered)
{
  {
    chooser_scene::FilesInProgramFolder files;
    auto dialog = chooser_scene::ShowFrameScene(files, kSettle);
    ASSERT_NE(dialog, nullptr);
    CThumbnailChooserWnd* chooser = chooser_scene::OpenTextureChooserScene(*dialog);
    ASSERT_NE(chooser, nullptr);
    LayerPointerAway();
    ASSERT_NE(chooser->m_hWnd, nullptr);
    xvfb_test::ExpectWindowShownAsRendered(chooser->m_hWnd, "texture-chooser");
    dialog->DestroyWindow();
    xvfb_test::Settle();
  }
  ResetModel();
  {
    chooser_scene::FilesInProgramFolder files;
    std::unique_ptr<COptionsTestDialog> dialog;
    CThumbnailPopup* popup = chooser_scene::OpenMaskPopupScene(files, dialog, kSettle);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(popup, nullptr);
    LayerPointerAway();
    ASSERT_NE(CWnd::FromHandlePermanent(::GetFocus()), nullptr);
    xvfb_test::ExpectWindowShownAsRendered(popup->GetFrame().m_hWnd, "mask-popup");
    Key(VK_ESCAPE);
    dialog->DestroyWindow();
    xvfb_test::Settle();
  }
}

TEST_F(OptionPagesOnXvfb, NamingPageShowsAsRendered)
{
  marker_naming_scene::SetNamingRules();
  CNamingPage page;
  bool shown = false;
  marker_naming_scene::RunNamingWizard(page, [&](CPropertySheet& sheet) {
    LayerPointerAway();
    xvfb_test::ExpectWindowShownAsRendered(sheet.m_hWnd, "page-naming");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

} // namespace
