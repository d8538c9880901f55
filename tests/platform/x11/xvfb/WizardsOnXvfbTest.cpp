// The wizards' and their dialogs' look scenes on a real X server: each shows
// exactly as the layer renders it, and the read-back goes to
// look/<scene>-x11.png beside the headless picture of the same name.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "../../../ui/BatchWizardScenes.h"
#include "../../../ui/GalleryImagesScenes.h"
#include "../../../ui/GalleryPagesScenes.h"
#include "../../../ui/SendImagesScenes.h"
#include "../../win/MessageBoxScene.h"
#include "XvfbSupport.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace option_pages_test;

// Fixture for the wizard scenes. On top of the base fixture's preparation it paints the root
// window and moves the server's pointer to a far corner, so that no window under test is drawn
// hovered, and lets that settle before the test body opens anything.
class WizardsOnXvfb : public OptionPagesTest {
protected:
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    xvfb_test::PaintRootAsHeadless();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is compared while
    // the pointer may rest somewhere else.
    ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
    xvfb_test::Settle();
  }
};

TEST_F(WizardsOnXvfb, BatchWizardPagesShowAsRendered)
{
  for (const batch_wizard_scene::Scene& scene : batch_wizard_scene::Scenes()) {
    SCOPED_TRACE(scene.name);
    // The comparison sits in a callback. Were the scene never to call it, nothing would be checked
    // and the test would pass, so the flag is expected after each run.
    bool shown = false;
    batch_wizard_scene::RunScene(scene, [&](CBatchWizardSheet& sheet) {
      xvfb_test::ExpectWindowShownAsRendered(sheet.m_hWnd, scene.name);
      shown = true;
    });
    EXPECT_TRUE(shown);
    // Lets the closed sheet's last messages and drawing finish before the next scene opens.
    xvfb_test::Settle();
  }
}

