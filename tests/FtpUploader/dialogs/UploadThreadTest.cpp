#include "tests/FtpUploader/dialogs/UploadDialogTestSupport.h"

#include "platform/base/Clock.h"
#include "platform/base/Threads.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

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
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}}, {"--hold", "big.bin:1048576:" + release});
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
  // Never tried once the connection is lost, and counted all the same.
  WriteFile(Gallery() + "/zz1.txt", "later");
  WriteFile(Gallery() + "/zz2.txt", "last");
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
    // Lost while the file went out or while its confirmation was awaited;
    // never the server's preliminary reply as the cause.
    const std::string& text = requests[0].text;
    EXPECT_EQ(text.rfind("Files not uploaded: 3 of 4.\nbig.bin: the server closed the connection ", 0), 0u) << text;
    EXPECT_NE(text.find(" It is left partly written on the server; Resume completes it."), std::string::npos) << text;
    // The two files never tried are counted after the one named.
    EXPECT_EQ(text.substr(text.find("\n", text.find("big.bin"))), "\nand 2 more files.") << text;
    EXPECT_EQ(std::filesystem::file_size(Home() + "/big.bin"), std::uintmax_t{1048576});
  }
  // The success box shows the whole gallery sent, though the resumed files
  // sent only what was missing.
  const std::int64_t total = 10 + static_cast<std::int64_t>(big.size()) + 5 + 4;
  std::string totalShown;
  LRESULT barShown = -1;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  // Called on the upload thread, which has no active window of its own.
  RecordedBoxes boxes([&](const MessageBoxRequest& request) {
    HWND window = dialog.GetSafeHwnd();
    char text[128] = {};
    GetWindowText(GetDlgItem(window, IDC_FTP_TOTAL), text, sizeof text);
    totalShown = text;
    barShown = SendMessage(GetDlgItem(window, IDC_FTP_TOTAL_PROGRESS), PBM_GETPOS, 0, 0);
    return RecordedBoxes::GoingOnAnswer(request);
  });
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
  EXPECT_EQ(totalShown, "Total progress (" + std::to_string(total) + " out of " + std::to_string(total) + "):");
  EXPECT_EQ(barShown, total);
  EXPECT_TRUE(ReadFile(Home() + "/big.bin") == big);
  EXPECT_EQ(ReadFile(Home() + "/a.txt"), "first file");
}

// --- A server that is still taking a file in ---

// The server's side takes the whole file in (a receive buffer of 2 MB) and
// the server reads none of it until released: the file is all acknowledged,
// and its last state is the wait for the server, with the bar full. Cancel
// ends that wait, and the dialog is idle again while the server still holds
// the file; otherwise the upload completes once the server has it.
TEST_F(UploadDialogTest, TheLastStateOfAFileIsTheWaitForTheServerWhichCancelEnds)
{
  const std::string photo(512 * 1024, 'q');
  WriteFile(Gallery() + "/big.bin", photo);
  WriteFile(Gallery() + "/z.txt", "last file");
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "released");
    test_support::TempFolder home("upload-held-home");
    test_support::TempFolder control("upload-hold");
    const std::string release = control.File("release");
    ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", home.Path().string()}},
                                 {"--rcvbuf", std::to_string(2 << 20), "--hold", "big.bin:0:" + release});
    RecordedBoxes boxes;
    CUploadFtpDlg dialog;
    dialog.SetLocalFolder(Gallery().c_str());
    bool waitShown = false;
    LoopScript script({
        StartUpload(server.Port()),
        [&] {
          HWND d = UploadDialog();
          if (!boxes.Requests().empty() || IsIdle(d)) {
            ADD_FAILURE() << "the upload ended without the wait being shown";
            Key(VK_ESCAPE);
            return true;
          }
          // Then with the seconds waited and the patience.
          if (ItemText(d, IDC_FTP_STATUS).rfind("Waiting for the server to take the rest of big.bin: ", 0) != 0)
            return false;
          EXPECT_NE(ItemText(d, IDC_FTP_STATUS).find(" s of at most "), std::string::npos);
          waitShown = true;
          EXPECT_EQ(SendMessage(GetDlgItem(d, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0),
                    static_cast<LRESULT>(photo.size()));
          EXPECT_EQ(ItemText(d, IDC_FTP_TOTAL), "Total progress (524288 out of 524297):");
          if (cancel)
            Click(GetDlgItem(d, IDC_FTP_CANCEL_UPLOAD));
          else
            WriteFile(release, "");
          return true;
        },
        [&] {
          HWND d = UploadDialog();
          if (!cancel || !d || !IsIdle(d) || dialog.IsUploading())
            return !cancel;
          // Ended by the cancel, not by the server: it holds the file still.
          EXPECT_FALSE(std::filesystem::exists(release));
          EXPECT_EQ(ItemText(d, IDC_FTP_STATUS), "");
          Key(VK_ESCAPE);
          return true;
        },
    });
    EXPECT_EQ(dialog.DoModal(), cancel ? IDCANCEL : IDOK);
    EXPECT_TRUE(waitShown);
    if (cancel) {
      EXPECT_TRUE(boxes.Requests().empty());
      EXPECT_FALSE(std::filesystem::exists(home.File("z.txt")));
      continue;
    }
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, "The gallery was successfully uploaded");
    EXPECT_TRUE(ReadFile(home.File("big.bin")) == photo);
    EXPECT_EQ(ReadFile(home.File("z.txt")), "last file");
  }
}

