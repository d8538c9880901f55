// The upload dialog's look pictures: look/upload-dialog.png with the server
// history open under the server box, look/upload-progress.png with a file
// part-sent, look/file-exists.png with the question over it.
#include "tests/FtpUploader/dialogs/UploadDialogTestSupport.h"

#include "tests/platform/LookPng.h"
#include "tests/platform/win/PictureCrop.h"
#include "platform/win/Surfaces.h"

#include <algorithm>

namespace {

using namespace upload_test;
using loop_script::Click;
using loop_script::ItemText;
using loop_script::Key;
using loop_script::LoopScript;

RECT WindowArea(std::initializer_list<HWND> windows)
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

bool WriteLook(const char* name, RECT area)
{
  const win::Picture picture = win_test::Crop(win::RenderScreen(), area);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  return WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/" + name, picture.width, picture.height, picture.pixels);
}

class UploadLookTest : public UploadDialogTest {
protected:
  UploadLookTest()
  {
    SetSetting(AppSetting::FTPServerAddress, "ftp.photos.example.net;files.example.com;ftp.example.org;");
    SetSetting(AppSetting::FTPLogin, "photographer");
    SetSetting(AppSetting::FTPPassword, "secret");
    SetSetting(AppSetting::FTPUploadPath, "/gallery/summer");
  }
};

TEST_F(UploadLookTest, TheHistoryOpenUnderTheServerBox)
{
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  bool written = false;
  int rows = 0;
  LoopScript script({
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
        written = WriteLook("upload-dialog.png", WindowArea({UploadDialog(), list.m_hWnd}));
        Key(VK_ESCAPE);
        return true;
      },
      [&] {
        Key(VK_ESCAPE);
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(written);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(UploadLookTest, MidUploadAndTheFileExistsQuestion)
{
  WriteFile(Gallery() + "/index.html", "<html></html>");
  WriteFile(Home() + "/index.html", "<html>old</html>");
  WriteFile(Gallery() + "/photo.jpg", std::string(4 << 20, 'p'));
  test_support::TempFolder control("upload-hold");
  const std::string release = control.File("release");
  ftp_test::PyFtpServer server({{"photographer", "secret", "elradfmw", Home()}},
                               {"--hold", "photo.jpg:1048576:" + release});
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  bool askedWritten = false, progressWritten = false;
  std::string status, total;
  LoopScript script({
      [&] {
        HWND d = UploadDialog();
        if (!d)
          return false;
        Fill(d, "127.0.0.1", std::to_string(server.Port()), "photographer", "secret", "/");
        Click(GetDlgItem(d, IDC_FTP_UPLOAD));
        return true;
      },
      [&] {
        HWND q = ExistsDialog();
        if (!q)
          return false;
        UpdateWindow(q);
        askedWritten = WriteLook("file-exists.png", WindowArea({q}));
        Click(GetDlgItem(q, IDC_OVERWRITE_FILE));
        return true;
      },
      [&] {
        HWND d = UploadDialog();
        // Held after its first megabyte: a quarter of the bar.
        if (!d || SendMessage(GetDlgItem(d, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0) < 1048576 ||
            ItemText(d, IDC_FTP_STATUS).find("photo.jpg") == std::string::npos)
          return false;
        status = ItemText(d, IDC_FTP_STATUS);
        total = ItemText(d, IDC_FTP_TOTAL);
        UpdateWindow(d);
        progressWritten = WriteLook("upload-progress.png", WindowArea({d}));
        WriteFile(release, "");
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(askedWritten);
  EXPECT_TRUE(progressWritten);
  EXPECT_EQ(status.rfind("Uploading photo.jpg (", 0), 0u) << status;
  EXPECT_NE(status.find(" out of 4194304)"), std::string::npos) << status;
  EXPECT_EQ(total.rfind("Total progress (", 0), 0u) << total;
  EXPECT_NE(total.find(" out of 4194317):"), std::string::npos) << total;
}

} // namespace
