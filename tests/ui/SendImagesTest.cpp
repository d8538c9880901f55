/*
 * Sends images by mail, through SendImagesByMail alone and through the modal CSendImagesDlg, and
 * checks the command given to xdg-email, the boxes shown and the files left on disk. The fixture
 * points TMPDIR at a folder of its own and puts recording handlers in place of message boxes and
 * shell actions, so a send starts no program unless a test sets up real processes. For a dialog
 * test the pictures go into the model's image list first, then a Selection names the list
 * positions to send, then DoModal runs. DoModal answers IDCANCEL after a finished send too, so the
 * tests judge by the recorded texts, commands and folders. Image list, command parameters,
 * environment and main window link are shared by the process and outlive a single dialog.
 */
#include "ui/SendImagesDlg.h"

#include "MailRoadsTestSupport.h"
#include "OptionPagesTestSupport.h"
#include "SendImagesScenes.h"

#include "commands/FlattenCommand.h"
#include "commands/JobRunner.h"
#include "commands/SaveCommand.h"
#include "imaging/core/JpegFile.h"
#include "model/MainWindowLink.h"
#include "platform/base/Mapi.h"
#include "platform/base/Registry.h"
#include "platform/base/Shell.h"
#include "platform/win/MessageBox.h"
#include "tests/HangCeiling.h"
#include "tests/TempFolder.h"
#include "tests/platform/afx/LoopScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace option_pages_test;
namespace fs = std::filesystem;

// The box texts are compared whole with what the handler recorded, so a change of wording in the
// program has to be made here as well.
constexpr const char* kNoMapi = "Can't load MAPI32.DLL";
constexpr const char* kNoSendMail = "Can't find MAPISendMail function in MAPI32.DLL";
// A failed hand-off names the folder the images are kept in.
std::string SendFailed(const std::string& folder)
{
  // The folder is named without a closing slash. GetMailFolder ends in one, so tests that start
  // from it cut the last character first.
  return "Error sending files.\nThe images could not be handed to a mail program; they are in " + folder;
}
constexpr const char* kNoFiles = "Can't find files on disk to attach to the email.";
// With nothing selected this box comes first, from the run, and kNoFiles follows from the mail
// step.
constexpr const char* kNothingToProcess =
    "You have selected \"Leave Existing\" files option.\nAll the files with names from "
    "list already exist, have nothing to process.";
// The leading line break is part of the text: it is appended straight to the line with the image
// size.
constexpr const char* kSignature = "\nSent with Quillix - try it out here: https://quillix.example/";

// Answers for the main window while it is in scope, so that the run finds a selection without a
// real window. The destructor clears the link whoever set it last, so two of these must not
// overlap: the end of one would unhook the other.
class Selection : public MainWindowLink {
public:
  explicit Selection(std::set<int> selected) : selected_(std::move(selected)) { SetMainWindowLink(this); }
  ~Selection() override { SetMainWindowLink(nullptr); }
  // A copy would not register itself, yet its destructor would clear the link that the original
  // still needs.
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  HWND GetWindow() override { return nullptr; }
  Image* GetPreviewImage() override { return nullptr; }
  // The index is the position in the image list, counted from 0 in the order of adding. A position
  // that is not in the set counts as not selected.
  bool IsThumbnailSelected(int index) override { return selected_.contains(index); }

private:
  std::set<int> selected_;
};

// The parts of a recorded xdg-email vector.
struct MailCall {
  std::string subject;
  std::string body;
  std::vector<std::string> attachments;
};

// Reads the options as pairs after the two fixed words, so the order of subject, body and
// attachments does not matter, while attachments keep their own order. An option it does not know
// fails the test instead of being passed over.
MailCall Parse(const std::vector<std::string>& command)
{
  MailCall call;
  EXPECT_GE(command.size(), 2u);
  // ASSERT_ macros return no value and cannot be used in a function that returns one. The size is
  // therefore tested again, to leave before command[0] and command[1] are read.
  if (command.size() < 2)
    return call;
  EXPECT_EQ(command[0], "xdg-email");
  EXPECT_EQ(command[1], "--utf8");
  // The bound i + 1 keeps the value of a pair inside the vector.
  for (std::size_t i = 2; i + 1 < command.size(); i += 2) {
    if (command[i] == "--subject")
      call.subject = command[i + 1];
    else if (command[i] == "--body")
      call.body = command[i + 1];
    else if (command[i] == "--attach")
      call.attachments.push_back(command[i + 1]);
    else
      ADD_FAILURE() << "unexpected argument " << command[i];
  }
  return call;
}

