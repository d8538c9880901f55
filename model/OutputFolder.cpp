#include "model/OutputFolder.h"

#include "model/ApplicationModel.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/base/ErrorCodes.h"
#include "platform/base/ShellFileOperation.h"
#include "resources/ResourceIds.h"

#include <cerrno>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSeparator(char c)
{
  return c == '/' || c == '\\';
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

} // namespace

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

int PrepareOutputFolder(std::string& path, bool quiet, bool clean, bool confirmed)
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
      if (!confirmed) {
        const std::string question =
            "Directory " + folder + " already exists.\n Do you want to remove all gallery-related contents from it ?";
        const int answer = AfxMessageBox(question.c_str(), MB_YESNOCANCEL);
        if (answer == IDCANCEL)
          return fail(kFolderCancelled);
        if (answer == IDNO)
          return fail(kFolderCleaningDeclined);
      }
      for (const char* pattern : {"/*.html", "/*.css", "/*.jpg"})
        DeleteFilesSilently(folder + pattern);
      for (std::string name : {ApplicationModel::GetThumbsFolderName(), ApplicationModel::GetImagesFolderName(),
                               ApplicationModel::GetMiscFolderName()}) {
        RemoveTrailingSlash(name);
        DeleteFilesSilently(folder + "/" + name);
      }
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
