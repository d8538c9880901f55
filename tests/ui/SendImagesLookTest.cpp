// Dialog 254 while the images for a mail are rendered, the bar at 40 %, in
// look/send-images.png: look at it.
#include "platform/win/Surfaces.h"
#include "tests/platform/LookPng.h"
#include "tests/platform/win/WinTestSupport.h"
#include "tests/ui/OptionPagesTestSupport.h"
#include "tests/ui/SendImagesScenes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using option_pages_test::PictureReader;
using option_pages_test::RectIn;

TEST(SendImagesLook, RenderingAtFortyPercent)
{
  win_test::ResetInput();
  auto dialog = send_images_scene::Show();
  ASSERT_NE(dialog, nullptr);
  win_test::PumpAll();
  HWND window = dialog->m_hWnd;
  HWND bar = ::GetDlgItem(window, IDC_SEND_PROGRESS);
  HWND button = ::GetDlgItem(window, IDC_SEND_CANCEL);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(::SendMessage(bar, PBM_GETPOS, 0, 0), send_images_scene::kPercent);
  // Nothing started the run.
  EXPECT_FALSE(dialog->IsRunning());

  // The bar above the button, both inside the client area.
  RECT client{};
  ::GetClientRect(window, &client);
  const RECT barRect = RectIn(window, bar);
  const RECT buttonRect = RectIn(window, button);
  EXPECT_LE(barRect.bottom, buttonRect.top);
  EXPECT_LT(buttonRect.right, client.right);
  EXPECT_LT(buttonRect.bottom, client.bottom);
  EXPECT_GT(barRect.left, 0);

  const win::Picture picture = win::RenderWindow(window);
  ASSERT_GT(picture.width, 0);
  // The fill covers two fifths of the bar: filled at a fifth, empty at four.
  PictureReader read(picture, window);
  RECT barClient{};
  ::GetClientRect(bar, &barClient);
  const int middle = barClient.bottom / 2;
  const COLORREF filled = read.At(bar, barClient.right / 5, middle);
  const COLORREF empty = read.At(bar, barClient.right * 4 / 5, middle);
  EXPECT_NE(filled, empty);
  EXPECT_EQ(read.At(bar, barClient.right * 3 / 5, middle), empty);
  EXPECT_EQ(read.At(bar, barClient.right / 10, middle), filled);

  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/send-images.png", picture.width, picture.height, picture.pixels));
  dialog->DestroyWindow();
  win_test::PumpAll();
}

} // namespace
