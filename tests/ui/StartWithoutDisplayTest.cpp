// The built program started where no X display can be had: it says so in
// one line, ends with status 1, and has read and written nothing, neither in
// the settings folder nor in its own folder; arguments change nothing.
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string errors;
};

// Every file and folder under `root` with its size and time of change.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::ostringstream state;
    state << (entry.is_directory() ? -1 : static_cast<long long>(entry.file_size())) << ' '
          << entry.last_write_time().time_since_epoch().count();
    entries[fs::relative(entry.path(), root).string()] = state.str();
  }
  return entries;
}

Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments, const char* display,
            const test_support::TempFolder& settings)
{
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    const std::string text = *variable;
    if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("QUILLIX_CONFIG_DIR=", 0) != 0 &&
        text.rfind("XDG_CONFIG_HOME=", 0) != 0)
      variables.push_back(text);
  }
  variables.push_back("QUILLIX_CONFIG_DIR=" + settings.File("store"));
  variables.push_back("XDG_CONFIG_HOME=" + settings.File("config"));
  if (display)
    variables.push_back(std::string("DISPLAY=") + display);
  std::vector<char*> environment;
  for (std::string& text : variables)
    environment.push_back(text.data());
  environment.push_back(nullptr);
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  const std::string errorsFile = settings.File("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  Outcome outcome;
  const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    outcome.errors = std::string("cannot start: ") + std::strerror(failed);
    return outcome;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(errorsFile);
  std::stringstream text;
  text << in.rdbuf();
  outcome.errors = text.str();
  fs::remove(errorsFile);
  return outcome;
}

// A display number no server on this machine answers at.
std::string FreeDisplay()
{
  for (int number = 97;; ++number) {
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
        !fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
      return ":" + std::to_string(number);
  }
}

TEST(StartWithoutDisplay, EndsAtOnceSayingWhyAndTouchesNothing)
{
  // A program folder of its own: the program is found through
  // /proc/self/exe, so it is copied, not linked.
  const test_support::TempFolder folder("no-display-program");
  const fs::path program = folder.Path() / "quillix";
  fs::copy_file(QUILLIX_PROGRAM_FILE, program);
  fs::create_directories(folder.Path() / "Styles");
  std::ofstream(folder.File("LastOpened.qxlst")) << "";
  const std::string free = FreeDisplay();

  struct Case {
    const char* what;
    const char* display;
    std::vector<std::string> arguments;
    std::string line;
  };
  const Case cases[] = {
      {"DISPLAY unset", nullptr, {}, "Quillix: no X display is named (DISPLAY is not set).\n"},
      {"DISPLAY unset, with arguments",
       nullptr,
       {"--help", "/tmp/photo.jpg"},
       "Quillix: no X display is named (DISPLAY is not set).\n"},
      {"no server", free.c_str(), {}, "Quillix: the X display \"" + free + "\" cannot be opened.\n"},
      {"no server, with arguments",
       free.c_str(),
       {"-display", ":0", "photo.jpg"},
       "Quillix: the X display \"" + free + "\" cannot be opened.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::TempFolder settings("no-display-settings");
    fs::create_directories(settings.Path() / "store");
    fs::create_directories(settings.Path() / "config");
    const auto programBefore = Snapshot(folder.Path());
    const auto settingsBefore = Snapshot(settings.Path());
    const Outcome outcome = RunProgram(program.string(), c.arguments, c.display, settings);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, c.line);
    EXPECT_EQ(Snapshot(folder.Path()), programBefore);
    EXPECT_EQ(Snapshot(settings.Path()), settingsBefore);
  }
}

} // namespace
