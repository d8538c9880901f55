/*
 * Deletes files and folders, for good or by moving them to a trash folder with a record of their
 * origin, and creates folders with their missing parents. A deletion first expands the whole name
 * list, then asks the installed handler one question for all entries, and only then handles them
 * in turn. The trash is chosen per entry, because the move is a rename and cannot cross devices.
 * The confirmation handler is the only state shared between calls, and has its own lock.
 */
#include "platform/base/ShellFileOperation.h"

#include "platform/base/ErrorCodes.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Wildcard.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gHandlerLock;

// Built on first use: the framework installs its handler while the program's
// statics are being built, in no order relative to this file's.
ShellConfirmationHandler& Handler()
{
  static ShellConfirmationHandler handler;
  return handler;
}

bool Confirm(HWND owner, const std::string& text)
{
  // The handler is copied under the lock and called after its release, so a question left open
  // blocks no one, and the handler may itself install another. With no handler the answer is no.
  ShellConfirmationHandler handler;
  {
    const std::lock_guard<std::mutex> hold(gHandlerLock);
    handler = Handler();
  }
  return handler && handler(owner, text);
}

// The list is a run of zero-terminated names closed by an empty one: "a\0b\0\0" gives "a" and "b".
// Each step skips the name and its terminator.
std::vector<std::string> SplitList(LPCSTR list)
{
  std::vector<std::string> names;
  if (!list)
    return names;
  while (*list) {
    names.emplace_back(list);
    list += names.back().size() + 1;
  }
  return names;
}

std::string Absolute(const std::string& path)
{
  if (!path.empty() && path.front() == '/')
    return path;
  char* cwd = ::getcwd(nullptr, 0);
  std::string folder = cwd ? cwd : "";
  std::free(cwd);
  return folder + "/" + path;
}

std::string WithoutTrailingSlashes(std::string path)
{
  // The size check keeps the root "/" from becoming an empty path.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// The named entries, a pattern replaced by what it matches. False when a
// plain name does not exist.
bool Expand(const std::vector<std::string>& names, std::vector<std::string>& entries)
{
  for (const std::string& given : names) {
    const std::string name = WithoutTrailingSlashes(Absolute(given));
    const std::size_t cut = name.rfind('/');
    const std::string last = name.substr(cut + 1);
    // Only the last component can be a pattern; a '*' or '?' in a folder part is taken literally.
    if (last.find_first_of("*?") == std::string::npos) {
      // lstat looks at the entry itself, so a link whose target is gone still counts as existing
      // and can be deleted.
      struct stat status {};
      if (::lstat(name.c_str(), &status) != 0)
        return false;
      entries.push_back(name);
      continue;
    }
    const std::string folder = name.substr(0, cut + 1);
    DIR* dir = ::opendir(folder.c_str());
    // Unlike a missing plain name, a pattern whose folder cannot be opened just matches nothing.
    if (!dir)
      continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string found = entry->d_name;
      if (found != "." && found != ".." && MatchesWildcard(last, found))
        entries.push_back(folder + found);
    }
    ::closedir(dir);
  }
  return true;
}

// A nonzero return stops the nftw walk and becomes its result, which is how the errno reaches
// RemoveForGood.
int RemoveEntry(const char* path, const struct stat*, int, FTW*)
{
  return ::remove(path) == 0 ? 0 : errno;
}

// Depth first, links removed as links.
int RemoveForGood(const std::string& path)
{
  const int failure = ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (failure == 0)
    return 0;
  return failure == ENOENT ? DE_FILE_NOT_FOUND : DE_ACCESS_DENIED;
}

// A folder we own that is no link: made when missing.
bool OwnFolder(const std::string& path)
{
  ::mkdir(path.c_str(), 0700);
  // The result of mkdir is not needed: whether the folder was just made or was there before, lstat
  // decides. It does not follow a link, so a link to a folder is refused.
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid();
}

bool MakeFolders(const std::string& path)
{
  // The search starts at 1 to skip the root slash. For "/home/u/.local" this makes "/home" and
  // "/home/u" where missing, and OwnFolder makes and checks the last level.
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    ::mkdir(path.substr(0, at).c_str(), 0700);
  return OwnFolder(path);
}

std::string DataHome()
{
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored and HOME is used instead; with no absolute HOME either, the empty
  // result sends FindTrash to the volume's own trash.
  if (data && *data == '/')
    return WithoutTrailingSlashes(data);
  const char* home = std::getenv("HOME");
  if (!home || *home != '/')
    return {};
  return WithoutTrailingSlashes(home) + "/.local/share";
}

