// The file open and save dialogs, driven through injected input from inside
// their own loop: what they list, the results they hand back, the names a
// save completes, the questions and refusals they show, their keys, their
// owner, the process's current folder, folders that change under them, and
// look/file-open.png.
#include "FileDialogDriver.h"
#include "FileOpenScene.h"
#include "../LookPng.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/win/FileDialogs.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Surfaces.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace win_test;
using namespace win::file_dialog;
namespace fs = std::filesystem;

namespace {

// Description and pattern strings alternate, each ended by a NUL, and the literal's own NUL after
// the last one makes the empty string that ends the list. Filter indexes count the pairs from 1:
// there are seven, so 2 is JPEG, 3 is GIF, 5 is PNG and 7 is All Files. The indexes and row lists
// expected below depend on this order.
const char kImageFilter[] =
    "All Image Files\0*.jpg;*.jpeg;*.bmp;*.dib;*.png;*.tif;*.tiff;*.gif;\0(*.JPG,*.JPEG) JPEG - JFIF "
    "Compliant\0*.jpg;*.jpeg\0(*.GIF) GIF Files\0*.gif\0(*.BMP) Windows or OS/2 Bitmap\0*.bmp;*.dib\0(*.PNG) "
    "Portable Network Graphics\0*.png\0(*.TIF,*.TIFF) Tagged Image File Format\0*.tif;*.tiff\0All Files\0*.*\0";
// Four types counted from 1: JPG, BMP, PNG, TIF. Each has a single pattern, so the extension a
// typed save name should get is unambiguous.
const char kSaveAsFilter[] = "(*.JPG) JPEG - JFIF Compliant\0*.jpg\0(*.BMP) Windows or OS/2 Bitmap\0*.bmp\0(*.PNG) "
                             "Portable Network Graphics\0*.png\0(*.TIF) Tagged Image File Format\0*.tif\0";
// Compared with plain OFN_EXPLORER, this value also carries OFN_FILEMUSTEXIST and
// OFN_ENABLESIZING. Two tests below loop over both values and pick their expectations by testing
// those bits.
constexpr DWORD kAddFiles = 0x881206;
constexpr DWORD kSaveAs = 0x880006;

// Gives an empty string when getcwd fails, which can not equal the absolute paths it is compared
// with.
std::string CurrentFolder()
{
  char buffer[PATH_MAX] = "";
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// The strings of a result buffer up to the empty one.
std::vector<std::string> Strings(const char* buffer)
{
  // The caller must have a buffer that ends in two NULs, because the walk stops only at an empty
  // string. A buffer that starts with NUL gives no strings, and a single path gives one.
  std::vector<std::string> strings;
  for (const char* at = buffer; *at; at += std::strlen(at) + 1)
    strings.emplace_back(at);
  return strings;
}

// Gives each test its own temporary folder, a result buffer and a message box handler that records
// requests in place of showing them. A test builds its request with Prepare and runs it through
// Open or Save with a script, which is called with the dialog and a step number from 0. Scripts
// send input in one step and look at its effect in the next.
class FileDialog : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetInput();
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qx-filedialogs-XXXXXX";
    root_ = ::mkdtemp(pattern);
    // The handler reads answer_ at the moment a box is asked for, so a script can change the reply
    // while the dialog is still open. It captures this fixture, which is why TearDown has to put
    // the previous handler back.
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      boxes_.push_back(request);
      return answer_;
    });
    // All zeros means an empty starting name, since the buffer is input as well as output.
    buffer_.assign(32768, '\0');
  }
  void TearDown() override
  {
    SetMessageBoxHandler(previous_);
    std::error_code ignored;
    // The error_code overload reports trouble without throwing, so a failed removal does not fail
    // the test. Symbolic links are removed and not followed, which matters for the link that
    // points at its own parent folder.
    fs::remove_all(root_, ignored);
  }

  // Parent folders are made on the way, so "a/b/deep.jpg" needs no earlier Folder call. The
  // content is one byte whatever the extension: these tests are about names, not pictures. The
  // temporary stream closes at the end of its statement, so the file is complete on return.
  std::string File(const std::string& name)
  {
    const std::string path = root_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
    return path;
  }
  std::string Folder(const std::string& name)
  {
    const std::string path = root_ + "/" + name;
    fs::create_directories(path);
    return path;
  }
  // The returned structure points into buffer_ and folder_, so a later Prepare changes the folder
  // that an earlier structure sees. buffer_ is not cleared here: the result of one call is still
  // there as the starting name of the next unless the test resets it.
  OPENFILENAMEA Prepare(const char* filter, DWORD flags, const std::string& folder)
  {
    OPENFILENAMEA ofn;
    ofn.lpstrFilter = filter;
    ofn.Flags = flags;
    ofn.lpstrFile = buffer_.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer_.size());
    // Copied to a member because lpstrInitialDir keeps a bare pointer, and the argument may be a
    // temporary that is gone before the dialog opens.
    folder_ = folder;
    ofn.lpstrInitialDir = folder_.c_str();
    return ofn;
  }
  // The result is what GetOpenFileName returned; the script runs while that call is still in
  // progress, so it can use locals of the test by reference.
  BOOL Open(OPENFILENAMEA& ofn, std::function<void(HWND, int)> script)
  {
    return DriveFileDialog([&] { return GetOpenFileName(&ofn); }, std::move(script));
  }
  BOOL Save(OPENFILENAMEA& ofn, std::function<void(HWND, int)> script)
  {
    return DriveFileDialog([&] { return GetSaveFileName(&ofn); }, std::move(script));
  }

  std::string root_;
  std::string folder_;
  std::vector<char> buffer_;
  MessageBoxHandler previous_;
  std::vector<MessageBoxRequest> boxes_;
  int answer_ = IDOK;
};

