// Folders on disk are outside data: any name a file system takes, FIFOs,
// links that lead back up. The input describes a tree that is built afresh
// in a private folder, the Styles folder of a model of our own, and every
// walker of the program goes over it: the file dialog's listing and filter,
// the folder browser's tree, the image list's folder adding, the template
// scan, the style list and the uploader's size count. None may crash, hang
// (a FIFO opened for reading would) or go round a link loop; what each
// lists is what it promises to list.
//
// Input: the file dialog's pattern, then steps of a kind byte, the folder it goes into (by number among the
// folders made so far), a name and, for files, their contents.
#include "FtpUploader/GalleryUploader.h"
#include "model/ImageCollection.h"
#include "model/PresetCollection.h"
#include "platform/win/FileDialogModel.h"
#include "platform/win/FolderTree.h"
#include "template/TemplateList.h"

#include "FuzzModel.h"
#include "WindowFuzzSupport.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using fuzz_support::Reader;

ApplicationModel& Model()
{
  static ApplicationModel* model = NewFuzzModel("walks");
  return *model;
}

// The folder the tree is built in, emptied before each input.
std::string Root()
{
  std::string styles = ApplicationModel::GetStylesFolder();
  while (!styles.empty() && styles.back() == '/')
    styles.pop_back();
  return styles;
}

// Ends that the walkers look for, and none.
const char* const kEnds[] = {"", ".jpg", ".JPEG", ".qxm", ".qxst", ".QXM", ".png", ".txt"};

// A name from the input: any bytes but '/' and NUL, at times made as long
// as a name may be, with one of the ends the walkers care about.
std::string NameOf(Reader& in)
{
  const std::uint8_t shape = in.Byte();
  std::string name = in.Text();
  std::string cleaned;
  for (char c : name)
    if (c != '/')
      cleaned.push_back(c);
  const std::string end = kEnds[shape % std::size(kEnds)];
  if (shape & 0x80) {
    // As long as a name may be: 255 bytes in all.
    const char fill = cleaned.empty() ? 'n' : cleaned[0];
    cleaned.resize(255 - end.size(), fill);
  }
  if (cleaned.empty() || cleaned == "." || cleaned == "..")
    cleaned = "n" + cleaned;
  return cleaned + end;
}

struct Built {
  std::vector<std::string> folders; // the root first
  std::vector<std::size_t> parents; // of each folder; the root's is itself
};

void Build(Reader& in, Built& built)
{
  built.folders = {Root()};
  built.parents = {0};
  for (int step = 0; step < 40 && in.More(); ++step) {
    const std::uint8_t kind = in.Byte() % 6;
    const std::size_t at = in.Byte() % built.folders.size();
    const std::string& parent = built.folders[at];
    const std::string path = parent + "/" + NameOf(in);
    switch (kind) {
    case 0:
      if (::mkdir(path.c_str(), 0700) == 0 && built.folders.size() < 30) {
        built.folders.push_back(path);
        built.parents.push_back(at);
      }
      break;
    case 1:
    case 2: {
      std::string contents = in.Text();
      contents += in.Text();
      // A new file only: opening a FIFO made earlier under the same name
      // would wait for a reader.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, contents.data(), contents.size());
        ::close(fd);
      }
      break;
    }
    case 3: {
      [[maybe_unused]] const int made = ::mkfifo(path.c_str(), 0600);
      break;
    }
    case 4: {
      // A link back to a folder on the way down, the folder itself included:
      // a loop.
      std::size_t up = at;
      for (int n = in.Byte() % 3; n > 0; --n)
        up = built.parents[up];
      [[maybe_unused]] const int linked = ::symlink(built.folders[up].c_str(), path.c_str());
      break;
    }
    default: {
      // A link to something of this folder, or to nothing.
      const std::string target = in.Byte() & 1 ? NameOf(in) : "/nowhere/at/all";
      [[maybe_unused]] const int linked = ::symlink(target.c_str(), path.c_str());
      break;
    }
    }
  }
}

