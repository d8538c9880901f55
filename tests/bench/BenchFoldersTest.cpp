// The gallery and batch wizard bench programs run as their user runs them:
// a relative output folder is the working folder's, a gallery into a folder
// that holds files under the names of pictures it cannot make keeps them,
// and the wizard's run refuses a folder that holds anything rather than
// emptying it.
#include "tests/TempFolder.h"
#include "tests/bench/CliRun.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Given by the build, as the places of tests/TestPlaces.h are.
const char* quillix_gallery_cli();
const char* quillix_batch_wizard_cli();

namespace {

namespace fs = std::filesystem;

// A PNG of 8 or 16 bits per channel; the program reads only the first.
void WritePng(const std::string& path, bool deep)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 48;
  image.height = 32;
  image.format = deep ? PNG_FORMAT_LINEAR_RGB : PNG_FORMAT_RGB;
  const std::vector<png_uint_16> wide(48 * 32 * 3, 30000);
  const std::vector<png_byte> narrow(48 * 32 * 3, 120);
  const void* pixels = deep ? static_cast<const void*>(wide.data()) : static_cast<const void*>(narrow.data());
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr), 0) << path;
}

void WriteText(const fs::path& path, const std::string& text)
{
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(BenchFolders, AGalleryIntoARelativeFolderKeepsTheUsersFiles)
{
  const test_support::TempFolder work("gallery-cli-work");
  const test_support::TempFolder home("gallery-cli-home");
  const test_support::TempFolder logs("gallery-cli-logs");
  const std::string photo = work.File("photo.png");
  const std::string deep = work.File("p16.png");
  WritePng(photo, false);
  WritePng(deep, true);
  const fs::path out = work.Path() / "out";
  WriteText(out / "Images" / "p16.jpg", "the user's picture");
  WriteText(out / "Thumbs" / "p16.jpg", "the user's thumbnail");
  WriteText(out / "notes.txt", "the user's notes");

  const cli_run::Outcome outcome = cli_run::Run({QUILLIX_GALLERY_CLI, "out", photo, deep}, logs.Path(),
                                                {work.Path().string(), {{"HOME", home.Path().string()}}});
  // The pages are made without the picture it cannot read: the end says so.
  EXPECT_EQ(outcome.status, 1) << outcome.errors;
  EXPECT_NE(outcome.errors.find("p16.png: 16-bit PNG files are not read"), std::string::npos) << outcome.errors;
  EXPECT_NE(outcome.errors.find("Thumbs/p16.jpg\nImages/p16.jpg"), std::string::npos) << outcome.errors;
  EXPECT_TRUE(fs::is_regular_file(out / "index.html"));
  EXPECT_TRUE(fs::is_regular_file(out / "Images" / "photo.jpg"));
  EXPECT_EQ(cli_run::ReadText(out / "Images" / "p16.jpg"), "the user's picture");
  EXPECT_EQ(cli_run::ReadText(out / "Thumbs" / "p16.jpg"), "the user's thumbnail");
  EXPECT_EQ(cli_run::ReadText(out / "notes.txt"), "the user's notes");
  EXPECT_TRUE(fs::is_empty(home.Path())) << "the gallery went under the home folder";
}

// A photo that lives in the gallery's own Images/ would be written over by
// its web image: the folder is refused before anything is made, as the
// wizard refuses it.
TEST(BenchFolders, AGalleryOverItsOwnPhotosIsRefused)
{
  const test_support::TempFolder work("gallery-cli-own");
  const test_support::TempFolder logs("gallery-cli-logs");
  const fs::path out = work.Path() / "out";
  fs::create_directories(out / "Images");
  WritePng((out / "Images" / "photo.png").string(), false);
  const std::map<std::string, std::string> before = cli_run::Snapshot(out);
  const cli_run::Outcome outcome =
      cli_run::Run({QUILLIX_GALLERY_CLI, out.string(), (out / "Images" / "photo.png").string()}, logs.Path());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.errors.find("can't take the gallery"), std::string::npos) << outcome.errors;
  EXPECT_EQ(cli_run::Snapshot(out), before);
}

TEST(BenchFolders, TheWizardsRunRefusesAFolderThatHoldsAnything)
{
  const test_support::TempFolder work("wizard-cli-work");
  const test_support::TempFolder logs("wizard-cli-logs");
  const fs::path out = work.Path() / "out";
  WriteText(out / "keep.txt", "kept");
  WriteText(out / "inner" / "photo.jpg", "not a photo");
  const std::map<std::string, std::string> before = cli_run::Snapshot(out);
  // Refused before anything is read: the marker and the photo need not be.
  const cli_run::Outcome outcome = cli_run::Run(
      {QUILLIX_BATCH_WIZARD_CLI, out.string(), work.File("marker.png"), work.File("photo.jpg")}, logs.Path());
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.errors.find(out.string() + " is not an empty folder"), std::string::npos) << outcome.errors;
  EXPECT_EQ(cli_run::Snapshot(out), before);
}

} // namespace
