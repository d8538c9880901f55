/*
 * Tests sending mail with MAPISendMail and the pieces under it: the loadable module, RunAndWait,
 * the .eml writer and the rule for attachment names. A send first tries xdg-email; for some of its
 * answers a message file is written and given to xdg-open instead. Some tests install a recorder
 * that takes the command and sets its answer, so no program starts; others put shell scripts on
 * PATH and read their logs. Message files are read back through a Python script. PATH, recorder
 * and wait bound belong to the whole process, so tests put them back.
 */
#include "platform/base/MailMessage.h"
#include "platform/base/Mapi.h"
#include "platform/base/ModuleTable.h"
#include "platform/base/Shell.h"

#include "tests/HangCeiling.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Far beyond anything a normal run takes: only a fault reaches it.
constexpr auto kWatchdog = test_support::kHangCeiling;

// A file that cannot be opened gives an empty string, not an error, so a caller that must tell the
// two apart checks first that the file exists.
std::string ReadAll(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the function returns and another process may read them at once.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Polls every 5 milliseconds and stops at the first true answer, so a condition may have an effect
// of its own, such as opening a fifo. The condition is tested before the clock, so it is tried at
// least once; false means the watchdog ran out.
bool WaitUntil(const std::function<bool()>& done)
{
  const auto giveUp = std::chrono::steady_clock::now() + kWatchdog;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Gives only pieces that a NUL ends: "a\0\0b\0" gives "a", "" and "b", so empty arguments are
// kept, while bytes after the last NUL are dropped.
std::vector<std::string> SplitAtNul(const std::string& bytes)
{
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      pieces.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// Returned as a set, so comparing it does not depend on the order in which the folder lists its
// entries. A comparison with an exact set also finds files that should have been removed.
std::set<std::string> FileNames(const fs::path& folder)
{
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Bytes that look like a JPEG file's start, then noise.
std::string PhotoBytes(std::mt19937& random, std::size_t size)
{
  // These four bytes are there whatever the size asked for: a size below 4 still gives 4 bytes, so
  // tests that compare file sizes ask for more.
  std::string bytes = "\xFF\xD8\xFF\xE0";
  std::uniform_int_distribution<int> byte(0, 255);
  while (bytes.size() < size)
    bytes += static_cast<char>(byte(random));
  return bytes;
}

// Replaces PATH for as long as the object lives. The environment is shared by the whole process,
// so the scope should hold just the call under test. Copying is deleted because a second object
// would restore PATH a second time, at the wrong moment.
class ScopedPath {
public:
  explicit ScopedPath(const std::string& value)
  {
    const char* old = std::getenv("PATH");
    // Kept apart from the value, because an unset PATH and an empty one both give an empty
    // previous_ but have to be restored differently.
    had_ = old != nullptr;
    previous_ = old ? old : "";
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath()
  {
    if (had_)
      ::setenv("PATH", previous_.c_str(), 1);
    else
      ::unsetenv("PATH");
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

private:
  bool had_ = false;
  std::string previous_;
};

// Installs a recorder and puts the former one back at the end of the scope, so nested scopes
// unwind in order. Recorders here capture locals by reference; declare the guard after those
// locals, so that it is destroyed first and no recorder outlives what it writes to.
class ScopedRecorder {
public:
  explicit ScopedRecorder(ShellActionRecorder recorder) : previous_(SetShellActionRecorder(std::move(recorder))) {}
  ~ScopedRecorder() { SetShellActionRecorder(previous_); }
  ScopedRecorder(const ScopedRecorder&) = delete;
  ScopedRecorder& operator=(const ScopedRecorder&) = delete;

private:
  ShellActionRecorder previous_;
};

// ---------------------------------------------------------------------------
// A message read back by Python's email package.

struct ParsedPart {
  std::string type;
  // The header names alone, in their order and joined by '|', so one comparison shows a header
  // that is missing, added or moved.
  std::string headers;
  // The number of defects the parser noted, as decimal text: "0" for a well-formed part.
  std::string defects;
  std::string name;
  // The name parameter of Content-Type. The file name is written there as well as in
  // Content-Disposition, and the two are read and compared separately because mail programs differ
  // in which they use.
  std::string typeName;
  std::string data;
};

struct ParsedMail {
  std::string headers;
  std::string defects;
  std::string unsent;
  std::string subject;
  std::string type;
  std::vector<ParsedPart> parts;
};

// Prints one line for each value: a key, a space and the value in hex, so line breaks and bytes
// that are no text survive reading by lines. A bare "message" line starts each mail and a "part"
// line each part. A defect count of 0 is printed as "defects 30". For an encoded parameter
// get_param gives a tuple of charset, language and value; encoding the value as latin-1 turns each
// character back into the byte it stood for.
const char kParseScript[] = R"(import sys, email, email.header, email.policy
def emit(key, data):
    print(key, data.hex())
def param(part, key, header):
    value = part.get_param(key, header=header)
    if value is None:
        return b''
    if isinstance(value, tuple):
        value = value[2]
    return value.encode('latin-1')
for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        msg = email.message_from_binary_file(f, policy=email.policy.compat32)
    print('message')
    emit('headers', '|'.join(msg.keys()).encode())
    emit('defects', str(len(msg.defects)).encode())
    emit('unsent', (msg.get('X-Unsent') or '').encode())
    subject = b''
    for piece, charset in email.header.decode_header(msg.get('Subject') or ''):
        subject += piece if isinstance(piece, bytes) else piece.encode('latin-1')
    emit('subject', subject)
    emit('type', msg.get_content_type().encode())
    for part in msg.get_payload():
        emit('part', part.get_content_type().encode())
        emit('partheaders', '|'.join(part.keys()).encode())
        emit('partdefects', str(len(part.defects)).encode())
        emit('name', param(part, 'filename', 'content-disposition'))
        emit('typename', param(part, 'name', 'content-type'))
        emit('data', part.get_payload(decode=True))
)";

// Turns each pair of digits into one byte: "30" becomes the character '0'. A single digit left at
// the end is ignored, and a character that is no hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex)
{
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// One parsed message per file, in order; empty when Python could not run.
std::vector<ParsedMail> ParseMailFiles(const std::vector<std::string>& files)
{
  test_support::TempFolder scratch("mailparse");
  const std::string script = scratch.File("parse.py");
  const std::string listing = scratch.File("out.txt");
  WriteAll(script, kParseScript);
  // The paths go to the shell in single quotes, so blanks in them do no harm but none of them may
  // contain a single quote.
  std::string command = "/usr/bin/python3 '" + script + "'";
  for (const std::string& file : files)
    command += " '" + file + "'";
  command += " > '" + listing + "'";
  // A status other than 0 covers a missing Python as well as a script that stopped on an
  // exception. Both give an empty result, which fails the size check in the caller.
  if (std::system(command.c_str()) != 0)
    return {};
  std::vector<ParsedMail> mails;
  std::istringstream in(ReadAll(listing));
  std::string line;
  while (std::getline(in, line)) {
    if (line == "message") {
      mails.emplace_back();
      continue;
    }
    const std::size_t space = line.find(' ');
    // An empty value still has the space after its key, so a line without one is broken. Then, as
    // with a value before the first message, the whole result is dropped instead of returning
    // mails that are half filled.
    if (mails.empty() || space == std::string::npos)
      return {};
    const std::string key = line.substr(0, space);
    const std::string value = FromHex(line.substr(space + 1));
    ParsedMail& mail = mails.back();
    // Opens a new part, and the part keys that follow fill the last one; this relies on the script
    // printing "part" before the other values of that part.
    if (key == "part") {
      mail.parts.emplace_back();
      mail.parts.back().type = value;
    } else if (key == "headers") {
      mail.headers = value;
    } else if (key == "defects") {
      mail.defects = value;
    } else if (key == "unsent") {
      mail.unsent = value;
    } else if (key == "subject") {
      mail.subject = value;
    } else if (key == "type") {
      mail.type = value;
    } else if (mail.parts.empty()) {
      // The keys of the message itself are handled above, so a line that arrives here without a
      // part open has nothing to belong to.
      return {};
    } else if (key == "partheaders") {
      mail.parts.back().headers = value;
    } else if (key == "partdefects") {
      mail.parts.back().defects = value;
    } else if (key == "name") {
      mail.parts.back().name = value;
    } else if (key == "typename") {
      mail.parts.back().typeName = value;
    } else if (key == "data") {
      mail.parts.back().data = value;
    }
  }
  return mails;
}

// The whole message as it was meant: exactly our headers (none added by a
// subject or name), no defects, the texts and every file's name and bytes.
void ExpectMail(const ParsedMail& mail, const std::string& subject, const std::string& body,
                const std::vector<std::string>& attachments)
{
  EXPECT_EQ(mail.headers, "MIME-Version|X-Unsent|Subject|Content-Type");
  EXPECT_EQ(mail.defects, "0");
  EXPECT_EQ(mail.unsent, "1");
  EXPECT_EQ(mail.subject, subject);
  EXPECT_EQ(mail.type, "multipart/mixed");
  // Asserted, not just expected, because the parts are indexed below: part 0 is the text and
  // attachment i is part i + 1.
  ASSERT_EQ(mail.parts.size(), attachments.size() + 1);
  EXPECT_EQ(mail.parts[0].type, "text/plain");
  EXPECT_EQ(mail.parts[0].headers, "Content-Type|Content-Transfer-Encoding");
  EXPECT_EQ(mail.parts[0].data, body);
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const ParsedPart& part = mail.parts[i + 1];
    const std::string name = fs::path(attachments[i]).filename().string();
    EXPECT_EQ(part.type, "image/jpeg") << name;
    EXPECT_EQ(part.headers, "Content-Type|Content-Transfer-Encoding|Content-Disposition") << name;
    EXPECT_EQ(part.defects, "0") << name;
    EXPECT_EQ(part.name, name);
    EXPECT_EQ(part.typeName, name);
    // Compared inside EXPECT_TRUE so that a failure prints the file's name and not its binary
    // content.
    EXPECT_TRUE(part.data == ReadAll(attachments[i])) << name;
  }
}

// ---------------------------------------------------------------------------

TEST(MailModuleTest, TheLayerCarriesTheModuleAndTestsCanTakeItAway)
{
  struct Case {
    MailModuleForTest state;
    bool loads;
    bool hasSendMail;
  };
  // The last row returns to the first state: it shows that the module comes back after being taken
  // away, and it leaves the module present for the tests that run later.
  const Case cases[] = {
      {MailModuleForTest::kPresent, true, true},
      {MailModuleForTest::kAbsent, false, false},
      {MailModuleForTest::kWithoutSendMail, true, false},
      {MailModuleForTest::kPresent, true, true},
  };
  // Carried from the start, before any switch.
  HMODULE module = LoadLibraryA("mapi32.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(module, "MAPISendMail")), &MAPISendMail);
  EXPECT_TRUE(FreeLibrary(module));
  for (const Case& c : cases) {
    SetMailModuleForTest(c.state);
    // Asked for in capitals here and in small letters above, because the module's name must be
    // found in either case, as on Windows.
    module = LoadLibraryA("MAPI32.DLL");
    EXPECT_EQ(module != nullptr, c.loads) << static_cast<int>(c.state);
    if (!module)
      continue;
    const FARPROC entry = GetProcAddress(module, "MAPISendMail");
    EXPECT_EQ(entry != nullptr, c.hasSendMail) << static_cast<int>(c.state);
    if (entry) {
      EXPECT_EQ(reinterpret_cast<LPMAPISENDMAIL>(entry), &MAPISendMail);
    }
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST(RunAndWaitTest, AnswersTheExitStatusOrWhyThereIsNone)
{
  struct Case {
    std::vector<std::string> command;
    int expected;
  };
  // 255 is the largest status a program can exit with and must come back as itself, not as one of
  // the kRun answers. In the row with blanks and a semicolon, "sh" becomes $0 and the text becomes
  // $1; the test in the script holds only when it arrives in one piece, which gives 4.
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, 0},
      {{"/bin/sh", "-c", "exit 7"}, 7},
      {{"/bin/sh", "-c", "exit 255"}, 255},
      {{"/bin/sh", "-c", "kill -9 $$"}, kRunKilled},
      {{"/nonexistent/program"}, kRunNotStarted},
      {{"quillix-no-such-program"}, kRunNotStarted},
      {{""}, kRunNotStarted},
      {{}, kRunNotStarted},
      // The arguments reach the program unchanged, never read by a shell.
      {{"/bin/sh", "-c", "[ \"$1\" = 'a b; exit 9' ] && exit 4", "sh", "a b; exit 9"}, 4},
  };
  for (const Case& c : cases) {
    // The bound is far longer than these commands need, so running out of time is not among the
    // expected answers. The last word serves as the label; an empty command has none, and calling
    // back() on it would be undefined.
    EXPECT_EQ(RunAndWait(c.command, 600000), c.expected) << (c.command.empty() ? "" : c.command.back());
  }
}

TEST(RunAndWaitTest, AProgramStillRunningAtTheBoundIsReapedWhenItEnds)
{
  test_support::TempFolder folder("runwait");
  const std::string fifo = folder.File("release");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string pidFile = folder.File("pid");
  // The shell writes its process id under another name and then renames the file, so once pidFile
  // exists its content is complete. After that it blocks on opening the fifo until the test opens
  // the other end.
  const std::string script = "echo $$ > '" + pidFile + ".tmp' && /bin/mv '" + pidFile + ".tmp' '" + pidFile +
                             "' && read line < '" + fifo + "'";
  // It waits on the fifo, so it runs on at whatever bound, and tells its
  // end late.
  std::atomic<int> late{-100};
  // The callback runs while the test thread goes on, hence the atomic. It refers to a local
  // variable, so the test must not end before the callback has come; the wait for 6 further down
  // sees to that.
  EXPECT_EQ(RunAndWait({"/bin/sh", "-c", script + "; exit 6"}, 20, [&late](int status) { late = status; }),
            kRunStillRunning);
  EXPECT_EQ(late.load(), -100);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(pidFile); }));
  const std::string pid = ReadAll(pidFile).substr(0, ReadAll(pidFile).find('\n'));
  const fs::path proc = "/proc/" + pid;
  EXPECT_TRUE(fs::exists(proc));
  int writer = -1;
  ASSERT_TRUE(WaitUntil([&] {
    // Without blocking, opening a fifo for writing fails until a reader has it open. The pid file
    // appears just before the shell gets to its read, so one attempt could come too early and the
    // opening is retried.
    writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    return writer >= 0;
  }));
  // The newline completes the shell's read, and the script goes on to its "exit 6".
  ASSERT_EQ(::write(writer, "\n", 1), 1);
  ::close(writer);
  // A zombie would stay in /proc until someone waits for it.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(proc); })) << "process " << pid << " not reaped";
  EXPECT_TRUE(WaitUntil([&] { return late.load() == 6; })) << late.load();
  // A program that ends within the bound answers there and only there.
  std::atomic<int> calls{0};
  EXPECT_EQ(RunAndWait({"/bin/sh", "-c", "exit 5"}, 600000, [&calls](int) { ++calls; }), 5);
  // Gives a callback that should not come some time to arrive, since a check straight after the
  // return could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls.load(), 0);
}

TEST(RunAndWaitTest, TheRecorderGetsTheVectorAndSetsTheAnswer)
{
  std::vector<std::vector<std::string>> seen;
  int answer = 0;
  // The recorder stands in for starting the program. The program named below does not exist, so an
  // answer of 0 or 3 can come only from the status set here. The action arrives with status 0,
  // which is what a recorder that sets nothing leaves as the answer.
  ScopedRecorder recorder([&](ShellAction& action) {
    seen.push_back(action.command);
    EXPECT_EQ(action.exitStatus, 0);
    action.exitStatus = answer;
  });
  for (const int status : {0, 3, 255, kRunStillRunning, kRunNotStarted, kRunKilled}) {
    answer = status;
    EXPECT_EQ(RunAndWait({"quillix-no-such-program", "--x", std::to_string(status)}, 1), status);
  }
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1], (std::vector<std::string>{"quillix-no-such-program", "--x", "3"}));
  // ShellExecuteA counts a recorded action as started unless told otherwise.
  answer = 0;
  // ShellExecuteA reports success by a value above 32 and an error by one up to 32, so the handle
  // is compared as a number.
  EXPECT_GT(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", "/a.eml", nullptr, nullptr, 1)), 32);
  answer = kRunNotStarted;
  EXPECT_LE(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", "/a.eml", nullptr, nullptr, 1)), 32);
  EXPECT_EQ(seen.back(), (std::vector<std::string>{"xdg-open", "/a.eml"}));
}

// ---------------------------------------------------------------------------
// MAPISendMail with the recorder: the vector xdg-email gets, and what each
// answer of it leads to.

class SendMailRecordedTest : public ::testing::Test {
protected:
  // The bound is kept outside the fixture, so TearDown hands over 0 to keep this long wait out of
  // the tests that follow.
  void SetUp() override { SetMailWaitBoundForTest(600000); }
  void TearDown() override { SetMailWaitBoundForTest(0); }

  std::string Photo(const std::string& name, std::size_t size)
  {
    std::string path = folder_.File(name);
    WriteAll(path, PhotoBytes(random_, size));
    return path;
  }

  // Builds the message the way a MAPI client does. The structures take pointers to char that is
  // not const, hence the casts; they point into the caller's strings, which have to live until the
  // call returns. A null subject or body is passed on as null, and no paths means a count of 0
  // with a null array.
  ULONG Send(const char* subject, const char* body, const std::vector<std::string>& paths)
  {
    std::vector<MapiFileDesc> files(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // The value MAPI uses for an attachment that has no position within the text.
      files[i].nPosition = 0xFFFFFFFF;
      files[i].lpszPathName = const_cast<char*>(paths[i].c_str());
    }
    MapiMessage message;
    message.lpszSubject = const_cast<char*>(subject);
    message.lpszNoteText = const_cast<char*>(body);
    message.nFileCount = static_cast<ULONG>(files.size());
    message.lpFiles = files.empty() ? nullptr : files.data();
    return MAPISendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
  }

  test_support::TempFolder folder_{"mailrec"};
  std::mt19937 random_{47};
};

TEST_F(SendMailRecordedTest, TheArgumentVector)
{
  const std::string a = Photo("a.jpg", 600);
  const std::string b = Photo("b.jpg", 700);
  struct Case {
    const char* subject;
    const char* body;
    std::vector<std::string> expected;
  };
  // The last row has texts that look like options: "-s" and "--attach /etc/passwd" must each stay
  // one argument behind --subject and --body, so that no further file gets attached.
  const Case cases[] = {
      {"2 images for you",
       "Line one\nLine two",
       {"xdg-email", "--utf8", "--subject", "2 images for you", "--body", "Line one\nLine two", "--attach", a,
        "--attach", b}},
      // The script refuses empty texts: they are left out.
      {"", "body", {"xdg-email", "--utf8", "--body", "body", "--attach", a, "--attach", b}},
      {nullptr, nullptr, {"xdg-email", "--utf8", "--attach", a, "--attach", b}},
      {"-s",
       "--attach /etc/passwd",
       {"xdg-email", "--utf8", "--subject", "-s", "--body", "--attach /etc/passwd", "--attach", a, "--attach", b}},
  };
  for (const Case& c : cases) {
    std::vector<ShellAction> actions;
    // This recorder leaves the status at 0, so xdg-email counts as having taken the message and no
    // second command follows.
    ScopedRecorder recorder([&](const ShellAction& action) { actions.push_back(action); });
    EXPECT_EQ(Send(c.subject, c.body, {a, b}), SUCCESS_SUCCESS);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].command, c.expected);
  }
}

TEST_F(SendMailRecordedTest, EachAnswerOfTheScript)
{
  struct Case {
    int status;
    ULONG result;
    bool mailFileOpened;
  };
  // The answers fall into three groups. With 0, or while the program still runs, the message
  // counts as handed over. With 3, 4 or no xdg-email at all, a message file is written and opened
  // instead, and the send still succeeds. The other statuses and a killed program are failures,
  // and no second way is tried.
  const Case cases[] = {
      {0, SUCCESS_SUCCESS, false},
      {kRunStillRunning, SUCCESS_SUCCESS, false},
      {3, SUCCESS_SUCCESS, true},
      {4, SUCCESS_SUCCESS, true},
      {kRunNotStarted, SUCCESS_SUCCESS, true},
      {1, MAPI_E_FAILURE, false},
      {2, MAPI_E_FAILURE, false},
      {5, MAPI_E_FAILURE, false},
      {kRunKilled, MAPI_E_FAILURE, false},
  };
  for (const Case& c : cases) {
    test_support::TempFolder send("mailsend");
    const std::string plain = send.File("plain.jpg");
    // The semicolon is a byte the name rule replaces, so this file is handed over through a link
    // named x_y.jpg, while plain.jpg goes under its own name.
    const std::string odd = send.File("x;y.jpg");
    WriteAll(plain, PhotoBytes(random_, 100));
    WriteAll(odd, PhotoBytes(random_, 200));
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> sizesSeen;
    ScopedRecorder recorder([&](ShellAction& action) {
      commands.push_back(action.command);
      // Only xdg-email gets the status of the case. A following xdg-open keeps status 0 and so
      // counts as started.
      if (action.command[0] == "xdg-email") {
        // The files exist while the recorder runs, links included.
        for (std::size_t i = 1; i + 1 < action.command.size(); ++i) {
          // The loop ends one short of the last argument, so there is an argument after each
          // --attach found. Sizes 100 and 200 show that both paths lead to the right files at this
          // moment.
          if (action.command[i] == "--attach")
            sizesSeen.push_back(std::to_string(fs::file_size(action.command[i + 1])));
        }
        action.exitStatus = c.status;
      }
    });
    EXPECT_EQ(Send("Subject", "Body", {plain, odd}), c.result) << c.status;
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].back(), send.File("x_y.jpg"));
    EXPECT_EQ(sizesSeen, (std::vector<std::string>{"100", "200"}));
    std::set<std::string> expected = {"plain.jpg", "x;y.jpg"};
    // The link stays when the program took the message or may still be reading it. In the other
    // cases nobody needs it any more and it must be gone when the call returns.
    if (c.status == 0 || c.status == kRunStillRunning)
      expected.insert("x_y.jpg");
    if (c.mailFileOpened) {
      expected.insert("message.eml");
      ASSERT_EQ(commands.size(), 2u) << c.status;
      EXPECT_EQ(commands[1], (std::vector<std::string>{"xdg-open", send.File("message.eml")}));
    } else {
      EXPECT_EQ(commands.size(), 1u) << c.status;
    }
    EXPECT_EQ(FileNames(send.Path()), expected) << c.status;
  }
}

