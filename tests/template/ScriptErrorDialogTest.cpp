/*
 * Checks how a script error is reported: the text composed for it, the dialog driven through a
 * presenter callback, and the real window run by its modal loop. The fixture collects shell
 * actions and message box texts in vectors, which the tests read back after calling the dialog.
 * The program text goes from the dialog's field through OnViewScript into a temporary file, whose
 * path is taken from the recorded command so that its content can be compared. The window tests
 * use the shared scene, and the last one renders it to check single pixels.
 */
#include "template/ScriptErrorDialog.h"

#include "platform/base/Shell.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Surfaces.h"
#include "template/TemplateScriptHost.h"
#include "tests/TempFolder.h"
#include "tests/platform/LookPng.h"
#include "tests/template/ScriptErrorScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ScriptErrorDialogTest : public ::testing::Test {
protected:
  // TMPDIR has to point at base_ before a test views a script, since the tests look for the script
  // files under that folder.
  void SetUp() override
  {
    ::setenv("TMPDIR", base_.Path().c_str(), 1);
    // Both setters hand back the handler they replace, which TearDown puts back. The lambdas
    // capture `this`, so they must not stay installed after the fixture is gone.
    previousRecorder_ = SetShellActionRecorder([this](const ShellAction& action) { actions_.push_back(action); });
    previousBoxes_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      boxes_.push_back(request.text);
      return IDOK;
    });
  }
  void TearDown() override
  {
    SetShellActionRecorder(previousRecorder_);
    SetMessageBoxHandler(previousBoxes_);
    // A test's presenter may capture its locals by reference, so it must not survive the test.
    ScriptErrorDialog::SetPresenter(nullptr);
    ::unsetenv("TMPDIR");
  }

  test_support::TempFolder base_{"dialog"};
  std::vector<ShellAction> actions_;
  std::vector<std::string> boxes_;
  ShellActionRecorder previousRecorder_;
  MessageBoxHandler previousBoxes_;
};

TEST_F(ScriptErrorDialogTest, ErrorTextOfTheCaller)
{
  // Equal message and detail are printed once; the next case, where they differ, prints both on
  // lines of their own.
  EXPECT_EQ(FormatScriptErrorText("parse error", "parse error", 12), "parse error\nLine number: 12");
  EXPECT_EQ(FormatScriptErrorText("Program stopped due to an error", "division by zero", 7),
            "Program stopped due to an error\ndivision by zero\nLine number: 7");
  TemplateScriptHost fresh;
  // A host that has run nothing has two empty texts, which again collapse into one, and the line
  // number -1.
  EXPECT_EQ(FormatScriptErrorText(fresh), "\nLine number: -1");
  EXPECT_EQ(fresh.GetLineText(), "");
}

TEST_F(ScriptErrorDialogTest, ViewScriptTwiceWritesTwoPrivateFiles)
{
  int presented = 0;
  // DoModal calls the presenter in place of the window and returns its result, so the two views
  // run inside the modal call.
  ScriptErrorDialog::SetPresenter([&](ScriptErrorDialog& dialog) {
    ++presented;
    EXPECT_EQ(dialog.errorText, "bad\nLine number: 3");
    EXPECT_EQ(dialog.lineText, "print 2 3");
    dialog.OnViewScript();
    dialog.OnViewScript();
    return IDOK;
  });
  ScriptErrorDialog dialog;
  dialog.errorText = "bad\nLine number: 3";
  dialog.lineText = "print 2 3";
  dialog.program = "print 1\nprint 2\nprint 2 3\n";
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(presented, 1);
  EXPECT_TRUE(boxes_.empty());

  // These are ASSERTs because the lines below index into the vectors.
  ASSERT_EQ(actions_.size(), 2u);
  ASSERT_EQ(actions_[0].command.size(), 2u);
  ASSERT_EQ(actions_[1].command.size(), 2u);
  EXPECT_EQ(actions_[0].command[0], "xdg-open");
  const std::string first = actions_[0].command[1];
  const std::string second = actions_[1].command[1];
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    // For user id 1000 the folder is quillix-1000 under TMPDIR.
    EXPECT_EQ(fs::path(path).parent_path(), base_.Path() / ("quillix-" + std::to_string(::getuid())));
    EXPECT_EQ(fs::path(path).filename().string().substr(0, 3), "err");
    EXPECT_EQ(fs::path(path).extension(), ".txt");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), dialog.program);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
  }
}

