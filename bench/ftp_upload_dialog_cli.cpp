// Uploads a folder through the upload dialog, headless, for bench/compare ftp
// to time against ftp_upload_cli, the bare uploader: the dialog's own upload
// thread and progress sink, every message it sends answered by this, the UI
// thread, pumping the dialog's loop. A box the upload shows (its success, an
// error) is answered at once and its text reported on standard error.
//
//   ftp_upload_dialog_cli HOST PORT USER PASSWORD LOCAL_FOLDER REMOTE_PATH
//
// Settings are read and written only in a private folder, removed again.
#include "FtpUploader/dialogs/UploadFtpDlg.h"
#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/MessageBox.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::atomic<bool> gSucceeded{false};
std::atomic<bool> gFailed{false};
CUploadFtpDlg* gDialog = nullptr;
bool gPressed = false;

// Presses Upload once the dialog is up, as its loop's first turns find it,
// and closes the dialog once a failed upload has handed it back.
void Drive(HWND, UINT, UINT_PTR, DWORD)
{
  HWND dialog = gDialog ? gDialog->GetSafeHwnd() : nullptr;
  if (!dialog || !IsWindowVisible(dialog))
    return;
  if (!gPressed) {
    gPressed = true;
    PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDC_FTP_UPLOAD, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_FTP_UPLOAD)));
  } else if (gFailed && !gDialog->IsUploading()) {
    PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 7) {
    std::fprintf(stderr, "usage: ftp_upload_dialog_cli HOST PORT USER PASSWORD LOCAL_FOLDER REMOTE_PATH\n");
    return 2;
  }
  std::string settings = (std::filesystem::temp_directory_path() / "quillix-upload-cli-XXXXXX").string();
  if (!::mkdtemp(settings.data()))
    return 1;
  ::setenv("QUILLIX_CONFIG_DIR", settings.c_str(), 1);
  ReloadSettingsStore();
  SetModuleFilePathForTesting(settings + "/quillix");
  RegisterProgramResources();
  SetMessageBoxHandler([](const MessageBoxRequest& request) {
    if (request.text == "The gallery was successfully uploaded") {
      gSucceeded = true;
    } else {
      gFailed = true;
      std::fprintf(stderr, "ftp_upload_dialog_cli: %s\n", request.text.c_str());
    }
    return IDOK;
  });

  INT_PTR result = 0;
  {
    ParameterSet& stored = GetApplicationModel()->GetApplicationSettings();
    stored.At(AppSetting::FTPServerAddress)->SetString(std::string(argv[1]) + ";");
    stored.At(AppSetting::FTPServerPort)->SetInt(std::atoi(argv[2]));
    stored.At(AppSetting::FTPLogin)->SetString(argv[3]);
    stored.At(AppSetting::FTPPassword)->SetString(argv[4]);
    stored.At(AppSetting::FTPUploadPath)->SetString(argv[6]);
    CUploadFtpDlg dialog;
    dialog.SetLocalFolder(argv[5]);
    gDialog = &dialog;
    const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &Drive);
    result = dialog.DoModal();
    KillTimer(nullptr, timer);
    gDialog = nullptr;
  }
  // The model writes its settings when it shuts down: it does so before its
  // private folder goes, so that nothing is left behind in the temporary folder.
  ApplicationModel::Shutdown();
  std::filesystem::remove_all(settings);
  if (result != IDOK || !gSucceeded) {
    std::fprintf(stderr, "ftp_upload_dialog_cli: the upload did not succeed\n");
    return 1;
  }
  return 0;
}
