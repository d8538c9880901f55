// A folder of the run's own in the temporary folder, removed when the run
// ends, so that fuzzing and the corpus replays leave nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace fuzz_folder_detail {

inline std::vector<std::string>& Folders()
{
  static auto* folders = new std::vector<std::string>;
  return *folders;
}

inline void RemoveAll()
{
  for (const std::string& folder : Folders()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

} // namespace fuzz_folder_detail

// Makes "quillix-fuzz-<tag>-XXXXXX" under TMPDIR (or /tmp); traps when it
// cannot, as no target can run without its folder.
inline std::string MakeFuzzFolder(const char* tag)
{
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/quillix-fuzz-" + tag + "-XXXXXX";
  if (!::mkdtemp(folder.data()))
    __builtin_trap();
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(fuzz_folder_detail::RemoveAll); });
  fuzz_folder_detail::Folders().push_back(folder);
  return folder;
}
