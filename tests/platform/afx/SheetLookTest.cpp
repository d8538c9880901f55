// The sheets' look, rendered to look/ on every run: a Wizard97 page and a
// dialog holding a child sheet. The pictures are not compared pixel by pixel
// (their text is the fonts'); the test checks the pixels that make their
// structure: the white header band and the etched lines, the button faces,
// the side picture, and the page inside the tabs' display area.
#include "SheetScenes.h"

#include "../LookPng.h"

#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace sheet_scene;

namespace {

void Pump()
{
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!CWnd::WalkPreTranslateTree(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
}

void WriteLook(const std::string& name, const win::Picture& picture)
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/" + name + ".png", picture.width, picture.height, picture.pixels));
}

// A window's picture read in client coordinates of one of its windows.
class Reader {
public:
  Reader(const win::Picture& picture, HWND top) : picture_(picture)
  {
    RECT r{};
    ::GetWindowRect(top, &r);
    origin_ = {r.left, r.top};
  }
  COLORREF At(HWND window, int x, int y) const
  {
    POINT p{x, y};
    ::ClientToScreen(window, &p);
    const int px = p.x - origin_.x;
    const int py = p.y - origin_.y;
    if (px < 0 || py < 0 || px >= picture_.width || py >= picture_.height)
      return 0xFFFFFFFF;
    const std::uint32_t word = picture_.pixels[static_cast<std::size_t>(py) * picture_.width + px];
    return RGB((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
  }
  // Whether anything in the rectangle differs from `colour`.
  bool Marked(HWND window, const RECT& r, COLORREF colour) const
  {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(window, x, y) != colour)
          return true;
    return false;
  }

private:
  const win::Picture& picture_;
  POINT origin_{};
};

class SheetLook : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RegisterResourceModule(SheetTestResources()); }
  void SetUp() override
  {
    win::InjectMouseMove({5000, 5000});
    Pump();
  }
};

