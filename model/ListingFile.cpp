// "LastOpened.qxlst": the image list kept from one run to the next.
#include "model/ApplicationModel.h"

#include "model/FileHelpers.h"
#include "model/MainWindowLink.h"
#include "platform/base/ReadOpen.h"

#include <string>
#include <utility>
#include <vector>

ErrorResult ApplicationModel::WriteListingFile(const std::string& path)
{
  std::string text = "Quillix listing file.\n";
  for (int i = 0, count = imageList_.Count(); i < count; ++i)
    text += imageList_.GetPath(i) + "\n";
  // Through a temporary file: a full disk at exit must not cost the user the
  // list of the previous run.
  if (WriteKeptTextFile(path, text) != 0)
    return ErrorResult(kErrFileCreate);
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
    paths.push_back(std::move(line));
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
