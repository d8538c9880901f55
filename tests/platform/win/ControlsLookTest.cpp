// How the scroll bars, list boxes and combo boxes look. Every run renders
// them under look/; the scroll bars hold no text and must match their golden
// exactly. After a deliberate change, rewrite it with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/win_tests --gtest_filter='ControlsLook.*'
#include "WinTestSupport.h"

#include "../LookPng.h"

#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace win_test;

namespace {

// Turns a pixel into a COLORREF, which GetSysColor and RGB values compare with directly. The
// picture keeps red in bits 16 to 23, a COLORREF in its lowest byte: 0x00FFFACD is read as
// RGB(255, 250, 205). x must stay below the width, as a larger one reads from a following row.
COLORREF At(const win::Picture& picture, int x, int y)
{
  const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

const char* FaceClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecorderProc;
    // A class brush may be a system colour's index plus one; the one keeps index 0 apart from a
    // null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "ControlsLookWindow";
    RegisterClass(&wc);
    return "ControlsLookWindow";
  }();
  return name;
}

class ControlsLook : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetInput();
    std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  }
  // A popup without a frame at the screen origin: a position in its client area, in its picture
  // and on the screen has the same numbers, and the pixel checks rely on that.
  HWND Parent(int width, int height)
  {
    return CreateWindowEx(0, FaceClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr,
                          &log_);
  }
  static HWND Child(const char* cls, DWORD style, int x, int y, int cx, int cy, HWND parent, DWORD exStyle = 0)
  {
    return CreateWindowEx(exStyle, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent, nullptr, nullptr,
                          nullptr);
  }
  // The range starts at 0. With a page, the furthest position is max - page + 1, so 100 with a
  // page of 20 scrolls up to 81.
  static void Info(HWND window, int bar, int max, UINT page, int pos)
  {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, max, page, pos, 0};
    SetScrollInfo(window, bar, &info, TRUE);
  }
  static win::Picture Painted(HWND window)
  {
    UpdateWindow(window);
    PumpAll();
    return win::RenderWindow(window);
  }

  TestClock clock_;
  Recorder log_;
};

} // namespace

TEST_F(ControlsLook, ScrollBarsMatchTheirGolden)
{
  HWND parent = Parent(240, 150);
  HWND vertical = Child("SCROLLBAR", SBS_VERT, 4, 4, 16, 140, parent);
  Info(vertical, SB_CTL, 100, 20, 30);
  HWND horizontal = Child("SCROLLBAR", SBS_HORZ, 28, 4, 200, 16, parent);
  Info(horizontal, SB_CTL, 10, 0, 5);
  HWND disabled = Child("SCROLLBAR", SBS_HORZ, 28, 26, 200, 16, parent);
  Info(disabled, SB_CTL, 10, 2, 0);
  EnableWindow(disabled, FALSE);
  HWND nothing = Child("SCROLLBAR", SBS_HORZ, 28, 48, 200, 16, parent);
  // A page of 20 is larger than the 11 positions from 0 to 10, so there is nothing to scroll. The
  // check at (128, 56) looks at the middle of this bar.
  Info(nothing, SB_CTL, 10, 20, 0);
  // A window with both bars inside its client edge.
  HWND framed = Child("STATIC", 0, 28, 70, 200, 74, parent, WS_EX_CLIENTEDGE);
  Info(framed, SB_VERT, 9, 3, 6);
  Info(framed, SB_HORZ, 1000, 100, 0);

  const win::Picture picture = Painted(parent);
  ASSERT_EQ(picture.width, 240);
  ASSERT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/scrollbars.png", picture.width, picture.height, picture.pixels));
  // What the golden shows: the track in the scroll-bar colour, the thumb in
  // the face colour, and no thumb on a bar with nothing to scroll.
  EXPECT_EQ(At(picture, 12, 22), GetSysColor(COLOR_SCROLLBAR));
  // If the arrows are 16 pixels high, the track runs from 20 to 128 and a proportional thumb takes
  // 108 * 20 / 101, about 21 pixels, from near 20 + 87 * 30 / 81 = 52. So y 56 is on the thumb and
  // y 22 on the track above it.
  EXPECT_EQ(At(picture, 12, 56), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(picture, 128, 56), GetSysColor(COLOR_SCROLLBAR));

  const std::string golden = std::string(QUILLIX_GOLDEN_DIR) + "/scrollbars.png";
  // It is enough that the variable is set; its value is not read. The test then ends as skipped,
  // since comparing the picture with its own copy would prove nothing.
  if (std::getenv("QUILLIX_REWRITE_GOLDENS")) {
    ASSERT_TRUE(WriteLookPng(golden, picture.width, picture.height, picture.pixels));
    GTEST_SKIP() << "golden rewritten";
  }
  int width = 0, height = 0;
  std::vector<std::uint32_t> expected;
  ASSERT_TRUE(ReadLookPng(golden, &width, &height, &expected)) << golden;
  ASSERT_EQ(width, picture.width);
  ASSERT_EQ(height, picture.height);
  int misses = 0;
  // The sizes must agree first, as the golden's size drives the index into the picture. The top
  // byte is no part of the colour and is masked off. Counting gives one failure with a total.
  for (std::size_t i = 0; i < expected.size(); ++i)
    misses += (expected[i] & 0xFFFFFF) != (picture.pixels[i] & 0xFFFFFF);
  EXPECT_EQ(misses, 0) << "see look/scrollbars.png";
  DestroyWindow(parent);
}