// The box at the end of a run that could not write every picture, over the
// wizard, as look/batch-run-failures-x11.png.
TEST_F(WizardsOnXvfb, TheEndOfARunThatCouldNotWriteShowsOverTheWizard)
{
  const std::string text = batch_wizard_scene::RunFailuresText();
  bool shown = false;
  // Picks the second scene by position, so the list must keep at least two entries, and reordering
  // it changes the wizard behind the box.
  batch_wizard_scene::RunScene(batch_wizard_scene::Scenes()[1], [&](CBatchWizardSheet& sheet) {
    win_test::ShowBox(sheet.m_hWnd, text.c_str(), MB_OK | MB_ICONWARNING, [&](HWND box, int) {
      // The box's callback may come more than once; only the first call takes the picture and
      // answers the box.
      if (shown)
        return;
      // Set before Settle, which handles messages while the box is open: a call arriving from
      // there returns at once.
      shown = true;
      xvfb_test::Settle();
      RECT area = xvfb_test::WindowArea(sheet.m_hWnd);
      const RECT over = xvfb_test::WindowArea(box);
      // The smallest rectangle holding both windows: a wizard at {100, 80, 600, 480} and a box at
      // {250, 200, 700, 330} give {100, 80, 700, 480}. The right side is worked out in full before
      // `area` changes.
      area = {std::min(area.left, over.left), std::min(area.top, over.top), std::max(area.right, over.right),
              std::max(area.bottom, over.bottom)};
      xvfb_test::ExpectShownAsRendered(area, "batch-run-failures-x11.png");
      // Answers the box as its OK button would, ending its modal loop. It comes last because the
      // read-back needs the box still open.
      SendMessage(box, WM_COMMAND, IDOK, 0);
    });
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

TEST_F(WizardsOnXvfb, SendImagesDialogShowsAsRendered)
{
  // Unlike the wizard scenes, this one returns with the dialog open, so the test itself compares
  // it and then destroys its window.
  auto dialog = send_images_scene::Show();
  ASSERT_NE(dialog, nullptr);
  xvfb_test::ExpectWindowShownAsRendered(dialog->m_hWnd, "send-images");
  dialog->DestroyWindow();
  xvfb_test::Settle();
}

} // namespace

namespace gallery_images_xvfb {

using namespace gallery_images_scene;

class GalleryImagesOnXvfb : public gallery_test::GalleryPagesTest {
protected:
  void SetUp() override
  {
    gallery_test::GalleryPagesTest::SetUp();
    xvfb_test::PaintRootAsHeadless();
    ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
    xvfb_test::Settle();
  }
  void TearDown() override
  {
    // Done before the base fixture is taken down. GoogleTest runs TearDown even after a fatal
    // failure in the body, so the clean-up is not lost then.
    ClearImageList();
    gallery_test::GalleryPagesTest::TearDown();
  }
};

TEST_F(GalleryImagesOnXvfb, ThumbnailsPageShowsAsRendered)
{
  templates.Use({WithoutColumns()});
  GalleryPages pages;
  bool shown = false;
  RunGalleryPageScene(pages, kThumbnailsIndex, [&](CPropertySheet& sheet) {
    xvfb_test::ExpectWindowShownAsRendered(sheet.m_hWnd, "gallery-thumbnails");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

TEST_F(GalleryImagesOnXvfb, BundledThumbnailsPageShowsAsRendered)
{
  templates.UseBundled();
  // The index is looked up by name in the set chosen just above, so that set has to be in use
  // first.
  Model().SetCurrentTemplateIndex(gallery_test::TemplateBench::IndexOf("Classic"));
  GalleryPages pages;
  bool shown = false;
  RunGalleryPageScene(pages, kThumbnailsIndex, [&](CPropertySheet& sheet) {
    xvfb_test::ExpectWindowShownAsRendered(sheet.m_hWnd, "gallery-thumbnails-bundled");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

TEST_F(GalleryImagesOnXvfb, ImagesPageShowsAsRendered)
{
  SetImagesLookSettings();
  templates.Use({gallery_test::EveryParameter()});
  GalleryPages pages;
  bool shown = false;
  RunGalleryPageScene(pages, kImagesIndex, [&](CPropertySheet& sheet) {
    xvfb_test::ExpectWindowShownAsRendered(sheet.m_hWnd, "gallery-images");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

TEST_F(GalleryImagesOnXvfb, ImageNamesShowAsRendered)
{
  // Not named again, but the pointer must stay in scope: it keeps the photos alive until the scene
  // has closed.
  const std::unique_ptr<Photos> photos = NamesScenePhotos();
  bool shown = false;
  RunNamesScene([&](NamesDialog& dialog) {
    xvfb_test::ExpectWindowShownAsRendered(dialog.m_hWnd, "image-names");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

} // namespace gallery_images_xvfb

namespace gallery_pages_xvfb {

class GalleryPagesOnXvfb : public gallery_test::GalleryPagesTest {
protected:
  void SetUp() override
  {
    gallery_test::GalleryPagesTest::SetUp();
    xvfb_test::PaintRootAsHeadless();
    ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
    xvfb_test::Settle();
  }
};

TEST_F(GalleryPagesOnXvfb, TemplatePageShowsAsRendered)
{
  bool shown = false;
  gallery_pages_scene::RunTemplateScene([&](gallery_test::CGalleryTestWizard& wizard) {
    xvfb_test::ExpectWindowShownAsRendered(wizard.m_hWnd, "gallery-template");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

TEST_F(GalleryPagesOnXvfb, ContentPageShowsAsRendered)
{
  bool shown = false;
  gallery_pages_scene::RunContentScene([&](gallery_test::CGalleryTestWizard& wizard) {
    xvfb_test::ExpectWindowShownAsRendered(wizard.m_hWnd, "gallery-content");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

TEST_F(GalleryPagesOnXvfb, BundledContentPageShowsAsRendered)
{
  bool shown = false;
  gallery_pages_scene::RunBundledContentScene([&](gallery_test::CGalleryTestWizard& wizard) {
    xvfb_test::ExpectWindowShownAsRendered(wizard.m_hWnd, "gallery-content-bundled");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

// On the server too, a page shown again after Next and Back shows what it
// showed the first time.
TEST_F(GalleryPagesOnXvfb, PagesShownAgainShowAsOnTheirFirstShowing)
{
  // Indexed by page number, 0 or 1. A page's first showing fills its entry, so it has to come
  // before the repeated one, which would otherwise be compared with an empty picture.
  win::Picture first[2];
  int looks = 0;
  gallery_pages_scene::RunShownAgainScene(
      [&](gallery_test::CGalleryTestWizard& wizard, gallery_pages_scene::Showing showing) {
        ++looks;
        SCOPED_TRACE(std::to_string(showing.page) + (showing.again ? " again" : " first"));
        xvfb_test::Settle();
        // Reads only the active page's own window, not the whole wizard around it.
        const win::Picture page = xvfb_test::ReadBack(xvfb_test::WindowArea(wizard.GetActivePage()->GetSafeHwnd()));
        if (!showing.again) {
          first[showing.page] = page;
          // Leaves only this callback; the scene goes on to its next showing.
          return;
        }
        EXPECT_EQ(xvfb_test::Differences(page, first[showing.page], "the page shown again"), 0);
        xvfb_test::ExpectWindowShownAsRendered(wizard.m_hWnd,
                                               showing.page == 0 ? "gallery-template-again" : "gallery-content-again");
      });
  // Two pages, each shown twice. A showing left out would otherwise go unnoticed.
  EXPECT_EQ(looks, 4);
  xvfb_test::Settle();
}

} // namespace gallery_pages_xvfb
