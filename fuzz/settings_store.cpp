// The settings file comes from disk, where anyone may have edited it. Whatever
// the bytes, the store reads it whole or finds it damaged; what it reads, and
// what it keeps of a damaged one, it writes in a form that reads back to the
// very same text.
//
// The input also becomes the settings file itself, loaded through the store's
// own path: a damaged file is moved aside whole and what the store kept of it
// stays, with every line; a file it reads keeps every value; and a change
// written over either merges into a file that reads again. An input starting with "BIG!" is repeated past the
// store's size limit; one starting with "DIR!" puts a folder where the file
// belongs, which must be left alone.
#include "platform/base/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

const char kSubKey[] = "Software\\Quillix\\Fuzz";
const char kValueName[] = "Written by the fuzzer";

std::string ReadWhole(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::filesystem::path& path, const std::string& text)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  Check(static_cast<bool>(out));
}

// Every entry of the folder but the lock, by name.
std::vector<std::string> Entries(const std::filesystem::path& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "settings.lock")
      names.push_back(name);
  }
  return names;
}

class StoreFolder {
public:
  StoreFolder()
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillix-fuzz-store-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
    ::setenv("QUILLIX_CONFIG_DIR", pattern.c_str(), 1);
    ReloadSettingsStore();
  }
  ~StoreFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& Path() const { return folder_; }

  // Leaves the folder empty and the store loaded from nothing, so every input
  // starts from the same state and the memory an input took is given back
  // before the leak check.
  void Empty()
  {
    std::error_code ignored;
    for (const std::string& name : Entries(folder_))
      std::filesystem::remove_all(folder_ / name, ignored);
    ReloadSettingsStore();
    Check(SettingsStorePath() == (folder_ / "settings.txt").string());
  }

private:
  std::filesystem::path folder_;
};

void CheckRewrite(const std::string& text)
{
  std::string written;
  std::string problem;
  if (!RewriteSettingsText(text, written, problem)) {
    Check(!problem.empty());
    if (written.empty())
      return;
  }
  std::string again;
  Check(RewriteSettingsText(written, again, problem));
  Check(again == written);
}

// Sets one value and closes the key, which writes the store over the file.
LONG WriteOneValue(const std::string& bytes)
{
  HKEY key = nullptr;
  Check(RegCreateKeyExA(HKEY_CURRENT_USER, kSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS);
  Check(RegSetValueExA(key, kValueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS);
  return RegCloseKey(key);
}

std::string ReadOneValue()
{
  HKEY key = nullptr;
  Check(RegOpenKeyExA(HKEY_CURRENT_USER, kSubKey, 0, KEY_READ, &key) == ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  Check(RegQueryValueExA(key, kValueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS);
  std::string bytes(size, '\0');
  Check(RegQueryValueExA(key, kValueName, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
        ERROR_SUCCESS);
  Check(type == REG_BINARY);
  RegCloseKey(key);
  return bytes;
}

void CheckLoaded(StoreFolder& folder, const std::string& text, bool tooLarge, bool folderInTheWay)
{
  const std::filesystem::path file = folder.Path() / "settings.txt";
  if (folderInTheWay)
    Check(std::filesystem::create_directory(file));
  else
    WriteWhole(file, text);
  ReloadSettingsStore();
  Check(SettingsStorePath() == file.string());

  std::string rewritten;
  std::string problem;
  const bool understood = !tooLarge && !folderInTheWay && RewriteSettingsText(text, rewritten, problem);
  const std::string change = text.substr(0, 64);
  const LONG written = WriteOneValue(change);
  const std::vector<std::string> entries = Entries(folder.Path());
  if (folderInTheWay) {
    // Unreadable: nothing may be written over it, nor moved.
    Check(written == ERROR_CANTWRITE);
    Check(entries.size() == 1 && std::filesystem::is_directory(file));
    return;
  }
  Check(written == ERROR_SUCCESS);
  if (!understood) {
    // Set aside whole, under a name that says so, and a new file written.
    Check(entries.size() == 2);
    const std::string& aside = entries[0] == "settings.txt" ? entries[1] : entries[0];
    Check(aside.rfind("settings.txt.damaged-", 0) == 0);
    Check(ReadWhole(folder.Path() / aside) == text);
  } else {
    Check(entries.size() == 1);
  }
  // What is on disk now reads, keeps every line of what was kept (but the
  // value the change replaced), and keeps the change.
  std::string again;
  Check(RewriteSettingsText(ReadWhole(file), again, problem));
  std::size_t from = 0;
  while (from < rewritten.size()) {
    std::size_t end = rewritten.find('\n', from);
    const std::string line = rewritten.substr(from, end - from + 1);
    from = end + 1;
    std::string lowered = line;
    for (char& c : lowered)
      c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lowered.rfind("\"written by the fuzzer\"=", 0) != 0 && line != "end\n")
      Check(again.find(line) != std::string::npos);
  }
  ReloadSettingsStore();
  Check(ReadOneValue() == change);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static StoreFolder folder;
  std::string text(reinterpret_cast<const char*>(data), size);
  CheckRewrite(text);

  const bool tooLarge = text.rfind("BIG!", 0) == 0;
  const bool folderInTheWay = text.rfind("DIR!", 0) == 0;
  if (tooLarge) {
    // Past the limit, however the rest would read.
    const std::string part = text.size() > 4 ? text.substr(4) : std::string("#");
    text.clear();
    while (text.size() <= (16u << 20))
      text += part;
  }
  CheckLoaded(folder, text, tooLarge, folderInTheWay);
  folder.Empty();
  return 0;
}