// Uses the overload with an error code, so a missing file counts as 0 bytes instead of throwing in
// the middle of a test.
std::uint64_t SizeOf(const std::string& path)
{
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// A whole JPEG stream: it decodes, and it ends with its end marker.
bool IsCompleteJpeg(const std::string& path, Image& picture)
{
  // A JPEG begins with FF D8 and ends with FF D9. Four bytes are the least that hold both without
  // overlap. The casts matter where char is signed: there the byte 0xFF reads as -1 and would
  // never equal 0xFF.
  const std::string bytes = model_test::ReadText(path);
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xD8 || static_cast<unsigned char>(bytes[bytes.size() - 2]) != 0xFF ||
      static_cast<unsigned char>(bytes[bytes.size() - 1]) != 0xD9)
    return false;
  return LoadJpegFile(nullptr, path.c_str(), picture).GetCode() == 0;
}

// PixelAddress takes the row before the column, and the bytes lie in the order blue, green, red,
// hence p[2] for red. The colour is taken before UnlockRow, since the pointer is not to be used
// once the row is released.
COLORREF PixelOf(Image& picture, int x, int y)
{
  const std::uint8_t* p = picture.PixelAddress(y, x, 1);
  const COLORREF colour = RGB(p[2], p[1], p[0]);
  picture.UnlockRow(y);
  return colour;
}

// The user's values of the four parameters the run overrides.
struct RunValues {
  COLORREF colour;
  bool transparent;
  int format;
  int quality;
};

// Reads the live parameter sets of the two commands, the same ones the run changes, so calling it
// after a run shows whether the values were put back.
RunValues CurrentRunValues()
{
  ParameterSet& flatten = SetOf("FlattenCommand");
  ParameterSet& save = SetOf("SaveCommand");
  return {ColorOf(flatten, FlattenCommand::kBackgroundColor), BoolOf(flatten, FlattenCommand::kTransparent),
          IntOf(save, SaveCommand::kOutputFormat), IntOf(save, SaveCommand::kOutputJpegQuality)};
}

// Compares field by field so that a failure names the value that was not restored.
void ExpectRunValues(const RunValues& expected)
{
  const RunValues now = CurrentRunValues();
  EXPECT_EQ(now.colour, expected.colour);
  EXPECT_EQ(now.transparent, expected.transparent);
  EXPECT_EQ(now.format, expected.format);
  EXPECT_EQ(now.quality, expected.quality);
}

// The user's style: blue background kept transparent, PNG output at 40.
constexpr RunValues kUserValues{RGB(0, 0, 255), true, SaveCommand::kFormatPng, 40};

// The write flag is passed for the two flatten parameters only. With false they hold the user's
// values but are marked as not to be stored, which the end-to-end test checks after the run.
void SetUserValues(bool writeFlag = true)
{
  ParameterSet& flatten = SetOf("FlattenCommand");
  ParameterSet& save = SetOf("SaveCommand");
  flatten.At(FlattenCommand::kBackgroundColor)->SetColor(kUserValues.colour, writeFlag);
  flatten.At(FlattenCommand::kTransparent)->SetBool(kUserValues.transparent, writeFlag);
  save.At(SaveCommand::kOutputFormat)->SetInt(kUserValues.format);
  save.At(SaveCommand::kOutputJpegQuality)->SetInt(kUserValues.quality);
}

