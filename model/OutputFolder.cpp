#include "model/OutputFolder.h"

#include "model/ApplicationModel.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/base/ErrorCodes.h"
#include "platform/base/ShellFileOperation.h"
#include "platform/base/Wildcard.h"
#include "resources/ResourceIds.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A backslash is part of a folder's name here.
bool IsSeparator(char c)
{
  return c == '/';
}

std::string HomeFolder()
{
  if (const char* home = std::getenv("HOME"); home && *home)
    return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
    return entry->pw_dir;
  return "/";
}

std::string ParentOf(const std::string& path)
{
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What the cleaning takes at the top of a gallery folder: pages and style
// sheets for good, pictures into the trash (they may be a user's own photos
// that merely share the folder).
constexpr const char* kPagePatterns[] = {"*.html", "*.css"};
constexpr char kPicturePattern[] = "*.jpg";

std::vector<std::string> GalleryFolderNames()
{
  std::vector<std::string> names = {ApplicationModel::GetThumbsFolderName(), ApplicationModel::GetImagesFolderName(),
                                    ApplicationModel::GetMiscFolderName()};
  for (std::string& name : names)
    RemoveTrailingSlash(name);
  return names;
}

// The entries directly in `folder` that the cleaning takes, named as the
// shell finds them: what the patterns match, and the gallery folders there.
std::vector<std::string> CleanedNames(const std::string& folder)
{
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..")
        continue;
      bool matched = MatchesWildcard(kPicturePattern, name);
      for (const char* pattern : kPagePatterns)
        matched = matched || MatchesWildcard(pattern, name);
      if (matched)
        names.push_back(name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : GalleryFolderNames()) {
    struct stat status {};
    if (::lstat((folder + "/" + name).c_str(), &status) == 0)
      names.push_back(name);
  }
  return names;
}

// The ways a path may name what the cleaning takes: as written (tidied), the
// file it finally is, and its name in its folder's real place (where a link
// of that name would be taken itself).
std::vector<std::string> Spellings(const std::string& path)
{
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path written = fs::absolute(path, error).lexically_normal();
  if (error || written.empty())
    return {};
  if (!written.has_filename() && written.has_relative_path())
    written = written.parent_path();
  std::vector<std::string> spellings = {written.string()};
  if (const fs::path real = fs::canonical(written, error); !error)
    spellings.push_back(real.string());
  if (const fs::path folder = fs::canonical(written.parent_path(), error); !error)
    spellings.push_back((folder / written.filename()).string());
  return spellings;
}

// The first of `pictures` that cleaning `folder` would take, or empty.
std::string FirstPictureCleaned(const std::string& folder, const std::vector<std::string>& pictures)
{
  const std::vector<std::string> names = CleanedNames(folder);
  if (names.empty())
    return {};
  std::set<std::string> entries;
  for (const std::string& base : Spellings(folder))
    for (const std::string& name : names)
      entries.insert(base == "/" ? "/" + name : base + "/" + name);
  for (const std::string& picture : pictures) {
    for (std::string spelling : Spellings(picture)) {
      // The entry itself or any folder above it.
      while (spelling.size() > 1) {
        if (entries.count(spelling) != 0)
          return picture;
        spelling.erase(spelling.find_last_of('/'));
      }
    }
  }
  return {};
}

// Moves what the pattern matches into the trash without asking. What can go
// to no trash stays where it is: a stale picture harms no gallery.
void MoveFilesToTrash(const std::string& pattern)
{
  std::string list = pattern;
  list += '\0';
  list += '\0';
  SHFILEOPSTRUCTA operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
  SHFileOperationA(&operation);
}

} // namespace

FileStamp StampOf(const std::string& path)
{
  FileStamp stamp;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0)
    return stamp;
  stamp.present = true;
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = status.st_size;
  stamp.modified = status.st_mtim;
  stamp.changed = status.st_ctim;
  return stamp;
}

bool operator==(const FileStamp& a, const FileStamp& b)
{
  const auto same = [](const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; };
  if (a.present != b.present)
    return false;
  return !a.present || (a.device == b.device && a.inode == b.inode && a.size == b.size &&
                        same(a.modified, b.modified) && same(a.changed, b.changed));
}

void RemoveTrailingSlash(std::string& path)
{
  if (!path.empty() && IsSeparator(path.back()))
    path.pop_back();
}

