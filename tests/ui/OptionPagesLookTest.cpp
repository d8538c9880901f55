// The option pages' look, rendered into look/ on every run and judged by eye;
// the test checks what makes the layout: the page fills the tabs' display
// area, every control lies inside it, no two controls overlap (a group box
// only around whole controls), and every label shows some text.
#include "OptionPageScenes.h"

#include "tests/platform/LookPng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace option_page_scene;

std::string ClassOf(HWND window)
{
  char name[64] = {};
  ::GetClassName(window, name, sizeof name);
  return name;
}

bool IsGroupBox(HWND window)
{
  return ClassOf(window) == "Button" && (::GetWindowLong(window, GWL_STYLE) & 0x0F) == BS_GROUPBOX;
}

bool Inside(const RECT& inner, const RECT& outer)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

class OptionPagesLook : public OptionPagesTest {};

TEST_F(OptionPagesLook, PagesInTheOptionsSheet)
{
  const std::string folder = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(folder);
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    auto dialog = ShowScene(scene);
    ASSERT_NE(dialog, nullptr);
    const win::Picture picture = win::RenderWindow(dialog->m_hWnd);
    EXPECT_TRUE(WriteLookPng(folder + "/" + scene.name + ".png", picture.width, picture.height, picture.pixels));
    const PictureReader read(picture, dialog->m_hWnd);

    CPropertyPage* page = dialog->sheet.GetActivePage();
    ASSERT_NE(page, nullptr);
    CTabCtrl* tabs = dialog->sheet.GetTabControl();
    RECT display{};
    tabs->GetWindowRect(&display);
    tabs->AdjustRect(FALSE, &display);
    RECT shown{};
    page->GetWindowRect(&shown);
    EXPECT_TRUE(::EqualRect(&shown, &display));
    RECT client{};
    page->GetClientRect(&client);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(read.At(page->m_hWnd, client.right - 2, client.bottom - 2), face);

    // The controls: inside the page with a margin, apart from each other.
    std::vector<HWND> controls;
    for (HWND child = ::GetWindow(page->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      if (::IsWindowVisible(child))
        controls.push_back(child);
    ASSERT_FALSE(controls.empty());
    const RECT inner{client.left + 4, client.top + 4, client.right - 4, client.bottom - 4};
    for (HWND control : controls) {
      const RECT r = RectIn(page->m_hWnd, control);
      EXPECT_TRUE(Inside(r, inner)) << ClassOf(control) << " " << ::GetDlgCtrlID(control) << " at " << r.left << ","
                                    << r.top << "," << r.right << "," << r.bottom;
      if (ClassOf(control) == "Static" && ::GetWindowTextLength(control) > 0) {
        EXPECT_TRUE(read.Marked(control, RECT{0, 0, r.right - r.left, r.bottom - r.top}, face))
            << "label " << TextOf(control) << " shows nothing";
      }
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const RECT a = RectIn(page->m_hWnd, controls[i]);
        const RECT b = RectIn(page->m_hWnd, controls[j]);
        RECT common{};
        if (!::IntersectRect(&common, &a, &b))
          continue;
        // A group box holds whole controls.
        const bool held = (IsGroupBox(controls[i]) && Inside(b, a)) || (IsGroupBox(controls[j]) && Inside(a, b));
        EXPECT_TRUE(held) << ::GetDlgCtrlID(controls[i]) << " " << TextOf(controls[i]) << " overlaps "
                          << ::GetDlgCtrlID(controls[j]) << " " << TextOf(controls[j]);
      }
    dialog->DestroyWindow();
    Pump();
  }
}

} // namespace
