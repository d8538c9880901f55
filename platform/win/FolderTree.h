// The folder tree of the folder browser: a control of our own that shows
// folders only. Two top items, Home ($HOME) and File System (/); a folder's
// children are read when it is first opened, dot folders left out, sorted
// without regard to ASCII letter case. A folder reached again below itself
// (through a link to one of its own ancestors) is shown but never opened,
// and a folder that cannot be read shows no children. The selection is
// always a folder; the parent hears WM_COMMAND with FTN_SELCHANGE whenever
// it changes. Typed letters select the next shown folder whose name starts
// with them (see TypeAhead.h); Right and '+' open a folder.
//
// Names on disk are outside data: they are kept as bytes for the paths and
// only made readable for display.
#pragma once

#include "platform/win/Messages.h"
#include "platform/win/UserTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char kFolderTreeClass[] = "QuillixFolderTree";

// Messages of the tree. Both carry a std::string through lParam.
// Selects the folder, opening the tree down to it and scrolling it into
// view; a folder that does not exist (any more) selects its nearest
// existing parent. Answers TRUE when the folder itself was selected.
constexpr UINT FTM_SELECTPATH = WM_USER + 0x120;
// Fills the string with the selected folder's path; FALSE with nothing
// selected.
constexpr UINT FTM_GETPATH = WM_USER + 0x121;
// The selection changed (WM_COMMAND notification code).
constexpr WORD FTN_SELCHANGE = 1;

namespace win {

void RegisterFolderTreeClass();

// One folder of the tree.
struct FolderNode {
  // For display: valid UTF-8, control characters replaced.
  std::string label;
  // The bytes of the full path, as the file system has them.
  std::string path;
  FolderNode* parent = nullptr;
  std::vector<std::unique_ptr<FolderNode>> children;
  int depth = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool identified = false;
  bool loaded = false;
  bool expanded = false;
  // Shown with no expander: unreadable, a loop, or read and empty.
  bool childless = false;
};

// The tree's items, their opening and closing, and the rows they show as,
// without a window.
class FolderTreeModel {
public:
  FolderTreeModel();

  // Home first (when $HOME names a folder other than /), then File System.
  const std::vector<std::unique_ptr<FolderNode>>& Roots() const { return roots_; }
  // The shown items, top to bottom.
  const std::vector<FolderNode*>& Rows() const { return rows_; }
  int RowOf(const FolderNode* node) const;

  // Reads the children on first opening; false when there is nothing to
  // open.
  bool Expand(FolderNode* node);
  void Collapse(FolderNode* node);

  // The item for `path` or its nearest existing parent, opening the items
  // down to it; null only for an empty or relative path. `exact` tells
  // whether the folder itself was found.
  FolderNode* Reveal(const std::string& path, bool* exact);

  // Whether the item stands for one of its own ancestors.
  static bool IsLoop(const FolderNode* node);

private:
  void Load(FolderNode* node);
  void RebuildRows();
  void AddRows(FolderNode* node);
  FolderNode* ChildNamed(FolderNode* node, const std::string& name);

  std::vector<std::unique_ptr<FolderNode>> roots_;
  std::vector<FolderNode*> rows_;
};

// The display form of a name from disk: bytes that are not UTF-8 become
// U+FFFD, control characters (a newline in a name) become U+FFFD too.
std::string ReadableName(const std::string& bytes);

// A path made absolute and plain: "~" and "~/..." start at $HOME, a relative
// path starts at `base`, "." and ".." are resolved by name, repeated and
// trailing slashes dropped.
std::string PlainPath(const std::string& path, const std::string& base);

// $HOME, or the user's home folder from the password database.
std::string HomeFolder();

} // namespace win