// The send dialog whose workers wait at their first cancel check until the
// run is cancelled (by the user, or by the job runner's stop): whatever
// the test does while they wait happens during the rendering, however fast
// the machine.
class GatedSendDlg : public CSendImagesDlg {
public:
  // Called from the workers and from the dialog's own thread. The dialog's thread passes straight
  // through: held here, it could not handle the click that is to cancel the run. A nested call
  // from inside the wait passes too, or it would start a second wait on the same thread.
  bool IsCancelled() override
  {
    if (::GetCurrentThreadId() == uiThread_ || tInGate || gaveUp_.load())
      return CSendImagesDlg::IsCancelled();
    tInGate = true;
    // Counts entries and never goes down, so a value above 0 tells the test that a worker has
    // reached the gate.
    ++atGate;
    // Only a watchdog: a run is cancelled within moments of reaching here.
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    // Both sources are polled because a stop by the job runner need not set the dialog's own flag.
    // Asking the dialog alone could leave a worker here until the deadline.
    bool cancelled = false;
    while (!(cancelled = CSendImagesDlg::IsCancelled() || JobRunner::GetInstance().GetCollector().IsCancelled()) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // On a timeout the failure is recorded and the gate opened for the other workers as well, so
    // the test ends as failed instead of waiting out the ceiling again at every later check.
    if (!cancelled) {
      ADD_FAILURE() << "the run was never cancelled";
      gaveUp_ = true;
    }
    // The flag belongs to the thread, not to the dialog. Left set, it would let a thread that is
    // used again for the next dialog run past that dialog's gate.
    tInGate = false;
    return cancelled;
  }

  // Raised by the workers and read by the test's script on the dialog's thread, hence atomic.
  std::atomic<int> atGate{0};

private:
  static inline thread_local bool tInGate = false;
  // After the watchdog the workers go on unhindered.
  std::atomic<bool> gaveUp_{false};
  // Taken when the object is made, so the dialog has to be constructed on the thread that later
  // calls DoModal.
  DWORD uiThread_ = ::GetCurrentThreadId();
};

// Replaces what a send would touch outside the test and puts it back afterwards. Its lambdas hold
// this, so they must be taken out again before the fixture goes.
class SendImages : public OptionPagesTest {
protected:
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    // The old value is copied before setenv, which may make the pointer from getenv invalid.
    // hadTmp_ keeps an unset variable apart from an empty one, so TearDown can restore either.
    if (const char* tmp = std::getenv("TMPDIR"))
      oldTmp_ = tmp, hadTmp_ = true;
    ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
    // Answers OK at once, so a box never waits for a user and the sending code goes on as if it
    // had been confirmed.
    previousBox_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      messages.push_back(request.text);
      return IDOK;
    });
    // The command is stored first, then onAction may look at the disk as a mail program would find
    // it, and only then is the exit status set. Commands other than xdg-email keep the status they
    // came with.
    previousRecorder_ = SetShellActionRecorder([this](ShellAction& action) {
      actions.push_back(action.command);
      if (onAction)
        onAction(action.command);
      // The opener of a written message file starts.
      if (!action.command.empty() && action.command[0] == "xdg-email")
        action.exitStatus = exitStatus;
    });
    SetMailModuleForTest(MailModuleForTest::kPresent);
    // An empty list makes the first picture a test adds position 0, which the Selection sets count
    // on.
    Model().GetImageList().RemoveAll();
  }
  void TearDown() override
  {
    // Messages still queued are handled while the recording handlers are in place, so a late box
    // is not shown for real.
    win_test::PumpAll();
    Model().GetImageList().RemoveAll();
    SetMailModuleForTest(MailModuleForTest::kPresent);
    SetShellActionRecorder(previousRecorder_);
    SetMessageBoxHandler(previousBox_);
    if (hadTmp_)
      ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    OptionPagesTest::TearDown();
  }

  // A picture file below the test's input folder, added to the image list.
  std::string AddJpeg(const std::string& relative, int width = 48, int height = 32)
  {
    // The name may contain folders, such as "two/a.jpg", which lets a test add two pictures with
    // the same file name.
    std::string path = pictures_.File(relative);
    fs::create_directories(fs::path(path).parent_path());
    model_test::WriteJpeg(path, width, height);
    EXPECT_NE(Model().GetImageList().AddFile(path, "", 0), nullptr);
    return path;
  }
  // Adds a picture the run has to flatten, as JPEG holds no transparency. The file keeps its .png
  // name here and is mailed as .jpg.
  std::string AddPngWithAlpha(const std::string& relative, int width = 48, int height = 32)
  {
    std::string path = pictures_.File(relative);
    fs::create_directories(fs::path(path).parent_path());
    model_test::WritePng(path, width, height, true);
    EXPECT_NE(Model().GetImageList().AddFile(path, "", 0), nullptr);
    return path;
  }
  // A file of that size without its blocks.
  std::string SparseFile(const std::string& name, std::uint64_t bytes)
  {
    std::string path = tmp_.File(name);
    // resize_file needs an existing file, hence the empty one first.
    model_test::WriteText(path, "");
    fs::resize_file(path, bytes);
    return path;
  }
  // The mail folders now in the program's temporary folder.
  std::set<std::string> MailFolders()
  {
    // With the error code a temporary folder that does not exist yet gives an empty set instead of
    // an exception. The names come back without their path.
    std::set<std::string> names;
    const std::string temp = ApplicationModel::GetTempFolder();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(temp, error))
      if (entry.path().filename().string().rfind("mail-", 0) == 0)
        names.insert(entry.path().filename().string());
    return names;
  }

  // Box texts in the order they were shown. They add up over the whole test, so a test with
  // several cases clears them to see only those of the current one.
  std::vector<std::string> messages;
  std::vector<std::vector<std::string>> actions;
  // Runs inside the send, once for each recorded command. A test that captures locals by reference
  // must set it back to null before they go out of scope.
  std::function<void(const std::vector<std::string>&)> onAction;
  // What xdg-email answers.
  int exitStatus = 0;
  // Serves as TMPDIR, so the mail folders end up below it. The input pictures lie in a separate
  // folder and cannot be mistaken for output.
  test_support::TempFolder tmp_{"send-tmp"};
  test_support::TempFolder pictures_{"send-in"};

private:
  std::string oldTmp_;
  bool hadTmp_ = false;
  MessageBoxHandler previousBox_;
  ShellActionRecorder previousRecorder_;
};

// --- E-mail texts ---

