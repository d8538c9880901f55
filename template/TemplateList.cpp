#include "template/TemplateList.h"

#include "platform/base/AsciiCase.h"

#include <algorithm>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace {

using FolderId = std::pair<dev_t, ino_t>;

bool HasDescriptionExtension(const std::string& path)
{
  return path.size() >= 4 && EqualNoCase(std::string_view(path).substr(path.size() - 4), ".qxm");
}

// Entry names of a folder in byte order, "." and ".." left out; empty when it
// cannot be read.
std::vector<std::string> SortedEntries(const std::string& folder)
{
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir)
    return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

void TemplateList::Clear()
{
  templates_.clear();
}

TemplateDescription* TemplateList::GetTemplate(int index) const
{
  if (index < 0 || index >= GetCount())
    return nullptr;
  return templates_[static_cast<std::size_t>(index)].get();
}

ErrorResult TemplateList::LoadTemplate(const std::string& path)
{
  auto description = std::make_unique<TemplateDescription>();
  try {
    if (description->Load(path).GetCode() == 0)
      templates_.push_back(std::move(description));
  } catch (const CBException& e) {
    return ErrorResult(e.GetCode());
  }
  return ErrorResult();
}

ErrorResult TemplateList::LoadFolder(const std::string& folder, bool clearFirst)
{
  if (clearFirst)
    Clear();
  // Symbolic links may lead back to a folder already walked: each folder is
  // walked once, and the walk runs in name order so that every machine lists
  // the same templates in the same order.
  std::set<FolderId> walked;
  const auto walk = [&](const auto& self, std::string path) -> void {
    if (path.empty() || path.back() != '/')
      path += '/';
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !walked.insert({status.st_dev, status.st_ino}).second)
      return;
    for (const std::string& name : SortedEntries(path)) {
      const std::string full = path + name;
      struct stat entry {};
      if (::stat(full.c_str(), &entry) != 0)
        continue;
      if (S_ISDIR(entry.st_mode))
        self(self, full);
      // Only a regular file is a description: opening a FIFO named like one
      // would wait for a writer that never comes.
      else if (S_ISREG(entry.st_mode) && HasDescriptionExtension(full))
        LoadTemplate(full).GetCode();
    }
  };
  walk(walk, folder);
  return ErrorResult();
}
