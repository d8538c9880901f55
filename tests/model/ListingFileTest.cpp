#include "model/ApplicationModel.h"

#include "model/CannotSaveBox.h"
#include "model/MainWindowLink.h"
#include "tests/InjectedFileFaults.h"
#include "tests/RecordedBoxes.h"
#include "tests/TempFolder.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using model_test::ModelEnvironment;
using model_test::WriteText;

std::vector<std::string> Paths(ImageCollection& list)
{
  std::vector<std::string> paths;
  for (int i = 0; i < list.Count(); ++i)
    paths.push_back(list.GetPath(i));
  return paths;
}

class CountingWindow : public MainWindowLink {
public:
  HWND GetWindow() override { return nullptr; }
  Image* GetPreviewImage() override { return nullptr; }
  void RecalcThumbnailLayout() override { ++layouts; }
  void EnsureSelection() override { ++selections; }
  int layouts = 0, selections = 0;
};

class ListingFile : public ::testing::Test {
protected:
  std::string Picture(const std::string& name)
  {
    const std::string path = pictures_.File(name);
    // Real pictures: the loader started by the reader drops items it cannot
    // decode.
    model_test::WriteJpeg(path, 8, 8);
    return path;
  }
  ModelEnvironment environment_;
  test_support::TempFolder pictures_{"listing"};
};

TEST_F(ListingFile, WritesEveryPathAndReadsBackTheExistingOnes)
{
  ApplicationModel model;
  const std::string a = Picture("a.jpg"), b = Picture("b.png");
  const std::string list = pictures_.File("list.qxlst");
  model.GetImageList().AddFile(b, "", 0);
  model.GetImageList().AddFile(a, "title", 90);
  ASSERT_EQ(model.WriteListingFile(list).GetCode(), 0u);
  EXPECT_EQ(model_test::ReadText(list), "Quillix listing file.\r\n" + b + "\r\n" + a + "\r\n");

  // A missing file, a twice-listed path, LF and CR LF line ends, a last line
  // without its end, and an entry whose NUL would hide the rest of it.
  const std::string c = Picture("c.jpg");
  WriteText(list, "header\n" + a + "\r\n" + pictures_.File("gone.jpg") + "\n" + a + "\n" + b + std::string(1, '\0') +
                      "x\n" + c);
  CountingWindow window;
  SetMainWindowLink(&window);
  EXPECT_EQ(model.ReadListingFile(list).GetCode(), 0u);
  SetMainWindowLink(nullptr);
  EXPECT_EQ(Paths(model.GetImageList()), (std::vector<std::string>{a, c}));
  EXPECT_EQ(model.GetImageList().GetTitle(0), "a.jpg");
  EXPECT_TRUE(model.GetImageList().IsLoaderRunning() || model.GetImageList().Count() == 2);
  EXPECT_EQ(window.layouts, 1);
  EXPECT_EQ(window.selections, 1);

  // The first line is always skipped, even when it names a picture.
  WriteText(list, a + "\n" + b + "\n");
  EXPECT_EQ(model.ReadListingFile(list).GetCode(), 0u);
  EXPECT_EQ(Paths(model.GetImageList()), (std::vector<std::string>{b}));

  WriteText(list, "Quillix listing file.\r\n");
  EXPECT_EQ(model.ReadListingFile(list).GetCode(), 0u);
  EXPECT_EQ(model.GetImageList().Count(), 0);

  model.GetImageList().AddFile(a, "", 0);
  EXPECT_EQ(model.ReadListingFile(pictures_.File("missing.qxlst")).GetCode(), 201u);
  EXPECT_EQ(Paths(model.GetImageList()), (std::vector<std::string>{a}));
}

// A list file that opens but whose reading fails (here a link to the
// process's own memory, whose first bytes are never mapped) is reported as
// unreadable, and the list it would have replaced stays.
TEST_F(ListingFile, AReadThatFailsIsToldAndKeepsTheList)
{
  ApplicationModel model;
  const std::string a = Picture("a.jpg");
  const std::string list = pictures_.File("broken.qxlst");
  fs::create_symlink("/proc/self/mem", list);
  ASSERT_TRUE(ApplicationModel::FileExists(list)) << "it opens";
  model.GetImageList().AddFile(a, "", 0);
  EXPECT_EQ(model.ReadListingFile(list).GetCode(), 201u);
  EXPECT_EQ(Paths(model.GetImageList()), (std::vector<std::string>{a}));
  EXPECT_FALSE(model.GetImageList().IsLoaderRunning());
}

TEST_F(ListingFile, ReadsLinesOfAnyLengthWhole)
{
  ApplicationModel model;
  // A path of some 4,000 characters (nested, as one name may not exceed 255
  // bytes, and the whole below the system's limit).
  std::string folder = pictures_.Path().string();
  while (folder.size() < 3800)
    folder += "/" + std::string(200, 'p');
  fs::create_directories(folder);
  const std::string path = folder + "/long.jpg";
  WriteText(path, "x");
  // A 5,000-character line whose tail names an existing file: read in
  // pieces, the tail would pass for a line of its own.
  const std::string a = Picture("a.jpg");
  const std::string junk = std::string(5000 - a.size(), 'j') + a;
  const std::string list = pictures_.File("long.qxlst");
  WriteText(list, "Quillix listing file.\r\n" + path + "\r\n" + junk + "\r\n");
  // The list as the reader leaves it, taken when it asks for the layout and
  // before it starts the loader, which soon drops the long path: the image
  // files take no path that long.
  struct ListAtLayout : CountingWindow {
    explicit ListAtLayout(ApplicationModel& m) : model(m) {}
    void RecalcThumbnailLayout() override { paths = Paths(model.GetImageList()); }
    ApplicationModel& model;
    std::vector<std::string> paths;
  } window(model);
  SetMainWindowLink(&window);
  EXPECT_EQ(model.ReadListingFile(list).GetCode(), 0u);
  SetMainWindowLink(nullptr);
  EXPECT_EQ(window.paths, (std::vector<std::string>{path}));
}

