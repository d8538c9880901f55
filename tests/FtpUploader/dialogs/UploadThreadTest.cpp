#include "tests/FtpUploader/dialogs/UploadDialogTestSupport.h"

#include "platform/base/Threads.h"
#include "platform/win/Input.h"

#include <algorithm>
#include <functional>

namespace {

using namespace upload_test;
using loop_script::Click;
using loop_script::ItemText;
using loop_script::Key;
using loop_script::LoopScript;

std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

// The step that opens the dialog on the server and presses Upload.
LoopScript::Step StartUpload(std::uint16_t port, const std::string& path = "/")
{
  return [port, path] {
    HWND d = UploadDialog();
    if (!d)
      return false;
    Fill(d, "127.0.0.1", std::to_string(port), "user", "secret", path);
    Click(GetDlgItem(d, IDC_FTP_UPLOAD));
    return true;
  };
}

void DrainQuit()
{
  MSG quit{};
  while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

// --- The file-exists question through real uploads ---

class FileExistsUploadTest : public UploadDialogTest {
protected:
  FileExistsUploadTest()
  {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      WriteFile(Gallery() + "/" + name, std::string("new ") + name + std::string(100, 'n'));
      WriteFile(Home() + "/" + name, std::string("old ") + name);
    }
    WriteFile(Gallery() + "/sub/d.txt", "fresh");
  }
};

TEST_F(FileExistsUploadTest, AnswersDecideEachFileAndOnlyApplyForAllIsRemembered)
{
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}});
  enum Answer { kOverwriteAll, kSkip, kEnterThenSkip, kCancelChecked, kEscape };
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    INT_PTR result;
    // What a.txt, b.txt and c.txt on the server hold afterwards: true for the
    // gallery's bytes.
    bool replaced;
  } cases[] = {
      {"overwrite all", {kOverwriteAll}, IDOK, true},
      {"skip each", {kEnterThenSkip, kSkip, kSkip}, IDOK, false},
      {"cancel with the box checked", {kCancelChecked}, IDCANCEL, false},
      {"escape", {kEscape}, IDCANCEL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      WriteFile(Home() + "/" + name, std::string("old ") + name);
    std::filesystem::remove_all(Home() + "/sub");
    const std::size_t logged = server.Commands().size();
    RecordedBoxes boxes;
    CUploadFtpDlg dialog;
    dialog.SetLocalFolder(Gallery().c_str());
    std::vector<std::string> asked;
    bool enterIgnored = false;
    std::vector<LoopScript::Step> steps{StartUpload(server.Port())};
    for (Answer answer : c.answers) {
      steps.push_back([&asked, answer] {
        HWND q = ExistsDialog();
        if (!q)
          return false;
        asked.push_back(ItemText(q, IDC_EXISTING_FILE));
        switch (answer) {
        case kOverwriteAll:
          Click(GetDlgItem(q, IDC_APPLY_FOR_ALL));
          Click(GetDlgItem(q, IDC_OVERWRITE_FILE));
          break;
        case kCancelChecked:
          Click(GetDlgItem(q, IDC_APPLY_FOR_ALL));
          Click(GetDlgItem(q, IDCANCEL));
          break;
        case kEscape:
          Key(VK_ESCAPE);
          break;
        case kEnterThenSkip:
          Key(VK_RETURN);
          break;
        case kSkip:
          Click(GetDlgItem(q, IDC_SKIP_FILE));
          break;
        }
        return true;
      });
      if (answer == kEnterThenSkip)
        steps.push_back([&enterIgnored] {
          HWND q = ExistsDialog();
          enterIgnored = q != nullptr;
          if (q)
            Click(GetDlgItem(q, IDC_SKIP_FILE));
          return true;
        });
    }
    if (c.result == IDCANCEL)
      steps.push_back([&] {
        HWND d = UploadDialog();
        if (!d || !IsIdle(d) || dialog.IsUploading())
          return false;
        EXPECT_EQ(FileExistsDialog::RememberedAction(), 0);
        Click(GetDlgItem(d, IDCANCEL));
        return true;
      });
    LoopScript script(steps);
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(asked.size(), c.answers.size());
    if (!asked.empty()) {
      EXPECT_NE(asked[0].find("a.txt"), std::string::npos) << asked[0];
    }
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      EXPECT_EQ(ReadFile(Home() + "/" + name) == ReadFile(Gallery() + "/" + name), c.replaced) << name;
    const auto requests = boxes.Requests();
    if (c.result == IDOK) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].text, "The gallery was successfully uploaded");
      EXPECT_EQ(ReadFile(Home() + "/sub/d.txt"), "fresh");
    } else {
      EXPECT_TRUE(requests.empty());
    }
    if (std::string(c.name) == "skip each") {
      EXPECT_TRUE(enterIgnored);
    }
    const auto commands = server.CommandsThrough("QUIT");
    const std::vector<std::string> run(commands.begin() + static_cast<std::ptrdiff_t>(logged), commands.end());
    EXPECT_EQ(CountStarting(run, "STOR"), c.replaced ? 4u : (c.result == IDOK ? 1u : 0u));
  }
  // The next upload asks again, though the first row remembered its answer.
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    WriteFile(Home() + "/" + name, std::string("old ") + name);
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  bool asked = false;
  LoopScript script({StartUpload(server.Port()),
                     [&] {
                       HWND q = ExistsDialog();
                       if (!q)
                         return false;
                       asked = true;
                       Click(GetDlgItem(q, IDCANCEL));
                       return true;
                     },
                     [&] {
                       HWND d = UploadDialog();
                       if (!d || !IsIdle(d) || dialog.IsUploading())
                         return false;
                       Click(GetDlgItem(d, IDCANCEL));
                       return true;
                     }});
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(asked);
}