TEST_F(SendMailRecordedTest, TheMailFileKeepsAnEarlierOneAndGoesWhenItCannotBeOpened)
{
  const std::string a = Photo("a.jpg", 300);
  WriteAll(folder_.File("message.eml"), "an earlier message");
  int openAnswer = 0;
  // Answering 3 for xdg-email sends each message down the road of the message file, and openAnswer
  // then decides whether that file could be opened.
  ScopedRecorder recorder(
      [&](ShellAction& action) { action.exitStatus = action.command[0] == "xdg-email" ? 3 : openAnswer; });
  EXPECT_EQ(Send("S", "B", {a}), SUCCESS_SUCCESS);
  EXPECT_EQ(ReadAll(folder_.File("message.eml")), "an earlier message");
  // The name message.eml is taken, so the new message goes to message(1).eml and the earlier file
  // keeps its content.
  EXPECT_TRUE(fs::exists(folder_.File("message(1).eml")));
  openAnswer = kRunNotStarted;
  // The opener does not start, so this send fails and removes the file it made; the two earlier
  // message files are untouched.
  EXPECT_EQ(Send("S", "B", {a}), MAPI_E_FAILURE);
  EXPECT_EQ(FileNames(folder_.Path()), (std::set<std::string>{"a.jpg", "message.eml", "message(1).eml"}));
  // A file that cannot be read leaves no message behind.
  openAnswer = 0;
  EXPECT_EQ(Send("S", "B", {a, folder_.File("gone.jpg")}), MAPI_E_FAILURE);
  EXPECT_EQ(FileNames(folder_.Path()), (std::set<std::string>{"a.jpg", "message.eml", "message(1).eml"}));
}

