// A private folder under the system's temporary folder for one test, removed
// with everything in it when the test ends (write permission is given back
// first, for tests that take it away).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace test_support {

class TempFolder {
public:
  // The folder's name starts with "quillix-<tag>-".
  explicit TempFolder(const std::string& tag)
  {
    std::string pattern = (std::filesystem::temp_directory_path() / ("quillix-" + tag + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempFolder()
  {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` inside the folder.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Writes the bytes as `name` and returns its path.
  std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) const
  {
    std::string path = File(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The names of the entries, in no particular order.
  std::vector<std::string> Entries() const
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  std::size_t Count() const { return Entries().size(); }

private:
  std::filesystem::path path_;
};

} // namespace test_support
