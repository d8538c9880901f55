// Uploads a folder through the upload dialog, headless, for bench/compare ftp
// to time against ftp_upload_cli, the bare uploader: the dialog's own upload
// thread and progress sink, every message it sends answered by this, the UI
// thread, pumping the dialog's loop. A box the upload shows (its success, an
// error) is answered at once and its text reported on standard error.
//
//   ftp_upload_dialog_cli [--time | --cancel-after MS] HOST PORT USER PASSWORD LOCAL_FOLDER REMOTE_PATH
//
// --time prints "upload: MS", the milliseconds from the press of Upload until
// the success box: the upload through the dialog, without the process's start
// and the dialog's making.
//
// With --cancel-after, Cancel is pressed MS milliseconds after the file bar
// first moved, and the milliseconds from the press until the upload thread
// has handed the dialog back (stopped, logged out, fields reloaded) are
// printed as "cancel: MS"; the dialog is then closed.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> gSucceeded{false};
std::atomic<bool> gFailed{false};
CUploadFtpDlg* gDialog = nullptr;
bool gPressed = false;
Clock::time_point gPressedAt;
Clock::time_point gSucceededAt;

// The cancel run: -1 when not asked for.
long gCancelAfter = -1;
bool gMoved = false;
Clock::time_point gMovedAt;
bool gCancelPosted = false;
bool gCancelClicked = false;
Clock::time_point gClickedAt;
bool gHandedBack = false;
Clock::time_point gHandedBackAt;
WNDPROC gDialogProc = nullptr;

// Stamps the press of Cancel as the dialog takes it, and the upload thread's
// hand-back, the update that returns the dialog to idle.
LRESULT WatchDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_FTP_CANCEL_UPLOAD && !gCancelClicked) {
    gCancelClicked = true;
    gClickedAt = Clock::now();
  }
  const LRESULT result = CallWindowProc(gDialogProc, window, message, wParam, lParam);
  if (message == CUploadFtpDlg::UpdateDataMessage && wParam == 1 && gCancelClicked && !gHandedBack) {
    gHandedBack = true;
    gHandedBackAt = Clock::now();
  }
  return result;
}

void PressButton(HWND dialog, int id)
{
  PostMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Presses Upload once the dialog is up, as its loop's first turns find it,
// and closes the dialog once a failed or cancelled upload has handed it back.
void Drive(HWND, UINT, UINT_PTR, DWORD)
{
  HWND dialog = gDialog ? gDialog->GetSafeHwnd() : nullptr;
  if (!dialog || !IsWindowVisible(dialog))
    return;
  if (!gPressed) {
    gPressed = true;
    if (gCancelAfter >= 0)
      gDialogProc =
          reinterpret_cast<WNDPROC>(SetWindowLongPtr(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchDialog)));
    gPressedAt = Clock::now();
    PressButton(dialog, IDC_FTP_UPLOAD);
  } else if (gCancelAfter >= 0 && !gCancelPosted) {
    if (!gMoved) {
      gMoved = SendMessage(GetDlgItem(dialog, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0) > 0;
      gMovedAt = Clock::now();
    } else if (Clock::now() - gMovedAt >= std::chrono::milliseconds(gCancelAfter)) {
      gCancelPosted = true;
      PressButton(dialog, IDC_FTP_CANCEL_UPLOAD);
    }
  } else if ((gFailed || gHandedBack) && !gDialog->IsUploading()) {
    PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
}

} // namespace

int main(int argc, char** argv)
{
  bool time = false;
  if (argc > 1 && std::strcmp(argv[1], "--time") == 0) {
    time = true;
    --argc;
    ++argv;
  } else if (argc > 2 && std::strcmp(argv[1], "--cancel-after") == 0) {
    gCancelAfter = std::atol(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc != 7 || gCancelAfter < -1) {
    std::fprintf(stderr, "usage: ftp_upload_dialog_cli [--time | --cancel-after MS] HOST PORT USER PASSWORD "
                         "LOCAL_FOLDER REMOTE_PATH\n");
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
      gSucceededAt = Clock::now();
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
  if (gCancelAfter >= 0) {
    if (!gHandedBack || gFailed) {
      std::fprintf(stderr, "ftp_upload_dialog_cli: the upload was not cancelled midway\n");
      return 1;
    }
    const std::chrono::duration<double, std::milli> took = gHandedBackAt - gClickedAt;
    std::printf("cancel: %.2f\n", took.count());
    return 0;
  }
  if (result != IDOK || !gSucceeded) {
    std::fprintf(stderr, "ftp_upload_dialog_cli: the upload did not succeed\n");
    return 1;
  }
  if (time)
    std::printf("upload: %.2f\n", std::chrono::duration<double, std::milli>(gSucceededAt - gPressedAt).count());
  return 0;
}