// The names are picked to separate the rules: PHOTO.JPG must match *.jpg despite its case and sort
// among lower-case names, README must match *.* without having a dot, and the two names with a
// leading dot must stay out even under All Files.
TEST_F(FileDialog, ListsFoldersFirstThenTheFilesOfTheChosenType)
{
  File("PHOTO.JPG");
  File("README");
  File("b.png");
  File(".hidden.jpg");
  File("notes.txt");
  Folder("sub");
  Folder(".config");
  OPENFILENAMEA ofn = Prepare(kImageFilter, kAddFiles, root_);
  std::vector<std::vector<std::string>> shown;
  int types = 0;
  const BOOL chosen = Open(ofn, [&](HWND dialog, int step) {
    if (step == 0) {
      types = static_cast<int>(SendDlgItemMessage(dialog, kTypeCombo, CB_GETCOUNT, 0, 0));
      // The rows are read before the key goes in, so shown[0] belongs to the first type, shown[1]
      // to All Files and shown[2] to JPEG.
      shown.push_back(Rows(dialog));
      SetFocus(GetDlgItem(dialog, kTypeCombo));
      Key(VK_END); // All Files
    } else if (step == 1) {
      shown.push_back(Rows(dialog));
      Key(VK_HOME);
      Key(VK_DOWN); // JPEG only
    } else if (step == 2) {
      shown.push_back(Rows(dialog));
      Key(VK_ESCAPE, {}, "\x1b");
    }
  });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(types, 7);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"sub/", "b.png", "PHOTO.JPG"}));
  EXPECT_EQ(shown[1], (std::vector<std::string>{"sub/", "b.png", "notes.txt", "PHOTO.JPG", "README"}));
  EXPECT_EQ(shown[2], (std::vector<std::string>{"sub/", "PHOTO.JPG"}));

  // A ";"-list with empty entries.
  const char odd[] = "Text and more\0;*.txt;;*.md;\0";
  // An empty pattern must match nothing. If it counted as "everything", PHOTO.JPG and README would
  // turn up beside the two text files.
  ofn = Prepare(odd, 0, root_);
  File("read.md");
  std::vector<std::string> rows;
  // Ending the dialog from the script skips the keyboard, for cases where only the first listing
  // matters.
  Open(ofn, [&](HWND dialog, int) {
    rows = Rows(dialog);
    EndDialog(dialog, IDCANCEL);
  });
  EXPECT_EQ(rows, (std::vector<std::string>{"sub/", "notes.txt", "read.md"}));
}