// A program that runs on past the wait is watched: a failure it ends with
// while watched is told once, the file made for it goes, and nothing else
// runs (no second message); a good end changes nothing.
TEST_F(SendMailRecordedTest, AProgramPastTheWaitIsWatched)
{
  // Marks the program that does not run on in a case; it has to differ from the statuses and kRun
  // answers in the table.
  constexpr int kNone = -100;
  struct Case {
    const char* label;
    int emailLate; // kNone: xdg-email answers 3 at once and xdg-open runs on
    int openLate;
  };
  const Case cases[] = {
      {"xdg-email ends well", 0, kNone},
      {"xdg-email fails", 1, kNone},
      {"xdg-email killed", kRunKilled, kNone},
      {"xdg-email finds no mail tool", 3, kNone},
      {"xdg-email's mail tool fails", 4, kNone},
      {"the opener of the message file ends well", kNone, 0},
      {"the opener of the message file fails", kNone, 4},
      {"the opener of the message file is killed", kNone, kRunKilled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test_support::TempFolder send("maillate");
    const std::string plain = send.File("plain.jpg");
    const std::string odd = send.File("x;y.jpg");
    WriteAll(plain, PhotoBytes(random_, 100));
    WriteAll(odd, PhotoBytes(random_, 200));
    std::vector<std::vector<std::string>> commands;
    RunLateEnd lateEnd;
    ScopedRecorder recorder([&](ShellAction& action) {
      commands.push_back(action.command);
      const bool email = action.command[0] == "xdg-email";
      // True for the one program of the case that runs on. With emailLate 1 the right side is
      // true, so xdg-email runs on. With emailLate kNone it is false: xdg-email gives false and
      // answers 3, which leads to the message file, and xdg-open gives true.
      const bool runsOn = email == (c.emailLate != kNone);
      action.exitStatus = runsOn ? kRunStillRunning : 3;
      if (runsOn)
        lateEnd = action.lateEnd;
    });
    int told = 0;
    const MailLateFailure previous = SetMailLateFailure([&told] { ++told; });
    EXPECT_EQ(Send("Subject", "Body", {plain, odd}), SUCCESS_SUCCESS);
    // The handler is put back before the late end is played, yet told must still reach 1 for a
    // failure: a send has to keep the handler that was in place when it was made.
    SetMailLateFailure(previous);
    const std::size_t ran = commands.size();
    // The plain-named link, or the message file, waits for the program.
    const std::string made = c.emailLate != kNone ? "x_y.jpg" : "message.eml";
    const std::set<std::string> waiting{"plain.jpg", "x;y.jpg", made};
    EXPECT_EQ(FileNames(send.Path()), waiting);
    EXPECT_EQ(told, 0);
    // Stays empty unless a program was left running, and an empty one must not be called.
    ASSERT_TRUE(lateEnd);
    const int late = c.emailLate != kNone ? c.emailLate : c.openLate;
    // Plays the end of the program. Even a late 3 or 4 from xdg-email, which at once would lead to
    // a message file, now only reports a failure and removes what was made: the send has already
    // answered success, and a second message might be a double.
    lateEnd(late);
    EXPECT_EQ(commands.size(), ran) << "nothing more runs";
    EXPECT_EQ(told, late == 0 ? 0 : 1);
    const std::set<std::string> after =
        late == 0 ? waiting : std::set<std::string>{"plain.jpg", "x;y.jpg"};
    EXPECT_EQ(FileNames(send.Path()), after);
  }
}

TEST_F(SendMailRecordedTest, MalformedMessagesFail)
{
  int calls = 0;
  ScopedRecorder recorder([&](const ShellAction&) { ++calls; });
  // Each of these messages is refused before a program runs, so calls stays 0: no message at all,
  // a count of 2 without an array, and a file entry without a path.
  EXPECT_EQ(MAPISendMail(0, 0, nullptr, 0, 0), MAPI_E_FAILURE);
  MapiMessage noArray;
  noArray.nFileCount = 2;
  EXPECT_EQ(MAPISendMail(0, 0, &noArray, 0, 0), MAPI_E_FAILURE);
  MapiFileDesc noPath[1];
  MapiMessage withoutPath;
  withoutPath.nFileCount = 1;
  withoutPath.lpFiles = noPath;
  EXPECT_EQ(MAPISendMail(0, 0, &withoutPath, 0, 0), MAPI_E_FAILURE);
  EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------------------
// The hand-off through real processes: stand-ins for xdg-email and xdg-open
// on PATH, which is all they have, so they call what they need by absolute
// path.

enum class EmailStandIn { kExit, kNone, kWaits };

// One way the hand-off can go. kExit ends with exitCode, kNone leaves xdg-email out of PATH, and
// kWaits blocks on a fifo until the test releases it; exitCode matters for kExit alone.
struct HandOffCase {
  const char* label;
  EmailStandIn standIn;
  int exitCode;
  ULONG result;
  // Whether message.eml is written and handed to xdg-open.
  bool mailFile;
  // Whether the links with plain names are still in the folder after the send.
  bool linksKept;
};

// GoogleTest finds this function by the type of its argument and prints the label; without it a
// failing case would be shown as raw bytes.
void PrintTo(const HandOffCase& c, std::ostream* out)
{
  *out << c.label;
}

class HandOffTest : public ::testing::TestWithParam<HandOffCase> {};

// Shell lines that write each argument followed by a NUL, because the arguments themselves contain
// blanks and line breaks. The file is emptied first, so an earlier run leaves nothing in it. The
// lines use only what is built into the shell, and the caller adds the rename that makes the
// finished log visible.
std::string StandInRecording(const std::string& log)
{
  return ": > '" + log +
         ".tmp'\n"
         "for a in \"$@\"; do printf '%s\\000' \"$a\" >> '" +
         log + ".tmp'; done\n";
}

TEST_P(HandOffTest, ThroughRealProcesses)
{
  const HandOffCase& c = GetParam();
  test_support::TempFolder root("handoff");
  const fs::path bin = root.Path() / "bin";
  const fs::path mail = root.Path() / "mail-x";
  fs::create_directories(bin);
  fs::create_directories(mail);
  const std::string emailLog = root.File("xdg-email.args");
  const std::string sizesLog = root.File("xdg-email.sizes");
  const std::string pidFile = root.File("xdg-email.pid");
  const std::string openLog = root.File("xdg-open.args");
  const std::string release = root.File("release");
  ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);

  if (c.standIn != EmailStandIn::kNone) {
    // Besides its arguments, the script notes the size of each file after --attach as it finds it.
    // The pid file is renamed into place last, after both logs, so a test that sees the pid file
    // may read the logs as complete.
    std::string script = "#!/bin/sh\n" + StandInRecording(emailLog) + ": > '" + sizesLog +
                         ".tmp'\n"
                         "previous=\n"
                         "for a in \"$@\"; do\n"
                         "  if [ \"$previous\" = --attach ]; then /usr/bin/stat -c %s \"$a\" >> '" +
                         sizesLog +
                         ".tmp'; fi\n"
                         "  previous=$a\n"
                         "done\n"
                         "/bin/mv '" +
                         sizesLog + ".tmp' '" + sizesLog +
                         "'\n"
                         "/bin/mv '" +
                         emailLog + ".tmp' '" + emailLog +
                         "'\n"
                         "echo $$ > '" +
                         pidFile + ".tmp'; /bin/mv '" + pidFile + ".tmp' '" + pidFile + "'\n";
    if (c.standIn == EmailStandIn::kWaits)
      script += "read line < '" + release + "'\nexit 0\n";
    else
      script += "exit " + std::to_string(c.exitCode) + "\n";
    WriteAll(bin / "xdg-email", script);
    fs::permissions(bin / "xdg-email", fs::perms::owner_all);
  }
  WriteAll(bin / "xdg-open",
           "#!/bin/sh\n" + StandInRecording(openLog) + "/bin/mv '" + openLog + ".tmp' '" + openLog + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);

  std::mt19937 random(11);
  // The first name is handed over as it is; the comma and the backslash in the others call for
  // links. The files get 1000, 2500 and 4000 bytes, so a mix-up shows in the sizes.
  const std::vector<std::string> names = {"one.jpg", "Paris, 2004.jpg", "a\\b.jpg"};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < names.size(); ++i) {
    paths.push_back((mail / names[i]).string());
    WriteAll(paths.back(), PhotoBytes(random, 1000 + 1500 * i));
  }
  std::vector<MapiFileDesc> files(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    files[i].nPosition = 0xFFFFFFFF;
    files[i].lpszPathName = paths[i].data();
  }
  std::string subject = "3 images for you";
  std::string body = "You have been sent 3 images.\nTotal images size: 5.4 KB\nSent with Quillix";
  MapiMessage message;
  message.lpszSubject = subject.data();
  message.lpszNoteText = body.data();
  message.nFileCount = 3;
  message.lpFiles = files.data();

  // The waiting script cannot end before the test writes to the fifo, so a short bound is sure to
  // run out. The others have to end within the bound, hence the long one.
  SetMailWaitBoundForTest(c.standIn == EmailStandIn::kWaits ? 50 : 600000);
  ULONG result = 0;
  {
    const ScopedRecorder off{ShellActionRecorder()};
    const ScopedPath path(bin.string());
    result = MAPISendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
  }
  SetMailWaitBoundForTest(0);
  EXPECT_EQ(result, c.result);

  if (c.standIn != EmailStandIn::kNone) {
    // When the bound runs out the call may return before the script has written its logs, so they
    // are read only after the pid file exists.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(pidFile); }));
    const std::vector<std::string> expected = {"--utf8",
                                               "--subject",
                                               subject,
                                               "--body",
                                               body,
                                               "--attach",
                                               paths[0],
                                               "--attach",
                                               (mail / "Paris_ 2004.jpg").string(),
                                               "--attach",
                                               (mail / "a_b.jpg").string()};
    EXPECT_EQ(SplitAtNul(ReadAll(emailLog)), expected);
    // Without -L, stat gives a symbolic link's own length, so 2500 and 4000 can appear only if the
    // links are hard links or copies; the equivalence checks below rule out copies.
    EXPECT_EQ(ReadAll(sizesLog), "1000\n2500\n4000\n");
  }
  std::set<std::string> present(names.begin(), names.end());
  if (c.linksKept)
    present.insert({"Paris_ 2004.jpg", "a_b.jpg"});
  if (c.mailFile) {
    present.insert("message.eml");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(openLog); }));
    EXPECT_EQ(SplitAtNul(ReadAll(openLog)), std::vector<std::string>{(mail / "message.eml").string()});
    const std::vector<ParsedMail> parsed = ParseMailFiles({(mail / "message.eml").string()});
    ASSERT_EQ(parsed.size(), 1u);
    // The message file carries the original names, such as "Paris, 2004.jpg": ExpectMail takes
    // them from these paths, not from the links.
    ExpectMail(parsed[0], subject, body, paths);
  } else {
    EXPECT_FALSE(fs::exists(openLog));
  }
  EXPECT_EQ(FileNames(mail), present);
  if (c.linksKept) {
    EXPECT_TRUE(fs::equivalent(mail / "Paris_ 2004.jpg", paths[1]));
    EXPECT_TRUE(fs::equivalent(mail / "a_b.jpg", paths[2]));
  }

  if (c.standIn == EmailStandIn::kWaits) {
    const std::string pidText = ReadAll(pidFile);
    const fs::path proc = "/proc/" + pidText.substr(0, pidText.find('\n'));
    int writer = -1;
    ASSERT_TRUE(WaitUntil([&] {
      writer = ::open(release.c_str(), O_WRONLY | O_NONBLOCK);
      return writer >= 0;
    }));
    ASSERT_EQ(::write(writer, "\n", 1), 1);
    ::close(writer);
    // The directory in /proc goes away only once the ended process has been waited for, so this
    // shows that it is reaped even after the send has returned.
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(proc); })) << proc << " left a zombie";
  }
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    MailTest, HandOffTest,
    ::testing::Values(HandOffCase{"exit0", EmailStandIn::kExit, 0, SUCCESS_SUCCESS, false, true},
                      HandOffCase{"exit3", EmailStandIn::kExit, 3, SUCCESS_SUCCESS, true, false},
                      HandOffCase{"exit4", EmailStandIn::kExit, 4, SUCCESS_SUCCESS, true, false},
                      HandOffCase{"noStandIn", EmailStandIn::kNone, 0, SUCCESS_SUCCESS, true, false},
                      HandOffCase{"exit1", EmailStandIn::kExit, 1, MAPI_E_FAILURE, false, false},
                      HandOffCase{"exit2", EmailStandIn::kExit, 2, MAPI_E_FAILURE, false, false},
                      HandOffCase{"exit5", EmailStandIn::kExit, 5, MAPI_E_FAILURE, false, false},
                      HandOffCase{"stillRunning", EmailStandIn::kWaits, 0, SUCCESS_SUCCESS, false, true}),
    [](const ::testing::TestParamInfo<HandOffCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Names and texts from outside: the .eml writer and the link rule.

// The rule restated byte by byte: what the script carries unchanged.
bool OnlyCarriedBytes(const std::string& name)
{
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // A blank passes only between two bytes that are not blanks: "a b" passes, while " a", "a "
    // and "a  b" do not. The two range tests come first, so the neighbours read are inside the
    // name.
    const bool blankAlone = c == ' ' && i > 0 && i + 1 < name.size() && name[i - 1] != ' ' && name[i + 1] != ' ';
    if (!(c >= 0x80 || std::isalnum(c) ||
          std::string_view(".-_()+@").find(static_cast<char>(c)) != std::string_view::npos || blankAlone))
      return false;
  }
  return true;
}

