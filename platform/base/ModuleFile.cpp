/*
 * Answers where the program file lies: a path set by a test wins, otherwise the /proc/self/exe
 * link is read anew on each call. The buffer variant copies that same answer out.
 */
#include "platform/base/ModuleFile.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::mutex gOverrideLock;
std::string gOverride;

} // namespace

std::string GetModuleFilePath()
{
  {
    const std::lock_guard<std::mutex> hold(gOverrideLock);
    if (!gOverride.empty())
      return gOverride;
  }
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size)
{
  if (!buffer || size == 0)
    return 0;
  const std::string path = GetModuleFilePath();
  if (path.empty()) {
    buffer[0] = '\0';
    return 0;
  }
  // Equality already counts as too long, because the NUL needs a byte too: a 10-byte path with
  // size 10 yields 9 bytes, a NUL and the return value 10.
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

void SetModuleFilePathForTesting(std::string path)
{
  const std::lock_guard<std::mutex> hold(gOverrideLock);
  gOverride = std::move(path);
}
