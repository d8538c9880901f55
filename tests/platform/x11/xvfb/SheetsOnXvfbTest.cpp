// The framework's property sheets on the X server: a Wizard97 page and a
// dialog with a child sheet show exactly as the layer renders them; the
// read-backs go to look/wizard97-x11.png and look/child-sheet-x11.png.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "../../afx/SheetScenes.h"
#include "XvfbSupport.h"

using namespace xvfb_test;

namespace {

TEST(SheetsOnXvfb, WizardShowsAsRendered)
{
  RegisterResourceModule(SheetTestResources());
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  TestClock clock;
  bool shown = false;
  sheet_scene::CLookWizard wizard([&](CPropertySheet& sheet) {
    Settle();
    ExpectShownAsRendered(WindowArea(sheet.m_hWnd), "wizard97-x11.png");
    // The picture the headless look test writes is the window's own.
    EXPECT_EQ(Differences(ReadBack(WindowArea(sheet.m_hWnd)), win::RenderWindow(sheet.m_hWnd), "wizard97"), 0);
    shown = true;
  });
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  EXPECT_TRUE(shown);
  Settle();
}

TEST(SheetsOnXvfb, ChildSheetShowsAsRendered)
{
  RegisterResourceModule(SheetTestResources());
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  TestClock clock;
  std::unique_ptr<sheet_scene::COptionsDialog> dialog = sheet_scene::ShowOptionsDialog();
  ASSERT_NE(dialog, nullptr);
  Settle();
  ExpectShownAsRendered(WindowArea(dialog->m_hWnd), "child-sheet-x11.png");
  EXPECT_EQ(Differences(ReadBack(WindowArea(dialog->m_hWnd)), win::RenderWindow(dialog->m_hWnd), "child sheet"), 0);
  dialog->DestroyWindow();
  Settle();
}

} // namespace
