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

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A settings folder of the test's own, the one before put back after.
class OwnSettings {
public:
  OwnSettings() : folder_("settings-notices")
  {
    if (const char* before = std::getenv("QUILLIX_CONFIG_DIR"))
      before_ = before;
    ::setenv("QUILLIX_CONFIG_DIR", folder_.Path().c_str(), 1);
    ReloadSettingsStore();
  }
  ~OwnSettings()
  {
    ReloadSettingsStore();
    if (before_.empty())
      ::unsetenv("QUILLIX_CONFIG_DIR");
    else
      ::setenv("QUILLIX_CONFIG_DIR", before_.c_str(), 1);
  }
  OwnSettings(const OwnSettings&) = delete;
  OwnSettings& operator=(const OwnSettings&) = delete;

  std::filesystem::path File() const { return folder_.Path() / "settings.txt"; }

private:
  test_support::TempFolder folder_;
  std::string before_;
};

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
  SettingsStorePath();
  TellSettingsStoreNotices();
  TellSettingsStoreNotices();

  std::string kept;
  for (const auto& entry : std::filesystem::directory_iterator(settings.File().parent_path())) {
    if (entry.path().filename().string().rfind("settings.txt.damaged-", 0) == 0)
      kept = entry.path().string();
  }
  ASSERT_FALSE(kept.empty());
  const auto requests = boxes.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, "The settings file " + settings.File().string() +
                                  " is damaged (line 3: not a key or value line).\nIt was kept as " + kept +
                                  ", and the default settings are used.");
  EXPECT_EQ(requests[0].type & 0xF0u, static_cast<UINT>(MB_ICONWARNING));

  // As the user sees it.
  std::ofstream(settings.File()) << "Quillix settings 1\nend\ncut here";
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
  ASSERT_GT(picture.width, 0);
  win_test::WriteLook("settings-damaged", picture);
}

TEST(SettingsNotices, SettingsThatCannotBeSavedAreToldOnce)
{
  RegisterProgramResources();
  OwnSettings settings;
  // A folder where the file should be, found once the store is read.
  std::filesystem::create_directory(settings.File());
  ReloadSettingsStore();
  RecordedBoxes boxes;
  for (const char* path : {"Software\\Quillix\\One", "Software\\Quillix\\Two"})
    EXPECT_EQ(SetNumber(path, 1), ERROR_CANTWRITE);
  TellSettingsStoreNotices();
  {
    SettingsStoreBatch batch;
    EXPECT_EQ(SetNumber("Software\\Quillix\\Three", 1), ERROR_SUCCESS);
    EXPECT_EQ(batch.End(), ERROR_CANTWRITE);
  }
  TellSettingsStoreNotices();

  const auto requests = boxes.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, "The settings could not be saved to " + settings.File().string() +
                                  ": it cannot be read: not a regular file.\nChanges to the settings made in this "
                                  "session are lost.");
  std::filesystem::remove(settings.File());
}

} // namespace