bool DeviceOf(const std::string& path, dev_t& device)
{
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    return false;
  device = status.st_dev;
  return true;
}

std::string ParentOf(const std::string& path)
{
  const std::size_t cut = path.rfind('/');
  // "/a/b" gives "/a", while "/a" and "/" both give "/", which is where climbing loops can stop.
  return cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
}

// The highest folder above `path` on the same device.
std::string TopOfVolume(const std::string& path, dev_t device)
{
  std::string top = ParentOf(path);
  while (top != "/") {
    const std::string up = ParentOf(top);
    dev_t upDevice = 0;
    // A parent that cannot be examined ends the climb like one on another device. With a volume
    // mounted at "/mnt/usb", "/mnt/usb/dir/f" climbs to "/mnt/usb" and stops there.
    if (!DeviceOf(up, upDevice) || upDevice != device)
      break;
    top = up;
  }
  return top;
}

// The trash for an entry, and the folder its records' paths are relative to
// (empty: they are absolute).
bool FindTrash(const std::string& path, std::string& trash, std::string& base)
{
  struct stat status {};
  // The device wanted is that of the entry itself, even for a link, since the rename moves the
  // link and not its target.
  if (::lstat(path.c_str(), &status) != 0)
    return false;
  const std::string data = DataHome();
  if (!data.empty()) {
    MakeFolders(data);
    dev_t homeDevice = 0;
    // The trash in the data folder serves only entries on its own device. Once it is chosen,
    // failing to set it up is final: the volume's trash is not tried.
    if (DeviceOf(data, homeDevice) && homeDevice == status.st_dev) {
      trash = data + "/Trash";
      base.clear();
      return OwnFolder(trash) && OwnFolder(trash + "/files") && OwnFolder(trash + "/info");
    }
  }
  const std::string top = TopOfVolume(path, status.st_dev);
  // The root is replaced by an empty string to avoid a double slash: user 1000 gets "/.Trash-1000"
  // there and "/mnt/usb/.Trash-1000" on a volume at "/mnt/usb".
  trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(::getuid());
  base = top;
  return OwnFolder(trash) && OwnFolder(trash + "/files") && OwnFolder(trash + "/info");
}

std::string EscapedPath(const std::string& path)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string escaped;
  for (const unsigned char c : path) {
    // Escaping works byte by byte and leaves slashes alone, so "/a b/é" becomes "/a%20b/%C3%A9".
    // The loop variable is unsigned, as both isalnum and the digit lookup need values from 0 to
    // 255.
    if (std::isalnum(c) || std::strchr("/-_.~", c)) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kDigits[c >> 4];
      escaped += kDigits[c & 15];
    }
  }
  return escaped;
}

std::string DeletionDate()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

int MoveToTrash(const std::string& path)
{
  std::string trash, base;
  if (!FindTrash(path, trash, base))
    return DE_NO_TRASH;
  std::string recorded = path;
  // Comparing with the slash included makes the base match whole components only. With base
  // "/mnt/usb", "/mnt/usb/a/b" is recorded as "a/b"; with an empty base or "/" the path stays
  // absolute.
  if (!base.empty() && base != "/" && path.compare(0, base.size() + 1, base + "/") == 0)
    recorded = path.substr(base.size() + 1);
  const std::string record = "[Trash Info]\nPath=" + EscapedPath(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";

  const std::string name = path.substr(path.rfind('/') + 1);
  for (int attempt = 1; attempt < 10000; ++attempt) {
    // A taken name gets a number from 2 upwards: "a.txt", then "a.txt.2", "a.txt.3".
    const std::string trashName = attempt == 1 ? name : name + "." + std::to_string(attempt);
    const std::string info = trash + "/info/" + trashName + ".trashinfo";
    // The record is claimed first: it is what reserves the name.
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // O_EXCL makes creation fail if the record exists, so two deletions cannot claim one name.
      // Other errors would not go away with another name, so they end the search.
      if (errno == EEXIST)
        continue;
      return DE_NO_TRASH;
    }
    const int written = WriteFully(fd, record.data(), record.size());
    const int closed = ::close(fd);
    const std::string target = trash + "/files/" + trashName;
    struct stat existing {};
    // rename would replace an existing file, so the target must be absent, which is when lstat
    // fails. If something lies there without a record, the new record is withdrawn and the next
    // number tried.
    if (written == 0 && closed == 0 && ::lstat(target.c_str(), &existing) != 0) {
      if (::rename(path.c_str(), target.c_str()) == 0)
        return 0;
      // errno is saved first because the unlink that withdraws the record may overwrite it.
      const int failure = errno;
      ::unlink(info.c_str());
      return failure == EXDEV ? DE_NO_TRASH : DE_ACCESS_DENIED;
    }
    ::unlink(info.c_str());
    if (written != 0 || closed != 0)
      return DE_NO_TRASH;
  }
  return DE_NO_TRASH;
}