// A name with a line end in it cannot stand on a line of its own: it is
// written so that it comes back exactly, every other name as it stands, and
// no picture drops out of the list.
TEST_F(ListingFile, NamesALineCannotHoldComeBackExactly)
{
  ApplicationModel model;
  const std::vector<std::string> names = {
      "plain.jpg",   "two\nlines.jpg", "ends in cr\r", "cr\r\nlf.jpg",          "\nfirst.jpg",
      "back\\n.jpg", "\"quoted\".jpg", "last\\\n",     "tab\tand \\ slash.jpg",
  };
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    paths.push_back(Picture(name));
    model.GetImageList().AddFile(paths.back(), "", 0);
  }
  ASSERT_EQ(Paths(model.GetImageList()), paths);
  const std::string list = pictures_.File("names.qxlst");
  ASSERT_EQ(model.WriteListingFile(list).GetCode(), 0u);
  const std::string folder = pictures_.Path().string();
  const std::string text = model_test::ReadText(list);
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "Quillix listing file.\r\n" + folder + "/plain.jpg\r\n");
  EXPECT_NE(text.find("\r\n\"" + folder + "/two\\nlines.jpg\"\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n" + folder + "/\"quoted\".jpg\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n" + folder + "/tab\tand \\ slash.jpg\r\n"), std::string::npos) << text;

  model.GetImageList().RemoveAll();
  struct ListAtLayout : CountingWindow {
    explicit ListAtLayout(ApplicationModel& m) : model(m) {}
    void RecalcThumbnailLayout() override { paths = Paths(model.GetImageList()); }
    ApplicationModel& model;
    std::vector<std::string> paths;
  } window(model);
  SetMainWindowLink(&window);
  EXPECT_EQ(model.ReadListingFile(list).GetCode(), 0u);
  SetMainWindowLink(nullptr);
  EXPECT_EQ(window.paths, paths);

  // A line that only looks quoted names what it says.
  const std::string odd = Picture("\"odd\\x\"");
  WriteText(list, "Quillix listing file.\n" + odd + "\n\"" + odd + "\"\n");
  SetMainWindowLink(&window);
  EXPECT_EQ(model.ReadListingFile(list).GetCode(), 0u);
  SetMainWindowLink(nullptr);
  EXPECT_EQ(window.paths, std::vector<std::string>{odd});
}

TEST_F(ListingFile, AFailedWriteKeepsTheOldFile)
{
  ApplicationModel model;
  model.GetImageList().AddFile(Picture("a.jpg"), "", 0);
  const std::string list = pictures_.File("keep.qxlst");
  const std::string old = "Quillix listing file.\r\n/old/one.jpg\r\n";
  WriteText(list, old);

  if (::geteuid() != 0) {
    fs::permissions(pictures_.Path(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(model.WriteListingFile(list).GetCode(), 200u);
    fs::permissions(pictures_.Path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(model_test::ReadText(list), old);
  }

  // A file-size limit that the new list exceeds partway.
  for (int i = 0; i < 200; ++i)
    model.GetImageList().AddFile(Picture("p" + std::to_string(i) + ".jpg"), "", 0);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const unsigned code = model.WriteListingFile(list).GetCode();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(code, 200u);
  EXPECT_EQ(model_test::ReadText(list), old);
}

TEST_F(ListingFile, TheModelWritesTheListAtExitUnlessItIsEmpty)
{
  const std::string a = Picture("a.jpg");
  std::string listPath;
  {
    ApplicationModel model;
    listPath = model.GetLastOpenedListPath();
    WriteText(listPath, "old");
  }
  EXPECT_EQ(model_test::ReadText(listPath), "old");
  {
    ApplicationModel model;
    model.GetImageList().AddFile(a, "", 0);
  }
  EXPECT_EQ(model_test::ReadText(listPath), "Quillix listing file.\r\n" + a + "\r\n");
}

// A list that cannot be kept at the end, for its name is taken by a FIFO, is
// told once, however often the end tries, as other files that cannot be
// kept are; the FIFO stays as it was. A program folder that takes no files
// keeps no list, and that goes unsaid.
TEST_F(ListingFile, AListThatCannotBeKeptAtTheEndIsToldOnce)
{
  const std::string a = Picture("a.jpg");
  RecordedBoxes boxes;
  std::string listPath;
  {
    ApplicationModel model;
    listPath = model.GetLastOpenedListPath();
    std::remove(listPath.c_str());
    ASSERT_EQ(::mkfifo(listPath.c_str(), 0600), 0);
    model.GetImageList().AddFile(a, "", 0);
    model.KeepAtExit();
    model.KeepAtExit();
  }
  const std::vector<MessageBoxRequest> told = boxes.Requests();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].text, CannotSaveText(listPath, "not a regular file"));
  struct stat st {};
  ASSERT_EQ(::lstat(listPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::remove(listPath.c_str());

  {
    InjectedFileFaults faults(environment_.ProgramFolder());
    faults.createError = EACCES;
    ApplicationModel model;
    model.GetImageList().AddFile(a, "", 0);
    model.KeepAtExit();
  }
  EXPECT_EQ(boxes.Requests().size(), 1u);
  EXPECT_FALSE(fs::exists(listPath));
}

} // namespace