void AddTrailingBackslash(std::string& path)
{
  if (!path.empty() && !IsSeparator(path.back()))
    path += '/';
}

DWORD ProbeFolder(const std::string& path)
{
  if (path.empty())
    return ERROR_INVALID_NAME;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : kProbeNotAFolder;
  switch (errno) {
  case ENAMETOOLONG:
    return ERROR_INVALID_NAME;
  case ENOENT: {
    struct stat parent {};
    const bool parentIsFolder = ::stat(ParentOf(path).c_str(), &parent) == 0 && S_ISDIR(parent.st_mode);
    return parentIsFolder ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  default:
    return ERROR_ACCESS_DENIED;
  }
}

bool DeleteFilesSilently(const std::string& pathOrPattern)
{
  std::string list = pathOrPattern;
  list += '\0';
  list += '\0';
  SHFILEOPSTRUCTA operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  SHFileOperationA(&operation);
  return !operation.fAnyOperationsAborted;
}

std::string ExpandUserFolder(const std::string& typed)
{
  std::string path = typed;
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t'))
    path.pop_back();
  if (path.empty() || path.front() == '/')
    return path;
  if (path == "~")
    return HomeFolder();
  if (path.size() >= 2 && path[0] == '~' && IsSeparator(path[1]))
    path.erase(0, 2);
  std::string home = HomeFolder();
  AddTrailingBackslash(home);
  return home + path;
}

int PrepareOutputFolder(std::string& path, bool quiet, bool clean, bool confirmed,
                        const std::vector<std::string>& pictures)
{
  std::string failed = path;
  RemoveTrailingSlash(failed);
  AddTrailingBackslash(failed);
  // Typed paths carry blanks and separators the caller's way; the folder is
  // looked at as the file system names it.
  std::string folder = ExpandUserFolder(path);
  if (folder.size() > 1)
    RemoveTrailingSlash(folder);
  auto fail = [&](int result) {
    path = failed;
    return result;
  };

  const DWORD probe = ProbeFolder(folder);
  if (probe == ERROR_INVALID_NAME) {
    AfxMessageBox(IDS_INVALID_FOLDER_NAME, MB_OK);
    return fail(kFolderFailed);
  }
  // A file of that name is no folder to write into.
  if (probe == kProbeNotAFolder) {
    AfxMessageBox(IDS_CANNOT_CREATE_FOLDER, MB_OK);
    return fail(kFolderFailed);
  }
  if (probe != ERROR_SUCCESS && probe != ERROR_FILE_NOT_FOUND && probe != ERROR_PATH_NOT_FOUND)
    return fail(kFolderFailed);

  if (probe == ERROR_SUCCESS) {
    if (clean) {
      // Before the question: neither answer may lead to a gallery cleaned
      // out of, or written over, its own pictures.
      if (const std::string picture = FirstPictureCleaned(folder, pictures); !picture.empty()) {
        const std::string text = "Directory " + folder + " can't take the gallery: cleaning it would remove " +
                                 picture + ", one of the gallery's own pictures.\nPlease choose another directory.";
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
        return fail(kFolderCancelled);
      }
      if (!confirmed) {
        const std::string question =
            "Directory " + folder + " already exists.\n Do you want to remove all gallery-related contents from it ?";
        const int answer = AfxMessageBox(question.c_str(), MB_YESNOCANCEL);
        if (answer == IDCANCEL)
          return fail(kFolderCancelled);
        if (answer == IDNO)
          return fail(kFolderCleaningDeclined);
      }
      for (const char* pattern : kPagePatterns)
        DeleteFilesSilently(folder + "/" + pattern);
      MoveFilesToTrash(folder + "/" + kPicturePattern);
      for (const std::string& name : GalleryFolderNames())
        DeleteFilesSilently(folder + "/" + name);
    }
  } else {
    if (!quiet && AfxMessageBox(IDS_FOLDER_MISSING, MB_YESNO) == IDNO)
      return fail(kFolderCancelled);
    const int created = SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS) {
      AfxMessageBox(IDS_CANNOT_CREATE_FOLDER, MB_OK);
      return fail(kFolderFailed);
    }
  }
  path = folder;
  AddTrailingBackslash(path);
  return kFolderReady;
}
