/*
 * Does the dialogs' work on strings, folders and buffers, with no state kept between calls. A
 * caller's filter list is parsed into Filter values, which ListFolder uses to choose files and
 * CompleteSaveName uses to find an extension. Typed text is split into names or resolved to a
 * path, and one of the two writers puts the final choice into the caller's buffer. Both writers
 * check everything before the first byte is copied, so a refusal leaves the buffer as it was.
 */
#include "platform/win/FileDialogModel.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/Wildcard.h"
#include "platform/win/FolderTree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace win::file_dialog {

namespace {

// The largest value a WORD holds; the offsets are narrowed to WORD after being compared with it.
constexpr std::size_t kMostOffset = 0xFFFF;

std::vector<std::string> SplitPatterns(std::string_view text)
{
  std::vector<std::string> patterns;
  std::size_t start = 0;
  // `<=` allows a last, empty piece after a closing ';', where substr is still valid. When no ';'
  // is left, `start` becomes the size plus one and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view piece = text.substr(start, end - start);
    while (!piece.empty() && piece.front() == ' ')
      piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ')
      piece.remove_suffix(1);
    if (!piece.empty())
      patterns.emplace_back(piece);
    start = end + 1;
  }
  return patterns;
}

// Entries whose type the folder does not tell are asked for; a link is
// followed to see whether it leads to a folder.
bool IsFolderEntry(int folderFd, const dirent& entry)
{
  if (entry.d_type == DT_DIR)
    return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
    return false;
  struct stat info {};
  // Looking the name up relative to the open folder avoids building a path. A dangling link makes
  // the call fail and so counts as a file.
  return ::fstatat(folderFd, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::vector<Filter> ParseFilters(std::string_view list)
{
  std::vector<Filter> filters;
  std::size_t at = 0;
  // Yields one string and steps past its NUL; false at the end of the list or at an empty string.
  // For "Text\0*.txt\0" the pieces start at 0 and 5.
  auto next = [&](std::string_view* out) {
    if (at >= list.size())
      return false;
    std::size_t end = list.find('\0', at);
    if (end == std::string_view::npos)
      end = list.size();
    *out = list.substr(at, end - at);
    at = end + 1;
    return !out->empty();
  };
  std::string_view description, patterns;
  // The description must be read first, as `&&` guarantees. A pattern string such as ";" still
  // makes a filter, but one with no patterns, which matches no name.
  while (next(&description) && next(&patterns))
    filters.push_back({std::string(description), SplitPatterns(patterns)});
  return filters;
}

std::vector<Filter> ParseFilters(const char* list)
{
  if (!list)
    return {};
  // The list ends at the first empty string: a description's NUL followed by
  // another, or a pattern's.
  std::size_t length = 0;
  // Stops at a NUL that follows another NUL, or at a NUL in first place. "A\0*\0\0" gives length
  // 4. The caller must supply that closing empty string, since nothing else bounds the scan.
  while (list[length] != '\0' || (length > 0 && list[length - 1] != '\0'))
    ++length;
  return ParseFilters(std::string_view(list, length));
}

bool MatchesFilter(const Filter& filter, const std::string& name)
{
  for (const std::string& pattern : filter.patterns) {
    if (pattern == "*.*" || pattern == "*" || MatchesWildcard(pattern, name))
      return true;
  }
  return false;
}

std::string FirstExtension(const Filter& filter)
{
  if (filter.patterns.empty())
    return {};
  const std::string& first = filter.patterns.front();
  // The last dot counts, so "*.tar.gz" gives "gz".
  const std::size_t dot = first.rfind('.');
  if (dot == std::string::npos || dot + 1 >= first.size())
    return {};
  const std::string extension = first.substr(dot + 1);
  if (extension.find_first_of("*?/") != std::string::npos)
    return {};
  return extension;
}

std::string CompleteSaveName(const std::string& name, const Filter* filter, const char* defaultExtension)
{
  const std::size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  // Only the last part is examined, so a dot in a folder name does not count: "/a.b/pic" is
  // completed, while "pic." and ".rc" stay as typed.
  if (last.empty() || last.find('.') != std::string::npos)
    return name;
  std::string extension = filter ? FirstExtension(*filter) : std::string();
  if (extension.empty() && defaultExtension)
    extension = defaultExtension;
  // A default given as ".txt" would otherwise produce "pic..txt".
  while (!extension.empty() && extension.front() == '.')
    extension.erase(0, 1);
  return extension.empty() ? name : name + "." + extension;
}

void SortNames(std::vector<std::string>& names)
{
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const NoCaseLess less;
    if (less(a, b))
      return true;
    if (less(b, a))
      return false;
    // Names equal but for case, such as "A" and "a", need this tie-break to come out in the same
    // order on each listing.
    return a < b;
  });
}

