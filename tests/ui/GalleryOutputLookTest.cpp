// The look of the gallery wizard's output folder page, rendered into
// look/gallery-output-idle.png, look/gallery-output-running.png and
// look/gallery-output-done.png on every run. The tests check the pixels of
// what each state shows: the bar only while running, the status line's
// text, and every control inside the page right of the side picture.
#include "GalleryOutputScenes.h"

#include "../platform/LookPng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace gallery_output_scene;

void WriteLook(const std::string& name, const win::Picture& picture)
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/" + name, picture.width, picture.height, picture.pixels)) << name;
}

class GalleryOutputLook : public OptionPagesTest {};

TEST_F(GalleryOutputLook, IdleRunningAndDone)
{
  struct Case {
    OutputScene scene;
    const char* file;
    bool barShown;
    bool statusText;
    const char* button;
  } cases[] = {
      {OutputScene::Idle, "gallery-output-idle.png", false, false, "Generate"},
      {OutputScene::Running, "gallery-output-running.png", true, true, "Abort"},
      {OutputScene::Done, "gallery-output-done.png", false, true, "Generate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OutputSceneBench bench;
    bool ran = false;
    RunOutputScene(bench, c.scene, [&](CPropertySheet& sheet, CGeneratePageDirectories& page) {
      ran = true;
      const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
      WriteLook(c.file, picture);
      const PictureReader read(picture, sheet.m_hWnd);
      const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
      HWND bar = ::GetDlgItem(page.m_hWnd, IDC_GALLERY_PROGRESS);
      EXPECT_EQ(::IsWindowVisible(bar) != FALSE, c.barShown);
      EXPECT_EQ(TextOf(::GetDlgItem(page.m_hWnd, IDC_GENERATE)), c.button);
      // The status line shows ink where it has text.
      HWND status = page.GetStatusWindow().GetSafeHwnd();
      ASSERT_NE(status, nullptr);
      RECT inside{};
      ::GetClientRect(status, &inside);
      inside = RECT{inside.left + 2, inside.top + 2, inside.right - 2, inside.bottom - 2};
      EXPECT_EQ(read.Marked(status, inside, face), c.statusText);
      RECT client{};
      page.GetClientRect(&client);
      for (HWND child = ::GetWindow(page.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == kSidePictureControl || !::IsWindowVisible(child))
          continue;
        const RECT r = RectIn(page.m_hWnd, child);
        SCOPED_TRACE(::GetDlgCtrlID(child));
        EXPECT_GT(r.left, 5 + kPictureWidth);
        EXPECT_LE(r.right, client.right - 7);
        EXPECT_LE(r.bottom, client.bottom - 7);
      }
    });
    EXPECT_TRUE(ran);
  }
}

} // namespace
