// Getting an output folder ready: one table of what the user typed, what is
// on disk, the answers given, and the result, messages and path left behind.
#include "model/OutputFolder.h"

#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char kInvalid[] = "Invalid directory name";

// A file that cannot be opened reads as empty, so a comparison with non-empty text also fails when
// the file is gone.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
const char kCannotCreate[] = "Can't create directory";
const char kMissing[] = "Directory does not exist.\nWould you like to create it ?";

// Points HOME and XDG_DATA_HOME into a temporary folder and puts a script in place of the message
// box: each box adds its text to asked_ and takes the next entry of answers_. Once the script is
// used up the answer is IDOK, so an unexpected box does not stall the run but still shows in
// asked_.
class OutputFolderTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterProgramResources();
    const char* home = std::getenv("HOME");
    hadHome_ = home != nullptr;
    // Copied before setenv below, which may invalidate the pointer getenv gave. The flag keeps an
    // unset variable apart from an empty one.
    oldHome_ = home ? home : "";
    ::setenv("HOME", (root_.Path() / "home").c_str(), 1);
    fs::create_directory(root_.Path() / "home");
    // The trash the cleaning fills is the test's own, never the user's.
    const char* data = std::getenv("XDG_DATA_HOME");
    hadData_ = data != nullptr;
    oldData_ = data ? data : "";
    ::setenv("XDG_DATA_HOME", (root_.Path() / "data").c_str(), 1);
    // The handler captures this fixture, so it must be taken out again before the fixture is
    // destroyed; the one it replaces is kept for that.
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      asked_.push_back(request.text);
      if (answers_.empty())
        return IDOK;
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
  }
  void TearDown() override
  {
    // Each variable is then set back or, where it was absent, unset: leaving it empty would give
    // later tests a different environment.
    SetMessageBoxHandler(previous_);
    if (hadHome_)
      ::setenv("HOME", oldHome_.c_str(), 1);
    else
      ::unsetenv("HOME");
    if (hadData_)
      ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  // Files thrown away lie under files in this folder, and each has a .trashinfo record under info.
  std::string Trash() const { return Root() + "/data/Trash"; }
  std::string Root() const { return root_.Path().string(); }
  // An earlier gallery: pages, style sheets, pictures, its three folders, and
  // files of the user's own.
  void EarlierGallery(const std::string& folder)
  {
    fs::create_directories(folder);
    // Each file holds its own name as text, so a test can tell which one reached the trash.
    for (const char* name : {"index.html", "view2.html", "style.css", "a.jpg", "notes.txt", "keep.png"})
      std::ofstream(folder + "/" + name) << name;
    // Other is the folder that cleaning must leave. The nested file makes the folders non-empty
    // two levels down, so removing one has to be recursive.
    for (const char* name : {"Thumbs", "Images", "Misc", "Other"}) {
      fs::create_directories(folder + "/" + name + "/deeper");
      std::ofstream(folder + "/" + name + "/deeper/x.jpg") << "x";
    }
  }
  std::vector<std::string> Remaining(const std::string& folder) const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified, hence the sort. It goes by character code, capitals first,
    // so the expected lists have Other before keep.png.
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::TempFolder root_{"output-folder"};
  std::deque<int> answers_;
  std::vector<std::string> asked_;

private:
  MessageBoxHandler previous_;
  bool hadHome_ = false;
  std::string oldHome_;
  bool hadData_ = false;
  std::string oldData_;
};