// One file comes back as a full path. Several come back as the folder, then the bare names, each
// ended by a NUL, with an empty string last. The capacity cases pin down the exact size at which
// such a result stops fitting.
TEST_F(FileDialog, ResultsOfOneAndOfSeveralFiles)
{
  const std::vector<std::string> three{"a b.jpg", "\xc3\xa9t\xc3\xa9 1.jpg", "Zo\xc3\xab.png"};
  for (const std::string& name : three)
    File("pics/" + name);
  File("pics/other.jpg");
  const std::string pics = root_ + "/pics";
  // The 2 is the NUL after the folder and the one that closes the list; each name then adds its
  // bytes and its own NUL. With a 31-byte folder path that is 33, plus 8, 12 and 9 for the three
  // names, so 62 bytes fit and 61 must be refused. Sizes are in UTF-8 bytes, so an accented letter
  // counts as two.
  std::size_t exact = pics.size() + 2;
  for (const std::string& name : three)
    exact += name.size() + 1;

  struct Case {
    const char* what;
    std::vector<std::string> clicked;
    DWORD capacity;
    bool chosen;
  } cases[] = {
      {"one file", {"other.jpg"}, 32768, true},
      {"three files", three, 32768, true},
      {"exactly filling", three, static_cast<DWORD>(exact), true},
      {"a byte too long", three, static_cast<DWORD>(exact - 1), false},
  };
  for (const Case& c : cases) {
    // The filler makes a write past the capacity visible afterwards, and the NUL in front keeps
    // the starting name empty.
    std::fill(buffer_.begin(), buffer_.end(), '#');
    buffer_[0] = '\0';
    OPENFILENAMEA ofn = Prepare(kImageFilter, kAddFiles, pics);
    ofn.nMaxFile = c.capacity;
    boxes_.clear();
    bool stayed = false;
    const BOOL chosen = Open(ofn, [&](HWND dialog, int step) {
      if (step == 0) {
        // The first click is plain and starts a new selection; the later ones hold Ctrl so that
        // they add to it and do not replace it.
        for (std::size_t i = 0; i < c.clicked.size(); ++i)
          ClickRow(dialog, c.clicked[i], i == 0 ? std::initializer_list<WORD>{} : std::initializer_list<WORD>{VK_CONTROL});
      } else if (step == 1) {
        Key(VK_RETURN, {}, "\r");
      } else if (step == 2) {
        // Refused: the dialog is still there, the selection with it.
        stayed = true;
        // The fixed 3 is right because only the too-small case reaches this step, and that case
        // selects three files.
        EXPECT_EQ(SendMessage(FileList(dialog), LB_GETSELCOUNT, 0, 0), 3);
        Key(VK_ESCAPE, {}, "\x1b");
      }
    });
    EXPECT_EQ(chosen != FALSE, c.chosen) << c.what;
    EXPECT_EQ(stayed, !c.chosen) << c.what;
    // With the full 32768 bytes of capacity this loop has no turns; it checks the two tight cases,
    // the refused one included.
    for (std::size_t i = c.capacity; i < buffer_.size(); ++i)
      ASSERT_EQ(buffer_[i], '#') << c.what << ": written past nMaxFile";
    if (!c.chosen) {
      ASSERT_EQ(boxes_.size(), 1u) << c.what;
      EXPECT_EQ(boxes_[0].text, "Too many files are selected: choose fewer.");
      continue;
    }
    EXPECT_TRUE(boxes_.empty()) << c.what;
    const std::vector<std::string> strings = Strings(buffer_.data());
    if (c.clicked.size() == 1) {
      EXPECT_EQ(strings, std::vector<std::string>{pics + "/other.jpg"});
      EXPECT_EQ(ofn.nFileOffset, pics.size() + 1);
      // The extension offset points behind the dot: the folder, one slash and the six characters
      // of "other." come before "jpg".
      EXPECT_EQ(ofn.nFileExtension, pics.size() + 7);
      // This comparison tells the two result forms apart. For a single file the name begins inside
      // the first string; for several, the first string is the folder alone and the first name
      // begins after its NUL. With a 31-byte folder the offset is 32 both times, but the first
      // string is 41 bytes long in one case and 31 in the other.
      EXPECT_LT(ofn.nFileOffset, strings[0].size());
      continue;
    }
    // The list shows them sorted, bytes above ASCII after the letters; the
    // result holds them in that order.
    std::vector<std::string> expected{pics, three[0], three[2], three[1]};
    EXPECT_EQ(strings, expected) << c.what;
    EXPECT_EQ(ofn.nFileOffset, pics.size() + 1);
    EXPECT_GT(ofn.nFileOffset, strings[0].size());
  }
}