TEST_F(SendImages, EmailTexts)
{
  // The largest 64-bit number marks a file that is not to be created; no row has a real file of
  // that size.
  constexpr std::uint64_t kMissing = ~std::uint64_t{0};
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  struct Row {
    const char* name;
    std::vector<std::uint64_t> sizes;
    std::string subject;
    std::string body;
  };
  // 600 + 700 = 1300 bytes, and 1300 / 1024 = 1.27 is shown as 1.3 KB. The unit follows from the
  // byte count before rounding: 1048575 is still below 1 MB and reads 1024.0 KB, while one byte
  // more gives 1.00 MB. Nothing above MB is used, so 5 GiB reads 5120.00 MB.
  const Row rows[] = {
      {"one file", {100}, "An image for you", "You have been sent 1 image.\nImage size: 100 Bytes"},
      {"600 + 700 bytes", {600, 700}, "2 images for you", "You have been sent 2 images.\nTotal images size: 1.3 KB"},
      {"1023 bytes", {1023}, "An image for you", "You have been sent 1 image.\nImage size: 1023 Bytes"},
      {"1048575 bytes", {1048575}, "An image for you", "You have been sent 1 image.\nImage size: 1024.0 KB"},
      {"1048576 bytes", {1048576}, "An image for you", "You have been sent 1 image.\nImage size: 1.00 MB"},
      // A 32-bit total would wrap to 1 GiB.
      {"5 GiB",
       {2 * kGiB, 2 * kGiB, kGiB},
       "3 images for you",
       "You have been sent 3 images.\nTotal images size: 5120.00 MB"},
      {"a missing file skipped",
       {600, kMissing, 700},
       "2 images for you",
       "You have been sent 2 images.\nTotal images size: 1.3 KB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    actions.clear();
    messages.clear();
    std::vector<std::string> paths;
    std::vector<std::string> expected = {"xdg-email", "--utf8", "--subject",
                                         row.subject, "--body", row.body + kSignature};
    for (std::size_t i = 0; i < row.sizes.size(); ++i) {
      const std::string name = std::string("file") + std::to_string(i) + ".jpg";
      // The absent path is handed in like the others but gets no --attach in the expected command,
      // and it counts neither in the subject nor in the total.
      if (row.sizes[i] == kMissing) {
        paths.push_back(tmp_.File("absent.jpg"));
        continue;
      }
      paths.push_back(SparseFile(name, row.sizes[i]));
      expected.insert(expected.end(), {"--attach", paths.back()});
    }
    // Starts as false, so the true checked below must have been written by the call.
    bool keepFiles = false;
    EXPECT_EQ(SendImagesByMail(paths, &keepFiles).GetCode(), 0u);
    EXPECT_TRUE(keepFiles);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], expected);
    // The next row uses the names file0.jpg and so on again. Removing the absent path is no error:
    // fs::remove just answers false.
    for (const std::string& path : paths)
      fs::remove(path);
  }
}

// What the mail client answered decides whether the files are still
// needed; a failure is told with the folder they stay in.
TEST_F(SendImages, HandOffAnswers)
{
  const std::string failed = SendFailed(tmp_.Path().string());
  struct Row {
    const char* name;
    int status;
    std::vector<std::string> messages;
    // xdg-email, and the opening of the written message file.
    std::size_t actions;
  };
  // A tool still running counts as taken. Statuses 1, 2 and 5 bring the box with the folder; 3 and
  // a tool that did not start lead to a second command that opens a written message, without a
  // box.
  const Row rows[] = {
      {"taken", 0, {}, 1},
      {"still running at the bound", kRunStillRunning, {}, 1},
      {"bad arguments", 1, {failed}, 1},
      {"a file missing", 2, {failed}, 1},
      {"a file unreadable", 5, {failed}, 1},
      {"no mail tool: the message file opened", 3, {}, 2},
      {"no xdg-email: the message file opened", kRunNotStarted, {}, 2},
  };
  const std::string file = SparseFile("one.jpg", 2000);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    actions.clear();
    messages.clear();
    exitStatus = row.status;
    bool keepFiles = false;
    // The code is 0 even after a failed hand-off, because the user has been told and the files
    // stay. Only when nothing could be handed over at all does the call answer kErrMailNotSent.
    EXPECT_EQ(SendImagesByMail({file}, &keepFiles).GetCode(), 0u);
    EXPECT_TRUE(keepFiles);
    EXPECT_EQ(messages, row.messages);
    // ASSERT, because actions[1] is read below and must exist.
    ASSERT_EQ(actions.size(), row.actions);
    if (row.actions == 2) {
      ASSERT_EQ(actions[1].size(), 2u);
      EXPECT_EQ(actions[1][0], "xdg-open");
      EXPECT_EQ(fs::path(actions[1][1]).extension(), ".eml");
    }
  }
}

// --- E-mail end to end with the recorder ---

