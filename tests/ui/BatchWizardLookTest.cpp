// The batch wizard's output and process pages rendered into
// look/batch-output.png, look/batch-process.png and
// look/batch-process-running.png on every run. Not compared pixel by pixel;
// the test checks the pixels of their structure: the side picture's place,
// the page under the white header band, the running page's bar and buttons.
#include "BatchWizardScenes.h"

#include "../platform/LookPng.h"
#include "../platform/win/MessageBoxScene.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace batch_wizard_scene;

void WriteLook(const std::string& name, const win::Picture& picture)
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/" + name + ".png", picture.width, picture.height, picture.pixels)) << name;
}

using BatchWizardLook = OptionPagesTest;

// The boxes at the end of a run that did not write every picture, each in
// look/<name>.png: a run that could not write some, with each picture's
// reason; one the folder stopped at its first picture; one a disk that
// filled stopped; one the user aborted. Each counts what was written and
// what not tried, then names the first pictures not written.
TEST_F(BatchWizardLook, TheEndOfARunThatDidNotWriteEveryPicture)
{
  struct Case {
    const char* name;
    std::string text;
    const char* told;
  };
  const Case cases[] = {
      {"batch-run-failures", RunFailuresText(),
       "1 of 4 pictures was written. These were not:\n\ncity at night.jpg: no space left on device\n"
       "dunes.jpg: permission denied\nforest.jpg: no such file or directory"},
      {"batch-run-stopped", RunStoppedText(),
       "The run stopped: the folder takes no pictures (read-only file system).\n219 of the 220 pictures "
       "were not tried.\n\nIMG_1001.jpg: read-only file system\nIMG_1002.jpg: not tried\nIMG_1003.jpg: "
       "not tried\nIMG_1004.jpg: not tried\nIMG_1005.jpg: not tried\n... and 215 more"},
      {"batch-run-out-of-room", RunOutOfRoomText(),
       "The run stopped: no room is left for another picture (no space left on device).\n4 of "
       "the 220 pictures were written, 215 were not tried.\n\nIMG_1005.jpg: no space left on "
       "device\nIMG_1006.jpg: not tried\nIMG_1007.jpg: not tried\nIMG_1008.jpg: not tried\nIMG_1009.jpg: "
       "not tried\n... and 211 more"},
      {"batch-run-aborted", RunAbortedText(),
       "The run was aborted.\n12 of the 220 pictures were written, 208 were not tried.\n\nIMG_1013.jpg: not "
       "tried\nIMG_1014.jpg: not tried\nIMG_1015.jpg: not tried\nIMG_1016.jpg: not tried\nIMG_1017.jpg: not "
       "tried\n... and 203 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.told);
    bool shown = false;
    win_test::ShowBox(nullptr, c.text.c_str(), MB_OK | MB_ICONWARNING, [&](HWND box, int) {
      if (!shown)
        WriteLook(c.name, win::RenderWindow(box));
      shown = true;
      ::PostMessage(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(shown);
  }
}

TEST_F(BatchWizardLook, Pages)
{
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    bool ran = false;
    RunScene(scene, [&](CBatchWizardSheet& sheet) {
      ran = true;
      CPropertyPage* page = sheet.GetActivePage();
      ASSERT_NE(page, nullptr);
      ASSERT_EQ(sheet.GetActiveIndex(), static_cast<int>(scene.startPage));
      const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
      WriteLook(scene.name, picture);
      const PictureReader read(picture, sheet.m_hWnd);
      const COLORREF face = ::GetSysColor(COLOR_BTNFACE);

      // The page sits under the white header band, which holds the titles.
      RECT pageRect{};
      ::GetWindowRect(page->m_hWnd, &pageRect);
      ::ScreenToClient(sheet.m_hWnd, reinterpret_cast<POINT*>(&pageRect));
      EXPECT_GT(pageRect.top, 20);
      EXPECT_EQ(read.At(sheet.m_hWnd, 4, 4), RGB(255, 255, 255)) << "the header band";
      EXPECT_EQ(read.At(page->m_hWnd, 2, 2), face);

      // The side picture from (5, 5): nothing of it left of x = 5 or above
      // y = 5, its panel inside.
      const auto& withPicture = static_cast<CPropertyPagePlus&>(*page);
      ASSERT_TRUE(withPicture.GetSideImage().HasPixels());
      EXPECT_EQ(withPicture.GetSideImage().GetWidth(), kPictureWidth);
      EXPECT_EQ(withPicture.GetSideImage().GetHeight(), kPictureHeight);
      EXPECT_EQ(read.At(page->m_hWnd, 4, 150), face);
      EXPECT_EQ(read.At(page->m_hWnd, 86, 4), face);
      EXPECT_NE(read.At(page->m_hWnd, 5 + 86, 5 + 150), face);
      EXPECT_NE(read.At(page->m_hWnd, 5 + 3, 5 + 150), face);
      // Every control right of the picture and inside the page.
      RECT client{};
      page->GetClientRect(&client);
      for (HWND child = ::GetWindow(page->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == kSidePictureControl)
          continue;
        const RECT r = RectIn(page->m_hWnd, child);
        SCOPED_TRACE(::GetDlgCtrlID(child));
        EXPECT_GT(r.left, 5 + kPictureWidth);
        EXPECT_LE(r.right, client.right - 7);
        EXPECT_LE(r.bottom, client.bottom - 7);
      }

      HWND finish = ::GetDlgItem(sheet.m_hWnd, ID_WIZFINISH);
      HWND back = ::GetDlgItem(sheet.m_hWnd, ID_WIZBACK);
      HWND cancel = ::GetDlgItem(sheet.m_hWnd, IDCANCEL);
      if (scene.name == "batch-output") {
        EXPECT_EQ(TextOf(::GetDlgItem(page->m_hWnd, IDC_OUTPUT_FORMAT)), "JPEG");
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, IDC_FORMAT_OPTIONS)));
      } else {
        HWND bar = ::GetDlgItem(page->m_hWnd, IDC_BATCH_PROGRESS);
        const bool running = scene.name == "batch-process-running";
        EXPECT_EQ(TextOf(::GetDlgItem(page->m_hWnd, IDC_OUTPUT_FOLDER)), kSceneFolder);
        EXPECT_EQ(TextOf(::GetDlgItem(page->m_hWnd, IDC_PROCESS)), running ? "Abort" : "Process");
        EXPECT_EQ(::IsWindowVisible(bar) != FALSE, running);
        EXPECT_TRUE(::IsWindowVisible(finish));
        EXPECT_FALSE(::IsWindowEnabled(finish));
        EXPECT_EQ(::IsWindowEnabled(back) != FALSE, !running);
        EXPECT_EQ(::IsWindowEnabled(cancel) != FALSE, !running);
        if (running) {
          // The bar's fill: its left part (40 %) unlike its right part.
          RECT r{};
          ::GetClientRect(bar, &r);
          const int y = r.bottom / 2;
          const COLORREF filled = read.At(bar, r.right / 10, y);
          const COLORREF empty = read.At(bar, r.right * 9 / 10, y);
          EXPECT_NE(filled, empty);
          EXPECT_EQ(read.At(bar, r.right * 3 / 10, y), filled);
        }
      }
    });
    EXPECT_TRUE(ran);
  }
}

} // namespace