TEST(AttachmentNameTest, BytesTheScriptWouldGarbleBecomeUnderscores)
{
  struct Case {
    std::string name;
    std::string plain;
  };
  // Whether a blank stays depends on its neighbours in the original name: in "a  b.jpg" each blank
  // has another beside it, so both are replaced and the result is "a__b.jpg".
  const Case cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"Paris, 2004.jpg", "Paris_ 2004.jpg"},
      {"a\\b.jpg", "a_b.jpg"},
      {"My photo (2)+x@y-z_w.jpg", "My photo (2)+x@y-z_w.jpg"},
      {"\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},
      {"a  b.jpg", "a__b.jpg"},
      {" a.jpg", "_a.jpg"},
      {"a.jpg ", "a.jpg_"},
      {"a'b\"c;d$e`f%g*h?i.jpg", "a_b_c_d_e_f_g_h_i.jpg"},
      {"tab\there\nnew\rline.jpg", "tab_here_new_line.jpg"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainAttachmentName(c.name), c.plain) << c.name;
    // A name is plain exactly when the rule leaves it unchanged. The next check adds that a result
    // is itself plain, so applying the rule again would change nothing.
    EXPECT_EQ(IsPlainAttachmentName(c.name), c.name == c.plain) << c.name;
    EXPECT_TRUE(IsPlainAttachmentName(c.plain)) << c.plain;
  }
}

