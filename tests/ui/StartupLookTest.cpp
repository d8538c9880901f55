// The startup wizard's two pages and the about box rendered into
// look/startup-wizard-mode.png, look/startup-wizard-images.png and
// look/about.png on every run, and the about box over the window it was
// opened from as the screen shows them into look/about-over-window.png. Not compared pixel by pixel; the test checks
// what a reader would notice: every control inside its page and clear of
// the others, and each text host's measured text inside the host.
#include "StartupScenes.h"

#include "../platform/LookPng.h"
#include "../platform/win/PictureCrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

using namespace startup_scene;

void WriteLook(const std::string& name, const win::Picture& picture)
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/" + name + ".png", picture.width, picture.height, picture.pixels)) << name;
}

bool Overlap(const RECT& a, const RECT& b)
{
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The visible children of `window`, with their rectangles in its client
// area, inside it and apart from one another.
void ExpectLaidOut(HWND window)
{
  RECT client{};
  ::GetClientRect(window, &client);
  std::vector<std::pair<int, RECT>> shown;
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child))
      continue;
    const RECT r = RectIn(window, child);
    const int id = ::GetDlgCtrlID(child);
    SCOPED_TRACE(id);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, client.right);
    EXPECT_LE(r.bottom, client.bottom);
    for (const auto& [other, place] : shown)
      EXPECT_FALSE(Overlap(r, place)) << "overlaps " << other;
    shown.emplace_back(id, r);
  }
}

// A text host's text, as measured at its paint, fits in the host.
void ExpectTextFits(CHtmlHostWnd& host)
{
  ASSERT_NE(host.m_hWnd, nullptr);
  ASSERT_TRUE(host.IsMeasured());
  RECT client{};
  host.GetClientRect(&client);
  const SIZE size = host.GetMeasuredSize();
  EXPECT_GT(size.cx, 0);
  EXPECT_LE(size.cx, client.right);
  EXPECT_LE(size.cy, client.bottom);
}

using StartupLook = OptionPagesTest;

TEST_F(StartupLook, WizardPages)
{
  for (const Scene& scene : WizardScenes()) {
    SCOPED_TRACE(scene.name);
    bool ran = false;
    RunWizardScene(scene, [&](CStartupWizardSheet& sheet) {
      ran = true;
      ASSERT_EQ(sheet.GetActiveIndex(), scene.startPage);
      CPropertyPage* page = sheet.GetActivePage();
      ASSERT_NE(page, nullptr);
      const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
      WriteLook(scene.name, picture);
      const PictureReader read(picture, sheet.m_hWnd);
      EXPECT_EQ(read.At(sheet.m_hWnd, 4, 4), RGB(255, 255, 255)) << "the header band";
      ExpectLaidOut(page->m_hWnd);
      if (scene.startPage == 0) {
        CStartupWizPageMode& mode = sheet.GetModePage();
        ExpectTextFits(mode.GetGalleryText());
        ExpectTextFits(mode.GetBatchText());
        // The pictures keep left of the modes' column.
        for (int id : {IDC_STARTUP_GALLERY_PICTURE, IDC_STARTUP_BATCH_PICTURE}) {
          const RECT frame = RectIn(page->m_hWnd, ::GetDlgItem(page->m_hWnd, id));
          const RECT mode = RectIn(page->m_hWnd, ::GetDlgItem(page->m_hWnd, IDC_STARTUP_GALLERY_MODE));
          EXPECT_LT(frame.right, mode.left) << id;
        }
      }
    });
    EXPECT_TRUE(ran);
  }
}

TEST_F(StartupLook, AboutBox)
{
  bool ran = false;
  RunAboutScene([&](CAboutDlg& dialog) {
    ran = true;
    WriteLook("about", win::RenderWindow(dialog.m_hWnd));
    ExpectLaidOut(dialog.m_hWnd);
    ExpectTextFits(dialog.GetText());
  });
  EXPECT_TRUE(ran);
}

// Opened from a window smaller than the screen, the box sits in its middle.
TEST_F(StartupLook, AboutBoxOverItsWindow)
{
  RegisterProgramResources();
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(
      WS_EX_DLGMODALFRAME, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1})),
      "Quillix", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 60, 40, 700, 480, nullptr, nullptr));
  bool ran = false;
  CSceneAboutDlg dialog([&](CAboutDlg& shown) {
    ran = true;
    RECT over{};
    RECT box{};
    ::GetWindowRect(owner.m_hWnd, &over);
    ::GetWindowRect(shown.m_hWnd, &box);
    EXPECT_NEAR((box.left + box.right) / 2, (over.left + over.right) / 2, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2, (over.top + over.bottom) / 2, 1);
    const RECT both{std::min(over.left, box.left) - 10, std::min(over.top, box.top) - 10,
                    std::max(over.right, box.right) + 10, std::max(over.bottom, box.bottom) + 10};
    WriteLook("about-over-window", win_test::Crop(win::RenderScreen(), both));
  });
  dialog.m_pParentWnd = &owner;
  dialog.DoModal();
  EXPECT_TRUE(ran);
  owner.DestroyWindow();
}

} // namespace
