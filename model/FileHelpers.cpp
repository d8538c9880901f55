/*
 * Copies files by wildcard pattern, writes the text files the user keeps, and gives the model a
 * few small answers: whether a file exists, where temporary files go, and which CSS fonts and
 * sizes to offer. A pattern copy calls itself for each matching folder, and those calls share one
 * set of the folders being walked. Kept text first gets its CR LF line ends, then goes through a
 * FileReplacer, which takes the old file's place only at the commit.
 */
#include "model/FileHelpers.h"

#include "commands/FileCopy.h"
#include "model/ApplicationModel.h"
#include "platform/base/FileUtil.h"
#include "platform/base/ReadOpen.h"
#include "platform/base/TempPath.h"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// `walking` holds the folders from the first call down to this one, by device and inode, so a link
// back to one of them ends the recursion.
ErrorResult CopyMatching(const std::string& source, const std::string& target, std::set<FolderId>& walking)
{
  if (source.find_first_of("*?") == std::string::npos)
    return CopyFileCreatingFolder(source, target);
  // Descriptions' paths come with '/' already; a backslash left is a name's.
  const std::size_t sourceCut = source.rfind('/');
  const std::size_t targetCut = target.rfind('/');
  if (sourceCut == std::string::npos || targetCut == std::string::npos)
    return ErrorResult(kErrInvalidArgument);
  const std::string sourceFolder = source.substr(0, sourceCut + 1);
  const std::string targetFolder = target.substr(0, targetCut + 1);
  const std::string pattern = source.substr(sourceCut + 1);

  struct stat folderStatus {};
  // A source folder that cannot be examined counts as one where nothing matches, which is success.
  if (::stat(sourceFolder.c_str(), &folderStatus) != 0)
    return ErrorResult();
  const FolderId id{folderStatus.st_dev, folderStatus.st_ino};
  if (!walking.insert(id).second)
    return ErrorResult();

  // Names first, so the folder is not held open through the copies below.
  std::vector<std::string> names;
  if (DIR* folder = ::opendir(sourceFolder.c_str())) {
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && MatchesWildcard(pattern, name))
        names.push_back(name);
    }
    ::closedir(folder);
  }
  ErrorResult result;
  for (const std::string& name : names) {
    struct stat status {};
    const std::string path = sourceFolder + name;
    // stat follows links, so a link to a folder is walked like a folder.
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
      result = CopyMatching(path + "/*", targetFolder + name + "/*", walking);
    else
      result = CopyFileCreatingFolder(path, targetFolder + name);
    if (!Succeeded(result))
      break;
  }
  // Reached after a failed copy too, since the loop breaks instead of returning. Only the folders
  // above stay in the set, so two links side by side to one folder are both copied in full.
  walking.erase(id);
  return result;
}

} // namespace

ErrorResult CopyFilesMatching(const std::string& source, const std::string& target)
{
  std::set<FolderId> walking;
  return CopyMatching(source, target, walking);
}

std::string WithCrLf(const std::string& text)
{
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  char before = '\0';
  // "a\nb\r\nc" becomes "a\r\nb\r\nc": only the first LF lacks its CR.
  for (const char c : text) {
    // A value typed in a multi-line box already ends its lines with CR LF.
    if (c == '\n' && before != '\r')
      lines += '\r';
    lines += c;
    before = c;
  }
  return lines;
}

int WriteKeptTextFile(const std::string& path, const std::string& text)
{
  const std::string lines = WithCrLf(text);
  FileReplacer replacer;
  if (const int failure = replacer.Begin(path))
    return failure;
  if (const int failure = WriteFully(replacer.Descriptor(), lines.data(), lines.size()))
    return failure;
  return replacer.Commit();
}

bool ApplicationModel::FileExists(const std::string& path)
{
  // Only a regular file counts: a folder is no file, nor is a FIFO.
  const int fd = OpenFileForReading(path);
  if (fd < 0)
    return false;
  ::close(fd);
  return true;
}

std::string ApplicationModel::GetTempFolder()
{
  std::vector<char> buffer(256);
  DWORD length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
  // When the buffer is too small, the call returns the size it needs, terminator included; when
  // the path fits, the length without it. A length not below the size therefore means a second try
  // with a larger buffer.
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size())
      length = 0;
  }
  return std::string(buffer.data(), length) + "Quillix/";
}

ErrorResult ApplicationModel::GetCssFontFamilies(std::vector<std::string>& families)
{
  families = {"Arial, Helvetica, sans-serif",
              "Times New Roman, Times, serif",
              "Courier New, Courier, mono",
              "Georgia, Times New Roman, Times, serif",
              "Verdana, Arial, Helvetica, sans-serif",
              "Geneva, Arial, Helvetica, sans-serif"};
  return ErrorResult();
}

ErrorResult ApplicationModel::GetCssFontSizes(std::vector<std::string>& sizes)
{
  sizes = {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large"};
  return ErrorResult();
}
