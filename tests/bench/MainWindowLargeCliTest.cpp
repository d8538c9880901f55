// The large-photo road run as its user runs it: it writes its batch only into
// a folder that is new or empty, and a folder that holds anything, or a path
// that is no folder, is refused before anything is done, with every file in
// it as it was.
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

// Given by the build, as the places of tests/TestPlaces.h are.
const char* quillix_large_cli();

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

std::string ReadText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every entry under `root` with its size and a digest of its content ("/"
// for a folder): short enough to read in a failure.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string state = "/";
    if (!entry.is_directory()) {
      const std::string content = ReadText(entry.path());
      state = std::to_string(content.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(content));
    }
    entries[fs::relative(entry.path(), root).string()] = state;
  }
  return entries;
}

// The program with these arguments, its output and errors kept in `logs`.
Outcome RunCli(const std::vector<std::string>& arguments, const test_support::TempFolder& logs)
{
  std::vector<std::string> words{QUILLIX_LARGE_CLI};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string outputFile = logs.File("stdout.txt");
  const std::string errorsFile = logs.File("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  Outcome outcome;
  const int failed = posix_spawn(&child, words.front().c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    outcome.errors = std::string("cannot start: ") + std::strerror(failed);
    return outcome;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.output = ReadText(outputFile);
  outcome.errors = ReadText(errorsFile);
  return outcome;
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
