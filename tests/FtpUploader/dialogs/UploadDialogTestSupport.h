// Running the upload dialog from a test: a model with settings of its own, a
// gallery folder, message boxes answered and recorded, and the dialog played
// from inside its own loop.
#pragma once

#include "FtpUploader/dialogs/FileExistsDialog.h"
#include "FtpUploader/dialogs/UploadFtpDlg.h"
#include "commands/ParameterSet.h"
#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WindowTree.h"
#include "resources/ResourceIds.h"
#include "tests/FtpUploader/FtpTestServers.h"
#include "tests/RecordedBoxes.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/afx/LoopScript.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace upload_test {

// Makes the parent folders first, because an ofstream creates a file but no folder. Binary mode
// keeps the bytes as given, and an existing file is replaced.
inline void WriteFile(const std::string& path, const std::string& bytes)
{
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty has to check for the file itself.
inline std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the model's settings and not the dialog's controls, so a test sees what the dialog really
// saved.
inline std::string StringSetting(int id)
{
  std::string value;
  GetApplicationModel()->GetApplicationSettings().At(id)->GetString(value);
  return value;
}

inline int IntSetting(int id)
{
  int value = 0;
  GetApplicationModel()->GetApplicationSettings().At(id)->GetInt(&value);
  return value;
}

inline void SetSetting(int id, const std::string& value)
{
  GetApplicationModel()->GetApplicationSettings().At(id)->SetString(value);
}

// Numbers pick this overload; a string literal converts to std::string and picks the one above.
inline void SetSetting(int id, int value) { GetApplicationModel()->GetApplicationSettings().At(id)->SetInt(value); }

// The two windows are found by these captions, so each must match its dialog's title to the
// letter.
constexpr const char* kUploadCaption = "Upload gallery to an FTP";
constexpr const char* kExistsCaption = "The file already exists";

inline HWND UploadDialog() { return loop_script::ActiveDialog(kUploadCaption); }
inline HWND ExistsDialog() { return loop_script::ActiveDialog(kExistsCaption); }

// Idle: Upload enabled and Cancel carrying IDCANCEL.
inline bool IsIdle(HWND dialog)
{
  HWND upload = GetDlgItem(dialog, IDC_FTP_UPLOAD);
  // The second button carries either IDCANCEL or IDC_FTP_CANCEL_UPLOAD, so the one must be there
  // and the other gone.
  return upload && IsWindowEnabled(upload) && GetDlgItem(dialog, IDCANCEL) &&
         !GetDlgItem(dialog, IDC_FTP_CANCEL_UPLOAD);
}

// Changes the controls only; the dialog takes the values over when an upload is started. An empty
// argument clears its field.
inline void Fill(HWND dialog, const std::string& server, const std::string& port, const std::string& login,
                 const std::string& password, const std::string& path)
{
  SetDlgItemText(dialog, IDC_FTP_SERVER, server.c_str());
  SetDlgItemText(dialog, IDC_FTP_PORT, port.c_str());
  SetDlgItemText(dialog, IDC_FTP_LOGIN, login.c_str());
  SetDlgItemText(dialog, IDC_FTP_PASSWORD, password.c_str());
  SetDlgItemText(dialog, IDC_FTP_PATH, path.c_str());
}

// A model and a gallery folder of the test's own.
class UploadDialogTest : public ::testing::Test {
protected:
  UploadDialogTest() : gallery_("upload-gallery"), serverHome_("upload-home") {}

  std::string Gallery() const { return gallery_.Path().string(); }
  std::string Home() const { return serverHome_.Path().string(); }

  // Members are built from top to bottom and destroyed in reverse: the watchdog lives through the
  // making and the ending of all the others, and the model goes before the environment it was
  // built in.
  win_test::Watchdog watchdog_{"an upload dialog test"};
  model_test::ModelEnvironment environment_;
  ApplicationModel model_;
  test_support::TempFolder gallery_;
  test_support::TempFolder serverHome_;
};

} // namespace upload_test
