// "LastOpened.qxlst": the image list kept from one run to the next.
#include "model/ApplicationModel.h"

#include "model/FileHelpers.h"
#include "model/MainWindowLink.h"
#include "platform/base/FileUtil.h"
#include "platform/base/ReadOpen.h"
#include "platform/base/SystemError.h"

#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// A line holds any name but one with a line end in it (a carriage return
// too, as a line may end with CR LF). Such a name is written in quotes, its
// backslashes and line ends as "\\", "\n" and "\r"; a name that starts
// with a quote is written so too, so that no name is mistaken for one.
bool NeedsQuotes(const std::string& name)
{
  return name.find_first_of("\r\n") != std::string::npos || (!name.empty() && name[0] == '"');
}

std::string Quoted(const std::string& name)
{
  std::string line = "\"";
  for (const char c : name) {
    if (c == '\\')
      line += "\\\\";
    else if (c == '\n')
      line += "\\n";
    else if (c == '\r')
      line += "\\r";
    else
      line += c;
  }
  return line + '"';
}

// The name a line holds: a quoted one as written above, any other line as
// it stands.
std::string ListedName(const std::string& line)
{
  if (line.size() < 2 || line.front() != '"' || line.back() != '"')
    return line;
  std::string name;
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] != '\\') {
      name += line[i];
      continue;
    }
    const char next = i + 2 < line.size() ? line[i + 1] : '\0';
    if (next == '\\')
      name += '\\';
    else if (next == 'n')
      name += '\n';
    else if (next == 'r')
      name += '\r';
    else
      return line; // not written by this program
    ++i;
  }
  return name;
}

} // namespace

ErrorResult ApplicationModel::WriteListingFile(const std::string& path)
{
  std::string text = "Quillix listing file.\n";
  for (int i = 0, count = imageList_.Count(); i < count; ++i) {
    const std::string name = imageList_.GetPath(i);
    text += (NeedsQuotes(name) ? Quoted(name) : name) + "\n";
  }
  // Through a temporary file: a full disk at exit must not cost the user the
  // list of the previous run.
  if (int failure = WriteKeptTextFile(path, text)) {
    // The reason for the caller that tells it (GetLastFileError): a FIFO or
    // a device of that name is no file the list can replace.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      failure = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    SetLastFileError(failure);
    return ErrorResult(kErrFileCreate);
  }
  return ErrorResult();
}

ErrorResult ApplicationModel::ReadListingFile(const std::string& path)
{
  InputFile in(path);
  if (!in)
    return ErrorResult(kErrFileOpen);
  std::vector<std::string> paths;
  std::string line;
  std::getline(in, line); // the header, never checked
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // A NUL would make the file tested differ from the path stored.
    if (line.find('\0') != std::string::npos)
      continue;
    paths.push_back(ListedName(line));
  }
  // A file that opens but fails part-way through is no list: the list
  // stays as it was and the failure is told, rather than an emptied list
  // passing for the one read.
  if (in.bad())
    return ErrorResult(kErrFileOpen);

  // The loader may be publishing into the items being removed.
  imageList_.StopLoader();
  imageList_.RemoveAll();
  for (const std::string& listed : paths)
    if (FileExists(listed))
      imageList_.AddFile(listed, std::string(), 0);
  if (MainWindowLink* window = GetMainWindowLink())
    window->RecalcThumbnailLayout();
  imageList_.StartLoader();
  if (MainWindowLink* window = GetMainWindowLink())
    window->EnsureSelection();
  return ErrorResult();
}
