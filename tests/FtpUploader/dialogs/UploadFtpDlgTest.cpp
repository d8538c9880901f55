/*
 * Plays the upload dialog through its real modal loop and compares the texts it builds with the
 * exact wording expected. A played case first stores its settings, then makes the box recorder,
 * the dialog and the script, and only then calls DoModal, which blocks until a step closes the
 * dialog or an upload succeeds. The script's steps run inside that loop: one that returns false is
 * asked again, one that returns true gives way to the next. Results leave the steps through
 * variables captured by reference and are checked after DoModal. The text tests open no window and
 * hand made-up failure records straight to the dialog's text functions.
 */
#include "tests/FtpUploader/dialogs/UploadDialogTestSupport.h"

#include "model/MessageText.h"

#include <cerrno>
#include <functional>
#include <memory>

namespace {

using namespace upload_test;
using loop_script::Click;
using loop_script::ItemText;
using loop_script::Key;
using loop_script::LoopScript;

// A port nothing listens on any more.
std::string ClosedPort()
{
  // The probe holds the port only until this function returns; the number is read before its
  // destructor gives the port up. A connection tried afterwards is refused, which makes an upload
  // fail quickly and without a server.
  ftp_test::ScriptedServer probe({}, {});
  return std::to_string(probe.Port());
}

// --- Place ---

// The dialog and its question open centred over the window they come from,
// wherever that window is on the screen.
TEST_F(UploadDialogTest, TheDialogAndItsQuestionOpenCentredOverTheirOwner)
{
  // The owner spans 40 to 560 across and 30 to 450 down, so its centre is (300, 240). A dialog
  // centred on a 1024 by 768 screen would stand at (512, 384) and fail the test.
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "Wizard", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 30, 520, 420,
                             nullptr, nullptr));
  // The integer division drops half a pixel when a window's edges add up to an odd number, which
  // is why the centres below are compared with a tolerance of 1.
  const auto centre = [](HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  // Each case builds its dialog inside the call, so the object is made, run and destroyed while
  // the script for that case is alive.
  struct Case {
    const char* name;
    std::function<INT_PTR()> open;
  } cases[] = {
      {"upload dialog",
       [&] {
         CUploadFtpDlg dialog(&owner);
         dialog.SetLocalFolder(Gallery().c_str());
         return dialog.DoModal();
       }},
      {"file-exists question",
       [&] {
         FileExistsDialog question(&owner);
         question.SetFileName("index.html");
         return question.DoModal();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    LoopScript script({[&] {
      // Looks for the active window and not for a caption, so that one step serves both dialogs.
      // The owner may still be the active window before the dialog is up; the step then waits.
      HWND shown = ::GetActiveWindow();
      if (!shown || shown == owner.m_hWnd)
        return false;
      seen = true;
      // These checks do not stop the step when they fail: the Escape below must still be sent, or
      // DoModal would never return.
      EXPECT_EQ(::GetWindow(shown, GW_OWNER), owner.m_hWnd);
      const POINT at = centre(shown);
      const POINT over = centre(owner.m_hWnd);
      EXPECT_NEAR(at.x, over.x, 1);
      EXPECT_NEAR(at.y, over.y, 1);
      Key(VK_ESCAPE);
      return true;
    }});
    EXPECT_EQ(c.open(), IDCANCEL);
    // Without this flag a dialog that closed before the step had looked at it would pass with
    // nothing checked.
    EXPECT_TRUE(seen);
  }
  owner.DestroyWindow();
}

// --- History ---

std::vector<std::string> BoxEntries(HWND dialog)
{
  // CB_GETLBTEXT is told no buffer size, so this is only for boxes whose entries stay under 256
  // bytes with their end mark. The test with the one-megabyte entry asks for the count and the
  // text length instead.
  std::vector<std::string> entries;
  HWND box = GetDlgItem(dialog, IDC_FTP_SERVER);
  const int count = static_cast<int>(SendMessage(box, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[256] = "";
    SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.emplace_back(text);
  }
  return entries;
}

TEST_F(UploadDialogTest, HistoryShowsTheLastServerFirstAndKeepsTheOthersInOrder)
{
  // The uploads go to a closed port: only the history matters here.
  const std::string port = ClosedPort();
  struct Case {
    const char* name;
    std::string history;
    std::string typed;
    std::string shownFirst;
    std::vector<std::string> listed;
    std::string saved;
  } cases[] = {
      {"first use", "", "127.0.0.1", "ftp://", {}, "127.0.0.1;"},
      {"known server moves to the front",
       "a.example;127.0.0.1;c.example;",
       "127.0.0.1",
       "a.example",
       {"a.example", "127.0.0.1", "c.example"},
       "127.0.0.1;a.example;c.example;"},
      {"prefix kept", "a.example;", "ftp://127.0.0.1", "a.example", {"a.example"}, "ftp://127.0.0.1;a.example;"},
      {"empty parts dropped",
       ";;a.example;;b.example",
       "a.example",
       "a.example",
       {"a.example", "b.example"},
       "a.example;b.example;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSetting(AppSetting::FTPServerAddress, c.history);
    // The recorder has to exist before the upload fails, since it answers the error box that would
    // otherwise wait for a user inside the dialog's loop.
    RecordedBoxes boxes;
    CUploadFtpDlg dialog;
    dialog.SetLocalFolder(Gallery().c_str());
    std::string shown;
    std::vector<std::string> listed;
    LoopScript script({
        [&] {
          HWND d = UploadDialog();
          if (!d)
            return false;
          // Both are read before Fill overwrites the server field with the typed value.
          shown = ItemText(d, IDC_FTP_SERVER);
          listed = BoxEntries(d);
          Fill(d, c.typed, port, "user", "secret", "/");
          Click(GetDlgItem(d, IDC_FTP_UPLOAD));
          return true;
        },
        [&] { return !boxes.Requests().empty() && IsIdle(UploadDialog()); },
        [&] {
          // Reached once a box was recorded and the dialog is idle again. Idleness alone would
          // prove nothing, because the dialog is idle before the upload starts too.
          EXPECT_EQ(ItemText(UploadDialog(), IDC_FTP_SERVER), c.typed);
          // In the first-use case the list was empty when the dialog opened, so an entry here
          // shows that the box was filled anew from the saved history.
          EXPECT_EQ(BoxEntries(UploadDialog()).front(), c.typed);
          Key(VK_ESCAPE);
          return true;
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, c.shownFirst);
    EXPECT_EQ(listed, c.listed);
    // The dialog ended with IDCANCEL and the history is stored all the same: it is saved when the
    // upload starts, not when the dialog is accepted.
    EXPECT_EQ(StringSetting(AppSetting::FTPServerAddress), c.saved);
  }
}

// Enter has two meanings in the server box: with the list open it closes the list, and only with
// the list closed does it press the default button. The script types a text with no match, then
// one with matches, and presses Enter twice, looking at the dialog between the two.
TEST_F(UploadDialogTest, EnterInTheServerBoxClosesItsListFirstThenUploads)
{
  SetSetting(AppSetting::FTPServerAddress, "a.example;ab.example;");
  const std::string port = ClosedPort();
  RecordedBoxes boxes;
  CUploadFtpDlg dialog;
  dialog.SetLocalFolder(Gallery().c_str());
  bool listShown = false, listClosedAlone = false;
  LoopScript script({
      [&] {
        HWND d = UploadDialog();
        if (!d)
          return false;
        // The server is left empty and typed key by key afterwards, because a text set from the
        // program is not typing. The keys go to the window with the focus, so the edit part of the
        // box gets it first.
        Fill(d, "", port, "user", "secret", "/");
        ::SetFocus(dialog.ServerBox().EditWindow());
        loop_script::Type("127.0.0.1");
        return true;
      },
      [&] {
        // Nothing of the history matches: no list.
        EXPECT_FALSE(dialog.ServerBox().List().IsWindowVisible());
        // The field is emptied before the next key; otherwise the "a" would join the address typed
        // before and match nothing.
        SetDlgItemText(UploadDialog(), IDC_FTP_SERVER, "");
        loop_script::Type("a");
        return true;
      },
      [&] {
        // Waits until the list is up. An Enter sent earlier would find no list to close and start
        // the upload at once.
        if (!dialog.ServerBox().List().IsWindowVisible())
          return false;
        listShown = true;
        Key(VK_RETURN);
        return true;
      },
      [&] {
        // Looked at once, after the first Enter and before the second: the list must be gone with
        // no upload running and no box shown. The value is kept in a flag so that the script goes
        // on and closes the dialog even when it is false.
        listClosedAlone =
            !dialog.ServerBox().List().IsWindowVisible() && !dialog.IsUploading() && boxes.Requests().empty();
        Key(VK_RETURN);
        return true;
      },
      [&] { return !boxes.Requests().empty() && IsIdle(UploadDialog()) && !dialog.IsUploading(); },
      [&] {
        Key(VK_ESCAPE);
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // Every step must have run; a dialog that ended early would leave the later ones undone.
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(listShown);
  EXPECT_TRUE(listClosedAlone);
  const auto requests = boxes.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The text is that of a name lookup that failed, not the refused connection the closed port
  // would give, so the upload ended before the port mattered.
  EXPECT_EQ(requests[0].text, "Can't connect to the server. Check address/port\nThe server's name was not found.");
}

// --- Failures ---

TEST_F(UploadDialogTest, FailuresLeaveTheDialogIdleWithTheFieldsReloaded)
{
  // One file only, which is where the "1 of 1" of the refused-folder case comes from.
  WriteFile(Gallery() + "/index.html", "<html></html>");
  // Both accounts share one home folder. The reader lacks the rights a, d, f, m and w that the
  // user has, so its upload to /made/here is refused at the first folder, "made".
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}, {"reader", "secret", "elr", Home()}});
  const std::string port = std::to_string(server.Port());
  // An FTP reply of several lines opens with the code and a hyphen and ends at the line with the
  // code and a space. This one has 302 lines: the opening, 300 reasons and the end.
  std::string manyLines = "530-refused\r\n";
  for (int i = 0; i < 300; ++i)
    manyLines += " reason " + std::to_string(i) + "\r\n";
  manyLines += "530 end\r\n";
  // Greets, answers the first command by asking for a password and the second with the long
  // refusal, so the login fails with a reply far longer than the box may show.
  ftp_test::ScriptedServer talkative({"220 ready\r\n"}, {{"331 password\r\n"}, {manyLines}});
  const std::string closedPort = ClosedPort();

  // messageStart is compared with the beginning of the box's text, messageHolds is looked for
  // anywhere in it and skipped when empty. startsUpload chooses which group of checks follows at
  // the end of the loop.
  struct Case {
    const char* name;
    std::string port;
    std::string login;
    std::string password;
    std::string path;
    // Empty when no upload may start.
    std::string messageStart;
    std::string messageHolds;
    bool startsUpload;
  } cases[] = {
      {"wrong password", port, "user", "wrong", "/",
       "Error while logging to server (check Login/Password). The "
       "server returned:\n530",
       "", true},
      {"closed port", closedPort, "user", "secret", "/", "Can't connect to the server. Check address/port",
       "\nThe server refused the connection.", true},
      {"refused folder", port, "reader", "secret", "/made/here",
       "Files not uploaded: 1 of 1.\nThe server refused to make the folder made: 550 ", "", true},
      {"long reply", std::to_string(talkative.Port()), "user", "secret", "/",
       "Error while logging to server (check Login/Password). The server returned:\n530-refused", "\n...", true},
      {"port too large", "70000", "user", "secret", "/", "Enter a whole number from 0 to 65535.", "", false},
      {"port not a number", "x", "user", "secret", "/", "Enter a whole number.", "", false},
      // An empty login keeps what the settings held: here a line break.
      {"login with a line break", port, "", "secret", "/",
       "The Login field may not hold a line break or another control character.", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The saved values differ from the typed ones in every case, so the checks below can tell
    // fields reloaded after a start from settings left untouched.
    SetSetting(AppSetting::FTPServerAddress, "saved.example;");
    SetSetting(AppSetting::FTPServerPort, 2121);
    const std::string savedLogin = c.login.empty() ? "us\ner" : "saved-login";
    SetSetting(AppSetting::FTPLogin, savedLogin);
    SetSetting(AppSetting::FTPPassword, "saved-password");
    SetSetting(AppSetting::FTPUploadPath, "/saved");
    // The server is shared by all cases and its log keeps growing, so a case that must send
    // nothing compares the count before and after.
    const std::size_t logged = server.Commands().size();
    RecordedBoxes boxes;
    CUploadFtpDlg dialog;
    dialog.SetLocalFolder(Gallery().c_str());
    std::string serverAfter, loginAfter, portAfter;
    bool idleAfter = false;
    LoopScript script({
        [&] {
          HWND d = UploadDialog();
          if (!d)
            return false;
          // For the case with an empty login the loaded text is written back unchanged, so the
          // stored line break is what the dialog has to judge.
          const std::string loaded = ItemText(d, IDC_FTP_LOGIN);
          Fill(d, "127.0.0.1", c.port, c.login.empty() ? loaded : c.login, c.password, c.path);
          // Enter stands for the Upload button here, since it is the default button of the idle
          // dialog.
          Key(VK_RETURN);
          return true;
        },
        [&] { return !boxes.Requests().empty() && IsIdle(UploadDialog()) && !dialog.IsUploading(); },
        [&] {
          HWND d = UploadDialog();
          idleAfter = IsIdle(d);
          serverAfter = ItemText(d, IDC_FTP_SERVER);
          loginAfter = ItemText(d, IDC_FTP_LOGIN);
          portAfter = ItemText(d, IDC_FTP_PORT);
          Click(GetDlgItem(d, IDCANCEL));
          return true;
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const auto requests = boxes.Requests();
    // Exactly one box for each failure. The assertion also guards the requests[0] below, and it
    // ends the whole test, not just this case.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text.rfind(c.messageStart, 0), 0u) << requests[0].text;
    if (!c.messageHolds.empty()) {
      EXPECT_NE(requests[0].text.find(c.messageHolds), std::string::npos);
    }
    EXPECT_TRUE(idleAfter);
    if (c.startsUpload) {
      // Reloaded from what the start saved.
      EXPECT_EQ(serverAfter, "127.0.0.1");
      // The login saved before was another one, so this value can only come from the upload that
      // was started.
      EXPECT_EQ(loginAfter, c.login);
      EXPECT_EQ(portAfter, c.port);
      EXPECT_EQ(StringSetting(AppSetting::FTPServerAddress), "127.0.0.1;saved.example;");
    } else {
      // Nothing saved, nothing sent; the typed values stay for a correction.
      EXPECT_EQ(StringSetting(AppSetting::FTPServerAddress), "saved.example;");
      EXPECT_EQ(IntSetting(AppSetting::FTPServerPort), 2121);
      EXPECT_EQ(StringSetting(AppSetting::FTPLogin), savedLogin);
      // The command log has not grown: the input was turned down before a connection to this
      // server was used.
      EXPECT_EQ(server.Commands().size(), logged);
      // A field that was turned down keeps the typed text, for example "70000", and is not set
      // back to the saved 2121.
      EXPECT_EQ(portAfter, c.port);
    }
    if (std::string(c.name) == "long reply") {
      const std::string& text = requests[0].text;
      // One line break follows "returned:". The twenty lines kept from the reply have 19 breaks
      // between them, and the "\n..." after them adds the twentieth.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 20);
      // The kept lines are "530-refused" and reasons 0 to 18, twenty in all, so reason 25 must be
      // gone.
      EXPECT_EQ(text.find("reason 25"), std::string::npos);
    }
  }
}

// A server that will not step back out of a folder: the box names the step,
// the folder and the files kept back; after the last file nothing was kept
// back, and the upload is a success with a note.
TEST_F(UploadDialogTest, ARefusedStepBackOutOfAFolderIsToldLikeEveryOtherStep)
{
  // The account has every right it needs; only the command for stepping back up to the parent
  // folder is refused, so files arrive and the trouble starts on leaving a folder.
  ftp_test::PyFtpServer server({{"user", "secret", "elradfmw", Home()}}, {"--refuse", "CDUP"});
  // In the first case index.html and Images/1.jpg arrive, the step out of Images is refused and
  // Thumbs/1.jpg stays behind: 1 of 3. In the second nothing comes after Images, so the same
  // refusal leaves no file unsent and the dialog ends with IDOK.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    INT_PTR result;
    std::string box;
  } cases[] = {
      {"files kept back",
       {"index.html", "Images/1.jpg", "Thumbs/1.jpg"},
       IDCANCEL,
       "Files not uploaded: 1 of 3.\nThe server refused to leave the folder Images: 550 Not now."},
      {"after the last file",
       {"index.html", "Images/1.jpg"},
       IDOK,
       "The gallery was successfully uploaded\nEvery file arrived; the server refused only the last step, leaving "
       "the folder Images: 550 Not now."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both folders outlive a case, so they are emptied first. Thumbs/1.jpg left from the first
    // case would otherwise be uploaded in the second and change its result.
    for (const std::string& folder : {Gallery(), Home()})
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
    for (const std::string& file : c.files)
      WriteFile(Gallery() + "/" + file, "bytes of " + file);
    RecordedBoxes boxes;
    CUploadFtpDlg dialog;
    dialog.SetLocalFolder(Gallery().c_str());
    std::vector<LoopScript::Step> steps{[&] {
      HWND d = UploadDialog();
      if (!d)
        return false;
      Fill(d, "127.0.0.1", std::to_string(server.Port()), "user", "secret", "/");
      Click(GetDlgItem(d, IDC_FTP_UPLOAD));
      return true;
    }};
    // A success closes the dialog by itself; it never comes back to idle.
    steps.push_back([&] { return !boxes.Requests().empty() && IsIdle(UploadDialog()) && !dialog.IsUploading(); });
    // Runs only when files were kept back. After a success DoModal has returned by itself, with
    // this step and the wait before it undone, so the test does not ask whether the script
    // finished.
    steps.push_back([&] {
      Key(VK_ESCAPE);
      return true;
    });
    LoopScript script(steps);
    EXPECT_EQ(dialog.DoModal(), c.result);
    const auto requests = boxes.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, c.box);
  }
}

// --- Histories from outside ---

TEST_F(UploadDialogTest, OddHistoriesLoadWithoutFault)
{
  // Histories far outside normal use: very many entries, one of 1048576 bytes and one with nearly
  // every byte value. The byte 0 is left out because it would end a C string, and ';' because it
  // would end the entry.
  std::string many, wide(1 << 20, 'w'), bytes;
  for (int i = 0; i < 10000; ++i)
    many += "server" + std::to_string(i) + ".example;";
  wide += ";short.example;";
  for (int b = 1; b < 256; ++b)
    if (b != ';')
      bytes += static_cast<char>(b);
  // The ';' closes the first entry, which holds 254 bytes: 1 to 255 without the separator. The
  // three bytes after it make a second entry that is not valid UTF-8.
  bytes += ";\xFF\xFE\xC3;";
  struct Case {
    const char* name;
    std::string history;
    int entries;
    std::size_t firstSize;
  } cases[] = {
      {"ten thousand entries", many, 10000, std::string("server0.example").size()},
      {"a one-megabyte entry", wide, 2, std::size_t{1} << 20},
      {"only separators", ";;;;", 0, std::string("ftp://").size()},
      {"bytes that are no UTF-8", bytes, 2, bytes.find(';')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSetting(AppSetting::FTPServerAddress, c.history);
    CUploadFtpDlg dialog;
    // No count can be -1, so a step that never ran shows up as a failure, even in the case that
    // expects 0 entries.
    int entries = -1;
    std::size_t firstSize = 0;
    std::string rebuilt;
    LoopScript script({[&] {
      HWND d = UploadDialog();
      if (!d)
        return false;
      entries = static_cast<int>(SendMessage(GetDlgItem(d, IDC_FTP_SERVER), CB_GETCOUNT, 0, 0));
      firstSize = static_cast<std::size_t>(GetWindowTextLength(GetDlgItem(d, IDC_FTP_SERVER)));
      // Called while the dialog is open, because the history is rebuilt from the box and the box
      // is gone once DoModal has returned.
      rebuilt = dialog.BuildServerHistory().str();
      Key(VK_ESCAPE);
      return true;
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(firstSize, c.firstSize);
    // Rebuilt from the box: no empty entry, every one ended by ';'.
    EXPECT_EQ(rebuilt.find(";;"), std::string::npos);
    // With the two checks around it: no separator stands at the start or next to another, and the
    // last entry is closed as well.
    EXPECT_NE(rebuilt.front(), ';');
    EXPECT_EQ(rebuilt.back(), ';');
  }
}

// A ';' typed into the server box ends an entry of the stored history: no
// empty entry, the typed server first, nothing stored twice.
TEST_F(UploadDialogTest, ASeparatorTypedIntoTheServerLeavesNoEmptyEntry)
{
  // Typed parts go ahead of the stored "a.example;c.example;" in the order they were typed.
  // "x.example;;y.example;" gives x, y, a, c, with the gap between the separators dropped;
  // "c.example;a.example" names two known servers and so only swaps them; ";" holds no server and
  // leaves the history as it was.
  struct Case {
    std::string typed;
    std::string saved;
  } cases[] = {
      {"b.example", "b.example;a.example;c.example;"},
      {";", "a.example;c.example;"},
      {"", "a.example;c.example;"},
      {"x.example;;y.example;", "x.example;y.example;a.example;c.example;"},
      {"a.example;", "a.example;c.example;"},
      {"c.example;a.example", "c.example;a.example;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SetSetting(AppSetting::FTPServerAddress, "a.example;c.example;");
    CUploadFtpDlg dialog;
    std::string rebuilt;
    LoopScript script({[&] {
      HWND d = UploadDialog();
      if (!d)
        return false;
      SetDlgItemText(d, IDC_FTP_SERVER, c.typed.c_str());
      // SetDlgItemText changes only the control. UpdateData(TRUE) carries the text into the
      // dialog's members before the history is built; no upload is started, so the result is taken
      // from the dialog and not from the settings.
      EXPECT_TRUE(dialog.UpdateData(TRUE));
      rebuilt = dialog.BuildServerHistory().str();
      Key(VK_ESCAPE);
      return true;
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(rebuilt, c.saved);
  }
}

// --- Texts ---

TEST(UploadTextsTest, RepliesAreCutAfterTwentyLinesOrTwoThousandBytes)
{
  // twenty lies exactly on the line limit and thirty beyond it; wide passes the byte limit without
  // a single line break. utf8 is 3000 bytes of two-byte characters, so a careless cut could split
  // one.
  std::string twenty, thirty, wide(5000, 'x'), utf8;
  for (int i = 0; i < 20; ++i)
    twenty += "l" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 30; ++i)
    thirty += "l" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 1500; ++i)
    utf8 += "\xC3\xA9";
  // lines counts the "..." as a line of its own: thirty lines become 20 + 1 = 21. A cut by size
  // may keep 2000 bytes and add the four of "\n...", hence 2004. The reply of exactly twenty lines
  // stays uncut although it ends with a line break.
  struct Case {
    const char* name;
    std::string reply;
    std::size_t lines;
    bool cut;
    std::size_t maxBytes;
  } cases[] = {
      {"short", "530 no\r\n", 1, false, 10},        {"twenty lines", twenty, 20, false, 200},
      {"thirty lines", thirty, 21, true, 200},      {"one wide line", wide, 2, true, 2004},
      {"two-byte characters", utf8, 2, true, 2004}, {"empty", "", 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = CUploadFtpDlg::CutReply(c.reply);
    // Counts the breaks and adds one, so an empty text counts as one line, as the last case
    // expects.
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, c.lines);
    // The size is tested first: for a shorter text size() - 4 would wrap round to a huge position,
    // and compare throws when the position lies past the end.
    EXPECT_EQ(text.size() >= 4 && text.compare(text.size() - 4, 4, "\n...") == 0, c.cut);
    EXPECT_LE(text.size(), c.maxBytes);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Every two-byte character whole.
    if (c.reply == utf8) {
      // Takes the four bytes of "\n..." off. Each character here has two bytes, so an odd rest
      // would mean that one was cut in half.
      const std::string body = text.substr(0, text.size() - 4);
      EXPECT_EQ(body.size() % 2, 0u);
    }
  }
}

TEST(UploadTextsTest, CountsAreShownInFullAndNamesAsTheyAre)
{
  // Has to come before the table, whose entries already format resource strings while they are
  // being initialised.
  model_test::ModelEnvironment environment;
  // 3000000000 and 6000000000 do not fit a 32-bit int, so a narrowed count would show a wrong
  // number. The name "100%s%i.jpg" holds format marks of its own, which must come out as plain
  // text and use up none of the arguments.
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {FormatString(IDS_FTP_UPLOADING, {"a.jpg", 0, 12}), "Uploading a.jpg (0 out of 12)"},
      {FormatString(IDS_FTP_UPLOADING, {"big.bin", 3000000000LL, 6000000000LL}),
       "Uploading big.bin (3000000000 out of 6000000000)"},
      {FormatString(IDS_FTP_UPLOADING, {"100%s%i.jpg", 1, 2}), "Uploading 100%s%i.jpg (1 out of 2)"},
      {FormatString(IDS_FTP_LOGGING_IN, {"user"}), "Logging in as user"},
      {FormatString(IDS_AND_MORE_FILES, {5}), "and 5 more files."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, c.expected);
}

// Why a file failed, in words: a reply is quoted only when it refused
// something, socket errors are told by what they mean, and the step says
// where the transfer stood.
TEST(UploadTextsTest, FailuresAreToldInWordsWithTheirStep)
{
  model_test::ModelEnvironment environment;
  using Step = ftp::FTPClient::TransferFailure::Step;
  auto reply = [](const char* text) {
    ftp::FtpReply r;
    r.Set(text);
    return r;
  };
  // file is what the uploader would report, expected the whole sentence: first the cause, then the
  // step at which it happened, then what became of a file left partly written.
  struct Case {
    const char* what;
    ftp::GalleryUploader::FailedFile file;
    std::string expected;
  };
  // reason is always the last reply received, refusal or not, while fill sets the evidence that
  // should decide the wording. So "125 Data connection already open" must not appear in the first
  // case's text, where the closed connection is the cause. partly adds the advice about the copy
  // left on the server.
  auto file = [&](Step step, const char* lastReply, auto&& fill, bool partly = false) {
    ftp::GalleryUploader::FailedFile f;
    f.reason = reply(lastReply);
    f.transfer.step = step;
    fill(f.transfer);
    f.partlyWritten = partly;
    return f;
  };
  using Failure = ftp::FTPClient::TransferFailure;
  const Case cases[] = {
      {"lost after a preliminary reply",
       file(
           Step::kConfirming, "125 Data connection already open. Transfer starting.",
           [](Failure& t) { t.connectionClosed = t.dataAccepted = true; }, true),
       "the server closed the connection when the transfer was to be confirmed. It is left partly written on the "
       "server; Resume completes it."},
      {"no answer",
       file(
           Step::kSending, "150 File status okay.", [](Failure& t) { t.socketError = 10060; }, true),
       "no answer for 15 s while the file was being sent. It is left partly written on the server; Resume "
       "completes it."},
      {"reset", file(Step::kSending, "150 ok", [](Failure& t) { t.socketError = 10054; }),
       "the server closed the connection while the file was being sent."},
      {"refused", file(Step::kStarting, "200 PORT ok", [](Failure& t) { t.socketError = 10061; }),
       "the server refused the connection when the transfer was to start."},
      {"an errno", file(Step::kStarting, "200 PORT ok", [](Failure& t) { t.socketError = ENETUNREACH; }),
       "Network is unreachable when the transfer was to start."},
      {"a refusal",
       file(Step::kStarting, "553 Not allowed.",
            [](Failure& t) {
              t.reply = ftp::FtpReply();
              // A refusal of two lines; only the first of them is quoted in the sentence.
              t.reply->Set("553 Not allowed.\r\n553 Really.");
            }),
       "the server answered \"553 Not allowed.\" when the transfer was to start."},
      {"the local file", file(Step::kLocalFile, "", [](Failure& t) { t.fileError = EACCES; }),
       "Permission denied while the file was being read on this computer."},
      {"the client's own reason",
       file(Step::kStarting, "213 900", [](Failure& t) { t.note = "The remote file is longer than the local one."; }),
       "The remote file is longer than the local one when the transfer was to start."},
      {"not a transfer", file(Step::kNone, "The name holds a line break or a NUL character.", [](Failure&) {}),
       "The name holds a line break or a NUL character."},
      {"lost between files", file(Step::kNone, "250 CWD ok", [](Failure& t) { t.connectionClosed = true; }),
       "the server closed the connection."},
      // A server that had the whole file: the wait is told, not the time-out.
      {"the server never finished taking the file in",
       file(
           Step::kAwaitingServer, "150 ok",
           [](Failure& t) {
             t.socketError = 10060;
             // The measured wait replaces the general time-out: the text says 108 s, not the 15
             // that the loop below passes in.
             t.waitedSeconds = 108;
             t.dataAccepted = true;
           },
           true),
       "all of it was sent and the server's system took it, but the server had not confirmed it after 108 s; its "
       "copy may be incomplete; Resume completes it."},
      // The server confirmed a copy of another size: both sizes, and what
      // mends it.
      {"a shorter copy",
       file(
           Step::kChecking, "213 1218560",
           [](Failure& t) {
             // 1218560 is less than 4197886, so the rest can still be added and the text points to
             // Resume.
             t.sizeOnServer = 1218560;
             t.sizeHere = 4197886;
             t.dataAccepted = true;
           },
           true),
       "the server confirmed it, but its copy has 1218560 bytes where the file has 4197886. It is left partly "
       "written on the server; Resume completes it."},
      {"a longer copy",
       file(
           Step::kChecking, "213 4208126",
           [](Failure& t) {
             // The copy is 10240 bytes longer than the file. Resume can only add to a copy, so the
             // advice is to upload again, although the file is marked partly written as in the
             // case above.
             t.sizeOnServer = 4208126;
             t.sizeHere = 4197886;
             t.dataAccepted = true;
           },
           true),
       "the server confirmed it, but its copy has 4208126 bytes where the file has 4197886. Uploading it again "
       "replaces it."},
      {"the server finished but did not confirm",
       file(
           Step::kConfirming, "150 ok",
           [](Failure& t) {
             t.socketError = 10060;
             // The same error as in the "no answer" case, but with a wait of its own, so the text
             // says 60 s.
             t.waitedSeconds = 60;
           },
           true),
       "no answer for 60 s when the transfer was to be confirmed. It is left partly written on the server; Resume "
       "completes it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 15 is the time-out in seconds. It appears in the text only where a case has an error of no
    // answer and sets no waitedSeconds.
    EXPECT_EQ(CUploadFtpDlg::FailureText(c.file, 15), c.expected);
  }
}

// The box of an upload that left something behind: the count of files not
// sent when there are any, else that the upload did not complete; a folder's
// line names the step and the folder, a file's line its path.
TEST(UploadTextsTest, TheBoxTellsFoldersAndNeverNoneNotUploaded)
{
  model_test::ModelEnvironment environment;
  using Kind = ftp::GalleryUploader::FailedFile::Kind;
  // Builds one entry of the uploader's failure list. Only the two kinds that stand for a lost
  // connection mark it closed; for the others the reason text carries the cause.
  auto failure = [](Kind kind, const std::string& folder, const std::string& localPath, const char* reason) {
    ftp::GalleryUploader::FailedFile f;
    f.kind = kind;
    f.folder = folder;
    f.localPath = localPath;
    f.reason.Set(reason);
    if (kind == Kind::kConnectionLost || kind == Kind::kLostAfterLastFile)
      f.transfer.connectionClosed = true;
    return f;
  };
  // A time-out with a harmless last reply: "150 ok" must not be quoted. The path loses the "/g" of
  // the gallery and is shown as Images/big_17.jpg.
  ftp::GalleryUploader::FailedFile timedOut = failure(Kind::kFile, "", "/g/Images/big_17.jpg", "150 ok");
  timedOut.transfer.step = ftp::FTPClient::TransferFailure::Step::kSending;
  timedOut.transfer.socketError = net::kErrorTimedOut;
  // A user who may neither write nor make folders: the files of the gallery's
  // folder fail one by one, then its three folders are refused.
  const auto refusedFile = [&](int i) {
    ftp::GalleryUploader::FailedFile f =
        failure(Kind::kFile, "", "/g/image" + std::to_string(i) + ".html", "550 Not enough privileges.");
    f.transfer.step = ftp::FTPClient::TransferFailure::Step::kStarting;
    // The refusal is also put into the transfer; that is what makes the text quote it as the
    // server's answer.
    f.transfer.reply = f.reason;
    return f;
  };
  const auto refusedFileLine = [](int i) {
    return "\nimage" + std::to_string(i) +
           ".html: the server answered \"550 Not enough privileges.\" when the transfer was to start.";
  };
  // The thirty files, 10 to 39, come before the three folders in the list, as they would in an
  // upload, but the expected text names the folders first. The box therefore sorts by kind and
  // does not simply follow the list.
  std::vector<ftp::GalleryUploader::FailedFile> noRights;
  for (int i = 10; i < 40; ++i)
    noRights.push_back(refusedFile(i));
  std::string noRightsText = "Files not uploaded: 81 of 81.";
  for (const char* folder : {"Images", "Misc", "Thumbs"}) {
    noRights.push_back(
        failure(Kind::kFolderNotMade, folder, std::string("/g/") + folder, "550 Not enough privileges."));
    noRightsText += std::string("\nThe server refused to make the folder ") + folder + ": 550 Not enough privileges.";
  }
  // Ten lines are shown: three folders and the first seven files, 10 to 16. Of the thirty files 23
  // remain, which is the number in the closing line.
  for (int i = 10; i < 17; ++i)
    noRightsText += refusedFileLine(i);
  noRightsText += "\nand 23 more files.";
  std::vector<ftp::GalleryUploader::FailedFile> elevenFiles;
  std::string elevenFilesText = "Files not uploaded: 11 of 20.";
  // Eleven files against ten lines leave exactly one over, which needs the singular wording.
  for (int i = 10; i < 21; ++i) {
    elevenFiles.push_back(refusedFile(i));
    if (i < 20)
      elevenFilesText += refusedFileLine(i);
  }
  elevenFilesText += "\nand one more file.";
  std::vector<ftp::GalleryUploader::FailedFile> twelveFolders;
  std::string twelveFoldersText = "Files not uploaded: 12 of 12.";
  // Twelve folders and one file make thirteen entries. Ten folders are shown; two folders and the
  // file remain, so the closing line speaks of "folders and files" and counts 3.
  for (int i = 10; i < 22; ++i) {
    const std::string folder = "F" + std::to_string(i);
    twelveFolders.push_back(failure(Kind::kFolderNotMade, folder, "/g/" + folder, "550 No."));
    if (i < 20)
      twelveFoldersText += "\nThe server refused to make the folder " + folder + ": 550 No.";
  }
  twelveFolders.push_back(refusedFile(1));
  twelveFoldersText += "\nand 3 more folders and files.";
  struct Case {
    const char* what;
    std::vector<ftp::GalleryUploader::FailedFile> failed;
    // notSent and files are the two numbers of the heading. notSent is given separately because
    // one failure can keep many files back: a single folder not made stands for 4 of 20. When it
    // is 0 the heading says that the upload did not complete.
    std::int64_t notSent, files;
    std::string expected;
    // Files never reached after the connection was lost. With one file named and 3 untried,
    // notSent is 4 and the box ends with "and 3 more files."; when no file is named, the heading
    // already gives the 3 and no such line follows. Cases that leave it out get 0.
    std::int64_t untried = 0;
  } cases[] = {
      {"a folder not made",
       {failure(Kind::kFolderNotMade, "Images", "/g/Images", "550 Not enough privileges.")},
       4,
       20,
       "Files not uploaded: 4 of 20.\nThe server refused to make the folder Images: 550 Not enough privileges."},
      {"the remote path not opened",
       {failure(Kind::kFolderNotOpened, "gallery/pics", "/g", "550 No such directory.")},
       20,
       20,
       "Files not uploaded: 20 of 20.\nThe server refused to open the folder gallery/pics: 550 No such directory."},
      {"an empty folder not made",
       {failure(Kind::kFolderNotMade, "Empty", "/g/Empty", "550 Not enough privileges.")},
       0,
       20,
       "The upload did not complete:\nThe server refused to make the folder Empty: 550 Not enough privileges."},
      {"a folder not read here",
       {failure(Kind::kLocalFolder, "Thumbs", "/g/Thumbs", "Permission denied")},
       0,
       12,
       "The upload did not complete:\nThe folder Thumbs could not be read on this computer: Permission denied."},
      {"lost after the last file",
       {failure(Kind::kLostAfterLastFile, "", "/g", "250 ok")},
       0,
       20,
       "The upload did not complete:\nThe server closed the connection after the last file was sent."},
      {"a file and a folder, the folder first",
       {timedOut, failure(Kind::kFolderNotMade, "Thumbs", "/g/Thumbs", "550 No.")},
       6,
       20,
       "Files not uploaded: 6 of 20.\nThe server refused to make the folder Thumbs: 550 No.\n"
       "Images/big_17.jpg: no answer for 10 s while the file was being sent."},
      {"a file lost with the connection, three files never tried after it",
       {timedOut},
       4,
       9,
       "Files not uploaded: 4 of 9.\nImages/big_17.jpg: no answer for 10 s while the file was being sent.\n"
       "and 3 more files.",
       3},
      {"the connection lost between files: no file named, none counted after",
       {failure(Kind::kConnectionLost, "", "/g", "")},
       3,
       9,
       "Files not uploaded: 3 of 9.\nThe server closed the connection.",
       3},
      {"folders first, the files past the tenth line counted", noRights, 81, 81, noRightsText},
      {"one file past the tenth line", elevenFiles, 11, 20, elevenFilesText},
      {"folders past the tenth line", twelveFolders, 12, 12, twelveFoldersText},
      {"a step back out of a folder refused",
       {failure(Kind::kFolderNotLeft, "Images/Big", "/g/Images/Big", "550 Not now.")},
       19,
       81,
       "Files not uploaded: 19 of 81.\nThe server refused to leave the folder Images/Big: 550 Not now."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "/g" is the gallery's folder, taken off the paths shown. timedOut sets no wait of its own,
    // so the seconds in "no answer for 10 s" come from the 10 passed here.
    EXPECT_EQ(CUploadFtpDlg::FilesNotUploadedText(c.failed, c.notSent, c.files, "/g", 10, c.untried), c.expected);
  }
}

// A long wait for the server shows how long it has lasted and the most it
// may: in seconds while that is short, in whole minutes (rounded up) once it
// runs to a few of them; before the patience is known, the plain wait.
TEST(UploadTextsTest, TheWaitForTheServerShowsItsSecondsAndPatience)
{
  model_test::ModelEnvironment environment;
  // The patience of 420 s is exactly 7 min, while 130 s is a little over two minutes and rounds up
  // to 3, so the bound shown is never below the real one. 60 stays in seconds, and the time waited
  // is told in seconds even at 130. A patience of 0 means not known yet.
  const struct {
    int waited, patience;
    const char* expected;
  } cases[] = {
      {35, 420, "Waiting for the server to take the rest of o1.jpg: 35 s of at most 7 min"},
      {130, 130, "Waiting for the server to take the rest of o1.jpg: 130 s of at most 3 min"},
      {5, 60, "Waiting for the server to take the rest of o1.jpg: 5 s of at most 60 s"},
      {0, 0, "Waiting for the server to take the rest of o1.jpg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CUploadFtpDlg::AwaitingServerText("o1.jpg", c.waited, c.patience), c.expected);
}

// The wait for an earlier transfer of a file is told as the wait for the
// server is: its seconds and its bound, the plain wait until it is known.
TEST(UploadTextsTest, TheWaitForAnEarlierTransferShowsItsSecondsAndBound)
{
  model_test::ModelEnvironment environment;
  // 90 s is still told in seconds and 600 s as 10 min. With a bound of 0 the sentence itself
  // changes and names the server, where the wait for the rest of a file merely loses its numbers.
  const struct {
    int waited, bound;
    const char* expected;
  } cases[] = {
      {6, 600, "Waiting for an earlier transfer of a.css: 6 s of at most 10 min"},
      {12, 90, "Waiting for an earlier transfer of a.css: 12 s of at most 90 s"},
      {0, 0, "Waiting for the server to finish the earlier transfer of a.css"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CUploadFtpDlg::AwaitingEarlierText("a.css", c.waited, c.bound), c.expected);
}

// Every file arrived, and the server refused only to step back out of the
// last folder: the box tells of success, with a note of the refusal.
TEST(UploadTextsTest, TheSuccessBoxNotesARefusedLastStep)
{
  model_test::ModelEnvironment environment;
  ftp::GalleryUploader::FailedFile refused;
  refused.kind = ftp::GalleryUploader::FailedFile::Kind::kFolderNotLeft;
  refused.folder = "Images/Big";
  // The reply ends with a line break as it comes from the server; the box must show it without
  // one, as the end of the expected text proves.
  refused.reason.Set("550 Not now.\r\n");
  // With no refusal to report, the box holds the plain success sentence and no second line.
  EXPECT_EQ(CUploadFtpDlg::UploadDoneText(std::nullopt), "The gallery was successfully uploaded");
  EXPECT_EQ(CUploadFtpDlg::UploadDoneText(refused),
            "The gallery was successfully uploaded\nEvery file arrived; the server refused only the last step, "
            "leaving the folder Images/Big: 550 Not now.");
}

} // namespace
