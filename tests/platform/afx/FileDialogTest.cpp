// The framework's file dialog: the handler tests set sees the set-up and
// answers one path or several names with the filter chosen; without one the
// real dialog runs over the window the user is in, and tells the folder the
// user ended in while the process's current folder stays.
#include "platform/afx/FileDialog.h"

#include "../win/FileDialogDriver.h"

#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace win_test;
namespace fs = std::filesystem;

namespace {

std::string CurrentFolder()
{
  char buffer[PATH_MAX] = "";
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(FileDialogTest, TheHandlerSeesTheSetUpAndAnswers)
{
  std::vector<FileDialogRequest> requests;
  FileDialogAnswer answer{IDOK, "/home/u/trips/sea.qxgal"};
  const FileDialogHandler previous = SetFileDialogHandler([&](const FileDialogRequest& request) {
    requests.push_back(request);
    return answer;
  });
  CFileDialog dialog(FALSE, "qxgal", "untitled", OFN_HIDEREADONLY | OFN_EXPLORER, "Projects|*.qxgal||");
  const std::string folder = "/home/u/trips";
  dialog.m_ofn.lpstrInitialDir = folder.c_str();
  dialog.m_ofn.nFilterIndex = 1;
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName(), "/home/u/trips/sea.qxgal");
  EXPECT_EQ(dialog.GetFolderPath(), "/home/u/trips");
  EXPECT_EQ(dialog.m_ofn.nFileOffset, 14);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].open);
  EXPECT_EQ(requests[0].defaultExtension, "qxgal");
  EXPECT_EQ(requests[0].fileName, "untitled");
  EXPECT_EQ(requests[0].flags, OFN_HIDEREADONLY | OFN_EXPLORER);
  EXPECT_EQ(requests[0].filter, "Projects|*.qxgal||");
  EXPECT_EQ(requests[0].filterIndex, 1u);
  EXPECT_EQ(requests[0].initialFolder, folder);

  // OK without a path, and cancel, both leave nothing chosen.
  for (const FileDialogAnswer& other : {FileDialogAnswer{IDOK, ""}, FileDialogAnswer{IDCANCEL, "/x/y"}}) {
    answer = other;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.GetPathName().empty());
    EXPECT_TRUE(dialog.GetFolderPath().empty());
  }
  answer = {IDOK, "/top.qxgal"};
  CFileDialog open(TRUE);
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetFolderPath(), "/");
  EXPECT_TRUE(requests.back().open);
  EXPECT_EQ(requests.back().defaultExtension, "");

  // Several names in the caller's own buffer, and the filter chosen.
  std::vector<char> buffer(64, '#');
  CFileDialog several(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_EXPLORER, "A|*.a|B|*.b||");
  several.m_ofn.lpstrFile = buffer.data();
  several.m_ofn.nMaxFile = 40;
  buffer[0] = '\0';
  answer = {IDOK, "/pics", {"one.b", "two.b"}, 2};
  ASSERT_EQ(several.DoModal(), IDOK);
  EXPECT_EQ(several.GetPathName(), "/pics");
  EXPECT_EQ(several.GetFolderPath(), "/pics");
  EXPECT_EQ(several.m_ofn.nFileOffset, 6);
  EXPECT_EQ(several.m_ofn.nFilterIndex, 2u);
  EXPECT_EQ(std::string(buffer.data(), 19), std::string("/pics\0one.b\0two.b\0\0", 19));
  EXPECT_EQ(buffer[40], '#');
  // An answer that does not fit the buffer is no choice.
  answer = {IDOK, "/pics", {std::string(40, 'n'), "two.b"}};
  EXPECT_EQ(several.DoModal(), IDCANCEL);
  EXPECT_EQ(buffer[40], '#');
  SetFileDialogHandler(previous);
}

TEST(FileDialogTest, WithoutAHandlerTheRealDialogRuns)
{
  ResetInput();
  char pattern[] = "/tmp/qx-cfiledialog-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  fs::create_directories(root + "/trips/sea");
  std::ofstream(root + "/trips/sea/old.qxgal") << "x";
  const std::string before = CurrentFolder();

  // No parent: the dialog is owned by the window the user is in, the main
  // window's last active popup (a wizard over it, say).
  CWinApp app;
  HWND mainWindow = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr,
                                   nullptr);
  HWND wizard = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, mainWindow, nullptr, nullptr,
                               nullptr);
  SetActiveWindow(wizard);
  CWnd main;
  main.Attach(mainWindow);
  app.m_pMainWnd = &main;

  CFileDialog dialog(TRUE, "qxgal", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING,
                     "(*.qxgal) Quillix Gallery Project|*.qxgal||");
  const std::string start = root + "/trips";
  dialog.m_ofn.lpstrInitialDir = start.c_str();
  bool wizardWaited = false;
  std::vector<std::string> rows;
  const INT_PTR result = DriveFileDialog([&] { return dialog.DoModal(); },
                                         [&](HWND shown, int step) {
                                           if (step == 0) {
                                             wizardWaited = !IsWindowEnabled(wizard);
                                             EXPECT_EQ(GetWindow(shown, GW_OWNER), wizard);
                                             ClickRow(shown, "sea/", {}, true);
                                           } else if (step == 1) {
                                             rows = Rows(shown);
                                             ClickRow(shown, "old.qxgal");
                                             Key(VK_RETURN, {}, "\r");
                                           }
                                         });
  ASSERT_EQ(result, IDOK);
  EXPECT_TRUE(wizardWaited);
  EXPECT_TRUE(IsWindowEnabled(wizard));
  EXPECT_EQ(rows, std::vector<std::string>{"old.qxgal"});
  EXPECT_EQ(dialog.GetPathName(), root + "/trips/sea/old.qxgal");
  EXPECT_EQ(dialog.GetFolderPath(), root + "/trips/sea");
  EXPECT_EQ(CurrentFolder(), before);

  // Cancel chooses nothing and leaves the current folder too.
  EXPECT_EQ(DriveFileDialog([&] { return dialog.DoModal(); },
                            [](HWND, int) { Key(VK_ESCAPE, {}, "\x1b"); }),
            IDCANCEL);
  EXPECT_TRUE(dialog.GetPathName().empty());
  EXPECT_EQ(CurrentFolder(), before);

  app.m_pMainWnd = nullptr;
  main.Detach();
  DestroyWindow(mainWindow);
  fs::remove_all(root);
}

} // namespace