TEST_F(SendImages, EndToEndWithTheRecorder)
{
  // The first three are selected, c.jpg at position 3 is not and must not be attached. one/a.png
  // and two/a.jpg both become a.jpg, so the later one gets the name a(1).jpg.
  AddPngWithAlpha("one/a.png");
  AddJpeg("one/b.jpg");
  AddJpeg("two/a.jpg");
  AddJpeg("two/c.jpg");
  Selection selection({0, 1, 2});
  const std::string temp = ApplicationModel::GetTempFolder();

  // Once with the user's values, once with gallery mode's forced ones that
  // are not to be stored.
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "forced values" : "the user's values");
    SetUserValues(!forced);
    actions.clear();
    messages.clear();

    // What the mail client would find while the message is being written.
    std::vector<std::string> attachmentsChecked;
    // Checks the files during the hand-off, not after it: a file still being written when the
    // command goes out would fail here, though it might be complete once DoModal returns.
    onAction = [&](const std::vector<std::string>& command) {
      for (const std::string& path : Parse(command).attachments) {
        Image picture;
        if (!IsCompleteJpeg(path, picture)) {
          ADD_FAILURE() << path << " is no complete JPEG";
          continue;
        }
        if (fs::path(path).filename() == "a.jpg") {
          // The PNG's right half is fully transparent: flattened on white.
          const COLORREF right = PixelOf(picture, picture.GetWidth() * 5 / 8, picture.GetHeight() / 2);
          // In the 48 by 32 picture the point is x = 48 * 5 / 8 = 30, y = 16, six pixels inside
          // the right half that starts at 24. The limit 245 leaves room for JPEG loss. The user's
          // blue background would leave red and green near 0, so this also shows that the run used
          // its own colour.
          EXPECT_GE(GetRValue(right), 245) << right;
          EXPECT_GE(GetGValue(right), 245) << right;
          EXPECT_GE(GetBValue(right), 245) << right;
        }
        attachmentsChecked.push_back(fs::path(path).filename().string());
      }
    };

    CSendImagesDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The lambda refers to attachmentsChecked, which ends with this pass of the loop.
    onAction = nullptr;
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(dialog.KeptFiles());

    // The send's own folder, private to the user.
    const std::string folder = dialog.GetMailFolder();
    // The temporary folder's path ends in a slash already, so the prefix is joined without one.
    ASSERT_EQ(folder.rfind(temp + "mail-", 0), 0u) << folder;
    struct stat status {};
    // lstat does not follow links, so a link to a folder would fail the directory check below.
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // ASSERT, since the next line reads actions[0].
    ASSERT_EQ(actions.size(), 1u);
    const MailCall call = Parse(actions[0]);
    EXPECT_EQ(call.subject, "3 images for you");
    const std::vector<std::string> expected = {folder + "a.jpg", folder + "b.jpg", folder + "a(1).jpg"};
    EXPECT_EQ(call.attachments, expected);
    EXPECT_EQ(attachmentsChecked, (std::vector<std::string>{"a.jpg", "b.jpg", "a(1).jpg"}));
    // The size in the body is that of the rendered files, not of the inputs, so it is added up
    // from what lies in the mail folder.
    std::uint64_t total = 0;
    for (const std::string& path : expected)
      total += SizeOf(path);
    EXPECT_EQ(call.body, "You have been sent 3 images.\nTotal images size: " + MailSizeText(total) + kSignature);

    // The mail client reads them later: they stay.
    for (const std::string& path : expected)
      EXPECT_TRUE(fs::is_regular_file(path)) << path;

    ExpectRunValues(kUserValues);
    // The write flags are as they were: forced values stay unstored.
    // A key of its own, so nothing stored before answers for it.
    static int keys = 0;
    const std::string keyName = "Software\\Quillix\\SendImagesTest" + std::to_string(++keys);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ParameterSet& flatten = SetOf("FlattenCommand");
    for (int index : {FlattenCommand::kBackgroundColor, FlattenCommand::kTransparent}) {
      CGenericParameter* parameter = flatten.At(index);
      // Answers 0 in both passes, also when the flag keeps the value out, so the result alone does
      // not tell whether something was stored. The query below does.
      EXPECT_EQ(parameter->WriteRegistry(key), 0);
      DWORD size = 0;
      // Without a data buffer the query only tells whether the value exists.
      const bool stored =
          RegQueryValueExA(key, parameter->GetName().c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
      EXPECT_EQ(stored, !forced) << parameter->GetName();
    }
    RegCloseKey(key);
  }
}

// Ages on both sides of the limit: a folder of 8 days goes, one of 6.5 days stays. The rest shows
// what is spared whatever its age: other names, plain files and links.
TEST_F(SendImages, LaterSendRemovesWeekOldFolders)
{
  AddJpeg("a.jpg");
  Selection selection({0});
  const std::string temp = ApplicationModel::GetTempFolder();
  // create_directories answers true only if it made something, so this also demands that the
  // folder was not there before. The entries below are then the only old ones.
  ASSERT_TRUE(fs::create_directories(temp));
  const std::time_t now = std::time(nullptr);
  constexpr std::time_t kDay = std::time_t{24} * 60 * 60;
  struct Entry {
    const char* name;
    std::time_t age;
    bool folder;
    bool stays;
  };
  const Entry entries[] = {
      {"mail-eight", 8 * kDay, true, false},
      {"mail-one", 1 * kDay, true, true},
      {"mail-six", 6 * kDay + kDay / 2, true, true},
      // Not an earlier send's folder.
      {"other-eight", 8 * kDay, true, true},
      {"mail-file", 8 * kDay, false, true},
  };
  for (const Entry& entry : entries) {
    const std::string path = temp + entry.name;
    if (entry.folder) {
      fs::create_directory(path);
      model_test::WriteText(path + "/kept.jpg", "jpeg");
    } else {
      model_test::WriteText(path, "not a folder");
    }
    // Comes after the writing, because adding kept.jpg sets the folder's modification time to now.
    model_test::SetModified(path, now - entry.age);
  }
  // A link of that name to an old folder is no folder of a send.
  const std::string target = tmp_.File("elsewhere");
  fs::create_directory(target);
  model_test::WriteText(target + "/keep.txt", "mine");
  // The target is older than the limit, so a clean-up that followed the link would find it due and
  // delete the user's file.
  model_test::SetModified(target, now - 9 * kDay);
  fs::create_directory_symlink(target, temp + "mail-link");

  CSendImagesDlg dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(actions.size(), 1u);
  for (const Entry& entry : entries)
    EXPECT_EQ(fs::exists(temp + entry.name), entry.stays) << entry.name;
  EXPECT_TRUE(fs::is_symlink(temp + "mail-link"));
  EXPECT_TRUE(fs::exists(target + "/keep.txt"));
  // The clean-up must not take the folder of the send that is under way.
  EXPECT_TRUE(fs::is_directory(dialog.GetMailFolder()));
}