TEST_F(ControlsLook, ListBoxes)
{
  HWND parent = Parent(420, 130);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  auto list = [&](int x, DWORD style) {
    HWND made = Child("LISTBOX", style, x, 8, 130, 114, parent, WS_EX_CLIENTEDGE);
    SendMessage(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return made;
  };
  const std::string huge(100000, 'W');
  // Index 3 is empty, and 0xC3 followed by 0x28 is not valid UTF-8, so drawing has to cope with
  // both.
  const char* items[] = {"Portrait",           "Tabs\there", "Salt & pepper", "",
                         "bad \xC3\x28 bytes", huge.c_str(), "Landscape",     "Square",
                         "Panorama",           "Seventh",    "Eighth"};
  HWND focused = list(6, WS_VSCROLL | LBS_NOTIFY);
  HWND disabled = list(144, 0);
  HWND coloured = list(282, 0);
  for (HWND l : {focused, disabled, coloured})
    for (const char* item : items)
      SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessage(focused, LB_SETCURSEL, 2, 0);
  SendMessage(disabled, LB_SETCURSEL, 1, 0);
  EnableWindow(disabled, FALSE);
  SetFocus(focused);
  // The parent colours the third list: a light yellow ground, dark red text.
  HBRUSH yellow = CreateSolidBrush(RGB(255, 250, 205));
  int asked = 0;
  // wParam is the asking list's DC and lParam its handle. The lambda refers to locals, so it is
  // cleared once the picture is taken.
  log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != WM_CTLCOLORLISTBOX)
      return std::nullopt;
    ++asked;
    if (reinterpret_cast<HWND>(lParam) != coloured)
      return 0;
    SetTextColor(reinterpret_cast<HDC>(wParam), RGB(128, 0, 0));
    return reinterpret_cast<LRESULT>(yellow);
  };
  const win::Picture picture = Painted(parent);
  log_.handler = nullptr;
  ASSERT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/listboxes.png", picture.width, picture.height, picture.pixels));
  EXPECT_GE(asked, 3);
  const int height = static_cast<int>(SendMessage(focused, LB_GETITEMHEIGHT, 0, 0));
  // Inside the client edges (2 pixels at 8, 8): the selection in the
  // highlight colour with the focus rectangle on it, the list bars at the
  // right, the parent's ground in the third list.
  const int top = 10;
  EXPECT_EQ(At(picture, 100, top + 2 * height + height / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_NE(At(picture, 9 + 2, top + 2 * height), At(picture, 9 + 3, top + 2 * height)); // dotted focus line
  EXPECT_EQ(At(picture, 100, top + height / 2), GetSysColor(COLOR_WINDOW));
  EXPECT_TRUE(GetWindowLong(focused, GWL_STYLE) & WS_VSCROLL);
  // Row 3 is the empty item, so no text can lie under this point.
  EXPECT_EQ(At(picture, 400, top + 3 * height + height / 2), RGB(255, 250, 205));
  // Disabled text is greyed: its darkest pixel in the first row is lighter
  // than the enabled list's.
  auto darkest = [&](int left) {
    int least = 255 * 3;
    for (int x = left; x < left + 60; ++x)
      for (int y = top; y < top + height; ++y) {
        const COLORREF c = At(picture, x, y);
        least = std::min(least, GetRValue(c) + GetGValue(c) + GetBValue(c));
      }
    return least;
  };
  EXPECT_GT(darkest(150), darkest(12) + 100);
  DestroyWindow(parent);
  DeleteObject(yellow);
}

TEST_F(ControlsLook, ComboBoxesClosedAndOpen)
{
  HWND parent = Parent(300, 260);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  auto combo = [&](int y, DWORD kind) {
    // The height of 200 counts the dropped list too; closed, a combo box is as high as its field,
    // so steps of 32 pixels keep them apart.
    HWND made = Child("COMBOBOX", kind | WS_VSCROLL, 8, y, 130, 200, parent, WS_EX_CLIENTEDGE);
    SendMessage(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const char* item : {"Fit", "10%", "25%", "50%", "75%", "100%", "Salt & pepper", "Tabs\there"})
      SendMessage(made, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessage(made, CB_SETCURSEL, 3, 0);
    return made;
  };
  HWND dropDown = combo(8, CBS_DROPDOWN);
  HWND focused = combo(40, CBS_DROPDOWNLIST);
  HWND disabled = combo(72, CBS_DROPDOWNLIST);
  HWND other = combo(8, CBS_DROPDOWNLIST);
  SetWindowPos(other, nullptr, 150, 8, 130, 30, SWP_NOZORDER | SWP_NOACTIVATE);
  EnableWindow(disabled, FALSE);
  SetFocus(focused);
  (void)dropDown;
  const win::Picture closed = Painted(parent);
  ASSERT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/comboboxes.png", closed.width, closed.height, closed.pixels));
  RECT box{};
  GetWindowRect(focused, &box);
  // Inside the client edge: the field highlighted for the focus, and the
  // drop button in the face colour at the right.
  EXPECT_EQ(At(closed, box.left + 6, (box.top + box.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(At(closed, box.right - 6, box.bottom - 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(closed, box.left + 6, box.top + 3), GetSysColor(COLOR_WINDOW));
  GetWindowRect(disabled, &box);
  EXPECT_EQ(At(closed, box.left + 6, (box.top + box.bottom) / 2), GetSysColor(COLOR_BTNFACE));

  // The other drop-down list opened, its pointer on "75%".
  SendMessage(other, CB_SHOWDROPDOWN, TRUE, 0);
  // The open list holds the mouse capture, which is how the test gets at its window.
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  RECT dropped{};
  GetWindowRect(list, &dropped);
  const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  // One pixel of border, four rows down and 2 pixels into row 4: with 13-pixel rows, 55 below the
  // top. The item chosen before is row 3, so the checks below show that the highlight follows the
  // pointer.
  win::InjectMouseMove({dropped.left + 20, dropped.top + 1 + 4 * height + 2});
  PumpAll();
  UpdateWindow(list);
  PumpAll();
  const win::Picture screen = win::RenderScreen();
  // The dropped list is a window of its own, so the whole screen is rendered and the parent's 300
  // by 260 corner is cut out row by row.
  win::Picture open{300, 260, {}};
  for (int y = 0; y < 260; ++y)
    for (int x = 0; x < 300; ++x)
      open.pixels.push_back(screen.pixels[static_cast<std::size_t>(y) * screen.width + x]);
  ASSERT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/combobox-dropped.png", open.width, open.height, open.pixels));
  EXPECT_EQ(At(open, dropped.left + 100, dropped.top + 1 + 4 * height + height / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(At(open, dropped.left + 100, dropped.top + 1 + 3 * height + height / 2), GetSysColor(COLOR_WINDOW));
  SendMessage(other, CB_SHOWDROPDOWN, FALSE, 0);
  DestroyWindow(parent);
}