// Names made of what breaks mail: line breaks, quotes, separators,
// backslashes, letters outside ASCII, bytes that are no UTF-8, long runs.
std::string RandomText(std::mt19937& random, std::size_t length, bool forName)
{
  static const std::vector<std::string> pieces = {"a",
                                                  "Z",
                                                  "7",
                                                  " ",
                                                  "  ",
                                                  ",",
                                                  ";",
                                                  "\"",
                                                  "'",
                                                  "\\",
                                                  "\r",
                                                  "\n",
                                                  "\r\n",
                                                  "\t",
                                                  ":",
                                                  "=?",
                                                  "?=",
                                                  "%",
                                                  "=",
                                                  "\xC3\xA9",
                                                  "\xE6\x97\xA5",
                                                  "\xF0\x9F\x93\xB7",
                                                  "\xFF",
                                                  "\x80",
                                                  "\xC3",
                                                  "\xE6\x97",
                                                  "Subject: x",
                                                  "\nBcc: a@b",
                                                  "--=_quillix_part_=",
                                                  "(",
                                                  ")",
                                                  "@",
                                                  "<",
                                                  ">",
                                                  "\x01",
                                                  "\x7F",
                                                  "."};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  while (text.size() < length) {
    const std::string& piece = pieces[pick(random)];
    if (forName && (piece.find('/') != std::string::npos))
      continue;
    text += piece;
  }
  // Cuts the last piece to the exact length, which may split a character: for length 1, "\xC3\xA9"
  // leaves "\xC3" alone, one more text that is no valid UTF-8.
  text.resize(length);
  return text;
}

