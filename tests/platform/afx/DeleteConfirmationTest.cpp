// The question the shell asks before it deletes, as the framework installs
// it: a message box over the top-level window of the operation's window,
// which waits disabled; its two forms and the count; No deleting nothing and
// answering 0 with the abort flag; Yes moving a preset into the trash of a
// test folder; and no question at all when none is wanted.
#include "platform/afx/AfxMessageBox.h"
#include "platform/base/ShellFileOperation.h"

#include "../win/MessageBoxScene.h"
#include "../win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace win_test;
namespace fs = std::filesystem;

namespace {

// Runs shell deletions on files in a temporary folder and checks the question, the answer's effect
// and the abort flag. The fixture points XDG_DATA_HOME into that folder, so trashed files land
// there, and creates a top-level window with a child to act as the operation's window. The first
// test catches the question with a message box handler; the second removes the handler and presses
// keys in the box that appears. Both go through Delete, which wraps SHFileOperationA.
class DeleteConfirmation : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetInput();
    // mkdtemp writes the final name over the X's, so this has to be a modifiable array.
    char pattern[] = "/tmp/qx-deleteconfirm-XXXXXX";
    root_ = ::mkdtemp(pattern);
    if (const char* old = std::getenv("XDG_DATA_HOME"))
      oldData_ = old;
    // Tells an unset variable from an empty one, so that TearDown knows whether to restore the
    // value or remove the variable. Both reads must come before setenv replaces it.
    hadData_ = std::getenv("XDG_DATA_HOME") != nullptr;
    ::setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    fs::create_directories(root_ + "/Styles");
    owner_ = CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 100, 80, 500, 400, nullptr, nullptr, nullptr,
                            &log_);
    child_ =
        CreateWindowEx(0, RecorderClass(), "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, owner_, nullptr, nullptr, &log_);
  }
  void TearDown() override
  {
    // This takes the child window with it, while the log both were given is a member and still
    // exists.
    DestroyWindow(owner_);
    if (hadData_)
      ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    // With an error code, remove_all reports a failure here instead of throwing.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string Preset(const std::string& name)
  {
    const std::string path = root_ + "/Styles/" + name;
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned.
    std::ofstream(path) << "[Style]\n";
    return path;
  }
  // The list holds paths that each end in a null, with one more null to close it. Callers add the
  // null after each path, and c_str supplies the last. The result is 0 for Yes and No alike, so
  // only the abort flag tells them apart.
  int Delete(const std::string& list, FILEOP_FLAGS flags, HWND window, BOOL* aborted)
  {
    SHFILEOPSTRUCTA operation{};
    operation.hwnd = window;
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = flags;
    const int result = SHFileOperationA(&operation);
    *aborted = operation.fAnyOperationsAborted;
    return result;
  }

  std::string root_;
  std::string oldData_;
  bool hadData_ = false;
  Recorder log_;
  HWND owner_ = nullptr;
  HWND child_ = nullptr;
};

TEST_F(DeleteConfirmation, TheQuestionsForTheTrashAndForGood)
{
  std::vector<MessageBoxRequest> asked;
  // Always answering No keeps both files in place, so all four cases can use them again.
  const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    asked.push_back(request);
    return IDNO;
  });
  const std::string one = Preset("Portrait.qxst");
  const std::string two = Preset("Sepia.qxst");
  // FOF_ALLOWUNDO decides between the trash and deleting for good; the number of paths decides
  // between a name and a count.
  struct Case {
    std::string list;
    FILEOP_FLAGS flags;
    const char* question;
  } cases[] = {
      {one + '\0', FOF_SILENT | FOF_ALLOWUNDO, "Move \"Portrait.qxst\" to the trash?"},
      {one + '\0', FOF_SILENT, "Delete \"Portrait.qxst\" for good?"},
      {one + '\0' + two + '\0', FOF_ALLOWUNDO, "Move these 2 items to the trash?"},
      {one + '\0' + two + '\0', 0, "Delete these 2 items for good?"},
  };
  for (const Case& c : cases) {
    asked.clear();
    BOOL aborted = FALSE;
    EXPECT_EQ(Delete(c.list, c.flags, child_, &aborted), 0) << c.question;
    EXPECT_TRUE(aborted);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, c.question);
    EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(asked[0].caption, "Confirm File Delete");
    EXPECT_EQ(asked[0].owner, owner_) << "the top-level window of the operation's window";
  }
  EXPECT_TRUE(fs::exists(one) && fs::exists(two));

  // No question when none is wanted: the file goes at once.
  asked.clear();
  // Starts TRUE, so the check below shows that the call cleared it.
  BOOL aborted = TRUE;
  // The handler is still installed and would say No, so the file can only go if nobody was asked.
  EXPECT_EQ(Delete(two + '\0', FOF_NOCONFIRMATION, owner_, &aborted), 0);
  EXPECT_FALSE(aborted);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(fs::exists(two));
  SetMessageBoxHandler(previous);
}

TEST_F(DeleteConfirmation, TheRealBoxOverADisabledOwner)
{
  const std::string preset = Preset("Portrait.qxst");
  // Without a handler the real message box comes up.
  const MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
  struct Case {
    WORD key;
    const char* text;
    bool gone;
  } cases[] = {{'N', "n", false}, {'Y', "y", true}};
  // N comes first and leaves the file alone, so that Y still has something to move.
  for (const Case& c : cases) {
    bool ownerWaited = false;
    std::string shown;
    auto act = [&](HWND box, int tick) {
      if (tick != 0)
        return;
      // Read while the box is up, as the owner is enabled again once the call has returned.
      ownerWaited = !IsWindowEnabled(owner_);
      char text[256] = "";
      // The box keeps its message text in the control with id 0xFFFF.
      GetDlgItemText(box, 0xFFFF, text, sizeof text);
      shown = text;
      win::InjectKey(c.key, true, c.text);
      win::InjectKey(c.key, false);
    };
    BOOL aborted = FALSE;
    const int result = WithActionInLoop(
        IsDialogBox, act, [&] { return Delete(preset + '\0', FOF_SILENT | FOF_ALLOWUNDO, child_, &aborted); });
    EXPECT_EQ(result, 0) << c.text;
    EXPECT_EQ(aborted != FALSE, !c.gone) << c.text;
    EXPECT_TRUE(ownerWaited) << c.text;
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(shown, "Move \"Portrait.qxst\" to the trash?");
    EXPECT_EQ(fs::exists(preset), !c.gone) << c.text;
  }
  // A trashed file leaves two entries: its contents under files, and under info a record with the
  // same name plus .trashinfo.
  EXPECT_TRUE(fs::exists(root_ + "/share/Trash/files/Portrait.qxst"));
  EXPECT_TRUE(fs::exists(root_ + "/share/Trash/info/Portrait.qxst.trashinfo"));
  SetMessageBoxHandler(previous);
}

} // namespace
