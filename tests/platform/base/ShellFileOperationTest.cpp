/*
 * Runs SHFileOperationA and SHCreateDirectoryExA against real temporary folders and checks the
 * result code, the abort flag, the questions asked and what is left on disk. ShellDeleteTest
 * points XDG_DATA_HOME at a folder of its own, so the trash it fills is not the user's, and
 * installs a confirmation handler that records each question and replies with answer_. Both
 * settings belong to the whole process, so they are put back after each test.
 */
#include "platform/base/ShellFileOperation.h"
#include "platform/base/ErrorCodes.h"

#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as "", so a missing file simply fails a comparison with
// non-empty text.
std::string ReadAll(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files in a folder of their own, and the user's data folder (so the trash)
// in another folder of the same volume.
class ShellDeleteTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Unset and set to empty must be told apart for TearDown. The text is copied because setenv
    // may invalidate the pointer from getenv.
    hadData_ = old != nullptr;
    oldData_ = old ? old : "";
    ::setenv("XDG_DATA_HOME", (data_.Path() / "share").c_str(), 1);
    // The handler captures this, so it must not outlive the fixture; the one it replaces is kept
    // for TearDown.
    previous_ = SetShellConfirmationHandler([this](HWND, const std::string& text) {
      questions_.push_back(text);
      return answer_;
    });
  }
  void TearDown() override
  {
    SetShellConfirmationHandler(previous_);
    if (hadData_)
      ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }

  // Folders within name are made as needed, so "album/inner.txt" creates album too. An existing
  // file is overwritten, and the stream is closed before the path is returned.
  std::string File(const std::string& name, const std::string& text = "x")
  {
    const fs::path path = files_.Path() / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  int Delete(const std::vector<std::string>& names, FILEOP_FLAGS flags, BOOL* aborted = nullptr)
  {
    // pFrom takes names that each end in a zero, with one more zero after the last: "a" and "b"
    // become a\0b\0\0. The zero is added as a char because the literal "\0" would append nothing.
    std::string list;
    for (const std::string& name : names)
      list += name + '\0';
    list += '\0';
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = flags;
    // A mark that is not FALSE: if the call never wrote the field, 7 would come back and the
    // checks for "not aborted" would fail.
    operation.fAnyOperationsAborted = 7;
    const int result = SHFileOperationA(&operation);
    if (aborted)
      *aborted = operation.fAnyOperationsAborted;
    return result;
  }
  fs::path Trash() const { return data_.Path() / "share" / "Trash"; }

  test_support::TempFolder files_{"shell-files"};
  test_support::TempFolder data_{"shell-data"};
  std::vector<std::string> questions_;
  bool answer_ = true;

private:
  ShellConfirmationHandler previous_;
  bool hadData_ = false;
  std::string oldData_;
};

TEST_F(ShellDeleteTest, TrashKeepsWhatCanBeRestored)
{
  const std::string photo = File("my photo.qxst", "style");
  const std::string folder = (files_.Path() / "album").string();
  File("album/inner.txt");
  const std::string outside = File("outside.txt", "kept");
  const std::string link = (files_.Path() / "link").string();
  fs::create_symlink(outside, link);

  EXPECT_EQ(Delete({photo, folder, link}, FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO), 0);
  // FOF_NOCONFIRMATION is what keeps the handler quiet; FOF_SILENT alone still asks, as a later
  // test shows.
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(TrashFolderFor(outside), Trash().string());
  EXPECT_FALSE(fs::exists(photo));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(outside), "kept") << "a link goes, never what it points to";
  EXPECT_EQ(ReadAll(Trash() / "files" / "my photo.qxst"), "style");
  EXPECT_TRUE(fs::exists(Trash() / "files" / "album" / "inner.txt"));
  EXPECT_TRUE(fs::is_symlink(Trash() / "files" / "link"));
  const std::string record = ReadAll(Trash() / "info" / "my photo.qxst.trashinfo");
  // Searching backwards from position 0 can match only at the very start, so this is a "begins
  // with" check.
  EXPECT_EQ(record.rfind("[Trash Info]\nPath=", 0), 0u) << record;
  EXPECT_NE(record.find("my%20photo.qxst\n"), std::string::npos) << record;
  // Only the century is compared, so the check does not depend on the day it runs.
  EXPECT_NE(record.find("\nDeletionDate=20"), std::string::npos) << record;

  // A second file of the same name takes a name of its own in the trash.
  File("my photo.qxst", "second");
  EXPECT_EQ(Delete({photo}, FOF_NOCONFIRMATION | FOF_ALLOWUNDO), 0);
  EXPECT_EQ(ReadAll(Trash() / "files" / "my photo.qxst"), "style");
  // The number goes after the whole name, extension included, and the info record takes the same
  // name.
  EXPECT_EQ(ReadAll(Trash() / "files" / "my photo.qxst.2"), "second");
  EXPECT_TRUE(fs::exists(Trash() / "info" / "my photo.qxst.2.trashinfo"));
}

