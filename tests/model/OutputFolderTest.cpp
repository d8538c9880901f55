// Getting an output folder ready: one table of what the user typed, what is
// on disk, the answers given, and the result, messages and path left behind.
#include "model/OutputFolder.h"

#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char kInvalid[] = "Invalid directory name";
const char kCannotCreate[] = "Can't create directory";
const char kMissing[] = "Directory does not exist.\nWould you like to create it ?";

class OutputFolderTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterProgramResources();
    const char* home = std::getenv("HOME");
    hadHome_ = home != nullptr;
    oldHome_ = home ? home : "";
    ::setenv("HOME", (root_.Path() / "home").c_str(), 1);
    fs::create_directory(root_.Path() / "home");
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
    SetMessageBoxHandler(previous_);
    if (hadHome_)
      ::setenv("HOME", oldHome_.c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  std::string Root() const { return root_.Path().string(); }
  // An earlier gallery: pages, style sheets, pictures, its three folders, and
  // files of the user's own.
  void EarlierGallery(const std::string& folder)
  {
    fs::create_directories(folder);
    for (const char* name : {"index.html", "view2.html", "style.css", "a.jpg", "notes.txt", "keep.png"})
      std::ofstream(folder + "/" + name) << name;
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
};

TEST_F(OutputFolderTest, EveryWayThroughPreparation)
{
  const std::string root = Root();
  fs::create_directory(root + "/there");
  std::ofstream(root + "/file") << "a file";
  const std::string longName = root + "/" + std::string(300, 'n');
  const std::string question = "Directory " + root +
                               "/gallery already exists.\n"
                               " Do you want to remove all gallery-related contents from it ?";
  const std::vector<std::string> cleaned = {"Other", "keep.png", "notes.txt"};
  const std::vector<std::string> untouched = {"Images",     "Misc",     "Other",     "Thumbs",    "a.jpg",
                                              "index.html", "keep.png", "notes.txt", "style.css", "view2.html"};

  struct Case {
    const char* what;
    std::string typed;
    bool quiet, clean, confirmed;
    std::vector<int> answers;
    int result;
    std::vector<std::string> messages;
    std::string path;
    // Set up before, checked after.
    std::function<void()> before = [] {};
    std::function<void()> after = [] {};
  };
  const std::vector<Case> cases = {
      {"existing, no separator", root + "/there", true, false, false, {}, 0, {}, root + "/there/"},
      {"existing, one separator", root + "/there/", false, false, false, {}, 0, {}, root + "/there/"},
      {"existing, Windows separator", root + "/there\\", true, false, false, {}, 0, {}, root + "/there/"},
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
         fs::create_directory_symlink(root + "/outside", root + "/linked/Thumbs");
       },
       [&] {
         EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/linked/Thumbs")));
         EXPECT_TRUE(fs::is_regular_file(root + "/outside/precious.jpg"));
       }},
      {"home folder", "~/Pictures/web", true, false, false, {}, 0, {}, root + "/home/Pictures/web/"},
      {"relative to home", "web gallery ", true, false, false, {}, 0, {}, root + "/home/web gallery/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root + "/gallery");
    c.before();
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

TEST(OutputFolderPaths, SeparatorsAndProbe)
{
  struct Case {
    std::string path, removed, added;
  };
  const Case cases[] = {
      {"", "", ""}, {"/", "", "/"}, {"a", "a", "a/"}, {"a/", "a", "a/"}, {"a\\", "a", "a\\"}, {"a//", "a/", "a//"},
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
  EXPECT_EQ(ProbeFolder(root.File("missing")), 2u);
  EXPECT_EQ(ProbeFolder(root.File("missing/below")), 3u);
  EXPECT_EQ(ProbeFolder(root.File("file/below")), 3u);
  EXPECT_EQ(ProbeFolder(root.File("file")), kProbeNotAFolder);
  EXPECT_EQ(ProbeFolder(""), 123u);
  EXPECT_EQ(ProbeFolder(root.File(std::string(300, 'n'))), 123u);
}

} // namespace
