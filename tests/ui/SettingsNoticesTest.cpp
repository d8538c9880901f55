// The settings store's troubles reach the user as one box each: the damaged
// file set aside, named with the place it was kept, and settings that could
// not be saved, however often the saving failed.
#include "ui/SettingsNotices.h"

#include "platform/base/Registry.h"
#include "resources/ProgramResources.h"
#include "tests/RecordedBoxes.h"
#include "tests/TempFolder.h"
#include "tests/platform/win/Goldens.h"
#include "tests/platform/win/MessageBoxScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A settings folder of the test's own, the one before put back after.
class OwnSettings {
public:
  // The constructor leaves the folder without a settings.txt, so a test that needs one writes it
  // and then calls ReloadSettingsStore() again.
  OwnSettings() : folder_("settings-notices")
  {
    // The value is copied into before_ ahead of setenv, because the pointer from getenv may stop
    // being valid once the variable is changed.
    if (const char* before = std::getenv("QUILLIX_CONFIG_DIR"))
      before_ = before;
    ::setenv("QUILLIX_CONFIG_DIR", folder_.Path().c_str(), 1);
    ReloadSettingsStore();
  }
  // The members are destroyed after this body, so the temporary folder is still there while the
  // store is reloaded and the variable put back.
  ~OwnSettings()
  {
    ReloadSettingsStore();
    // An empty before_ stands for a variable that was not set.
    if (before_.empty())
      ::unsetenv("QUILLIX_CONFIG_DIR");
    else
      ::setenv("QUILLIX_CONFIG_DIR", before_.c_str(), 1);
  }
  // A copy would restore the variable a second time, when the first object to go has already done
  // so.
  OwnSettings(const OwnSettings&) = delete;
  OwnSettings& operator=(const OwnSettings&) = delete;

  std::filesystem::path File() const { return folder_.Path() / "settings.txt"; }

private:
  test_support::TempFolder folder_;
  std::string before_;
};

void WriteText(const fs::path& file, const std::string& text)
{
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the text
  // is on disk when the function returns. Whatever the file held is replaced.
  std::ofstream(file, std::ios::binary) << text;
}

// Creates or opens the key under HKEY_CURRENT_USER, sets its "Value" to the number and closes it.
// Each step runs only if the one before succeeded, so the caller gets the first failing status.
LONG SetNumber(const char* path, DWORD number)
{
  HKEY key = nullptr;
  LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS)
    status = RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4);
  if (status == ERROR_SUCCESS)
    status = RegCloseKey(key);
  return status;
}

TEST(SettingsNotices, ADamagedFileIsToldOnceWithWhereItWasKept)
{
  RegisterProgramResources();
  OwnSettings settings;
  std::ofstream(settings.File()) << "Quillix settings 1\n[HKEY_CURRENT_USER\\Software]\nnot a value\nend\n";
  ReloadSettingsStore();
  RecordedBoxes boxes;
  // Called for its effect, the path being ignored: the store has to be read before there is a
  // notice to tell.
  SettingsStorePath();
  TellSettingsStoreNotices();
  // The second call must add no box; the count of one request below checks it.
  TellSettingsStoreNotices();

  std::string kept;
  for (const auto& entry : std::filesystem::directory_iterator(settings.File().parent_path())) {
    // The rest of the name is not known beforehand, so the kept file is found by its prefix; rfind
    // from position 0 matches at the start of the name alone.
    if (entry.path().filename().string().rfind("settings.txt.damaged-", 0) == 0)
      kept = entry.path().string();
  }
  ASSERT_FALSE(kept.empty());
  const auto requests = boxes.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, "The settings file " + settings.File().string() +
                                  " is damaged (line 3: not a key or value line).\nIt was kept as " + kept +
                                  "; the settings that could not be read take their default values.");
  // The mask leaves the icon bits and drops the button bits: 0x31 & 0xF0 gives 0x30, the value of
  // MB_ICONWARNING.
  EXPECT_EQ(requests[0].type & 0xF0u, static_cast<UINT>(MB_ICONWARNING));

  // As the user sees it.
  std::ofstream(settings.File()) << "Quillix settings 1\nend\ncut here";
  ReloadSettingsStore();
  SettingsStorePath();
  // With the recording handler taken out, the real message box opens and can be rendered.
  const MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
  win::Picture picture;
  win_test::WithActionInLoop(
      win_test::IsDialogBox,
      [&](HWND box, int) {
        UpdateWindow(box);
        picture = win::RenderWindow(box);
        // The box is modal, so TellSettingsStoreNotices() below returns only once this has closed
        // it.
        SendMessage(box, WM_COMMAND, IDOK, 0);
      },
      [] {
        TellSettingsStoreNotices();
        return 0;
      });
  // Put back ahead of the assertion, which would leave the test at once if it failed.
  SetMessageBoxHandler(previous);
  ASSERT_GT(picture.width, 0);
  win_test::WriteLook("settings-damaged", picture);
}

// The texts from index `from` to the end; empty when `from` equals the number of requests, as when
// nothing was told later.
std::vector<std::string> TextsOf(const std::vector<MessageBoxRequest>& requests, std::size_t from)
{
  std::vector<std::string> texts;
  for (std::size_t i = from; i < requests.size(); ++i)
    texts.push_back(requests[i].text);
  return texts;
}