TEST_F(ShellDeleteTest, ForGoodPatternsAndLinksInsideFolders)
{
  const std::string keptFolder = (files_.Path() / "kept").string();
  const std::string kept = File("kept/a.txt", "kept");
  File("tree/deep/b.txt");
  // A walk that followed this link would empty the kept folder, which lies outside the tree being
  // deleted.
  fs::create_directory_symlink(keptFolder, files_.Path() / "tree" / "to-kept");
  // Upper case on purpose: *.css must match whatever the letter case.
  File("one.CSS");
  File("two.css");
  File("three.txt");

  EXPECT_EQ(Delete({(files_.Path() / "tree").string(), (files_.Path() / "*.css").string()}, FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(fs::exists(files_.Path() / "tree"));
  EXPECT_FALSE(fs::exists(files_.Path() / "one.CSS"));
  EXPECT_FALSE(fs::exists(files_.Path() / "two.css"));
  EXPECT_TRUE(fs::exists(files_.Path() / "three.txt"));
  EXPECT_EQ(ReadAll(kept), "kept") << "the walk never follows a link";
  // Without FOF_ALLOWUNDO files are deleted for good, so the trash gets no files folder at all.
  EXPECT_FALSE(fs::exists(Trash() / "files"));
  // A pattern that matches nothing is no failure.
  EXPECT_EQ(Delete({(files_.Path() / "*.gif").string()}, FOF_NOCONFIRMATION), 0);
}

TEST_F(ShellDeleteTest, FailuresTouchNothingOrKeepTheFile)
{
  const std::string present = File("present.txt");
  // The present file comes first in the list, so deleting one by one would have removed it before
  // the missing one was noticed.
  EXPECT_EQ(Delete({present, (files_.Path() / "missing.txt").string()}, FOF_NOCONFIRMATION), DE_FILE_NOT_FOUND);
  EXPECT_TRUE(fs::exists(present)) << "everything is checked before anything goes";

  SHFILEOPSTRUCTA copy{};
  copy.wFunc = FO_COPY;
  // The literal's own closing zero is the second one, so the list is well formed.
  copy.pFrom = "x\0";
  EXPECT_NE(SHFileOperationA(&copy), 0);
  EXPECT_NE(SHFileOperationA(nullptr), 0);

  // A file that can go to no trash stays rather than being deleted for good.
  fs::create_directories(Trash().parent_path());
  // A plain file in the trash's place keeps a folder from being made there, even for root.
  std::ofstream(Trash()) << "not a folder";
  EXPECT_EQ(Delete({present}, FOF_NOCONFIRMATION | FOF_ALLOWUNDO), DE_NO_TRASH);
  EXPECT_TRUE(fs::exists(present));
}

TEST_F(ShellDeleteTest, TheUserIsAskedUnlessToldNot)
{
  const std::string first = File("first.txt");
  const std::string second = File("second.txt");
  BOOL aborted = FALSE;
  answer_ = false;
  // A refusal is no error: the result stays 0, and only the abort flag says that nothing was done.
  EXPECT_EQ(Delete({first}, FOF_ALLOWUNDO, &aborted), 0);
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(fs::exists(first));
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], "Move \"first.txt\" to the trash?");

  answer_ = true;
  // One question covers the whole list and gives the count. Without FOF_ALLOWUNDO its wording
  // changes from the trash to "for good".
  EXPECT_EQ(Delete({first, second}, FOF_SILENT, &aborted), 0);
  EXPECT_FALSE(aborted);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[1], "Delete these 2 items for good?");

  // With nobody to ask, nothing goes.
  const std::string third = File("third.txt");
  SetShellConfirmationHandler(nullptr);
  EXPECT_EQ(Delete({third}, 0, &aborted), 0);
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(fs::exists(third));
}

} // namespace

namespace {

TEST(CreateDirectoryTest, CreatesMissingParentsAndNamesWhatStopsIt)
{
  test_support::TempFolder base("create-folder");
  const std::string root = base.Path().string();
  std::ofstream(base.File("file")) << "x";
  struct Case {
    std::string path;
    int result;
  };
  // The rows share one tree and run in order: the second finds the folder made by the first.
  // Repeated slashes collapse, so "//d///e/" makes d/e. A file in the way gives the same result as
  // the last part or as a parent.
  const Case cases[] = {
      {root + "/a/b/c", ERROR_SUCCESS},
      {root + "/a/b/c/", ERROR_ALREADY_EXISTS},
      {root + "//d///e/", ERROR_SUCCESS},
      {root + "/file", ERROR_FILE_EXISTS},
      {root + "/file/below", ERROR_FILE_EXISTS},
      {root + "/" + std::string(300, 'n'), ERROR_INVALID_NAME},
      {"", ERROR_INVALID_NAME},
      {"relative/folder", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, c.path.c_str(), nullptr), c.result) << c.path;
  EXPECT_TRUE(fs::is_directory(base.Path() / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(base.Path() / "d" / "e"));
  // The relative path was refused before anything was made in the working directory.
  EXPECT_FALSE(fs::exists("relative"));
  // Root passes permission checks, so the denied case can be seen only as an ordinary user. The
  // folder can be read and entered but not written to, so x cannot be made in it.
  if (::geteuid() != 0) {
    fs::create_directory(base.Path() / "locked");
    fs::permissions(base.Path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, (root + "/locked/x/y").c_str(), nullptr), ERROR_ACCESS_DENIED);
  }
}

} // namespace
