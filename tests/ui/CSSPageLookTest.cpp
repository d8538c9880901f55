// The page font and colour page rendered into look/css-page.png on every
// run. Not compared pixel by pixel: the test checks the pixels of its
// structure.
#include "CSSPageScenes.h"

#include "../platform/LookPng.h"
#include "web/WebFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace css_page_scene;

using CssPageLook = GalleryPagesTest;

TEST_F(CssPageLook, PageWithTheTemplatesColours)
{
  bool ran = false;
  RunCssScene([&](CGalleryTestWizard& wizard) {
    ran = true;
    const win::Picture picture = win::RenderWindow(wizard.m_hWnd);
    const std::string dir = QUILLIX_LOOK_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(WriteLookPng(dir + "/css-page.png", picture.width, picture.height, picture.pixels));
    const PictureReader read(picture, wizard.m_hWnd);
    auto* page = dynamic_cast<CCSSPage*>(wizard.GetActivePage());
    ASSERT_NE(page, nullptr);
    RECT client{};
    ::GetClientRect(page->m_hWnd, &client);
    // Every control lies right of the side picture's frame, inside the
    // page, and none overlaps another.
    std::vector<RECT> placed;
    for (HWND child = ::GetWindow(page->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (::GetDlgCtrlID(child) == 1260 || !::IsWindowVisible(child))
        continue;
      const RECT r = RectIn(page->m_hWnd, child);
      SCOPED_TRACE(::GetDlgCtrlID(child));
      EXPECT_GT(r.left, RectIn(page->m_hWnd, ::GetDlgItem(page->m_hWnd, 1260)).right);
      EXPECT_LE(r.right, client.right - 7);
      EXPECT_LE(r.bottom, client.bottom - 7);
      for (const RECT& other : placed) {
        RECT both{};
        EXPECT_FALSE(::IntersectRect(&both, &r, &other)) << "overlaps another control";
      }
      placed.push_back(r);
    }
    // Each colour button shows its colour in its middle.
    for (int i = 0; i < CCSSPage::kColourCount; ++i) {
      SCOPED_TRACE(i);
      HWND button = page->ColorButton(i).m_hWnd;
      const RECT r = RectIn(page->m_hWnd, button);
      bool ok = false;
      const COLORREF colour = HtmlToColor(kSceneValues.colours[static_cast<std::size_t>(i)], ok);
      ASSERT_TRUE(ok);
      EXPECT_EQ(read.At(page->m_hWnd, r.left + (r.right - r.left) / 3, (r.top + r.bottom) / 2), colour);
    }
  });
  EXPECT_TRUE(ran);
}

} // namespace