// Whatever keeps the settings from being kept is told once: a file the run
// cannot read at its start (nothing of the session will be saved), before
// the main window; a file that turns bad later, when the settings are
// saved. Each box says what became of the settings.
TEST(SettingsNotices, EachTroubleIsToldOnceWhenItIsFound)
{
  RegisterProgramResources();
  // A complete file, so the cases that start with it expect no box at the start.
  const std::string good = "Quillix settings 1\n[HKEY_CURRENT_USER\\Software\\Quillix]\n\"Kept\"=dword:00000001\nend\n";
  const std::string lost =
      ".\nThe default settings are used, and changes to the settings made in this session will not be saved.";
  struct Case {
    const char* what;
    // Puts the trouble in place of the file, before the run or during it.
    std::function<void(const fs::path&)> before;
    // Left null where the trouble is there from the start; the loop then skips this step.
    std::function<void(const fs::path&)> during;
    // The status expected from both SetNumber calls and from the final flush. It is ERROR_SUCCESS
    // for the file damaged during the run, since the settings are saved in its place.
    LONG written;
    // With the file's path in front.
    std::vector<std::string> atStart;
    // Whole messages, in which @ stands for the settings file's path and # for the path of the
    // kept copy.
    std::vector<std::string> later;
  };
  const auto folder = [](const fs::path& file) { fs::create_directory(file); };
  const std::vector<Case> cases = {
      {"a folder", folder, nullptr, ERROR_CANTWRITE, {" cannot be read (not a regular file)" + lost}, {}},
      {"a FIFO, which no one writes",
       [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       nullptr,
       ERROR_CANTWRITE,
       {" cannot be read (not a regular file)" + lost},
       {}},
      {"a link to itself",
       [](const fs::path& file) { fs::create_symlink(file, file); },
       nullptr,
       ERROR_CANTWRITE,
       {" cannot be read (Too many levels of symbolic links)" + lost},
       {}},
      {"a file that turns into a folder",
       [&](const fs::path& file) { WriteText(file, good); },
       [](const fs::path& file) {
         // The regular file has to go first, as a folder cannot be created under a name it holds.
         fs::remove(file);
         fs::create_directory(file);
       },
       ERROR_CANTWRITE,
       {},
       {"The settings could not be saved to @: it cannot be read: not a regular file.\nChanges to the settings "
        "made in this session are lost."}},
      {"a file damaged during the run",
       [&](const fs::path& file) { WriteText(file, good); },
       [](const fs::path& file) { WriteText(file, "Quillix settings 1\nend\ncut here"); },
       ERROR_SUCCESS,
       {},
       {"The settings file @ was found damaged (line 3: the last line is cut off) when the settings were "
        "saved.\nIt was kept as #, and the settings of this session were saved in its place."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnSettings settings;
    const fs::path file = settings.File();
    c.before(file);
    // Reloaded once the trouble is in place, since OwnSettings did its own reload while the folder
    // was empty.
    ReloadSettingsStore();
    RecordedBoxes boxes;
    // As the program starts: the store is read, and what it found is told.
    SettingsStorePath();
    TellSettingsStoreNotices();
    // Marks the border in the recorded list: requests before this index belong to the start, those
    // from it on to the saving.
    const std::size_t told = boxes.Requests().size();
    if (c.during)
      c.during(file);
    // Two writes and a flush meet the same trouble, so a notice repeated for each failure would
    // show as extra texts.
    for (const char* path : {"Software\\Quillix\\One", "Software\\Quillix\\Two"})
      EXPECT_EQ(SetNumber(path, 1), c.written);
    // As the program ends.
    EXPECT_EQ(FlushSettingsStore(), c.written);
    TellSettingsStoreNotices();

    std::string kept;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      if (entry.path().filename().string().rfind("settings.txt.damaged-", 0) == 0)
        kept = entry.path().string();
    }
    // Turns a case's texts into full messages. With fileFirst, " cannot be read (...)" becomes
    // "The settings file <path> cannot be read (...)".
    const auto expand = [&](std::vector<std::string> texts, bool fileFirst) {
      for (std::string& text : texts) {
        if (fileFirst)
          text = "The settings file " + file.string() + text;
        if (const std::size_t at = text.find('@'); at != std::string::npos)
          text.replace(at, 1, file.string());
        if (const std::size_t at = text.find('#'); at != std::string::npos)
          text.replace(at, 1, kept);
      }
      return texts;
    };
    const auto requests = boxes.Requests();
    std::vector<std::string> first = TextsOf(requests, 0);
    // Cuts the list down to the boxes told at the start; min keeps resize from padding it with
    // empty strings.
    first.resize(std::min(told, first.size()));
    EXPECT_EQ(first, expand(c.atStart, true));
    EXPECT_EQ(TextsOf(requests, told), expand(c.later, false));
    for (const MessageBoxRequest& request : requests)
      EXPECT_EQ(request.type & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
    // With an error code given, a failed removal does not throw out of the test.
    std::error_code ignored;
    fs::remove_all(file, ignored);
    fs::remove(file, ignored);
  }

  // As the user sees the box at start.
  OwnSettings settings;
  fs::create_directory(settings.File());
  // The folder now stands where the file should be, so the next read finds the trouble that the
  // box shows.
  ReloadSettingsStore();
  SettingsStorePath();
  const MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
  win::Picture picture;
  win_test::WithActionInLoop(
      win_test::IsDialogBox,
      [&](HWND box, int) {
        UpdateWindow(box);
        picture = win::RenderWindow(box);
        SendMessage(box, WM_COMMAND, IDOK, 0);
      },
      [] {
        TellSettingsStoreNotices();
        return 0;
      });
  SetMessageBoxHandler(previous);
  // Fails if the action did not run and left no picture to write.
  ASSERT_GT(picture.width, 0);
  win_test::WriteLook("settings-unreadable", picture);
}

} // namespace