// --- E-mail failures ---

TEST_F(SendImages, FailuresOfTheMailLibrary)
{
  // The module's state is tried twice per row, by the direct call and through the dialog, as only
  // the dialog has a folder to clear away.
  struct Row {
    const char* name;
    MailModuleForTest module;
    std::string message;
  };
  const Row rows[] = {
      {"no MAPI32.DLL", MailModuleForTest::kAbsent, kNoMapi},
      {"no MAPISendMail", MailModuleForTest::kWithoutSendMail, kNoSendMail},
  };
  const std::string file = SparseFile("one.jpg", 300);
  AddJpeg("a.jpg");
  Selection selection({0});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetMailModuleForTest(row.module);
    messages.clear();
    // Starts as true, so the false checked below must come from the call: with no mail library
    // nothing will read the files later.
    bool keepFiles = true;
    EXPECT_EQ(SendImagesByMail({file}, &keepFiles).GetCode(), kErrMailNotSent);
    EXPECT_FALSE(keepFiles);
    EXPECT_EQ(messages, std::vector<std::string>{row.message});

    // Through the dialog: the rendered file goes with its folder.
    messages.clear();
    CSendImagesDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(messages, std::vector<std::string>{row.message});
    // The dialog still names the folder it had made, which lets the test check that exactly this
    // one is gone.
    EXPECT_FALSE(dialog.GetMailFolder().empty());
    EXPECT_FALSE(fs::exists(dialog.GetMailFolder()));
    EXPECT_TRUE(actions.empty());
  }
  // Nothing to attach at all.
  SetMailModuleForTest(MailModuleForTest::kPresent);
  messages.clear();
  // The library is there this time, but the only path does not exist: the same code, with a
  // different text.
  EXPECT_EQ(SendImagesByMail({tmp_.File("absent.jpg")}).GetCode(), kErrMailNotSent);
  EXPECT_EQ(messages, std::vector<std::string>{kNoFiles});
  EXPECT_TRUE(actions.empty());
}

TEST_F(SendImages, NothingSelectedAndAFailedHandOff)
{
  AddJpeg("a.jpg");
  {
    // The braces end this Selection before the next one registers.
    Selection none({});
    CSendImagesDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(messages, (std::vector<std::string>{kNothingToProcess, kNoFiles}));
    EXPECT_TRUE(actions.empty());
    EXPECT_FALSE(dialog.GetMailFolder().empty());
    EXPECT_FALSE(fs::exists(dialog.GetMailFolder()));
  }
  // Looks through the whole temporary folder, so a mail folder the dialog does not name would be
  // found as well.
  EXPECT_TRUE(MailFolders().empty());
  messages.clear();
  {
    // The user is told where the images are: they stay there.
    Selection one({0});
    // Makes the recorder answer for xdg-email with a failure. The images have been rendered by
    // then, so unlike above the folder stays.
    exitStatus = 2;
    CSendImagesDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const std::string folder = dialog.GetMailFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(messages, std::vector<std::string>{SendFailed(folder.substr(0, folder.size() - 1))});
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_TRUE(dialog.KeptFiles());
    EXPECT_TRUE(fs::is_regular_file(folder + "a.jpg"));
  }
}

// The send dialog with xdg-email and xdg-open as real processes: each road
// ends with the mail program's message, with the message file opened, or
// with a box naming the images' folder, and the images stay wherever
// something may still read them.
TEST_F(SendImages, EverySendEndsWhereTheUserSeesIt)
{
  AddJpeg("a.jpg");
  AddJpeg("b.jpg");
  Selection selection({0, 1});
  const mail_roads::RealProcesses real;
  test_support::TempFolder root("send-roads");
  int run = 0;
  // Every road works in a numbered folder of its own, 1, 2 and so on, so files of one road cannot
  // answer for another.
  for (const mail_roads::Road& road : mail_roads::Roads()) {
    SCOPED_TRACE(road.name);
    mail_roads::RunRoad(
        road, root.Path() / std::to_string(++run), {"a.jpg", "b.jpg"}, messages, real.path,
        [] {
          CSendImagesDlg dialog;
          EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        },
        [] { win_test::PumpAll(); });
  }
}

