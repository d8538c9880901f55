/*
 * Finds or makes the current user's own temporary folder and copies its path into a caller's
 * buffer.
 */
#include "platform/base/TempPath.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder, or empty when it cannot be had safely.
std::string PerUserTempFolder()
{
  const char* base = std::getenv("TMPDIR");
  std::string folder = base && *base ? base : "/tmp";
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  folder += "/quillix-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat status {};
  // The result of mkdir goes unread, as the folder may already exist, so this check decides. lstat
  // looks at a link itself, so a link to a folder is refused.
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
    return {};
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return {};
  return folder + "/";
}

} // namespace

DWORD GetTempPathA(DWORD size, LPSTR buffer)
{
  const std::string folder = PerUserTempFolder();
  if (folder.empty())
    return 0;
  // "/tmp/quillix-1000/" has 18 characters, so a size of 18 copies nothing and returns 19.
  if (!buffer || folder.size() + 1 > size)
    return static_cast<DWORD>(folder.size() + 1);
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}
