// Help opens the index page of the help folder beside the named help file in
// the desktop's browser; a missing page, or a browser that cannot be
// started or answers that it cannot show it, is named in a message box over
// the caller's window, with the reason.
#include "WinTestSupport.h"

#include "platform/base/Shell.h"
#include "platform/gdi/Icons.h"
#include "platform/win/HtmlHelp.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"

#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace win_test;

namespace {

namespace fs = std::filesystem;

TEST(HtmlHelp, OpensTheIndexPageOrNamesItWhenMissing)
{
  test_support::TempFolder program("htmlhelp");
  fs::create_directories(program.Path() / "help");
  const std::string page = program.File("help/index.html");
  const std::string absent = program.File("elsewhere/help/index.html");
  const std::string folder = program.Path().string();
  const std::string opened = "The help page cannot be opened:\n" + page + "\n";

  Recorder recorder;
  HWND owner = CreateRecorded(recorder, WS_POPUP | WS_VISIBLE);
  ASSERT_NE(owner, nullptr);

  struct Case {
    std::string file;
    UINT command;
    bool pagePresent;
    int starter; // what the shell answers for the browser
    std::vector<std::string> opened;
    std::string box;
  };
  const Case cases[] = {
      {folder + "/program.chm", HH_DISPLAY_TOPIC, true, 0, {"xdg-open", page}, ""},
      // Only '/' separates: "<folder>\\program.chm" is a file beside the
      // program's folder, whose own folder has no help page.
      {folder + "\\program.chm",
       HH_DISPLAY_TOPIC,
       true,
       0,
       {},
       "The help page cannot be found:\n" + program.Path().parent_path().string() + "/help/index.html"},
      {folder + "/program.chm", HH_DISPLAY_TOPIC, false, 0, {}, "The help page cannot be found:\n" + page},
      {folder + "/elsewhere/program.chm", HH_DISPLAY_TOPIC, true, 0, {}, "The help page cannot be found:\n" + absent},
      // Every answer of the opener that shows nothing names the page and why.
      {folder + "/program.chm",
       HH_DISPLAY_TOPIC,
       true,
       kRunNotStarted,
       {"xdg-open", page},
       opened + "The program that opens it is missing or cannot be started."},
      {folder + "/program.chm",
       HH_DISPLAY_TOPIC,
       true,
       3,
       {"xdg-open", page},
       opened + "No program to open it with was found."},
      {folder + "/program.chm",
       HH_DISPLAY_TOPIC,
       true,
       4,
       {"xdg-open", page},
       opened + "The program that opens it failed."},
      // A browser still running at the end of the wait has the page.
      {folder + "/program.chm", HH_DISPLAY_TOPIC, true, kRunStillRunning, {"xdg-open", page}, ""},
      // Only the topic is shown; any other command does nothing.
      {folder + "/program.chm", 0x0001, true, 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + (c.pagePresent ? " with the page" : " without the page"));
    fs::remove(page);
    if (c.pagePresent)
      program.Put("help/index.html", {'<', 'p', '>'});
    std::vector<std::vector<std::string>> actions;
    const ShellActionRecorder previousShell = SetShellActionRecorder([&](ShellAction& action) {
      actions.push_back(action.command);
      // The user sees the wait for the browser.
      EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
      action.exitStatus = c.starter;
    });
    std::vector<MessageBoxRequest> boxes;
    const MessageBoxHandler previousBox = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
      boxes.push_back(request);
      return IDOK;
    });
    EXPECT_EQ(HtmlHelpA(owner, c.file.c_str(), c.command, 0), nullptr);
    SetMessageBoxHandler(previousBox);
    SetShellActionRecorder(previousShell);

    if (c.opened.empty())
      EXPECT_TRUE(actions.empty());
    else
      EXPECT_EQ(actions, std::vector<std::vector<std::string>>{c.opened});
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].owner, owner);
    }
  }
  DestroyWindow(owner);
}

} // namespace