TEST_F(ScriptErrorDialogTest, UnusableTemporaryFolderShowsTheMessage)
{
  // A file where the private folder should be.
  std::ofstream(base_.Path() / ("quillix-" + std::to_string(::getuid()))) << "in the way";
  ScriptErrorDialog dialog;
  dialog.program = "print 1\n";
  // Called without DoModal, so the failure path needs no window. It ends at the message, before
  // any shell action.
  dialog.OnViewScript();
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Can't create temporary script file"}));
  EXPECT_TRUE(actions_.empty());
}

// With no presenter the dialog itself shows: the texts in their controls,
// "View Script" reaching OnViewScript, OK ending it.
TEST_F(ScriptErrorDialogTest, TheDialogShown)
{
  using namespace loop_script;
  RegisterProgramResources();
  ScriptErrorDialog dialog;
  script_error_scene::Fill(dialog);
  HWND window = nullptr;
  {
    // A step returns false while what it waits for has not appeared, and true once it has done its
    // part.
    LoopScript script({
        [&] {
          window = ActiveDialog(script_error_scene::kCaption);
          if (!window)
            return false;
          EXPECT_EQ(ItemText(window, ScriptErrorDialog::kErrorTextId), dialog.errorText);
          EXPECT_EQ(ItemText(window, ScriptErrorDialog::kLineTextId), dialog.lineText);
          EXPECT_TRUE(GetWindowLong(GetDlgItem(window, ScriptErrorDialog::kLineTextId), GWL_STYLE) & ES_READONLY);
          Click(GetDlgItem(window, ScriptErrorDialog::kViewScriptId));
          return true;
        },
        [&] {
          if (actions_.empty())
            return false;
          EXPECT_TRUE(IsWindow(window)) << "View Script leaves the dialog open";
          Key(VK_ESCAPE);
          return true;
        },
    });
    // Escape ends the dialog with IDCANCEL, which tells this run from the one below that clicks
    // OK.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_FALSE(IsWindow(window));
  ASSERT_EQ(actions_.size(), 1u);
  ASSERT_EQ(actions_[0].command.size(), 2u);
  std::ifstream in(actions_[0].command[1], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), dialog.program);

  EXPECT_EQ(script_error_scene::Show([](HWND) {}), IDOK);
}

// look/script-error.png, with its structural pixels: the read-only edit on
// the button face, the dark frame of the default button on OK only.
TEST_F(ScriptErrorDialogTest, Look)
{
  win::Picture picture;
  RECT edit{}, ok{}, view{};
  // The picture and the rectangles are taken inside the callback, because the window is gone once
  // Show returns.
  EXPECT_EQ(script_error_scene::Show([&](HWND window) {
              picture = win::RenderWindow(window);
              RECT frame{};
              GetWindowRect(window, &frame);
              GetClientRect(GetDlgItem(window, ScriptErrorDialog::kLineTextId), &edit);
              // The client rectangle is mapped to screen coordinates like the two window
              // rectangles. Subtracting the frame's corner then turns all three into picture
              // coordinates: a button at x 300 in a frame at x 100 starts at column 200.
              MapWindowPoints(GetDlgItem(window, ScriptErrorDialog::kLineTextId), nullptr,
                              reinterpret_cast<POINT*>(&edit), 2);
              GetWindowRect(GetDlgItem(window, IDOK), &ok);
              GetWindowRect(GetDlgItem(window, ScriptErrorDialog::kViewScriptId), &view);
              for (RECT* r : {&edit, &ok, &view})
                OffsetRect(r, -frame.left, -frame.top);
            }),
            IDOK);
  ASSERT_GT(picture.width, 0);
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/script-error.png", picture.width, picture.height, picture.pixels));

  const auto pixel = [&](LONG x, LONG y) {
    const std::uint32_t bgrx = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
    // The picture holds red in bits 16 to 23, while a COLORREF holds it in the lowest byte:
    // 0x102030 becomes 0x302010.
    return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
  };
  EXPECT_EQ(pixel(edit.right - 2, edit.bottom - 2), GetSysColor(COLOR_BTNFACE));
  // If the two colours were equal, the check above could not tell a read-only edit from an
  // ordinary one.
  EXPECT_NE(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW));
  const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
  EXPECT_EQ(pixel(ok.left, ok.top), dark);
  EXPECT_EQ(pixel(ok.left, (ok.top + ok.bottom) / 2), dark);
  EXPECT_EQ(pixel((ok.left + ok.right) / 2, ok.top), dark);
  EXPECT_NE(pixel(view.left, view.top), dark);
}

} // namespace