TEST_F(SheetLook, Wizard97Page)
{
  bool looked = false;
  CLookWizard wizard([&](CPropertySheet& sheet) {
    Pump();
    looked = true;
    const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
    WriteLook("wizard97", picture);
    const Reader read(picture, sheet.m_hWnd);
    HWND self = sheet.m_hWnd;
    CPropertyPage* page = sheet.GetActivePage();
    ASSERT_NE(page, nullptr);
    RECT client{};
    sheet.GetClientRect(&client);
    RECT area{};
    page->GetWindowRect(&area);
    sheet.ScreenToClient(&area);

    // The white band down to two lines above the page: the etched line.
    const COLORREF white = RGB(255, 255, 255);
    EXPECT_EQ(::GetSysColor(COLOR_WINDOW), white);
    EXPECT_GT(area.top, 30);
    for (int x : {1, static_cast<int>(client.right) / 2, static_cast<int>(client.right) - 2}) {
      EXPECT_EQ(read.At(self, x, 1), white);
      EXPECT_EQ(read.At(self, x, area.top - 3), white);
      EXPECT_EQ(read.At(self, x, area.top - 2), ::GetSysColor(COLOR_BTNSHADOW));
      EXPECT_EQ(read.At(self, x, area.top - 1), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    // The title and the subtitle are written in it.
    EXPECT_TRUE(read.Marked(self, {16, 0, client.right / 2, area.top / 2}, white));
    EXPECT_TRUE(read.Marked(self, {32, area.top / 2, client.right / 2, area.top - 3}, white));

    // The side picture in control 1260 at (5, 5) of the page.
    HWND page1260 = page->GetDlgItem(kSidePicture)->m_hWnd;
    for (int row : {0, 150, kPictureHeight - 1})
      EXPECT_EQ(read.At(page->m_hWnd, 5 + 80, 5 + row), SidePictureColour(row)) << row;
    EXPECT_FALSE(::IsWindowVisible(page1260));

    // Back, a disabled Finish in Next's place, Cancel: button faces under
    // the lower etched line.
    HWND back = ::GetDlgItem(self, ID_WIZBACK);
    HWND next = ::GetDlgItem(self, ID_WIZNEXT);
    HWND finish = ::GetDlgItem(self, ID_WIZFINISH);
    HWND cancel = ::GetDlgItem(self, IDCANCEL);
    EXPECT_TRUE(::IsWindowVisible(back) && ::IsWindowEnabled(back));
    EXPECT_FALSE(::IsWindowVisible(next));
    EXPECT_TRUE(::IsWindowVisible(finish) && !::IsWindowEnabled(finish));
    EXPECT_TRUE(::IsWindowVisible(cancel) && ::IsWindowEnabled(cancel));
    for (HWND button : {back, finish, cancel})
      EXPECT_EQ(read.At(button, 4, 4), ::GetSysColor(COLOR_BTNFACE));
    RECT b{};
    ::GetWindowRect(cancel, &b);
    sheet.ScreenToClient(&b);
    EXPECT_GE(b.top, area.bottom + 2);
    EXPECT_EQ(read.At(self, 3, area.bottom), ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(read.At(self, 3, area.bottom + 1), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(read.At(self, 3, b.top - 2), ::GetSysColor(COLOR_BTNFACE));
  });
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  EXPECT_TRUE(looked);
}

TEST_F(SheetLook, ChildSheetOverAPlaceholder)
{
  std::unique_ptr<COptionsDialog> dialog = ShowOptionsDialog();
  ASSERT_NE(dialog, nullptr);
  Pump();
  const win::Picture picture = win::RenderWindow(dialog->m_hWnd);
  WriteLook("child-sheet", picture);
  const Reader read(picture, dialog->m_hWnd);

  CPropertySheet& sheet = dialog->sheet;
  ASSERT_EQ(sheet.GetPageCount(), kTabPages);
  CTabCtrl* tabs = sheet.GetTabControl();
  EXPECT_EQ(tabs->GetCurSel(), 1);
  CPropertyPage* page = sheet.GetActivePage();
  RECT display{};
  tabs->GetWindowRect(&display);
  tabs->AdjustRect(FALSE, &display);
  RECT shown{};
  page->GetWindowRect(&shown);
  EXPECT_TRUE(::EqualRect(&shown, &display));

  // The page's face fills the display area; the tabs' pane frames it.
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  RECT r{};
  page->GetClientRect(&r);
  EXPECT_EQ(read.At(page->m_hWnd, r.right - 2, r.bottom - 2), face);
  EXPECT_EQ(read.At(page->m_hWnd, 1, r.bottom - 2), face);
  RECT pane{};
  tabs->GetClientRect(&pane);
  EXPECT_NE(read.At(tabs->m_hWnd, pane.right - 1, pane.bottom - 5), face) << "the pane's right edge";
  EXPECT_NE(read.At(tabs->m_hWnd, pane.right / 2, pane.bottom - 1), face) << "the pane's bottom edge";
  // The frame page's controls show in it, the first page's do not.
  HWND group = page->GetDlgItem(9431)->m_hWnd;
  RECT check{};
  ::GetClientRect(group, &check);
  EXPECT_TRUE(read.Marked(group, check, face));
  EXPECT_EQ(sheet.GetPage(0)->m_hWnd, nullptr);
  dialog->DestroyWindow();
  Pump();
}

// A tab page left and chosen again draws as it did the first time: its
// framed edit box too (look/child-sheet-again.png).
TEST_F(SheetLook, ChildSheetPageShownAgainAsFirstShown)
{
  std::unique_ptr<COptionsDialog> dialog = ShowOptionsDialog();
  ASSERT_NE(dialog, nullptr);
  CPropertySheet& sheet = dialog->sheet;
  // The page's pixels in the dialog's picture.
  auto pageShown = [&] {
    Pump();
    const win::Picture picture = win::RenderWindow(dialog->m_hWnd);
    RECT window{};
    RECT page{};
    dialog->GetWindowRect(&window);
    sheet.GetActivePage()->GetWindowRect(&page);
    std::vector<std::uint32_t> pixels;
    for (LONG y = page.top - window.top; y < page.bottom - window.top; ++y)
      for (LONG x = page.left - window.left; x < page.right - window.left; ++x)
        pixels.push_back(picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x));
    return std::make_pair(picture, pixels);
  };
  ASSERT_TRUE(sheet.SetActivePage(0));
  ::SetFocus(dialog->GetDlgItem(IDOK)->m_hWnd);
  const auto first = pageShown();
  HWND edit = sheet.GetActivePage()->GetDlgItem(9422)->m_hWnd;
  const Reader read(first.first, dialog->m_hWnd);
  RECT box{};
  ::GetWindowRect(edit, &box);
  // The box's frame lies outside its client area.
  POINT corner{box.left, box.top};
  ::ScreenToClient(edit, &corner);
  EXPECT_NE(read.At(edit, corner.x, corner.y), ::GetSysColor(COLOR_BTNFACE));

  ASSERT_TRUE(sheet.SetActivePage(1));
  Pump();
  ASSERT_TRUE(sheet.SetActivePage(0));
  const auto again = pageShown();
  WriteLook("child-sheet-again", again.first);
  ASSERT_EQ(again.second.size(), first.second.size());
  std::size_t differences = 0;
  for (std::size_t i = 0; i < first.second.size(); ++i)
    differences += first.second[i] != again.second[i] ? 1 : 0;
  EXPECT_EQ(differences, 0u);
  dialog->DestroyWindow();
  Pump();
}

} // namespace