bool ListFolder(const std::string& folder, const Filter* filter, std::vector<std::string>* folders,
                std::vector<std::string>* files)
{
  folders->clear();
  files->clear();
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir)
    return false;
  // Borrowed from `dir`, which closes it; it must not be closed separately.
  const int fd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.')
      continue;
    // Copied now because the next readdir may overwrite the entry.
    std::string name(entry->d_name);
    if (IsFolderEntry(fd, *entry))
      folders->push_back(std::move(name));
    else if (!filter || MatchesFilter(*filter, name))
      files->push_back(std::move(name));
  }
  SortNames(*folders);
  SortNames(*files);
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
  if (folder.empty())
    return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ParentFolder(const std::string& path)
{
  std::string trimmed = path;
  // Trailing slashes go first, so "/home/me/" gives "/home" and not "/home/me". A bare name has no
  // folder part and gives ".".
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string ResolveTyped(const std::string& folder, const std::string& typed)
{
  return typed.empty() ? std::string() : PlainPath(typed, folder);
}

bool WriteOneFile(const std::string& path, char* buffer, DWORD capacity, WORD* fileOffset, WORD* extensionOffset)
{
  // The 2 is for the closing NULs: a path of 10 bytes needs a capacity of 12.
  if (!buffer || path.empty() || path.size() + 2 > capacity)
    return false;
  const std::size_t slash = path.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // A dot before the last part belongs to a folder. "/d/p.bmp" gives offsets 3 and 5, while
  // "/a.b/pic" gives 5 and 0.
  const std::size_t extensionAt = dot != std::string::npos && dot >= nameAt ? dot + 1 : 0;
  if (nameAt > kMostOffset || extensionAt > kMostOffset)
    return false;
  std::memcpy(buffer, path.data(), path.size());
  buffer[path.size()] = '\0';
  buffer[path.size() + 1] = '\0';
  *fileOffset = static_cast<WORD>(nameAt);
  *extensionOffset = static_cast<WORD>(extensionAt);
  return true;
}

bool WriteSeveralFiles(const std::string& folder, const std::vector<std::string>& names, char* buffer,
                       DWORD capacity, WORD* fileOffset)
{
  if (!buffer || folder.empty() || names.empty() || folder.size() + 1 > kMostOffset)
    return false;
  // 64-bit sums: the names are many and may be long.
  std::uint64_t total = folder.size() + 1 + 1;
  // Adds each name with its NUL to the folder's NUL and the final one. Folder "/d" with "a" and
  // "b" takes 8 bytes, and the first name starts at 3.
  for (const std::string& name : names) {
    if (name.empty() || name.find('/') != std::string::npos)
      return false;
    total += name.size() + 1;
  }
  if (total > capacity)
    return false;
  char* out = buffer;
  std::memcpy(out, folder.c_str(), folder.size() + 1);
  out += folder.size() + 1;
  for (const std::string& name : names) {
    std::memcpy(out, name.c_str(), name.size() + 1);
    out += name.size() + 1;
  }
  *out = '\0';
  *fileOffset = static_cast<WORD>(folder.size() + 1);
  return true;
}

std::vector<std::string> SplitTypedNames(const std::string& text)
{
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos)
    return {};
  if (text[start] != '"')
    return {text};
  std::vector<std::string> names;
  while (start < text.size()) {
    if (text[start] == ' ') {
      ++start;
      continue;
    }
    if (text[start] == '"') {
      const std::size_t end = text.find('"', start + 1);
      // An unclosed quote runs to the end of the text, and a pair with nothing between adds no
      // name. `"a b" c` gives "a b" and "c".
      const std::size_t stop = end == std::string::npos ? text.size() : end;
      if (stop > start + 1)
        names.push_back(text.substr(start + 1, stop - start - 1));
      start = stop + 1;
    } else {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos)
        end = text.size();
      names.push_back(text.substr(start, end - start));
      start = end;
    }
  }
  return names;
}

} // namespace win::file_dialog