TEST(MailFileTest, RandomNamesAndTextsReadBackUnchanged)
{
  test_support::TempFolder root("mailrandom");
  // The fixed seed makes a failing message come up again under the same number in the next run.
  std::mt19937 random(20260413);
  std::uniform_int_distribution<int> count(0, 3);
  std::uniform_int_distribution<std::size_t> length(1, 60);
  std::uniform_int_distribution<int> percent(0, 99);
  struct Written {
    std::string file;
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;
  };
  std::vector<Written> written;
  for (int m = 0; m < 150; ++m) {
    const fs::path folder = root.Path() / std::to_string(m);
    fs::create_directory(folder);
    Written w;
    w.file = (folder / "message.eml").string();
    // Out of 100 values, 10 give an empty subject, 15 a plain one, 10 a random one of 300 bytes
    // that has to be folded, and the rest a random one of 1 to 60 bytes.
    const int kind = percent(random);
    // An empty subject, plain ones, long ones and ones of anything.
    if (kind < 10)
      w.subject = "";
    else if (kind < 25)
      w.subject = std::to_string(m) + " images for you";
    else
      w.subject = RandomText(random, kind < 35 ? 300 : length(random), false);
    w.body = RandomText(random, length(random) * 5, false);
    const int files = count(random);
    std::set<std::string> names;
    for (int f = 0; f < files; ++f) {
      // About one name in seven has 255 bytes, the most a file name may have on common Linux file
      // systems.
      std::string name = RandomText(random, percent(random) < 15 ? 255 : length(random), true);
      std::replace(name.begin(), name.end(), '\0', '_');
      // These names are folders, would collide with the message file, or are already used in this
      // folder. They are skipped, so a message may have fewer attachments than were drawn.
      if (name == "." || name == ".." || name == "message.eml" || !names.insert(name).second)
        continue;
      w.attachments.push_back((folder / name).string());
      WriteAll(w.attachments.back(), PhotoBytes(random, 4 + percent(random) * 13));
    }
    ASSERT_EQ(WriteMailFile(w.file, w.subject, w.body, w.attachments), 0) << m;
    written.push_back(std::move(w));
  }
  std::vector<std::string> files;
  files.reserve(written.size());
  for (const Written& w : written)
    files.push_back(w.file);
  const std::vector<ParsedMail> parsed = ParseMailFiles(files);
  ASSERT_EQ(parsed.size(), written.size());
  for (std::size_t m = 0; m < written.size(); ++m) {
    SCOPED_TRACE("message " + std::to_string(m));
    // The script reads its files in the order given, so parsed[m] belongs to written[m].
    ExpectMail(parsed[m], written[m].subject, written[m].body, written[m].attachments);
    // Folded lines stay within what mail may carry.
    std::istringstream lines(ReadAll(written[m].file));
    // getline drops the line feed but keeps a carriage return before it, which therefore counts
    // towards the 998 as well.
    std::string line;
    while (std::getline(lines, line))
      EXPECT_LE(line.size(), 998u);
  }

  // The same names through the link rule, all into one folder.
  const fs::path together = root.Path() / "together";
  fs::create_directory(together);
  std::set<std::string> linkNames;
  int linked = 0;
  for (const Written& w : written) {
    for (const std::string& original : w.attachments) {
      const std::string name = fs::path(original).filename().string();
      // The files of all messages meet in one folder, so different names that become the same
      // plain name have to get links of different names.
      const std::string path = (together / name).string();
      fs::copy_file(original, path);
      bool made = false;
      const std::string handed = PlainAttachmentPath(path, made);
      const std::string handedName = fs::path(handed).filename().string();
      EXPECT_TRUE(OnlyCarriedBytes(handedName)) << handedName;
      EXPECT_LE(handedName.size(), 255u);
      EXPECT_EQ(made, handed != path);
      // A link is made exactly when the restated rule finds a byte the script would not carry.
      EXPECT_EQ(made, !OnlyCarriedBytes(name)) << name;
      EXPECT_TRUE(fs::equivalent(handed, path)) << handedName;
      if (made) {
        ++linked;
        EXPECT_TRUE(linkNames.insert(handedName).second) << handedName;
      }
    }
  }
  // Shows that enough odd names came up for the checks inside the loop to mean something.
  EXPECT_GT(linked, 50);
}