// --- Cancel while a file is part-sent, then resume ---

TEST_F(UploadDialogTest, CancelStopsMidFileAndResumeCompletesTheGallery)
{
  WriteFile(Gallery() + "/a.txt", "first file");
  std::string big(32 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7 + (i >> 13));
  WriteFile(Gallery() + "/big.bin", big);
  WriteFile(Gallery() + "/z.txt", "last file");
  test_support::TempFolder control("upload-hold");
  const std::string release = control.File("release");
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}},
                               {"--hold", "big.bin:1048576:" + release});
  {
    RecordedBoxes boxes;
    CUploadFtpDlg dialog;
    dialog.SetLocalFolder(Gallery().c_str());
    bool partSent = false;
    LoopScript script({
        StartUpload(server.Port(), "gallery/web"),
        [&] {
          HWND d = UploadDialog();
          HWND bar = GetDlgItem(d, IDC_FTP_FILE_PROGRESS);
          if (ItemText(d, IDC_FTP_STATUS).find("big.bin") == std::string::npos ||
              SendMessage(bar, PBM_GETPOS, 0, 0) <= 0)
            return false;
          partSent = true;
          // Esc, the close box and Alt+F4 close nothing while the thread runs.
          Key(VK_ESCAPE);
          PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0);
          win::InjectKey(VK_MENU, true);
          Key(VK_F4);
          win::InjectKey(VK_MENU, false);
          return true;
        },
        [&] {
          HWND d = UploadDialog();
          EXPECT_NE(d, nullptr);
          EXPECT_TRUE(dialog.IsUploading());
          Click(GetDlgItem(d, IDC_FTP_CANCEL_UPLOAD));
          WriteFile(release, "");
          return true;
        },
        [&] {
          HWND d = UploadDialog();
          if (!d || !IsIdle(d) || dialog.IsUploading())
            return false;
          EXPECT_EQ(SendMessage(GetDlgItem(d, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0), 0);
          EXPECT_EQ(SendMessage(GetDlgItem(d, IDC_FTP_TOTAL_PROGRESS), PBM_GETPOS, 0, 0), 0);
          EXPECT_EQ(ItemText(d, IDC_FTP_STATUS), "");
          EXPECT_EQ(ItemText(d, IDC_FTP_PATH), "gallery/web");
          Key(VK_ESCAPE);
          return true;
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(partSent);
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(server.CommandsThrough("QUIT").back(), "QUIT");
    const auto partial = std::filesystem::file_size(Home() + "/gallery/web/big.bin");
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, big.size());
  }
  const std::size_t logged = server.Commands().size();
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  int questions = 0;
  LoopScript script({
      StartUpload(server.Port(), "gallery/web"),
      [&] {
        HWND q = ExistsDialog();
        if (!q)
          return false;
        ++questions;
        EXPECT_NE(ItemText(q, IDC_EXISTING_FILE).find("a.txt"), std::string::npos);
        Click(GetDlgItem(q, IDC_APPLY_FOR_ALL));
        Click(GetDlgItem(q, IDC_RESUME_FILE));
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(questions, 1);
  const auto requests = boxes.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, "The gallery was successfully uploaded");
  EXPECT_NE(requests[0].owner, nullptr);
  EXPECT_NE(requests[0].threadId, GetCurrentThreadId());
  const auto commands = server.CommandsThrough("QUIT");
  const std::vector<std::string> run(commands.begin() + static_cast<std::ptrdiff_t>(logged), commands.end());
  EXPECT_EQ(CountStarting(run, "APPE a.txt"), 1u);
  EXPECT_EQ(CountStarting(run, "APPE big.bin"), 1u);
  EXPECT_EQ(CountStarting(run, "STOR z.txt"), 1u);
  EXPECT_EQ(CountStarting(run, "STOR"), 1u);
  for (const char* name : {"a.txt", "big.bin", "z.txt"})
    EXPECT_TRUE(ReadFile(Home() + "/gallery/web/" + name) == ReadFile(Gallery() + "/" + name)) << name;
}

// --- A dropped connection ---

TEST_F(UploadDialogTest, ADroppedConnectionNamesTheFileAndResumeCompletesIt)
{
  WriteFile(Gallery() + "/a.txt", "first file");
  std::string big(4 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 13 + (i >> 11));
  WriteFile(Gallery() + "/big.bin", big);
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}}, {"--cut", "big.bin:1048576"});
  {
    RecordedBoxes boxes;
    CUploadFtpDlg dialog;
    dialog.SetLocalFolder(Gallery().c_str());
    LoopScript script({
        StartUpload(server.Port()),
        [&] { return !boxes.Requests().empty() && IsIdle(UploadDialog()) && !dialog.IsUploading(); },
        [&] {
          Key(VK_ESCAPE);
          return true;
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const auto requests = boxes.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text.rfind("Some files were not uploaded:\nbig.bin: ", 0), 0u) << requests[0].text;
    EXPECT_EQ(std::filesystem::file_size(Home() + "/big.bin"), std::uintmax_t{1048576});
  }
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  LoopScript script({
      StartUpload(server.Port()),
      [&] {
        HWND q = ExistsDialog();
        if (!q)
          return false;
        Click(GetDlgItem(q, IDC_APPLY_FOR_ALL));
        Click(GetDlgItem(q, IDC_RESUME_FILE));
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(ReadFile(Home() + "/big.bin") == big);
  EXPECT_EQ(ReadFile(Home() + "/a.txt"), "first file");
}

// --- Threading ---

TEST_F(UploadDialogTest, QuitDuringAnUploadEndsTheDialogOnlyAfterTheThread)
{
  WriteFile(Gallery() + "/big.bin", std::string(8 << 20, 'b'));
  test_support::TempFolder control("upload-hold");
  const std::string release = control.File("release");
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}},
                               {"--hold", "big.bin:1048576:" + release});
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  LoopScript script({
      StartUpload(server.Port()),
      [&] {
        HWND d = UploadDialog();
        if (SendMessage(GetDlgItem(d, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0) <= 0)
          return false;
        PostQuitMessage(0);
        WriteFile(release, "");
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), -1);
  DrainQuit();
  EXPECT_FALSE(dialog.IsUploading());
  EXPECT_TRUE(boxes.Requests().empty());
  EXPECT_EQ(server.CommandsThrough("QUIT").back(), "QUIT");
  EXPECT_LT(std::filesystem::file_size(Home() + "/big.bin"), std::uintmax_t{8 << 20});
}

TEST_F(UploadDialogTest, DoubleClickOnUploadStartsOneUpload)
{
  WriteFile(Gallery() + "/index.html", "<html></html>");
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}});
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  LoopScript script({[&] {
    HWND d = UploadDialog();
    if (!d)
      return false;
    Fill(d, "127.0.0.1", std::to_string(server.Port()), "user", "secret", "/");
    Click(GetDlgItem(d, IDC_FTP_UPLOAD));
    Click(GetDlgItem(d, IDC_FTP_UPLOAD));
    return true;
  }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(CountStarting(server.CommandsThrough("QUIT"), "USER"), 1u);
  EXPECT_EQ(ReadFile(Home() + "/index.html"), "<html></html>");
}

} // namespace