std::string Question(const std::vector<std::string>& entries, bool toTrash)
{
  if (entries.size() == 1) {
    const std::string name = entries.front().substr(entries.front().rfind('/') + 1);
    return toTrash ? "Move \"" + name + "\" to the trash?" : "Delete \"" + name + "\" for good?";
  }
  const std::string count = std::to_string(entries.size());
  return toTrash ? "Move these " + count + " items to the trash?" : "Delete these " + count + " items for good?";
}

} // namespace

ShellConfirmationHandler SetShellConfirmationHandler(ShellConfirmationHandler handler)
{
  const std::lock_guard<std::mutex> hold(gHandlerLock);
  ShellConfirmationHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

// Asking is not free of effects: FindTrash creates the trash folders when they are missing. The
// result is empty when no trash can be used.
std::string TrashFolderFor(const std::string& path)
{
  std::string trash, base;
  return FindTrash(WithoutTrailingSlashes(Absolute(path)), trash, base) ? trash : std::string();
}

int SHFileOperationA(SHFILEOPSTRUCTA* operation)
{
  if (!operation || operation->wFunc != FO_DELETE)
    return DE_INVALID_PARAMETER;
  operation->fAnyOperationsAborted = FALSE;
  std::vector<std::string> entries;
  // Expansion finishes before anything is touched, so one missing plain name fails the whole
  // operation with nothing deleted.
  if (!Expand(SplitList(operation->pFrom), entries))
    return DE_FILE_NOT_FOUND;
  // Patterns that match nothing are a success, and no question is asked.
  if (entries.empty())
    return 0;
  const bool toTrash = (operation->fFlags & FOF_ALLOWUNDO) != 0;
  if (!(operation->fFlags & FOF_NOCONFIRMATION) && !Confirm(operation->hwnd, Question(entries, toTrash))) {
    // A refusal also returns 0; callers can tell it from a finished deletion only by this flag.
    operation->fAnyOperationsAborted = TRUE;
    return 0;
  }
  for (const std::string& entry : entries) {
    const int result = toTrash ? MoveToTrash(entry) : RemoveForGood(entry);
    // The first failure ends the run, and entries handled before it stay deleted or in the trash.
    if (result != 0)
      return result;
  }
  return 0;
}

namespace {

int CodeForErrno(int error)
{
  switch (error) {
  case ENAMETOOLONG:
    return ERROR_INVALID_NAME;
  // Either way something that is not a folder stands where one is needed, so both report an
  // existing file.
  case ENOTDIR:
  case EEXIST:
    return ERROR_FILE_EXISTS;
  case ENOENT:
    return ERROR_PATH_NOT_FOUND;
  default:
    return ERROR_ACCESS_DENIED;
  }
}

} // namespace

int SHCreateDirectoryExA(HWND, LPCSTR path, const void*)
{
  if (!path || !*path)
    return ERROR_INVALID_NAME;
  if (path[0] != '/')
    return ERROR_PATH_NOT_FOUND;
  std::string folder(path);
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  struct stat info {};
  // stat follows links, so a link to a folder counts as the folder already existing.
  if (::stat(folder.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  // Each level in turn from the top; one that exists already (perhaps made by
  // someone else meanwhile) is passed.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string level = folder.substr(0, slash);
    // Doubled slashes give levels ending in '/', which are skipped: "/a//b" makes "/a", passes
    // "/a/" and then makes "/a//b". On the last round slash is npos, so substr yields the whole
    // path.
    if (!level.empty() && level.back() != '/' && ::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST)
      return CodeForErrno(errno);
    if (slash == std::string::npos)
      break;
  }
  // EEXIST was let through above without knowing what exists, so the final check makes sure that
  // the path is a folder.
  if (::stat(folder.c_str(), &info) != 0)
    return CodeForErrno(errno);
  return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : ERROR_FILE_EXISTS;
}