// A name the list shows is a file of the shown folder, whatever it looks
// like when typed ("~" would be the home folder).
TEST_F(FileDialog, AListedNameIsTakenAsItIs)
{
  File("~");
  const char all[] = "All Files\0*.*\0";
  OPENFILENAMEA ofn = Prepare(all, OFN_EXPLORER | OFN_FILEMUSTEXIST, root_);
  const BOOL chosen = Open(ofn, [&](HWND dialog, int step) {
    if (step == 0) {
      ClickRow(dialog, "~");
      Key(VK_RETURN, {}, "\r");
    }
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(std::string(buffer_.data()), root_ + "/~");
  // Zero stands for a name without an extension.
  EXPECT_EQ(ofn.nFileExtension, 0);
}

// The index counts from 1, and both 0 and a number past the last type (9 of 7) fall back to the
// first type. The last case starts at 3 and moves down twice, so 5 must come out along with the
// PNG listing.
TEST_F(FileDialog, TheFilterIndexGoesInAndComesOut)
{
  File("x.gif");
  File("y.png");
  struct Case {
    DWORD in;
    int downs; // type list steps taken by the user
    DWORD out;
    std::vector<std::string> rows;
  } cases[] = {
      {0, 0, 1, {"x.gif", "y.png"}}, {3, 0, 3, {"x.gif"}}, {9, 0, 1, {"x.gif", "y.png"}}, {3, 2, 5, {"y.png"}},
  };
  for (const Case& c : cases) {
    OPENFILENAMEA ofn = Prepare(kImageFilter, kAddFiles, root_);
    ofn.nFilterIndex = c.in;
    std::vector<std::string> rows;
    const BOOL chosen = Open(ofn, [&](HWND dialog, int step) {
      if (step == 0) {
        SetFocus(GetDlgItem(dialog, kTypeCombo));
        for (int i = 0; i < c.downs; ++i)
          Key(VK_DOWN);
      } else if (step == 1) {
        // Read one step after the keys, when the list has followed the new type. With no downs the
        // first step only moves the focus, and the rows show what the incoming index alone
        // selected.
        rows = Rows(dialog);
        ClickRow(dialog, rows.back());
        Key(VK_RETURN, {}, "\r");
      }
    });
    ASSERT_TRUE(chosen) << c.in;
    EXPECT_EQ(rows, c.rows) << c.in;
    EXPECT_EQ(ofn.nFilterIndex, c.out) << c.in;
  }
}

TEST_F(FileDialog, SaveNamesFollowTheChosenFilter)
{
  const char all[] = "All Files\0*.*\0";
  const char project[] = "(*.qxgal) Quillix Gallery Project\0*.qxgal\0";
  struct Case {
    const char* filter;
    DWORD index;
    const char* typed;
    const char* defaultExtension;
    const char* saved;
  } cases[] = {
      {kSaveAsFilter, 1, "photo", "jpg", "photo.jpg"},     {kSaveAsFilter, 2, "photo", "jpg", "photo.bmp"},
      {kSaveAsFilter, 3, "photo", "jpg", "photo.png"},     {kSaveAsFilter, 4, "photo", "jpg", "photo.tif"},
      {kSaveAsFilter, 2, "photo.jpg", "jpg", "photo.jpg"}, {all, 1, "photo", "jpg", "photo.jpg"},
      {project, 1, "trip", "qxgal", "trip.qxgal"},
  };
  for (const Case& c : cases) {
    OPENFILENAMEA ofn = Prepare(c.filter, kSaveAs, root_);
    ofn.nFilterIndex = c.index;
    ofn.lpstrDefExt = c.defaultExtension;
    const BOOL chosen = Save(ofn, [&](HWND dialog, int step) {
      if (step == 0)
        ChooseName(dialog, c.typed);
    });
    ASSERT_TRUE(chosen) << c.typed;
    EXPECT_EQ(std::string(buffer_.data()), root_ + "/" + c.saved) << c.typed << " " << c.index;
    EXPECT_EQ(ofn.nFilterIndex, c.index);
  }
}

TEST_F(FileDialog, TheOverwriteQuestionOnSaveOnly)
{
  File("old.jpg");
  OPENFILENAMEA ofn = Prepare(kSaveAsFilter, kSaveAs, root_);
  // Must be set before the dialog runs, as the question comes up while the first name is being
  // accepted.
  answer_ = IDNO;
  bool stayed = false;
  BOOL chosen = Save(ofn, [&](HWND dialog, int step) {
    if (step == 0) {
      ChooseName(dialog, "old");
    } else if (step == 1) {
      stayed = true;
      // The name is still in its field after No, so changing the answer and pressing Enter again
      // asks the same question a second time. That is why two boxes are expected below.
      answer_ = IDYES;
      Key(VK_RETURN, {}, "\r");
    }
  });
  EXPECT_TRUE(stayed) << "No keeps the dialog open";
  ASSERT_TRUE(chosen);
  EXPECT_EQ(std::string(buffer_.data()), root_ + "/old.jpg");
  ASSERT_EQ(boxes_.size(), 2u);
  // The question names old.jpg though "old" was typed, which shows that the extension is added
  // before the check for an existing file.
  EXPECT_EQ(boxes_[0].text, "\"old.jpg\" already exists.\nDo you want to replace it?");
  EXPECT_EQ(boxes_[0].type, MB_YESNO | MB_ICONWARNING);
  EXPECT_EQ(boxes_[0].caption, "Save As");

  // Open dialogs pass the flag and ask nothing.
  boxes_.clear();
  ofn = Prepare(kImageFilter, kAddFiles, root_);
  chosen = Open(ofn, [&](HWND dialog, int step) {
    if (step == 0)
      ChooseName(dialog, "old.jpg");
  });
  EXPECT_TRUE(chosen);
  EXPECT_TRUE(boxes_.empty());
}

// A typed save name that the chosen type's extension completes to a folder
// is refused in words, and the dialog stays open on the same folder; a
// typed folder's own name is still entered.
TEST_F(FileDialog, ASaveNameThatCompletesToAFolderIsRefusedInWords)
{
  Folder("dirz.jpg");
  Folder("pics.png");
  struct Case {
    const char* typed;
    DWORD filter;
    const char* told;
  } cases[] = {
      {"dirz", 1, "\"dirz.jpg\"\nThis is a folder. Type another name for the file."},
      {"pics", 3, "\"pics.png\"\nThis is a folder. Type another name for the file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes_.clear();
    OPENFILENAMEA ofn = Prepare(kSaveAsFilter, kSaveAs, root_);
    // The type decides which folder is hit: "dirz" becomes dirz.jpg under type 1, and "pics"
    // becomes pics.png under type 3 even though the default extension is jpg.
    ofn.nFilterIndex = c.filter;
    ofn.lpstrDefExt = "jpg";
    bool stayed = false;
    std::string shownFolder;
    const BOOL chosen = Save(ofn, [&](HWND dialog, int step) {
      if (step == 0) {
        ChooseName(dialog, c.typed);
      } else if (step == 1) {
        stayed = true;
        shownFolder = DialogText(dialog, kFolderEdit);
        Key(VK_ESCAPE, {}, "\x1b");
      }
    });
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(shownFolder, root_);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.told);
    EXPECT_EQ(boxes_[0].caption, "Save As");
    EXPECT_EQ(boxes_[0].type, MB_OK | MB_ICONWARNING);
  }
}

// A name of spaces only, or of quotes around nothing, names no file: the
// dialog says so and stays, in both kinds.
TEST_F(FileDialog, ABlankNameIsRefusedInWords)
{
  for (const bool save : {true, false}) {
    for (const char* typed : {"   ", "\"\""}) {
      SCOPED_TRACE(std::string(save ? "save " : "open ") + "[" + typed + "]");
      boxes_.clear();
      OPENFILENAMEA ofn = Prepare(save ? kSaveAsFilter : kImageFilter, save ? kSaveAs : kAddFiles, root_);
      bool stayed = false;
      // One script serves both dialogs. Step 1 is reached only if the name was refused, so stayed
      // doubles as proof that the dialog is still open, and Escape then ends it.
      const auto play = [&](HWND dialog, int step) {
        if (step == 0) {
          ChooseName(dialog, typed);
        } else if (step == 1) {
          stayed = true;
          Key(VK_ESCAPE, {}, "\x1b");
        }
      };
      const BOOL chosen = save ? Save(ofn, play) : Open(ofn, play);
      EXPECT_FALSE(chosen);
      EXPECT_TRUE(stayed);
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, "The name is blank.\nType a name for the file.");
    }
  }
}

TEST_F(FileDialog, AMissingFileIsRefusedWhenItMustExist)
{
  // Without OFN_FILEMUSTEXIST the same missing name is accepted and returned as a full path in the
  // shown folder.
  for (const DWORD flags : {kAddFiles, DWORD{OFN_EXPLORER}}) {
    boxes_.clear();
    OPENFILENAMEA ofn = Prepare(kImageFilter, flags, root_);
    bool stayed = false;
    const BOOL chosen = Open(ofn, [&](HWND dialog, int step) {
      if (step == 0) {
        ChooseName(dialog, "missing.jpg");
      } else if (step == 1) {
        stayed = true;
        Key(VK_ESCAPE, {}, "\x1b");
      }
    });
    if (flags & OFN_FILEMUSTEXIST) {
      EXPECT_FALSE(chosen);
      EXPECT_TRUE(stayed);
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, "\"missing.jpg\"\nThis file does not exist. Check the name and try again.");
      EXPECT_EQ(boxes_[0].caption, "Open");
    } else {
      EXPECT_TRUE(chosen);
      EXPECT_EQ(std::string(buffer_.data()), root_ + "/missing.jpg");
    }
  }
}

