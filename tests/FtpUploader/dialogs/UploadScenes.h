// The upload dialog as its look pictures show it: the server history open
// under the server box, the file-exists question over the dialog, and the
// dialog with a file part-sent. Shared by the headless tests and the ones on
// an X server; each scene hands its windows to `show` while they are up.
#pragma once

#include "tests/FtpUploader/dialogs/UploadDialogTestSupport.h"

#include "platform/win/Input.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>

namespace upload_scene {

using namespace upload_test;

// The settings the pictures show: three remembered servers, a login, a
// password and a remote folder.
inline void UseSceneSettings()
{
  SetSetting(AppSetting::FTPServerAddress, "ftp.photos.example.net;files.example.com;ftp.example.org;");
  SetSetting(AppSetting::FTPServerPort, 21);
  SetSetting(AppSetting::FTPLogin, "photographer");
  SetSetting(AppSetting::FTPPassword, "secret");
  SetSetting(AppSetting::FTPUploadPath, "/gallery/summer");
}

// The screen area of the windows with a margin of 4 pixels.
inline RECT AroundWindows(std::initializer_list<HWND> windows)
{
  RECT area{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (HWND window : windows) {
    RECT r{};
    GetWindowRect(window, &r);
    area = RECT{std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                std::max(area.bottom, r.bottom)};
  }
  return RECT{area.left - 4, area.top - 4, area.right + 4, area.bottom + 4};
}

// "ftp" typed into an emptied server box: the history's two entries that
// start so are listed under it. Answers the rows shown and DoModal's result.
inline std::pair<int, INT_PTR> RunHistoryScene(const std::string& gallery,
                                               const std::function<void(HWND dialog, HWND list)>& show)
{
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(gallery.c_str());
  int rows = 0;
  loop_script::LoopScript script({
      [&] {
        HWND d = UploadDialog();
        if (!d)
          return false;
        SetDlgItemText(d, IDC_FTP_SERVER, "");
        ::SetFocus(dialog.ServerBox().EditWindow());
        loop_script::Type("ftp");
        return true;
      },
      [&] {
        AutoCompleteList& list = dialog.ServerBox().List();
        if (!list.IsWindowVisible())
          return false;
        rows = list.ShownCount();
        UpdateWindow(UploadDialog());
        UpdateWindow(list.m_hWnd);
        show(UploadDialog(), list.m_hWnd);
        loop_script::Key(VK_ESCAPE);
        return true;
      },
      [&] {
        loop_script::Key(VK_ESCAPE);
        return true;
      },
  });
  const INT_PTR result = dialog.DoModal();
  return {rows, result};
}

// What the upload scene saw of the dialog midway.
struct UploadSceneTexts {
  std::string status;
  std::string total;
};

// A scene's first step: once the upload dialog shows, the photographer's
// account on the test server at `port`, then Upload.
inline bool PressUpload(int port)
{
  HWND d = UploadDialog();
  if (!d)
    return false;
  Fill(d, "127.0.0.1", std::to_string(port), "photographer", "secret", "/");
  loop_script::Click(GetDlgItem(d, IDC_FTP_UPLOAD));
  return true;
}

// The gallery's "index.html" already on the server and a 4 MB "photo.jpg"
// held by the server after its first megabyte: `asked` gets the question for
// the index (answered Overwrite), `midway` the dialog once its bars stand
// still with the photo part-sent. Answers DoModal's result.
inline INT_PTR RunUploadScene(const std::string& gallery, const std::string& home,
                              const std::function<void(HWND question)>& asked,
                              const std::function<void(HWND dialog)>& midway, UploadSceneTexts& texts)
{
  WriteFile(gallery + "/index.html", "<html></html>");
  WriteFile(home + "/index.html", "<html>old</html>");
  WriteFile(gallery + "/photo.jpg", std::string(4 << 20, 'p'));
  test_support::TempFolder control("upload-hold");
  const std::string release = control.File("release");
  ftp_test::PyFtpServer server({{"photographer", "secret", "elradfmw", home}},
                               {"--hold", "photo.jpg:1048576:" + release});
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(gallery.c_str());
  LRESULT lastPosition = -1;
  loop_script::LoopScript script({
      [&] { return PressUpload(server.Port()); },
      [&] {
        HWND q = ExistsDialog();
        if (!q)
          return false;
        UpdateWindow(q);
        asked(q);
        loop_script::Click(GetDlgItem(q, IDC_OVERWRITE_FILE));
        return true;
      },
      [&] {
        HWND d = UploadDialog();
        if (!d || loop_script::ItemText(d, IDC_FTP_STATUS).find("photo.jpg") == std::string::npos)
          return false;
        // Held after its first megabyte; what the sockets still take moves
        // the bar a little further before it stands.
        const LRESULT position = SendMessage(GetDlgItem(d, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0);
        const bool still = position >= 1048576 && position == lastPosition;
        lastPosition = position;
        if (!still) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return false;
        }
        texts.status = loop_script::ItemText(d, IDC_FTP_STATUS);
        texts.total = loop_script::ItemText(d, IDC_FTP_TOTAL);
        UpdateWindow(d);
        midway(d);
        WriteFile(release, "");
        return true;
      },
  });
  return dialog.DoModal();
}

} // namespace upload_scene