bool IsRegular(const std::string& path)
{
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool EndsWithNoCase(const std::string& name, const std::string& end)
{
  if (name.size() < end.size())
    return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - end.size() + i])) != end[i])
      return false;
  return true;
}

bool IsReadableLabel(const std::string& label)
{
  for (std::size_t i = 0; i < label.size();) {
    const auto c = static_cast<unsigned char>(label[i]);
    if (c < 0x20 || c == 0x7F)
      return false;
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > label.size())
      return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(label[i + k]) & 0xC0) != 0x80)
        return false;
    i += length;
  }
  return true;
}

void CheckDialogListing(const std::string& pattern, const std::string& folder)
{
  namespace fd = win::file_dialog;
  const std::string list = std::string("Pictures") + '\0' + pattern + '\0' + '\0';
  const std::vector<fd::Filter> filters = fd::ParseFilters(std::string_view(list));
  const fd::Filter* filter = filters.empty() ? nullptr : &filters[0];
  std::vector<std::string> folders;
  std::vector<std::string> files;
  Check(fd::ListFolder(folder, filter, &folders, &files));
  for (const auto* names : {&folders, &files}) {
    std::vector<std::string> sorted = *names;
    fd::SortNames(sorted);
    Check(sorted == *names);
    for (const std::string& name : *names) {
      Check(!name.empty() && name[0] != '.' && name.find('/') == std::string::npos);
      struct stat status {};
      Check(::lstat(fd::JoinPath(folder, name).c_str(), &status) == 0);
    }
  }
  for (const std::string& name : files)
    Check(!filter || fd::MatchesFilter(*filter, name));
}

void CheckFolderTree(const Built& built)
{
  win::FolderTreeModel tree;
  bool exact = false;
  // Every folder made opens down to itself.
  for (const std::string& folder : built.folders) {
    win::FolderNode* node = tree.Reveal(folder, &exact);
    Check(node != nullptr && exact && node->path == folder);
  }
  // Then everything below the root opens, as far as the tree lets it.
  win::FolderNode* root = tree.Reveal(Root(), &exact);
  Check(root != nullptr);
  std::vector<win::FolderNode*> open = {root};
  for (std::size_t i = 0; i < open.size() && i < 400; ++i) {
    win::FolderNode* node = open[i];
    const bool loop = win::FolderTreeModel::IsLoop(node);
    const bool opened = tree.Expand(node);
    Check(!(loop && opened));
    for (const auto& child : node->children) {
      Check(IsReadableLabel(child->label));
      open.push_back(child.get());
    }
  }
  for (const win::FolderNode* row : tree.Rows())
    Check(IsReadableLabel(row->label));
}

void CheckImageList(const std::string& folder)
{
  ImageCollection images;
  images.AddFolder(folder, true, false);
  for (int i = 0; i < images.Count(); ++i) {
    const std::string path = images.GetPath(i);
    Check(IsRegular(path));
  }
}

void CheckStyleList(const std::string& folder)
{
  // The style list takes the regular files of the folder itself.
  int expected = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (EndsWithNoCase(name, ".qxst") && IsRegular(entry.path().string()))
      ++expected;
  }
  PresetCollection styles(Model());
  styles.Synchronize(std::string(), 0, false);
  Check(styles.Count() == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Model();
  const std::string root = Root();
  // The folder tree's Home is the model's folder, so nothing of the user's
  // is walked.
  static const bool home = [] {
    ::setenv("HOME", std::filesystem::path(Root()).parent_path().c_str(), 1);
    return true;
  }();
  (void)home;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  Check(::mkdir(root.c_str(), 0700) == 0);

  Reader in(data, size);
  const std::string pattern = in.Byte() & 1 ? "*.jpg;*.QXM" : in.Text();
  Built built;
  Build(in, built);

  CheckDialogListing(pattern, root);
  CheckFolderTree(built);
  CheckImageList(root);
  TemplateList templates;
  Check(templates.LoadFolder(root, true).GetCode() == 0);
  CheckStyleList(root);
  ftp::GalleryUploader uploader;
  Check(uploader.GetFolderSize(root) >= 0);

  std::filesystem::remove_all(root, ignored);
  return 0;
}