TEST_F(FileDialog, FoldersAreEnteredAndLeftByMouseAndKeys)
{
  File("a/b/deep.jpg");
  File("a/top.jpg");
  const std::string home = Folder("home");
  File("home/mine.jpg");
  const char* oldHome = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", home.c_str(), 1);
  OPENFILENAMEA ofn = Prepare(kImageFilter, kAddFiles, root_);
  std::vector<std::string> folders;
  // Each step notes the folder first and acts second, so entry i of folders is the result of step
  // i - 1 and entry 0 is the starting folder.
  const auto where = [&](HWND dialog) { folders.push_back(DialogText(dialog, kFolderEdit)); };
  const BOOL chosen = Open(ofn, [&](HWND dialog, int step) {
    switch (step) {
    case 0:
      where(dialog);
      ClickRow(dialog, "a/", {}, true); // double click
      break;
    case 1:
      where(dialog);
      ClickRow(dialog, "b/");
      Key(VK_RETURN, {}, "\r"); // Enter on a folder row
      break;
    case 2:
      where(dialog);
      SetFocus(FileList(dialog));
      Key(VK_BACK);
      break;
    case 3:
      where(dialog);
      Key(VK_UP, {VK_MENU});
      break;
    case 4:
      where(dialog);
      SendDlgItemMessage(dialog, kHomeButton, BM_CLICK, 0, 0);
      break;
    case 5:
      where(dialog);
      // The test's home lies directly under root_, so going up from it leads back to root_.
      SendDlgItemMessage(dialog, kUpButton, BM_CLICK, 0, 0);
      break;
    case 6:
      where(dialog);
      ChooseName(dialog, "a/b"); // a typed folder is entered
      break;
    case 7:
      where(dialog);
      TypeInto(dialog, kFolderEdit, "~");
      Key(VK_RETURN, {}, "\r");
      break;
    case 8:
      where(dialog);
      // Typed while home is shown, so the ".." is taken from there: home/../a/b/deep.jpg must come
      // back as root_/a/b/deep.jpg with the dots resolved.
      ChooseName(dialog, "../a/b/deep.jpg");
      break;
    default:
      break;
    }
  });
  // HOME belongs to the whole process, so it is put back before the assertions, which could leave
  // the test early. A variable that was not set before is removed again and not left empty.
  if (oldHome)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(folders, (std::vector<std::string>{root_, root_ + "/a", root_ + "/a/b", root_ + "/a", root_, home, root_,
                                               root_ + "/a/b", home}));
  EXPECT_EQ(std::string(buffer_.data()), root_ + "/a/b/deep.jpg");
}