TEST(MailFileTest, WhatCannotBeReadOrWrittenLeavesNoFile)
{
  test_support::TempFolder folder("mailfail");
  const std::string photo = folder.File("photo.jpg");
  WriteAll(photo, "\xFF\xD8 photo");
  const std::string fifo = folder.File("fifo.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder.Path() / "folder.jpg");
  fs::create_directory(folder.Path() / "closed");
  struct Case {
    const char* label;
    std::string target;
    std::vector<std::string> attachments;
  };
  // Where photo.jpg stands before the bad attachment, one file can already be read before the
  // failure comes, so a message begun must be removed again too.
  const Case cases[] = {
      {"missing file", folder.File("m.eml"), {photo, folder.File("gone.jpg")}},
      // Nobody writes to it: reading would wait forever.
      {"fifo", folder.File("m.eml"), {photo, fifo}},
      {"folder", folder.File("m.eml"), {folder.File("folder.jpg")}},
      {"no such folder", folder.File("none/m.eml"), {photo}},
      {"target is a folder", folder.File("closed"), {photo}},
  };
  const std::set<std::string> before = FileNames(folder.Path());
  for (const Case& c : cases) {
    EXPECT_NE(WriteMailFile(c.target, "S", "B", c.attachments), 0) << c.label;
    EXPECT_EQ(FileNames(folder.Path()), before) << c.label;
  }
  // Root may write whatever the permission bits say, so this part runs only for other users. Read
  // and execute stay set so that the folder can still be listed afterwards.
  if (::geteuid() != 0) {
    fs::permissions(folder.Path() / "closed", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(WriteMailFile(folder.File("closed/m.eml"), "S", "B", {photo}), 0);
    EXPECT_TRUE(fs::is_empty(folder.Path() / "closed"));
  }
}

TEST(AttachmentNameTest, LinksAreMadeUniqueInTheirFolder)
{
  test_support::TempFolder folder("mailnames");
  // 251 letters and ",jpg" make 255 bytes, the longest name possible. Its plain form fits, but
  // with that taken a number must go in: without a dot the end is cut, and 251 letters, "_" and
  // "(1)" make 255 again. With ".jpg" the extension is kept: the 250 bytes before it shrink to
  // 248, and with "(1)" and ".jpg" that is 255.
  const std::string longStem(251, 'x');
  struct Case {
    std::string name;
    std::string handed;
  };
  // In order: each later name meets what the earlier ones left.
  const Case cases[] = {
      {"a,b.jpg", "a_b.jpg"},
      {"a;b.jpg", "a_b(1).jpg"},
      {"a'b.jpg", "a_b(2).jpg"},
      {"no extension;", "no extension_"},
      {"no extension,", "no extension_(1)"},
      {".hidden;", ".hidden_"},
      {longStem + ",jpg", longStem + "_jpg"},
      {longStem + ";jpg", longStem + "_(1)"},
      {"x" + longStem.substr(1, 248) + ",.jpg", "x" + longStem.substr(1, 248) + "_.jpg"},
      {"x" + longStem.substr(1, 248) + ";.jpg", "x" + longStem.substr(1, 247) + "(1).jpg"},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File(c.name);
    // Each file contains its own name, so reading through the link shows that it leads to this
    // file and not to an earlier one with the same plain name.
    WriteAll(path, c.name);
    bool made = false;
    const std::string handed = PlainAttachmentPath(path, made);
    EXPECT_TRUE(made) << c.name;
    EXPECT_EQ(handed, folder.File(c.handed)) << c.name;
    EXPECT_EQ(ReadAll(handed), c.name);
  }
  // A plain name is handed as it is; a file that is not there gets no link.
  bool made = true;
  // made starts as true here, so this call has to clear it; leaving it alone would not do.
  EXPECT_EQ(PlainAttachmentPath(folder.File("plain.jpg"), made), folder.File("plain.jpg"));
  EXPECT_FALSE(made);
  EXPECT_EQ(PlainAttachmentPath(folder.File("gone,.jpg"), made), folder.File("gone,.jpg"));
  EXPECT_FALSE(made);
}

} // namespace