// --- Progress ---

// Counts the messages that reach some windows of this thread, by subclassing
// them; one at a time.
class MessageCount {
public:
  MessageCount() { tCurrent = this; }
  ~MessageCount()
  {
    for (const auto& [window, super] : supers_)
      if (IsWindow(window))
        SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    tCurrent = nullptr;
  }
  MessageCount(const MessageCount&) = delete;
  MessageCount& operator=(const MessageCount&) = delete;

  void Watch(HWND window)
  {
    supers_[window] =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Count)));
  }
  int operator()(HWND window, UINT message) const
  {
    const auto found = counts_.find({window, message});
    return found == counts_.end() ? 0 : found->second;
  }
  // What woke the dialog to show the progress: the upload thread's messages
  // and the timers.
  int Wakes(HWND dialog) const { return (*this)(dialog, CUploadFtpDlg::UpdateDataMessage) + (*this)(dialog, WM_TIMER); }

private:
  static LRESULT Count(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
  {
    ++tCurrent->counts_[{window, message}];
    return CallWindowProc(tCurrent->supers_.at(window), window, message, wParam, lParam);
  }

  static inline MessageCount* tCurrent = nullptr;
  std::map<HWND, WNDPROC> supers_;
  std::map<std::pair<HWND, UINT>, int> counts_;
};

// The dialog, its progress fields and bars, and fields the upload never
// changes: their handles by id, the dialog's by 0, kept for the counts after
// the dialog has gone.
std::map<int, HWND> WatchUploadWindows(MessageCount& count, HWND dialog)
{
  std::map<int, HWND> windows{{0, dialog}};
  for (int id : {IDC_FTP_STATUS, IDC_FTP_TOTAL, IDC_FTP_FILE_PROGRESS, IDC_FTP_TOTAL_PROGRESS, IDC_FTP_LOGIN,
                 IDC_FTP_PATH, IDC_FTP_PORT})
    windows[id] = GetDlgItem(dialog, id);
  for (const auto& [id, window] : windows)
    count.Watch(window);
  return windows;
}

// Runs `work` on a thread of its own and returns when it has ended,
// answering meanwhile what the thread sends to this one.
void RunOnAnotherThread(std::function<void()> work)
{
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID argument) -> DWORD {
        (*static_cast<std::function<void()>*>(argument))();
        return 0;
      },
      &work, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  CloseHandle(thread);
}

