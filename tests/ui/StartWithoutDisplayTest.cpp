// The built program started where no X display can be had: it says so in
// one line, ends with status 1, and has read and written nothing, neither in
// the settings folder nor in its own folder; arguments change nothing.
#include "tests/TempFolder.h"
#include "tests/bench/CliRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using cli_run::Outcome;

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
  // Its output and errors kept away from the folders it must not touch.
  const test_support::TempFolder logs("no-display-logs");
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  cli_run::Where where;
  where.environment = {{"QUILLIX_CONFIG_DIR", settings.File("store")},
                       {"XDG_CONFIG_HOME", settings.File("config")},
                       {"DISPLAY", display ? std::optional<std::string>(display) : std::nullopt}};
  return cli_run::Run(words, logs.Path(), where);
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
