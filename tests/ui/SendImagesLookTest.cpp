// Dialog 254 while the images for a mail are rendered, the bar at 40 %, in
// look/send-images.png: look at it.
#include "model/JobReportText.h"
#include "platform/base/Mapi.h"
#include "platform/base/Shell.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Surfaces.h"
#include "resources/ProgramResources.h"
#include "tests/platform/win/MessageBoxScene.h"
#include "ui/toolkit/DesktopOpen.h"
#include "tests/platform/LookPng.h"
#include "tests/platform/win/WinTestSupport.h"
#include "tests/ui/OptionPagesTestSupport.h"
#include "tests/ui/SendImagesScenes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// The boxes of a mail that left something out, rendered from the texts the
// program makes: the pictures the run could not write, in
// look/mail-pictures-left-out.png; a mail tool that failed, with the folder
// the images stay in, in look/mail-not-handed-over.png; a link the desktop
// could not open, in look/link-not-opened.png. Look at them.
TEST(SendImagesLook, BoxesOfAMailThatLeftSomethingOut)
{
  RegisterProgramResources();
  win_test::ResetInput();
  std::vector<MessageBoxRequest> requests;
  const MessageBoxHandler previousBox = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    requests.push_back(request);
    return IDOK;
  });
  JobReport report({"a.jpg", "broken.jpg", "c.jpg", "beach at night.jpg"});
  report.NoteWritten(0);
  report.NoteFailure(1, true, 0, 0);
  report.NoteWritten(2);
  report.NoteFailure(3, false, 0, 28);
  requests.push_back({nullptr, DescribeJobReport(report, JobOutput::Mailed), "", MB_OK | MB_ICONWARNING, 0});

  const ShellActionRecorder previousShell = SetShellActionRecorder([](ShellAction& action) { action.exitStatus = 1; });
  SetMailModuleForTest(MailModuleForTest::kPresent);
  const std::string folder = std::string(QUILLIX_LOOK_DIR) + "/mail-send";
  std::filesystem::create_directories(folder);
  const std::string image = folder + "/a.jpg";
  FILE* file = std::fopen(image.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("\xFF\xD8 image", file);
  std::fclose(file);
  EXPECT_EQ(SendImagesByMail({image}).GetCode(), 0u);
  SetShellActionRecorder(previousShell);
  TellCannotOpen("file:///home/someone/Pictures/hA/My%20Gallery/index.html", SE_ERR_NOASSOC);
  SetMessageBoxHandler(previousBox);

  ASSERT_EQ(requests.size(), 3u);
  const char* names[] = {"mail-pictures-left-out", "mail-not-handed-over", "link-not-opened"};
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(names[i]);
    bool shown = false;
    win_test::ShowBox(nullptr, requests[i].text.c_str(), requests[i].type, [&](HWND box, int) {
      if (!shown) {
        const win::Picture picture = win::RenderWindow(box);
        EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/" + names[i] + ".png", picture.width,
                                 picture.height, picture.pixels));
      }
      shown = true;
      ::PostMessage(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(shown);
  }
  std::filesystem::remove_all(folder);
}

} // namespace