// Compares the result, the box texts in order, the path as rewritten and the state on disk for
// each row. The results are 0 for a folder ready to use, -1 for a bad name or a failed creation,
// -2 for No to the cleaning question, and -3 for Cancel there or for declining to create the
// folder.
TEST_F(OutputFolderTest, EveryWayThroughPreparation)
{
  const std::string root = Root();
  fs::create_directory(root + "/there");
  std::ofstream(root + "/file") << "a file";
  // 300 characters are more than the 255 bytes that common Linux file systems allow in one name,
  // so this counts as an invalid name and not as a failed creation.
  const std::string longName = root + "/" + std::string(300, 'n');
  // The folder is named without a trailing slash, even for the row that types "/gallery/".
  const std::string question = "Directory " + root +
                               "/gallery already exists.\n"
                               " Do you want to remove all gallery-related contents from it ?";
  // Of the ten entries EarlierGallery makes, cleaning takes seven: the two pages, style.css,
  // a.jpg, Thumbs, Images and Misc.
  const std::vector<std::string> cleaned = {"Other", "keep.png", "notes.txt"};
  const std::vector<std::string> untouched = {"Images",     "Misc",     "Other",     "Thumbs",    "a.jpg",
                                              "index.html", "keep.png", "notes.txt", "style.css", "view2.html"};

  struct Case {
    const char* what;
    std::string typed;
    // quiet creates a missing folder without asking, but does not silence the cleaning question;
    // confirmed does that.
    bool quiet, clean, confirmed;
    std::vector<int> answers;
    int result;
    std::vector<std::string> messages;
    // What the argument holds after the call. It ends in a slash even when the call fails, except
    // that an empty name stays empty.
    std::string path;
    // Set up before, checked after.
    std::function<void()> before = [] {};
    // Does nothing by default, so the loop can call it unchecked; an empty std::function would
    // throw.
    std::function<void()> after = [] {};
  };
  const std::vector<Case> cases = {
      {"existing, no separator", root + "/there", true, false, false, {}, 0, {}, root + "/there/"},
      {"existing, one separator", root + "/there/", false, false, false, {}, 0, {}, root + "/there/"},
      // Only '/' separates: a backslash ends the name of another folder.
      {"missing, a backslash at the end",
       root + "/there\\",
       true,
       false,
       false,
       {},
       0,
       {},
       root + "/there\\/",
       [] {},
       [&] { EXPECT_TRUE(fs::is_directory(root + "/there\\")); }},
      {"over-long name", longName, true, false, false, {}, -1, {kInvalid}, longName + "/"},
      {"empty name", "", true, false, false, {}, -1, {kInvalid}, ""},
      {"missing, quiet",
       root + "/new/deeper/",
       true,
       false,
       false,
       {},
       0,
       {},
       root + "/new/deeper/",
       [] {},
       [&] { EXPECT_TRUE(fs::is_directory(root + "/new/deeper")); }},
      {"missing, asked, Yes",
       root + "/asked",
       false,
       false,
       false,
       {IDYES},
       0,
       {kMissing},
       root + "/asked/",
       [] {},
       [&] { EXPECT_TRUE(fs::is_directory(root + "/asked")); }},
      {"missing, asked, No",
       root + "/declined",
       false,
       false,
       false,
       {IDNO},
       -3,
       {kMissing},
       root + "/declined/",
       [] {},
       [&] { EXPECT_FALSE(fs::exists(root + "/declined")); }},
      {"creation fails", root + "/file/below", true, false, false, {}, -1, {kCannotCreate}, root + "/file/below/"},
      {"a file, not a folder",
       root + "/file",
       true,
       false,
       false,
       {},
       -1,
       {kCannotCreate},
       root + "/file/",
       [] {},
       [&] { EXPECT_TRUE(fs::is_regular_file(root + "/file")); }},
      {"cleaning, Yes",
       root + "/gallery",
       true,
       true,
       false,
       {IDYES},
       0,
       {question},
       root + "/gallery/",
       [&] { EarlierGallery(root + "/gallery"); },
       [&] { EXPECT_EQ(Remaining(root + "/gallery"), cleaned); }},
      {"cleaning, No",
       root + "/gallery/",
       true,
       true,
       false,
       {IDNO},
       -2,
       {question},
       root + "/gallery/",
       [&] { EarlierGallery(root + "/gallery"); },
       [&] { EXPECT_EQ(Remaining(root + "/gallery"), untouched); }},
      {"cleaning, Cancel",
       root + "/gallery",
       true,
       true,
       false,
       {IDCANCEL},
       -3,
       {question},
       root + "/gallery/",
       [&] { EarlierGallery(root + "/gallery"); },
       [&] { EXPECT_EQ(Remaining(root + "/gallery"), untouched); }},
      {"cleaning confirmed beforehand",
       root + "/gallery",
       true,
       true,
       true,
       {},
       0,
       {},
       root + "/gallery/",
       [&] { EarlierGallery(root + "/gallery"); },
       [&] { EXPECT_EQ(Remaining(root + "/gallery"), cleaned); }},
      {"a Thumbs link to a folder outside",
       root + "/linked",
       true,
       true,
       true,
       {},
       0,
       {},
       root + "/linked/",
       [&] {
         fs::create_directories(root + "/linked");
         fs::create_directories(root + "/outside");
         std::ofstream(root + "/outside/precious.jpg") << "mine";
         // The link stands where cleaning removes a folder. Deleting through it would destroy
         // precious.jpg, so only the link itself may go.
         fs::create_directory_symlink(root + "/outside", root + "/linked/Thumbs");
       },
       [&] {
         // fs::exists on the plain path would follow the link and report a dangling one as gone;
         // symlink_status looks at the link itself.
         EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/linked/Thumbs")));
         EXPECT_TRUE(fs::is_regular_file(root + "/outside/precious.jpg"));
       }},
      {"home folder", "~/Pictures/web", true, false, false, {}, 0, {}, root + "/home/Pictures/web/"},
      {"relative to home", "web gallery ", true, false, false, {}, 0, {}, root + "/home/web gallery/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows share one root and run in order. Only gallery is used by several of them, so it is
    // cleared here and filled again by before.
    fs::remove_all(root + "/gallery");
    c.before();
    // Replaces whatever a failed row left over, which would otherwise answer this row's first
    // question.
    answers_.assign(c.answers.begin(), c.answers.end());
    asked_.clear();
    std::string path = c.typed;
    EXPECT_EQ(PrepareOutputFolder(path, c.quiet, c.clean, c.confirmed), c.result);
    EXPECT_EQ(asked_, c.messages);
    EXPECT_EQ(path, c.path);
    EXPECT_TRUE(answers_.empty()) << "every answer was asked for";
    c.after();
  }
}

// Cleaning never takes a picture of the list: a folder that holds one where
// the cleaning would take it is left alone and the run stops; the folder's
// other photos go to the trash, not for good.
TEST_F(OutputFolderTest, CleaningSparesThePicturesOfTheList)
{
  const std::string root = Root();
  const std::string photos = root + "/photos";
  const std::string out = root + "/out";
  // Builds the whole refusal text. The folder appears as typed, less its trailing slash, and the
  // picture as listed: links and ".." are resolved for the comparison but not for the message.
  auto stopped = [&](const std::string& folder, const std::string& picture) {
    return "Directory " + folder + " can't take the gallery: cleaning it would remove " + picture +
           ", one of the gallery's own pictures.\nPlease choose another directory.";
  };
  // Each photo holds its own name, so lost or swapped bytes show.
  const std::vector<std::string> photoNames = {"a.jpg", "B.JPG", "c.png"};
  // Checked after every row, also when another folder was cleaned.
  auto photosIntact = [&] {
    for (const std::string& name : photoNames)
      EXPECT_EQ(ReadFile(photos + "/" + name), name) << name;
  };
  const std::vector<std::string> cleaned = {"Other", "keep.png", "notes.txt"};

  struct Case {
    const char* what;
    std::string typed;
    std::vector<std::string> pictures;
    int result;
    std::vector<std::string> messages;
    // Set up before, checked after.
    std::function<void()> before = [] {};
    std::function<void()> after = [] {};
  };
  // For the refused rows: photos still holds all that the loop put there, index.html and Images
  // included, so the refusal came before any removal. A missing files folder shows that nothing
  // went to the trash.
  auto nothingTaken = [&] {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Remaining(photos), (std::vector<std::string>{"B.JPG", "Images", "a.jpg", "c.png", "index.html"}));
    EXPECT_FALSE(fs::exists(Trash() + "/files"));
  };
  // The first row lists c.png before a.jpg, yet the refusal names a.jpg, because cleaning leaves a
  // .png at the top level alone, as it does keep.png. Inside Images the extension makes no
  // difference, since that folder goes whole, so x.png there does stop the run.
  const std::vector<Case> cases = {
      {"the photos' own folder",
       photos,
       {photos + "/c.png", photos + "/a.jpg"},
       -3,
       {stopped(photos, photos + "/a.jpg")},
       [] {},
       nothingTaken},
      {"the photos' folder, typed another way",
       root + "/./out/../photos/",
       {photos + "/a.jpg"},
       -3,
       {stopped(root + "/./out/../photos", photos + "/a.jpg")},
       [] {},
       nothingTaken},
      {"a picture named another way",
       photos,
       {root + "/out/../photos/./a.jpg"},
       -3,
       {stopped(photos, root + "/out/../photos/./a.jpg")},
       [] {},
       nothingTaken},
      {"an upper-case extension, matched as the cleaning matches",
       photos,
       {photos + "/B.JPG"},
       -3,
       {stopped(photos, photos + "/B.JPG")},
       [] {},
       nothingTaken},
      {"the folder through a link",
       root + "/link",
       {photos + "/a.jpg"},
       -3,
       {stopped(root + "/link", photos + "/a.jpg")},
       [&] { fs::create_directory_symlink(photos, root + "/link"); },
       nothingTaken},
      {"a picture listed through a link",
       photos,
       {root + "/link/B.JPG"},
       -3,
       {stopped(photos, root + "/link/B.JPG")},
       [&] { fs::create_directory_symlink(photos, root + "/link"); },
       nothingTaken},
      {"a listed picture inside Images/",
       photos,
       {photos + "/c.png", photos + "/Images/deep/x.png"},
       -3,
       {stopped(photos, photos + "/Images/deep/x.png")},
       [] {},
       nothingTaken},
      {"a picture a link in the folder points to",
       out,
       {photos + "/a.jpg"},
       0,
       {},
       [&] { fs::create_symlink(photos + "/a.jpg", out + "/link.jpg"); },
       [&] {
         EXPECT_EQ(Remaining(out), cleaned);
         // is_symlink does not follow the link, so a copy of the photo in its place would fail.
         // The listed picture is only the link's target and stays where it is, which is why this
         // row is not refused.
         EXPECT_TRUE(fs::is_symlink(Trash() + "/files/link.jpg"));
       }},
      {"a top-level photo not in the list",
       out,
       {photos + "/a.jpg"},
       0,
       {},
       [&] { std::ofstream(out + "/holiday.jpg") << "holiday"; },
       [&] {
         EXPECT_EQ(Remaining(out), cleaned);
         EXPECT_EQ(ReadFile(Trash() + "/files/holiday.jpg"), "holiday");
         const std::string info = ReadFile(Trash() + "/info/holiday.jpg.trashinfo");
         // rfind from position 0 can match only at the front, so this tests a prefix and leaves
         // out the deletion time, which differs from run to run.
         EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + out + "/holiday.jpg\nDeletionDate=", 0), 0u) << info;
       }},
      {"an unrelated folder",
       out,
       {photos + "/a.jpg", photos + "/B.JPG"},
       0,
       {},
       [] {},
       [&] {
         // This folder has an a.jpg of its own beside the listed photos/a.jpg. The run goes on, so
         // a shared file name alone is no match.
         EXPECT_EQ(Remaining(out), cleaned);
         // The earlier gallery's picture went to the trash, its pages and
         // folders for good.
         EXPECT_EQ(ReadFile(Trash() + "/files/a.jpg"), "a.jpg");
         EXPECT_TRUE(fs::is_regular_file(Trash() + "/info/a.jpg.trashinfo"));
         EXPECT_FALSE(fs::exists(Trash() + "/files/index.html"));
         EXPECT_FALSE(fs::exists(Trash() + "/files/Images"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The trash goes too, as nothingTaken would trip over files from an earlier row. remove_all
    // deletes a symbolic link and not its target, so clearing link cannot reach into photos.
    for (const std::string& folder : {photos, out, root + "/link", root + "/data"})
      fs::remove_all(folder);
    fs::create_directories(photos + "/Images/deep");
    for (const std::string& name : photoNames)
      std::ofstream(photos + "/" + name) << name;
    std::ofstream(photos + "/Images/deep/x.png") << "x";
    std::ofstream(photos + "/index.html") << "index";
    // Needed even by rows that type photos: the system can resolve "out/../photos" only while out
    // exists.
    EarlierGallery(out);
    c.before();
    // Unconfirmed: the check comes before the question, which is not asked.
    answers_.assign({IDYES});
    asked_.clear();
    std::string path = c.typed;
    EXPECT_EQ(PrepareOutputFolder(path, true, true, false, c.pictures), c.result);
    std::vector<std::string> expected = c.messages;
    // Successful rows list no messages of their own and all type out, so the question is added
    // here. A refused row expects its single message alone; the scripted IDYES answers that one.
    if (c.result == 0)
      expected.push_back("Directory " + out +
                         " already exists.\n Do you want to remove all gallery-related "
                         "contents from it ?");
    EXPECT_EQ(asked_, expected);
    c.after();
    photosIntact();
    EXPECT_EQ(ReadFile(photos + "/Images/deep/x.png"), "x");
  }
}

// Checks the two slash helpers on plain text, then ProbeFolder against real entries on disk.
TEST(OutputFolderPaths, SeparatorsAndProbe)
{
  struct Case {
    std::string path, removed, added;
  };
  // Removing takes one slash at most, so "a//" becomes "a/", and "/" becomes empty. Adding does
  // nothing where a slash already ends the path or the path is empty, which would otherwise turn
  // into the root. A backslash counts as part of the name.
  const Case cases[] = {
      {"", "", ""}, {"/", "", "/"}, {"a", "a", "a/"}, {"a/", "a", "a/"}, {"a\\", "a\\", "a\\/"}, {"a//", "a/", "a//"},
  };
  for (const Case& c : cases) {
    std::string removed = c.path, added = c.path;
    RemoveTrailingSlash(removed);
    AddTrailingBackslash(added);
    EXPECT_EQ(removed, c.removed) << c.path;
    EXPECT_EQ(added, c.added) << c.path;
  }

  test_support::TempFolder root("probe");
  std::ofstream(root.File("file")) << "x";
  EXPECT_EQ(ProbeFolder(root.Path().string()), 0u);
  // 2 means that only the last part is missing, 3 that the folder above it cannot be reached.
  EXPECT_EQ(ProbeFolder(root.File("missing")), 2u);
  EXPECT_EQ(ProbeFolder(root.File("missing/below")), 3u);
  // The part above exists but is a file, which gives the same value as a missing one.
  EXPECT_EQ(ProbeFolder(root.File("file/below")), 3u);
  EXPECT_EQ(ProbeFolder(root.File("file")), kProbeNotAFolder);
  EXPECT_EQ(ProbeFolder(""), 123u);
  // A name too long to exist is told apart from one that is merely missing, and shares its value
  // with the empty path.
  EXPECT_EQ(ProbeFolder(root.File(std::string(300, 'n'))), 123u);
}

} // namespace
