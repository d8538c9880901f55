// A bench program run as its user runs it, from a test: its own process,
// standard input empty, its output and errors kept in files of a folder of
// the test's, optionally in a working folder and with variables of the
// test's in its environment.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

extern char** environ;

namespace cli_run {

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

inline std::string ReadText(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every entry under `root` with its size and a digest of its content ("/"
// for a folder): short enough to read in a failure.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root)
{
  std::map<std::string, std::string> entries;
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string state = "/";
    if (!entry.is_directory()) {
      const std::string content = ReadText(entry.path());
      state = std::to_string(content.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(content));
    }
    entries[std::filesystem::relative(entry.path(), root).string()] = state;
  }
  return entries;
}

struct Where {
  // Empty: the test's own.
  std::string workingFolder;
  // Variables set in the program's environment in place of the test's, or
  // taken out of it where no value is given.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

// `words` starts with the program's path; `logs` is a folder for its output
// and errors.
inline Outcome Run(std::vector<std::string> words, const std::filesystem::path& logs, const Where& where = {})
{
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto changed = [&where](const char* entry) {
    for (const auto& [name, value] : where.environment) {
      if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=')
        return true;
    }
    return false;
  };
  std::vector<std::string> settings;
  for (char** entry = environ; *entry; ++entry) {
    if (!changed(*entry))
      settings.emplace_back(*entry);
  }
  for (const auto& [name, value] : where.environment) {
    if (value)
      settings.push_back(name + "=" + *value);
  }
  std::vector<char*> environment;
  for (std::string& setting : settings)
    environment.push_back(setting.data());
  environment.push_back(nullptr);

  const std::string outputFile = (logs / "stdout.txt").string();
  const std::string errorsFile = (logs / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!where.workingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, where.workingFolder.c_str());
  pid_t child = 0;
  Outcome outcome;
  const int failed = posix_spawn(&child, words.front().c_str(), &actions, nullptr, argv.data(), environment.data());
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

} // namespace cli_run