TEST_F(UploadDialogTest, AnUploadOfManyBlocksSetsTheFieldsOncePerWakeAndEndsOnTheTotals)
{
  constexpr int kBlocks = 4096;
  WriteFile(Gallery() + "/a.txt", "first file");
  WriteFile(Gallery() + "/b.txt", "second file");
  const std::string photo(kBlocks * 2048, 'p');
  WriteFile(Gallery() + "/photo.bin", photo);
  const std::int64_t total = 10 + 11 + static_cast<std::int64_t>(photo.size());
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}});

  struct AtTheEnd {
    std::string status, total;
    LRESULT filePosition = -1, totalPosition = -1;
  } atTheEnd;
  std::uint64_t pressedAt = 0, endedAt = 0;
  // Taken on the upload thread while it shows its success.
  RecordedBoxes boxes([&](const MessageBoxRequest& request) {
    endedAt = ClockMilliseconds();
    char text[256] = "";
    GetDlgItemText(request.owner, IDC_FTP_STATUS, text, sizeof text);
    atTheEnd.status = text;
    GetDlgItemText(request.owner, IDC_FTP_TOTAL, text, sizeof text);
    atTheEnd.total = text;
    atTheEnd.filePosition = SendMessage(GetDlgItem(request.owner, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0);
    atTheEnd.totalPosition = SendMessage(GetDlgItem(request.owner, IDC_FTP_TOTAL_PROGRESS), PBM_GETPOS, 0, 0);
    return IDOK;
  });
  MessageCount count;
  std::map<int, HWND> w;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  // Watched from the press on, which this thread takes after the step.
  LoopScript script({[&, start = StartUpload(server.Port())] {
    pressedAt = ClockMilliseconds();
    if (!start())
      return false;
    w = WatchUploadWindows(count, UploadDialog());
    return true;
  }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(boxes.Requests()[0].text, "The gallery was successfully uploaded");
  EXPECT_TRUE(ReadFile(Home() + "/photo.bin") == photo);

  EXPECT_EQ(atTheEnd.status, "Disconnected.");
  EXPECT_EQ(atTheEnd.total, "Total progress (" + std::to_string(total) + " out of " + std::to_string(total) + "):");
  EXPECT_EQ(atTheEnd.filePosition, static_cast<LRESULT>(photo.size()));
  EXPECT_EQ(atTheEnd.totalPosition, static_cast<LRESULT>(total));

  // The dialog shows at most once per wake, and the wakes come by the
  // interval, not by the block: a wake waits for the showing of the one
  // before, and a showing for the interval since the last, however long
  // the upload took on a busy machine (half the interval here, for timers
  // that fire a little early).
  ASSERT_EQ(w.size(), 8u);
  const int wakes = count.Wakes(w[0]);
  EXPECT_GE(wakes, 1);
  ASSERT_GE(endedAt, pressedAt);
  EXPECT_LE(static_cast<std::uint64_t>(wakes), (endedAt - pressedAt) / (CUploadFtpDlg::kShowInterval / 2) + 3);
  EXPECT_GE(count(w[IDC_FTP_STATUS], WM_SETTEXT), 1);
  EXPECT_LE(count(w[IDC_FTP_STATUS], WM_SETTEXT), wakes);
  EXPECT_LE(count(w[IDC_FTP_TOTAL], WM_SETTEXT), wakes);
  for (int bar : {IDC_FTP_FILE_PROGRESS, IDC_FTP_TOTAL_PROGRESS}) {
    EXPECT_GE(count(w[bar], PBM_SETPOS), 1) << bar;
    EXPECT_LE(count(w[bar], PBM_SETPOS), wakes) << bar;
    EXPECT_LE(count(w[bar], PBM_SETRANGE32), wakes) << bar;
  }
  for (int field : {IDC_FTP_LOGIN, IDC_FTP_PATH, IDC_FTP_PORT})
    EXPECT_EQ(count(w[field], WM_SETTEXT), 0) << field;
}

TEST_F(UploadDialogTest, ReportsComingFastAreShownTogetherAndTheLastWithinTheInterval)
{
  win_test::TestClock clock;
  constexpr int kBlocks = 3000;
  constexpr std::int64_t kFile = std::int64_t{kBlocks} * 2048;
  MessageCount count;
  HWND d = nullptr;
  std::uint64_t firstShownBy = 0;
  int triesForTheLast = 0;
  std::uint64_t lastShownAfter = 0;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  LoopScript script({
      [&] {
        d = UploadDialog();
        if (!d)
          return false;
        (void)WatchUploadWindows(count, d);
        // Two files' blocks reported while this thread is busy.
        RunOnAnotherThread([&] {
          dialog.SetTotal(2 * kFile + 2048);
          for (const char* name : {"a.jpg", "b.jpg"}) {
            dialog.OnFileStart(name, kFile);
            for (int block = 1; block <= kBlocks; ++block)
              dialog.OnFileProgress(std::int64_t{block} * 2048);
            dialog.OnFileDone(name);
          }
        });
        return true;
      },
      [&] {
        // The one wake they made has been taken by now, and shown the last.
        EXPECT_EQ(count.Wakes(d), 1);
        EXPECT_EQ(ItemText(d, IDC_FTP_STATUS),
                  "Uploading b.jpg (" + std::to_string(kFile) + " out of " + std::to_string(kFile) + ")");
        EXPECT_EQ(ItemText(d, IDC_FTP_TOTAL), "Total progress (" + std::to_string(2 * kFile) + " out of " +
                                                  std::to_string(2 * kFile + 2048) + "):");
        EXPECT_EQ(SendMessage(GetDlgItem(d, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0), kFile);
        EXPECT_EQ(SendMessage(GetDlgItem(d, IDC_FTP_TOTAL_PROGRESS), PBM_GETPOS, 0, 0), 2 * kFile);
        EXPECT_EQ(count(GetDlgItem(d, IDC_FTP_STATUS), WM_SETTEXT), 1);
        EXPECT_EQ(count(GetDlgItem(d, IDC_FTP_TOTAL), WM_SETTEXT), 1);
        // One more block right after, then the transfer stands.
        firstShownBy = ClockMilliseconds();
        RunOnAnotherThread([&] {
          dialog.OnFileStart("c.jpg", 4096);
          dialog.OnFileProgress(2048);
        });
        return true;
      },
      [&] {
        ++triesForTheLast;
        if (ItemText(d, IDC_FTP_STATUS) != "Uploading c.jpg (2048 out of 4096)")
          return false;
        lastShownAfter = ClockMilliseconds() - firstShownBy;
        EXPECT_EQ(SendMessage(GetDlgItem(d, IDC_FTP_FILE_PROGRESS), PBM_GETPOS, 0, 0), 2048);
        Key(VK_ESCAPE);
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(script.Finished());
  // Not before the interval since the last showing has passed, and as soon
  // as it has, though nothing more is reported.
  EXPECT_GT(triesForTheLast, 1);
  EXPECT_GE(lastShownAfter, CUploadFtpDlg::kShowInterval - 10);
  EXPECT_LE(lastShownAfter, CUploadFtpDlg::kShowInterval + 20);
}

// --- Threading ---

// The server stops reading after the first megabyte and takes no more into
// its small receive buffer; the quit comes while the transfer stands still,
// and the thread sees it within its standing slice. The server is let go on
// only once the dialog has ended, so the thread cannot finish the file: what
// the server holds when DoModal returns tells whether the thread had ended
// its session by then, as it must, or was still to do so.
TEST_F(UploadDialogTest, QuitDuringAnUploadEndsTheDialogOnlyAfterTheThread)
{
  WriteFile(Gallery() + "/big.bin", std::string(8 << 20, 'b'));
  test_support::TempFolder control("upload-hold");
  const std::string release = control.File("release");
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}},
                               {"--rcvbuf", std::to_string(64 << 10), "--hold", "big.bin:1048576:" + release});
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
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), -1);
  // Read before the server is let go on: the QUIT is there only if the
  // thread sent it, and had its answer, before the dialog ended.
  const std::vector<std::string> commands = server.Commands();
  WriteFile(release, "");
  DrainQuit();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "QUIT");
  EXPECT_FALSE(dialog.IsUploading());
  EXPECT_TRUE(boxes.Requests().empty());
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
