// The upload dialog's look pictures: look/upload-dialog.png with the server
// history open under the server box, look/upload-progress.png with a file
// part-sent, look/file-exists.png with the question over it,
// look/upload-awaiting-server.png with a file all sent that the server is
// still taking in, and the boxes of steps the server refused:
// look/upload-folder-refused.png, upload-no-rights.png,
// upload-step-back-refused.png and upload-last-step-refused.png; and
// look/upload-copy-larger.png, the box of a resume over a copy larger than
// the file; look/upload-awaiting-earlier.png, a resume waiting for an
// earlier transfer of its file, and look/upload-cancelling.png, a cancel
// waiting for a silent server.
#include "tests/FtpUploader/dialogs/UploadScenes.h"

#include "platform/win/Surfaces.h"
#include "tests/platform/LookPng.h"
#include "tests/platform/win/PictureCrop.h"

#include <algorithm>

namespace {

using namespace upload_scene;

bool WriteLook(const char* name, RECT area)
{
  const win::Picture picture = win_test::Crop(win::RenderScreen(), area);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  return WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/" + name, picture.width, picture.height, picture.pixels);
}

class UploadLookTest : public UploadDialogTest {
protected:
  UploadLookTest() { UseSceneSettings(); }
};

TEST_F(UploadLookTest, TheHistoryOpenUnderTheServerBox)
{
  RecordedBoxes boxes;
  bool written = false;
  const auto [rows, result] = RunHistoryScene(Gallery(), [&](HWND dialog, HWND list) {
    written = WriteLook("upload-dialog.png", AroundWindows({dialog, list}));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(written);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(UploadLookTest, MidUploadAndTheFileExistsQuestion)
{
  bool askedWritten = false, progressWritten = false;
  UploadSceneTexts texts;
  const INT_PTR result = RunUploadScene(
      Gallery(), Home(), [&](HWND question) { askedWritten = WriteLook("file-exists.png", AroundWindows({question})); },
      [&](HWND dialog) { progressWritten = WriteLook("upload-progress.png", AroundWindows({dialog})); }, texts);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(askedWritten);
  EXPECT_TRUE(progressWritten);
  EXPECT_EQ(texts.status.rfind("Uploading photo.jpg (", 0), 0u) << texts.status;
  EXPECT_NE(texts.status.find(" out of 4194304)"), std::string::npos) << texts.status;
  EXPECT_EQ(texts.total.rfind("Total progress (", 0), 0u) << texts.total;
  EXPECT_NE(texts.total.find(" out of 4194317):"), std::string::npos) << texts.total;
}

TEST_F(UploadLookTest, AFileAllSentThatTheServerIsStillTakingIn)
{
  WriteFile(Gallery() + "/Images/big_2.jpg", std::string(512 * 1024, 'b'));
  test_support::TempFolder control("upload-hold");
  const std::string release = control.File("release");
  // Its side takes the whole photo in; it reads none of it until released.
  ftp_test::PyFtpServer server({{"photographer", "secret", "elradfmw", Home()}},
                               {"--rcvbuf", std::to_string(2 << 20), "--hold", "big_2.jpg:0:" + release});
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  bool written = false;
  loop_script::LoopScript script({
      [&] { return PressUpload(server.Port()); },
      [&] {
        HWND d = UploadDialog();
        if (!boxes.Requests().empty() || IsIdle(d)) {
          ADD_FAILURE() << "the upload ended without the wait being shown";
          loop_script::Key(VK_ESCAPE);
          return true;
        }
        if (loop_script::ItemText(d, IDC_FTP_STATUS).rfind("Waiting", 0) != 0)
          return false;
        UpdateWindow(d);
        written = WriteLook("upload-awaiting-server.png", AroundWindows({d}));
        WriteFile(release, "");
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(written);
}

// A resume waiting for an earlier transfer of its file shows the seconds
// and the bound of the wait, and on the file's bar the server's copy as it
// grows; once the wait is over, the file's own progress. The dialog is
// told as the upload thread tells it.
TEST_F(UploadLookTest, AResumeWaitingForAnEarlierTransferShowsItsWaitAndTheCopy)
{
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  bool written = false;
  const auto status = [](HWND d) { return loop_script::ItemText(d, IDC_FTP_STATUS); };
  const auto bar = [](HWND d) { return SendMessage(GetDlgItem(d, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0); };
  const std::string waiting = "Waiting for an earlier transfer of filmstrip.css: ";
  // Two looks at the copy: its bytes and the seconds waited, as told.
  const struct Look {
    LRESULT copy;
    int waited;
  } looks[] = {{1000, 6}, {3000, 8}};
  const auto tell = [&](const Look& look) {
    dialog.OnFileAwaitingEarlierTransfer("filmstrip.css", look.copy);
    dialog.OnFileWaitSeconds(look.waited, 600);
    // The wait's slices tell that nothing of the file moved.
    dialog.OnFileProgress(0);
  };
  const auto shown = [&](const Look& look) {
    HWND d = UploadDialog();
    return status(d) == waiting + std::to_string(look.waited) + " s of at most 10 min" && bar(d) == look.copy;
  };
  loop_script::LoopScript script({
      [&] {
        if (!UploadDialog())
          return false;
        dialog.SetTotal(12000);
        dialog.OnFileStart("filmstrip.css", 4000);
        tell(looks[0]);
        return true;
      },
      [&] {
        if (!shown(looks[0]))
          return false;
        UpdateWindow(UploadDialog());
        written = WriteLook("upload-awaiting-earlier.png", AroundWindows({UploadDialog()}));
        tell(looks[1]);
        return true;
      },
      [&] {
        if (!shown(looks[1]))
          return false;
        dialog.OnFileEarlierTransferEnded("filmstrip.css");
        return true;
      },
      [&] {
        HWND d = UploadDialog();
        if (status(d) != "Uploading filmstrip.css (0 out of 4000)")
          return false;
        EXPECT_EQ(bar(d), 0);
        dialog.OnFileProgress(3000);
        return true;
      },
      [&] {
        HWND d = UploadDialog();
        if (status(d) != "Uploading filmstrip.css (3000 out of 4000)")
          return false;
        EXPECT_EQ(bar(d), 3000);
        loop_script::Key(VK_ESCAPE);
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(written);
  EXPECT_TRUE(boxes.Requests().empty());
}

// Cancel against a server that has gone silent: the upload ends only once
// its answers have been waited for, and the dialog says at once that it is
// cancelling; then it is idle, and a cancel shows no box.
TEST_F(UploadLookTest, CancelSaysAtOnceThatTheUploadIsCancelling)
{
  WriteFile(Gallery() + "/a.txt", "a");
  // Silent from the first SIZE on, QUIT included.
  ftp_test::ScriptedServer server(
      {"220 ready\r\n"},
      {{"331 Password\r\n"}, {"230 In\r\n"}, {"250 /\r\n"}, {"250 /\r\n"}, {"250 /\r\n"}, {"200 I\r\n"}, {}, {}, {}});
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  bool written = false;
  loop_script::LoopScript script({
      [&] { return PressUpload(server.Port()); },
      [&] {
        HWND d = UploadDialog();
        if (!dialog.IsUploading())
          return false;
        HWND cancel = GetDlgItem(d, IDC_FTP_CANCEL_UPLOAD);
        SendMessage(d, WM_COMMAND, MAKEWPARAM(IDC_FTP_CANCEL_UPLOAD, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        // Before the upload thread has had a word in.
        EXPECT_EQ(loop_script::ItemText(d, IDC_FTP_STATUS), "Cancelling the upload...");
        UpdateWindow(d);
        written = WriteLook("upload-cancelling.png", AroundWindows({d}));
        return true;
      },
      [&] {
        HWND d = UploadDialog();
        if (!IsIdle(d) || dialog.IsUploading())
          return false;
        EXPECT_EQ(loop_script::ItemText(d, IDC_FTP_STATUS), "");
        loop_script::Key(VK_ESCAPE);
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(written);
  EXPECT_TRUE(boxes.Requests().empty());
  const std::vector<std::string> commands = server.Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands.back(), "QUIT");
}

// The box the upload thread shows over the dialog, once it is up.
HWND OwnedBox(HWND owner)
{
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char name[16] = "";
    if (w != owner && GetWindow(w, GW_OWNER) == owner && IsWindowVisible(w) && GetClassName(w, name, sizeof name) &&
        std::string(name) == "#32770")
      return w;
  }
  return nullptr;
}

// The boxes an upload ends with when the server refuses a step, each over
// the dialog as the user sees it: a folder it would not make, a user who may
// neither make folders nor write files (the folders first, the files past
// the tenth line counted), a step back out of a folder refused while files
// were still to come, and the same after the last file.
TEST_F(UploadLookTest, TheBoxesOfStepsTheServerRefused)
{
  std::vector<std::string> manyFiles;
  std::string manyLines = "Files not uploaded: 17 of 17.";
  for (const char* folder : {"Images", "Misc", "Thumbs"}) {
    manyFiles.push_back(std::string(folder) + "/photo1.jpg");
    manyLines += std::string(" The server refused to make the folder ") + folder + ": 550 Not enough privileges.";
  }
  for (int i = 10; i < 24; ++i) {
    manyFiles.push_back("image" + std::to_string(i) + ".html");
    if (i < 17)
      manyLines += " image" + std::to_string(i) +
                   ".html: the server answered \"550 Not enough privileges.\" when the transfer was to start.";
  }
  manyLines += " and 7 more files.";
  struct Case {
    const char* look;
    std::string permissions;
    std::vector<std::string> extra;
    std::vector<std::string> files;
    INT_PTR result;
    std::string text;
  } cases[] = {
      // Files may be written, folders not made.
      {"upload-folder-refused.png",
       "elrw",
       {},
       {"index.html", "Images/photo1.jpg", "Images/photo2.jpg"},
       IDCANCEL,
       "Files not uploaded: 2 of 3. The server refused to make the folder Images: 550 Not enough privileges."},
      {"upload-no-rights.png", "elr", {}, manyFiles, IDCANCEL, manyLines},
      {"upload-step-back-refused.png",
       "elradfmw",
       {"--refuse", "CDUP"},
       {"index.html", "Images/photo1.jpg", "Thumbs/photo1.jpg"},
       IDCANCEL,
       "Files not uploaded: 1 of 3. The server refused to leave the folder Images: 550 Not now."},
      {"upload-last-step-refused.png",
       "elradfmw",
       {"--refuse", "CDUP"},
       {"index.html", "Images/photo1.jpg"},
       IDOK,
       "The gallery was successfully uploaded Every file arrived; the server refused only the last step, leaving "
       "the folder Images: 550 Not now."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    for (const std::string& folder : {Gallery(), Home()})
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
    for (const std::string& file : c.files)
      WriteFile(Gallery() + "/" + file, "bytes of " + file);
    ftp_test::PyFtpServer server({{"user", "secret", c.permissions, Home()}}, c.extra);
    bool written = false;
    std::string boxText;
    // The box itself is shown, as the user sees it.
    MessageBoxHandler guard = SetMessageBoxHandler(nullptr);
    CUploadFtpDlg dialog;
    dialog.SetLocalFolder(Gallery().c_str());
    HWND box = nullptr;
    const std::vector<loop_script::LoopScript::Step> steps{
        [&] {
          HWND d = UploadDialog();
          if (!d)
            return false;
          Fill(d, "127.0.0.1", std::to_string(server.Port()), "user", "secret", "/");
          loop_script::Click(GetDlgItem(d, IDC_FTP_UPLOAD));
          return true;
        },
        [&] { return (box = OwnedBox(dialog.m_hWnd)) != nullptr; },
        [&] {
          // A tick later, painted; the longest text is the message.
          for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char text[4096] = "";
            GetWindowText(child, text, sizeof text);
            if (std::string(text).size() > boxText.size())
              boxText = text;
          }
          written = WriteLook(c.look, AroundWindows({dialog.m_hWnd, box}));
          PostMessage(box, WM_COMMAND, IDOK, 0);
          return true;
        },
        // A success closes the dialog by itself; it never comes back to idle.
        [&] {
          HWND d = dialog.m_hWnd;
          if (!IsIdle(d) || dialog.IsUploading())
            return false;
          loop_script::Click(GetDlgItem(d, IDCANCEL));
          return true;
        },
    };
    loop_script::LoopScript script(steps);
    EXPECT_EQ(dialog.DoModal(), c.result);
    SetMessageBoxHandler(std::move(guard));
    EXPECT_TRUE(written);
    // The box wraps its long lines.
    std::replace(boxText.begin(), boxText.end(), '\n', ' ');
    EXPECT_EQ(boxText, c.text);
  }
}

// Resume over a copy on the server larger than the file: nothing is sent,
// the copy stays, and the box names both sizes and what replaces it.
TEST_F(UploadLookTest, AResumeOverALargerCopyNamesBothSizes)
{
  const std::string photo(512 * 1024, 'p');
  WriteFile(Gallery() + "/big.jpg", photo);
  const std::string copy = Home() + "/big.jpg";
  const std::string larger(600 * 1024, 'q');
  WriteFile(copy, larger);
  ftp_test::PyFtpServer server({{"photographer", "secret", "elradfmw", Home()}});
  MessageBoxHandler guard = SetMessageBoxHandler(nullptr);
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  HWND box = nullptr;
  std::string boxText;
  bool written = false;
  const std::vector<loop_script::LoopScript::Step> steps{
      [&] { return PressUpload(server.Port()); },
      [&] {
        HWND q = ExistsDialog();
        if (!q)
          return false;
        loop_script::Click(GetDlgItem(q, IDC_RESUME_FILE));
        return true;
      },
      [&] { return (box = OwnedBox(dialog.m_hWnd)) != nullptr; },
      [&] {
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
          char text[4096] = "";
          GetWindowText(child, text, sizeof text);
          if (std::string(text).size() > boxText.size())
            boxText = text;
        }
        written = WriteLook("upload-copy-larger.png", AroundWindows({dialog.m_hWnd, box}));
        PostMessage(box, WM_COMMAND, IDOK, 0);
        return true;
      },
      [&] {
        HWND d = dialog.m_hWnd;
        if (!IsIdle(d) || dialog.IsUploading())
          return false;
        loop_script::Click(GetDlgItem(d, IDCANCEL));
        return true;
      },
  };
  loop_script::LoopScript script(steps);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  SetMessageBoxHandler(std::move(guard));
  EXPECT_TRUE(written);
  std::replace(boxText.begin(), boxText.end(), '\n', ' ');
  EXPECT_EQ(boxText, "Files not uploaded: 1 of 1. big.jpg: the server's copy has 614400 bytes, more than the file's "
                     "524288; it was left as it is, and Overwrite replaces it.");
  EXPECT_TRUE(ReadFile(copy) == larger);
}

} // namespace