// The order of preference is the given folder, then the folder part of the path in the buffer,
// then the current folder. A given folder that does not exist is passed over, as the second case
// shows, and the file part of the buffer becomes the proposed name.
TEST_F(FileDialog, StartsInTheGivenFolderOrTheBuffersOrTheCurrentOne)
{
  const std::string pics = Folder("pics");
  const std::string other = Folder("other");
  const std::string before = CurrentFolder();
  // A current folder different from the others lets the last two cases show where the dialog falls
  // back to.
  ASSERT_EQ(::chdir(other.c_str()), 0);
  struct Case {
    std::string initial; // empty: none
    std::string buffer;
    std::string folder;
    std::string name;
  } cases[] = {
      {pics, "", pics, ""},
      {root_ + "/missing", pics + "/suggested.jpg", pics, "suggested.jpg"},
      {"", "plain.jpg", other, "plain.jpg"},
      {"", "", other, ""},
  };
  for (const Case& c : cases) {
    OPENFILENAMEA ofn = Prepare(kSaveAsFilter, kSaveAs, c.initial);
    // Prepare leaves a pointer to an empty string here; null is what says that no folder was
    // given.
    if (c.initial.empty())
      ofn.lpstrInitialDir = nullptr;
    // The + 1 copies the NUL too, which cuts off whatever a previous case left in the buffer.
    std::memcpy(buffer_.data(), c.buffer.c_str(), c.buffer.size() + 1);
    std::string folder, name;
    Save(ofn, [&](HWND dialog, int) {
      folder = DialogText(dialog, kFolderEdit);
      name = DialogText(dialog, kNameEdit);
      EndDialog(dialog, IDCANCEL);
    });
    EXPECT_EQ(folder, c.folder) << c.initial << " " << c.buffer;
    EXPECT_EQ(name, c.name) << c.initial << " " << c.buffer;
  }
  // Neither OK nor Cancel moves the process's current folder.
  OPENFILENAMEA ofn = Prepare(kSaveAsFilter, kSaveAs, pics);
  ASSERT_TRUE(Save(ofn, [&](HWND dialog, int step) {
    if (step == 0)
      ChooseName(dialog, "kept");
  }));
  EXPECT_EQ(CurrentFolder(), other);
  EXPECT_FALSE(Save(ofn, [&](HWND dialog, int) { EndDialog(dialog, IDCANCEL); }));
  EXPECT_EQ(CurrentFolder(), other);
  // The current folder is inside the tree that TearDown deletes, so the process has to leave it
  // first.
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST_F(FileDialog, TheOwnerWaitsAndTheSizeFollowsTheFlag)
{
  Recorder log;
  HWND owner =
      CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 100, 80, 700, 500, nullptr, nullptr, nullptr, &log);
  HWND child = CreateWindowEx(0, RecorderClass(), "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, owner, nullptr, nullptr,
                              &log);
  for (const DWORD flags : {kAddFiles, DWORD{OFN_EXPLORER}}) {
    OPENFILENAMEA ofn = Prepare(kImageFilter, flags, root_);
    // A child is passed on purpose: the dialog must be owned by the child's top-level window, and
    // it is that window which has to be disabled while the dialog runs.
    ofn.hwndOwner = child;
    bool ownerWaited = false, sizable = false;
    RECT okBefore{}, okAfter{};
    Open(ofn, [&](HWND dialog, int step) {
      if (step == 0) {
        ownerWaited = !IsWindowEnabled(owner);
        sizable = (GetWindowLong(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
        GetWindowRect(GetDlgItem(dialog, IDOK), &okBefore);
        RECT frame{};
        GetWindowRect(dialog, &frame);
        if (flags & OFN_ENABLESIZING) {
          // No smaller than it starts, so nothing is squeezed.
          MoveWindow(dialog, frame.left, frame.top, 300, 200, TRUE);
          RECT small{};
          GetWindowRect(dialog, &small);
          EXPECT_EQ(small.right - small.left, frame.right - frame.left);
          EXPECT_EQ(small.bottom - small.top, frame.bottom - frame.top);
        }
        // The top left corner stays put while the window grows by 100 by 50. Any movement of the
        // OK button on the screen is therefore the layout's doing, and the full amount means it
        // clings to the bottom right corner. This holds without a sizing frame as well.
        MoveWindow(dialog, frame.left, frame.top, frame.right - frame.left + 100, frame.bottom - frame.top + 50, TRUE);
        GetWindowRect(GetDlgItem(dialog, IDOK), &okAfter);
        EndDialog(dialog, IDCANCEL);
      }
    });
    EXPECT_TRUE(ownerWaited);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(sizable, (flags & OFN_ENABLESIZING) != 0);
    EXPECT_EQ(okAfter.left - okBefore.left, 100);
    EXPECT_EQ(okAfter.top - okBefore.top, 50);
  }
  // Takes the child with it, while log, which both windows were given, still exists.
  DestroyWindow(owner);
}

TEST_F(FileDialog, FoldersThatChangeUnderTheDialog)
{
  const std::string gone = Folder("a/gone");
  File("a/gone/x.jpg");
  const std::string vanishing = File("a/vanishing.jpg");
  const std::string later = Folder("a/later");
  // Opening a FIFO for reading waits for a writer, and there is none here, so a dialog that opened
  // the chosen file would hang the test.
  ASSERT_EQ(::mkfifo((root_ + "/a/pipe.jpg").c_str(), 0600), 0);
  // The link leads back to the folder that holds it, so the listing inside it repeats the one
  // outside, and the path grows by "/loop" on entering.
  fs::create_directory_symlink(root_ + "/a", root_ + "/a/loop");

  // A folder removed while shown: the next look goes to what is left.
  OPENFILENAMEA ofn = Prepare(kImageFilter, kAddFiles, gone);
  std::string after;
  Open(ofn, [&](HWND dialog, int step) {
    if (step == 0) {
      fs::remove_all(gone);
      // Changing the type makes the dialog list its folder again, and this is when it finds the
      // folder gone and moves up to the nearest one left.
      SetFocus(GetDlgItem(dialog, kTypeCombo));
      Key(VK_DOWN);
    } else if (step == 1) {
      after = DialogText(dialog, kFolderEdit);
      EndDialog(dialog, IDCANCEL);
    }
  });
  EXPECT_EQ(after, root_ + "/a");

  // A file that went between the listing and OK; a link to a folder above;
  // a folder that went before it was entered; a FIFO chosen without being
  // opened.
  boxes_.clear();
  ofn = Prepare(kImageFilter, kAddFiles, root_ + "/a");
  std::vector<std::string> rows, inLoop;
  std::string stillIn;
  const BOOL chosen = Open(ofn, [&](HWND dialog, int step) {
    if (step == 0) {
      rows = Rows(dialog);
      ClickRow(dialog, "vanishing.jpg");
      // Removed after the click and before Enter, so the row is still selected when the file no
      // longer exists.
      fs::remove(vanishing);
      Key(VK_RETURN, {}, "\r");
    } else if (step == 1) {
      ClickRow(dialog, "loop/", {}, true);
    } else if (step == 2) {
      inLoop = Rows(dialog);
      // The link shows the same folder, so removing a/later leaves a stale "later/" row in the
      // list on screen. Plain remove is enough because that folder is empty.
      fs::remove(later);
      ClickRow(dialog, "later/", {}, true);
    } else if (step == 3) {
      stillIn = DialogText(dialog, kFolderEdit);
      ClickRow(dialog, "pipe.jpg");
      Key(VK_RETURN, {}, "\r");
    }
  });
  EXPECT_EQ(rows, (std::vector<std::string>{"later/", "loop/", "pipe.jpg", "vanishing.jpg"}));
  EXPECT_EQ(inLoop, (std::vector<std::string>{"later/", "loop/", "pipe.jpg"}));
  ASSERT_TRUE(chosen);
  // The path keeps the link as it was entered and is not resolved to root_/a.
  EXPECT_EQ(std::string(buffer_.data()), root_ + "/a/loop/pipe.jpg");
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, "\"vanishing.jpg\"\nThis file does not exist. Check the name and try again.");
  EXPECT_EQ(boxes_[1].text, "\"" + root_ + "/a/loop/later\"\nThis folder can not be opened.");
  EXPECT_EQ(stillIn, root_ + "/a/loop");
}

// A quit message that arrives inside the dialog's loop must end the dialog and still reach the
// loop outside, with its exit code intact.
TEST_F(FileDialog, AQuitMessageEndsItAsCancel)
{
  OPENFILENAMEA ofn = Prepare(kImageFilter, kAddFiles, root_);
  EXPECT_FALSE(Open(ofn, [](HWND, int step) {
    if (step == 0)
      PostQuitMessage(3);
  }));
  MSG msg;
  // Finding the message shows that it was passed on, and removing it keeps it from ending the loop
  // of a later dialog in this process.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  OPENFILENAMEA empty;
  EXPECT_FALSE(GetOpenFileName(&empty)) << "no buffer";
  EXPECT_FALSE(GetSaveFileName(nullptr));
}

TEST_F(FileDialog, LookOfTheOpenDialog)
{
  FileOpenScene::Fill(Folder("pictures"));
  OPENFILENAMEA ofn = Prepare(FileOpenScene::kFilter, kAddFiles, root_ + "/pictures");
  win::Picture picture;
  // One entry for each name in FileOpenScene::kChosen, which must not hold more than two.
  RECT rows[2]{};
  RECT list{};
  Open(ofn, [&](HWND dialog, int step) {
    if (step == 0) {
      FileOpenScene::Choose(dialog);
    } else if (step == 1) {
      FileOpenScene::Settle(dialog);
      picture = win::RenderWindow(dialog);
      HWND listWindow = FileList(dialog);
      const int height = static_cast<int>(SendMessage(listWindow, LB_GETITEMHEIGHT, 0, 0));
      RECT frame{};
      GetWindowRect(dialog, &frame);
      GetClientRect(listWindow, &list);
      POINT origin{0, 0};
      ClientToScreen(listWindow, &origin);
      int i = 0;
      for (const char* row : FileOpenScene::kChosen) {
        const int index = RowOf(dialog, row);
        // Screen positions less the window's corner give positions in the picture, which covers
        // the whole window. Rows are placed by index times height, so the list must not be
        // scrolled: with a height of 16, row 3 spans 48 to 64 below the list's top.
        rows[i++] = {origin.x - frame.left, origin.y - frame.top + index * height, origin.x - frame.left + list.right,
                     origin.y - frame.top + (index + 1) * height};
      }
      EndDialog(dialog, IDCANCEL);
    }
  });
  ASSERT_GT(picture.width, 0);
  const std::string dir = QUILLIX_LOOK_DIR;
  fs::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/file-open.png", picture.width, picture.height, picture.pixels));
  // The two chosen rows carry the selection colour at their right end, where
  // no text is; the row between them does not.
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // A COLORREF holds red in its low byte while the picture's pixels hold it in the third, so the
  // channels are put together again in that order. The mask in the lookup below drops the top byte
  // before comparing.
  const std::uint32_t selected = (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight);
  const auto at = [&](int x, int y) {
    return picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x) & 0xFFFFFF;
  };
  for (const RECT& row : rows)
    EXPECT_EQ(at(row.right - 6, (row.top + row.bottom) / 2), selected);
  // Halfway from the end of the first chosen row to the start of the second. With rows 1 and 3 of
  // height 16 that is (32 + 48) / 2 = 40, the middle of row 2. Two adjacent rows would leave
  // nothing between them to test.
  const int between = (rows[0].bottom + rows[1].top) / 2;
  EXPECT_NE(at(rows[0].right - 6, between), selected);
}

} // namespace