// Pictures the run could not write are counted and named, with the
// reason, before the message is handed over; the mail goes with the rest.
// With none written nothing is handed over, and the report has said why.
TEST_F(SendImages, PicturesLeftOutAreNamedBeforeTheHandOff)
{
  // The report is the one box expected, or empty when no box may appear. The attached names are in
  // list order without the pictures that failed.
  struct Case {
    const char* name;
    std::vector<std::string> files; // "!" first: a file that is no picture
    std::string report;
    std::vector<std::string> attached;
  };
  const std::string unread = ": not a picture this program reads";
  const Case cases[] = {
      {"one of four left out",
       {"a.jpg", "!broken.jpg", "c.jpg", "d.jpg"},
       "3 of 4 pictures were prepared for the message. This one was not:\n\nbroken.jpg" + unread,
       {"a.jpg", "c.jpg", "d.jpg"}},
      {"all written", {"a.jpg", "b.jpg"}, "", {"a.jpg", "b.jpg"}},
      {"none written",
       {"!x.jpg", "!y.jpg"},
       "None of the 2 pictures could be prepared for the message:\n\nx.jpg" + unread + "\ny.jpg" + unread,
       {}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model().GetImageList().RemoveAll();
    std::set<int> all;
    for (const std::string& file : c.files) {
      // The counter goes up per file, not per case, so every picture lies in its own folder, such
      // as 1/a.jpg and 2/broken.jpg. The mark "!" is cut from the name.
      const std::string relative = std::to_string(++run) + "/" + (file[0] == '!' ? file.substr(1) : file);
      if (file[0] == '!') {
        const std::string path = pictures_.File(relative);
        fs::create_directories(fs::path(path).parent_path());
        model_test::WriteText(path, "not a picture at all");
        Model().GetImageList().AddFile(path, "", 0);
      } else {
        AddJpeg(relative);
      }
      // The size is taken before the insertion, so the set grows as 0, 1, 2 and selects the whole
      // list.
      all.insert(static_cast<int>(all.size()));
    }
    Selection selection(all);
    actions.clear();
    messages.clear();
    // A text no box shows. If the hand-off never ran, it would remain and the comparison below
    // would fail instead of passing on an empty list.
    std::vector<std::string> toldAtHandOff = {"not handed over"};
    // Copies the boxes shown up to this moment. A report that came only after the command would be
    // missing from the copy.
    onAction = [&](const std::vector<std::string>&) { toldAtHandOff = messages; };
    CSendImagesDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    onAction = nullptr;
    const std::vector<std::string> report = c.report.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{c.report};
    EXPECT_EQ(messages, report);
    if (c.attached.empty()) {
      EXPECT_TRUE(actions.empty());
      EXPECT_FALSE(fs::exists(dialog.GetMailFolder())) << "nothing stays for a mail not handed over";
      continue;
    }
    EXPECT_EQ(toldAtHandOff, report) << "told before the hand-off";
    ASSERT_EQ(actions.size(), 1u);
    const MailCall call = Parse(actions[0]);
    std::vector<std::string> expected;
    for (const std::string& name : c.attached)
      expected.push_back(dialog.GetMailFolder() + name);
    EXPECT_EQ(call.attachments, expected);
    // The subject counts the pictures attached, 3 in the first case, and not the 4 selected.
    EXPECT_EQ(call.subject, MailSubject(c.attached.size()));
  }
}

// While the mail tool is given its moment the dialog answers: its loop runs,
// it repaints, and Cancel closes it at once. The tool runs on, watched: when
// it fails soon after, the user hears of it and of where the images are.
TEST_F(SendImages, TheDialogAnswersWhileTheMailToolRuns)
{
  AddJpeg("a.jpg");
  AddJpeg("b.jpg");
  Selection selection({0, 1});
  const mail_roads::RealProcesses real;
  test_support::TempFolder root("send-answers");
  const fs::path bin = root.Path() / "bin";
  fs::create_directories(bin);
  const mail_roads::StandInScript email(bin, root.Path(), "xdg-email", mail_roads::WaitsThenExits(4));
  ::setenv("PATH", bin.c_str(), 1);
  CSendImagesDlg dialog;
  // Declared outside the block because the script's steps write to them and the checks read them
  // after the script has ended.
  HWND window = nullptr;
  bool painted = false;
  bool finished = false;
  bool blocked = false;
  INT_PTR answer = 0;
  {
    loop_script::LoopScript script({
        // Tried at each tick until the tool has told its arguments: the
        // ticks come only while the dialog's thread runs a loop.
        [&] {
          return email.Started() &&
                 (window = loop_script::ActiveDialog(send_images_scene::kCaption)) != nullptr;
        },
        [&] {
          ::InvalidateRect(window, nullptr, TRUE);
          return true;
        },
        [&] {
          // GetUpdateRect answers zero once nothing waits to be painted. The step before marked
          // the window dirty, so this step succeeds only after the dialog has handled its paint
          // message.
          RECT dirty{};
          return painted = !::GetUpdateRect(window, &dirty, FALSE);
        },
        [&] {
          loop_script::Click(::GetDlgItem(window, IDC_SEND_CANCEL));
          return true;
        },
    });
    mail_roads::HandOffWatchdog watchdog(email);
    answer = dialog.DoModal();
    blocked = watchdog.Done();
    // Asked while the script still exists; the block ends it together with the watchdog.
    finished = script.Finished();
  }
  ::setenv("PATH", real.path.c_str(), 1);
  EXPECT_FALSE(blocked) << "the hand-off kept the dialog's thread from its messages";
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(painted) << "the dialog repaints while the tool runs";
  EXPECT_FALSE(email.Ended()) << "Cancel closed the dialog while the tool ran";
  EXPECT_TRUE(messages.empty()) << messages.front();
  // The watchdog has let a blocked tool end already.
  if (!blocked) {
    // Lets the tool end with status 4 now that the dialog is closed, which is the late failure the
    // user must hear of.
    ASSERT_TRUE(email.Release(4));
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(mail_roads::kWatchdogMs);
  // The wait has a bound, so a tool that hangs fails the test at the next check instead of
  // stopping it.
  while (ShellProgramsRunningForTest() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(ShellProgramsRunningForTest(), 0u);
  // Handles what is still queued for this thread, so that a report on its way is counted below.
  win_test::PumpAll();
  const std::string folder = dialog.GetMailFolder();
  EXPECT_EQ(messages, std::vector<std::string>{SendFailed(folder.substr(0, folder.size() - 1))});
  EXPECT_TRUE(fs::is_regular_file(folder + "a.jpg"));
  EXPECT_TRUE(fs::is_regular_file(folder + "b.jpg"));
}

// Whichever way the user leaves, the run must stop, no command may go out, the mail folder must
// vanish and the user's parameter values must return. The gate in the dialog makes sure that
// rendering is still going on at that moment.
TEST_F(SendImages, CancelledDuringRendering)
{
  enum class Road { kCancelButton, kEnter, kEscape, kCloseBox, kQuit };
  struct Row {
    const char* name;
    Road road;
    INT_PTR result;
  };
  // WM_QUIT ends the modal loop without an answer from the dialog, hence -1 instead of IDCANCEL.
  const Row rows[] = {
      {"Cancel", Road::kCancelButton, IDCANCEL},
      // "Cancel" is the default button.
      {"Enter", Road::kEnter, IDCANCEL},
      {"Esc", Road::kEscape, IDCANCEL},
      {"close box", Road::kCloseBox, IDCANCEL},
      {"WM_QUIT", Road::kQuit, -1},
  };
  for (int i = 0; i < 4; ++i)
    AddJpeg("photo" + std::to_string(i) + ".jpg", 120, 80);
  Selection selection({0, 1, 2, 3});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set anew for each row, so a value lost in one row does not make the next ones fail too.
    SetUserValues();
    messages.clear();
    actions.clear();
    // A new dialog per row starts with its count at 0 and its gate closed.
    GatedSendDlg dialog;
    HWND window = nullptr;
    // The steps go in order: find the dialog, wait until a worker stands at the gate, then cancel.
    // Without the second step the cancel could come before the run has started.
    loop_script::LoopScript script({
        [&] { return (window = loop_script::ActiveDialog(send_images_scene::kCaption)) != nullptr; },
        [&] { return dialog.IsRunning() && dialog.atGate.load() > 0; },
        [&] {
          switch (row.road) {
          case Road::kCancelButton:
            loop_script::Click(::GetDlgItem(window, IDC_SEND_CANCEL));
            break;
          case Road::kEnter:
            loop_script::Key(VK_RETURN);
            break;
          case Road::kEscape:
            loop_script::Key(VK_ESCAPE);
            break;
          case Road::kCloseBox:
            ::SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
          case Road::kQuit:
            ::PostQuitMessage(7);
            break;
          }
          return true;
        },
    });
    EXPECT_EQ(dialog.DoModal(), row.result);
    if (row.road == Road::kQuit) {
      // The quit message must still be in the queue after the dialog has ended, for the program's
      // outer loop. It is taken out here, or it would end the next dialog at once.
      MSG msg;
      EXPECT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    }
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_FALSE(dialog.GetMailFolder().empty());
    EXPECT_FALSE(fs::exists(dialog.GetMailFolder()));
    ExpectRunValues(kUserValues);
    // The job runner is shared by the process, so a run left over here would disturb later sends.
    EXPECT_FALSE(JobRunner::GetInstance().IsRunning());
  }
  EXPECT_TRUE(MailFolders().empty());
}

} // namespace
