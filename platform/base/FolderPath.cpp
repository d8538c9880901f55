#include "platform/base/FolderPath.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace {

// The canonical path, or empty when it does not exist.
std::string RealPath(const std::string& path)
{
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

bool IsInside(const std::string& root, const std::string& path)
{
  if (root == "/")
    return path.size() > 1 && path[0] == '/';
  return path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

} // namespace

bool ResolvePathInFolder(const std::string& folder, const std::string& name, bool allowAbsolute, std::string* resolved)
{
  std::string relative = name;
  for (char& c : relative)
    if (c == '\\')
      c = '/';
  const bool absolute = !relative.empty() && relative[0] == '/';
  if (relative.empty() || (absolute && !allowAbsolute))
    return false;
  const std::string root = RealPath(folder);
  if (root.empty())
    return false;
  const std::string candidate = absolute ? relative : root + "/" + relative;

  // The file may not exist yet: its folder must, and must be inside.
  const std::size_t slash = candidate.find_last_of('/');
  const std::string leaf = candidate.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..")
    return false;
  const std::string parent = RealPath(slash == 0 ? "/" : candidate.substr(0, slash));
  if (parent.empty() || (parent != root && !IsInside(root, parent)))
    return false;
  std::string path = (parent == "/" ? parent : parent + "/") + leaf;

  // An existing link is followed; one that leads nowhere could create a file
  // wherever it points.
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    path = RealPath(path);
    if (path.empty() || !IsInside(root, path))
      return false;
  }
  if (resolved)
    *resolved = path;
  return true;
}
