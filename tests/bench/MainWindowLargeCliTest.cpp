// The large-photo road run as its user runs it: it writes its batch only into
// a folder that is new or empty, and a folder that holds anything, or a path
// that is no folder, is refused before anything is done, with every file in
// it as it was.
#include "tests/TempFolder.h"
#include "tests/bench/CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Given by the build, as the places of tests/TestPlaces.h are.
const char* quillix_large_cli();

namespace {

namespace fs = std::filesystem;

using cli_run::Outcome;
using cli_run::Snapshot;

// The program with these arguments, its output and errors kept in `logs`.
Outcome RunCli(const std::vector<std::string>& arguments, const test_support::TempFolder& logs)
{
  std::vector<std::string> words{QUILLIX_LARGE_CLI};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return cli_run::Run(words, logs.Path());
}

std::string Preset()
{
  return (fs::path(QUILLIX_APP_RESOURCES) / "Styles" / "Parchment Card.qxst").string();
}

// A small photograph made by the program itself, in a folder of its own.
std::string MakePhoto(const test_support::TempFolder& folder)
{
  const std::string photo = folder.File("photo.jpg");
  const Outcome made = RunCli({"--synth", "64", "48", "0", photo}, folder);
  EXPECT_EQ(made.status, 0) << made.errors;
  return photo;
}

TEST(MainWindowLargeCli, RefusesAnOutputFolderThatHoldsAnythingAndChangesNothingInIt)
{
  const test_support::TempFolder source("large-cli-source");
  const std::string photo = MakePhoto(source);
  struct Case {
    const char* what;
    // Made under the test's folder; the path given is "out".
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> folders;
    bool outputIsFile = false;
  };
  const Case cases[] = {
      {"a file of the user's", {{"out/notes.txt", "kept"}}, {"out"}},
      // The batch would overwrite this one.
      {"a file of the output's name", {{"out/photo.jpg", "not a photo"}}, {"out"}},
      {"an empty folder only", {}, {"out", "out/inner"}},
      {"a file where the folder should be", {{"out", "a file"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::TempFolder folder("large-cli-refused");
    for (const std::string& name : c.folders)
      fs::create_directories(folder.Path() / name);
    for (const auto& [name, text] : c.files)
      std::ofstream(folder.Path() / name, std::ios::binary) << text;
    const std::map<std::string, std::string> before = Snapshot(folder.Path());
    const test_support::TempFolder logs("large-cli-logs");

    for (const bool natural : {false, true}) {
      std::vector<std::string> arguments{Preset(), folder.File("out"), photo};
      if (natural)
        arguments.insert(arguments.begin(), "--natural");
      const Outcome outcome = RunCli(arguments, logs);
      EXPECT_EQ(outcome.status, 2);
      EXPECT_NE(outcome.errors.find(folder.File("out")), std::string::npos) << outcome.errors;
      EXPECT_EQ(outcome.output, "");
      EXPECT_EQ(Snapshot(folder.Path()), before);
    }
  }
}

TEST(MainWindowLargeCli, MakesAMissingFolderAndLaterRefusesItOnceItHoldsTheOutput)
{
  const test_support::TempFolder source("large-cli-source");
  const std::string photo = MakePhoto(source);
  const test_support::TempFolder folder("large-cli-output");
  const test_support::TempFolder logs("large-cli-logs");
  const std::string out = folder.File("new/out");

  const Outcome first = RunCli({Preset(), out, photo}, logs);
  ASSERT_EQ(first.status, 0) << first.errors;
  EXPECT_NE(first.output.find("result Result Size:"), std::string::npos) << first.output;
  const std::map<std::string, std::string> written = Snapshot(out);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written.begin()->first, "photo.jpg");
  EXPECT_GT(fs::file_size(fs::path(out) / "photo.jpg"), 0u);

  // The first run's output is now what a user might keep.
  const Outcome second = RunCli({Preset(), out, photo}, logs);
  EXPECT_EQ(second.status, 2);
  EXPECT_NE(second.errors.find(out), std::string::npos) << second.errors;
  EXPECT_EQ(Snapshot(out), written);
}

TEST(MainWindowLargeCli, UsageSaysWhichOutputFolderItTakes)
{
  const test_support::TempFolder logs("large-cli-logs");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{Preset(), "", "photo.jpg"}}) {
    const Outcome outcome = RunCli(arguments, logs);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.errors.find("OUTPUT_FOLDER must be new or empty"), std::string::npos) << outcome.errors;
  }
}

} // namespace
