/*
 * Builds a lazily read tree of folders and runs the window that shows it. The model owns the nodes
 * through unique_ptr and keeps a flat list of raw pointers, one for each shown row; painting, hit
 * testing, keys and scrolling all work on indexes into that list. Opening, closing or revealing a
 * folder changes the nodes first and then rebuilds the list, after which the window procedure's
 * helpers clamp the scroll position and repaint. Input ends in Select or Toggle, and Select is
 * where the parent gets its notification. The per-window state hangs on GWLP_USERDATA from
 * WM_NCCREATE to WM_NCDESTROY.
 */
#include "platform/win/FolderTree.h"

#include "platform/base/Clock.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Utf8.h"
#include "platform/win/ListBoxes.h"
#include "platform/win/TypeAhead.h"
#include "platform/win/User.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace win {

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder and `info` describes the
// target, which is what the loop check compares.
bool IsFolder(const std::string& path, struct stat* info)
{
  return ::stat(path.c_str(), info) == 0 && S_ISDIR(info->st_mode);
}

bool Openable(const std::string& path)
{
  return ::access(path.c_str(), R_OK | X_OK) == 0;
}

// The root is handled apart so that its children become "/usr" and not "//usr". ChildNamed finds
// nodes by comparing whole paths, so each folder needs exactly one spelling.
std::string JoinPath(const std::string& folder, const std::string& name)
{
  return folder == "/" ? "/" + name : folder + "/" + name;
}

void Identify(FolderNode& node, const struct stat& info)
{
  node.device = static_cast<std::uint64_t>(info.st_dev);
  node.inode = static_cast<std::uint64_t>(info.st_ino);
  node.identified = true;
}

// `openable`: the folder may be both listed and entered.
std::unique_ptr<FolderNode> MakeNode(FolderNode* parent, std::string label, std::string path, const struct stat* info,
                                     bool openable)
{
  // The order matters: IsLoop walks the parent chain and compares device and inode, so parent and
  // identity have to be set before childless is worked out.
  auto node = std::make_unique<FolderNode>();
  node->label = std::move(label);
  node->path = std::move(path);
  node->parent = parent;
  node->depth = parent ? parent->depth + 1 : 0;
  if (info)
    Identify(*node, *info);
  node->childless = !openable || FolderTreeModel::IsLoop(node.get());
  return node;
}

// Folders in the order people expect: letters without regard to case, then
// the bytes, so that equal-looking names keep a fixed order.
bool ComesBefore(const std::unique_ptr<FolderNode>& a, const std::unique_ptr<FolderNode>& b)
{
  // Serves std::sort, so it has to be a strict ordering. "doc" and "Docs" agree on three letters
  // and the shorter goes first; "Docs" and "docs" tie on letters and length, so the path bytes
  // decide and "Docs" wins, 'D' being less than 'd'.
  const std::string& x = a->label;
  const std::string& y = b->label;
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char cx = (x[i] >= 'A' && x[i] <= 'Z') ? static_cast<char>(x[i] - 'A' + 'a') : x[i];
    const char cy = (y[i] >= 'A' && y[i] <= 'Z') ? static_cast<char>(y[i] - 'A' + 'a') : y[i];
    // Compared as unsigned bytes, so UTF-8 bytes from 0x80 up sort after the ASCII letters even
    // where char is signed.
    if (cx != cy)
      return static_cast<unsigned char>(cx) < static_cast<unsigned char>(cy);
  }
  if (x.size() != y.size())
    return x.size() < y.size();
  return a->path < b->path;
}

} // namespace

std::string ReadableName(const std::string& bytes)
{
  // NextCharacter moves `pos` past what it decoded, so start to pos is the source of one
  // character. Good characters are copied as those bytes and not encoded again. The name "a\nb"
  // comes out as five bytes: a, the three bytes of U+FFFD, b.
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    char32_t c = gdi::NextCharacter(bytes.data(), bytes.size(), &pos);
    if (c < 0x20 || c == 0x7F)
      c = gdi::kReplacementCharacter;
    if (c == gdi::kReplacementCharacter) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    out.append(bytes, start, pos - start);
  }
  return out;
}

std::string HomeFolder()
{
  // A relative or empty $HOME is ignored. Since the value starts with '/', PlainPath does not take
  // its "~" branch, which would call back into this function without end.
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return PlainPath(home, "/");
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // The strings of `entry` lie in the local buffer, so the folder is turned into a string of its
  // own before returning. A failed lookup, a missing entry or a relative folder falls through to
  // "/".
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return PlainPath(found->pw_dir, "/");
  return "/";
}

std::string PlainPath(const std::string& path, const std::string& base)
{
  std::string whole;
  // Only "~" alone or before a slash means home; "~x" is an ordinary relative name. substr(1)
  // keeps the slash, so "~/a" becomes the home folder followed by "/a".
  if (path == "~" || path.starts_with("~/"))
    whole = HomeFolder() + path.substr(1);
  else if (path.starts_with("/"))
    whole = path;
  else
    whole = base + "/" + path;
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // Splits at slashes and keeps a stack of names: "/a/./b//../c" pushes a and b, drops b at "..",
  // pushes c and gives "/a/c". A ".." with an empty stack is ignored, so the result cannot climb
  // above the root. Links are not consulted.
  while (pos <= whole.size()) {
    std::size_t end = whole.find('/', pos);
    if (end == std::string::npos)
      end = whole.size();
    std::string part = whole.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = end + 1;
  }
  std::string out;
  for (const std::string& part : parts)
    out += "/" + part;
  // With no parts left the path is the root itself, which is the one result that ends in a slash.
  return out.empty() ? "/" : out;
}

FolderTreeModel::FolderTreeModel()
{
  // Home is left out when it is the root or is not a folder. File System is added in any case and
  // last, because Reveal takes roots_.back() as the item that holds every absolute path.
  const std::string home = HomeFolder();
  struct stat info {};
  if (home != "/" && IsFolder(home, &info))
    roots_.push_back(MakeNode(nullptr, "Home", home, &info, Openable(home)));
  // If the root cannot be examined its node stays unidentified, and IsLoop then never matches
  // against it.
  const bool rootKnown = IsFolder("/", &info);
  roots_.push_back(MakeNode(nullptr, "File System", "/", rootKnown ? &info : nullptr, Openable("/")));
  RebuildRows();
}

bool FolderTreeModel::IsLoop(const FolderNode* node)
{
  // Without an identity, device and inode are both just their zero defaults and must not be
  // compared.
  if (!node->identified)
    return false;
  // An inode number is unique only within its device, so both must match. With a link /a/b/up that
  // leads to /a, the node for "up" has the same pair as its grandparent /a and is marked as a
  // loop.
  for (const FolderNode* up = node->parent; up; up = up->parent) {
    if (up->identified && up->device == node->device && up->inode == node->inode)
      return true;
  }
  return false;
}

void FolderTreeModel::Load(FolderNode* node)
{
  // Marked as loaded even when nothing can be read, so the folder is not tried again at each
  // opening.
  node->loaded = true;
  if (node->childless)
    return;
  DIR* folder = ::opendir(node->path.c_str());
  if (!folder) {
    node->childless = true;
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const char* name = entry->d_name;
    // This skips "." and ".." along with the dot folders.
    if (name[0] == '.')
      continue;
    // Only folders are listed: a special file is looked at, never opened.
    if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
      continue;
    // Looked up beside the open folder rather than by the whole path.
    struct stat info {};
    // Flag 0 follows links, so a link passes when its target is a folder. The same call settles
    // DT_UNKNOWN, which some file systems report in place of a type. An entry that vanished since
    // readdir fails here and is skipped.
    if (::fstatat(::dirfd(folder), name, &info, 0) != 0 || !S_ISDIR(info.st_mode))
      continue;
    const bool openable = ::faccessat(::dirfd(folder), name, R_OK | X_OK, 0) == 0;
    // The label is the cleaned name, while the path takes the raw bytes; a path built from the
    // label might no longer name the folder on disk.
    node->children.push_back(MakeNode(node, ReadableName(name), JoinPath(node->path, name), &info, openable));
  }
  ::closedir(folder);
  std::sort(node->children.begin(), node->children.end(), ComesBefore);
  // Only now is the folder known to be empty. Until its first opening an openable folder is drawn
  // with an expander, whatever it holds.
  if (node->children.empty())
    node->childless = true;
}

bool FolderTreeModel::Expand(FolderNode* node)
{
  if (!node || node->childless)
    return false;
  if (!node->loaded)
    Load(node);
  if (node->children.empty())
    return false;
  // An already open folder still answers true, but the rows are not rebuilt.
  if (!node->expanded) {
    node->expanded = true;
    RebuildRows();
  }
  return true;
}

void FolderTreeModel::Collapse(FolderNode* node)
{
  if (!node || !node->expanded)
    return;
  // The children stay loaded and keep their own expanded flags, so opening this folder again
  // brings back the subtree as it was, without reading the disk.
  node->expanded = false;
  RebuildRows();
}

int FolderTreeModel::RowOf(const FolderNode* node) const
{
  // A linear search. Null and nodes inside a closed folder are not in the list and give -1, which
  // callers have to handle.
  const auto it = std::find(rows_.begin(), rows_.end(), node);
  return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

void FolderTreeModel::AddRows(FolderNode* node)
{
  // Parent before children, so each open folder is followed directly by its subtree and a closed
  // one hides everything below it.
  rows_.push_back(node);
  if (node->expanded) {
    for (const auto& child : node->children)
      AddRows(child.get());
  }
}

void FolderTreeModel::RebuildRows()
{
  // Has to run after any change to an expanded flag or to the children of a shown node, as the
  // list holds plain pointers into the tree. Surviving nodes keep their addresses, so pointers to
  // them stay good across a rebuild.
  rows_.clear();
  for (const auto& root : roots_)
    AddRows(root.get());
}

FolderNode* FolderTreeModel::ChildNamed(FolderNode* node, const std::string& name)
{
  if (!node->loaded)
    Load(node);
  std::string path = JoinPath(node->path, name);
  struct stat info {};
  const bool exists = IsFolder(path, &info);
  for (auto it = node->children.begin(); it != node->children.end(); ++it) {
    // Matched by path and not by label, since two different byte names can have the same readable
    // form.
    if ((*it)->path != path)
      continue;
    // Erasing frees the node and its whole subtree while rows_ and the window's selection may
    // still point there. Reveal therefore rebuilds the rows before returning, and FTM_SELECTPATH
    // drops the old selection unread.
    if (exists)
      return it->get();
    // Removed since it was listed.
    node->children.erase(it);
    return nullptr;
  }
  // Folders the listing leaves out (dot folders) or that came after it are
  // added when asked for by name.
  if (!exists || IsLoop(node))
    return nullptr;
  node->children.push_back(MakeNode(node, ReadableName(name), path, &info, Openable(path)));
  FolderNode* added = node->children.back().get();
  // Sorting moves the unique_ptrs and not the nodes, so `added` stays valid.
  std::sort(node->children.begin(), node->children.end(), ComesBefore);
  // A folder that could not be listed, or that held only dot folders, was childless until now; it
  // needs its expander once a named child exists.
  node->childless = false;
  return added;
}

FolderNode* FolderTreeModel::Reveal(const std::string& path, bool* exact)
{
  if (exact)
    *exact = false;
  if (path.empty() || path[0] != '/')
    return nullptr;
  const std::string plain = PlainPath(path, "/");
  // The deepest top item that holds the path.
  FolderNode* node = roots_.back().get();
  // Home is preferred to File System for paths inside it. The added slash keeps "/home/ab" from
  // matching a top item "/home/a".
  for (const auto& root : roots_) {
    const std::string& top = root->path;
    if (top != "/" && (plain == top || plain.starts_with(top + "/"))) {
      node = root.get();
      break;
    }
  }
  // The first byte after the top item's path and its slash: 1 for "/", 8 for "/home/u". When the
  // path is the top item itself, this is already at or past the end, so the loop does not run and
  // the item counts as found.
  std::size_t pos = node->path == "/" ? 1 : node->path.size() + 1;
  bool found = true;
  while (pos < plain.size()) {
    std::size_t end = plain.find('/', pos);
    if (end == std::string::npos)
      end = plain.size();
    // One path part for each turn. A loop is not entered, and the first missing part stops the
    // walk with `node` at the deepest folder that was reached.
    FolderNode* child = IsLoop(node) ? nullptr : ChildNamed(node, plain.substr(pos, end - pos));
    if (!child) {
      found = false;
      break;
    }
    node = child;
    pos = end + 1;
  }
  // Only the ancestors are opened, which is enough to give the node a row; the node itself keeps
  // its open or closed state.
  for (FolderNode* up = node->parent; up; up = up->parent)
    up->expanded = !up->children.empty();
  RebuildRows();
  if (exact)
    *exact = found;
  return node;
}

} // namespace win

// The control.

namespace win {

namespace {

// Pixels of the row layout: each level steps in by one expander column.
constexpr int kIndent = 16;
// Space left of the expander column of the top items.
constexpr int kLeftMargin = 2;
constexpr int kGlyphWidth = 16;
constexpr int kTextGap = 4;

// The control's state, owned through the window and freed with its last
// message.
struct TreeState {
  // `selected` points into this model and is not owned; null means no selection. `top` is the
  // index of the first drawn row, kept in range by UpdateScrollBar. `font` is the handle given
  // with WM_SETFONT and is not deleted here.
  FolderTreeModel model;
  FolderNode* selected = nullptr;
  int top = 0;
  HFONT font = nullptr;
  int rowHeight = 18;
  TypeAhead search;
};

TreeState* StateOf(HWND window)
{
  // Null before WM_NCCREATE and again once WM_NCDESTROY has cleared the slot.
  return reinterpret_cast<TreeState*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

int VisibleRows(HWND window, const TreeState& state)
{
  RECT client{};
  GetClientRect(window, &client);
  // Counts whole rows: a client area 100 pixels high with rows of 18 gives 5. The minimum of 1
  // keeps page sizes and scrolling sensible in a window lower than one row.
  return std::max(1, static_cast<int>(client.bottom - client.top) / state.rowHeight);
}

int RowCount(const TreeState& state)
{
  return static_cast<int>(state.model.Rows().size());
}

void UpdateScrollBar(HWND window, TreeState& state)
{
  const int visible = VisibleRows(window, state);
  // Call this after any change to the rows, the row height or the window size. With 50 rows and 10
  // visible, top is held to 0..40. That agrees with the scroll bar, whose last position is nMax -
  // nPage + 1 = 49 - 10 + 1 = 40.
  state.top = std::clamp(state.top, 0, std::max(0, RowCount(state) - visible));
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = std::max(0, RowCount(state) - 1);
  info.nPage = static_cast<UINT>(visible);
  info.nPos = state.top;
  SetScrollInfo(window, SB_VERT, &info, TRUE);
}

void ScrollTo(HWND window, TreeState& state, int top)
{
  const int old = state.top;
  // Callers may pass a value out of range, as UpdateScrollBar clamps it; the repaint depends on
  // whether the clamped value differs from the old one.
  state.top = top;
  UpdateScrollBar(window, state);
  if (state.top != old)
    InvalidateRect(window, nullptr, TRUE);
}

void EnsureVisible(HWND window, TreeState& state, const FolderNode* node)
{
  const int row = state.model.RowOf(node);
  if (row < 0)
    return;
  const int visible = VisibleRows(window, state);
  // Scrolls no further than needed. With 10 visible rows from top 0, row 12 sets top to 3, which
  // makes it the last whole row.
  if (row < state.top)
    ScrollTo(window, state, row);
  else if (row >= state.top + visible)
    ScrollTo(window, state, row - visible + 1);
}

void Select(HWND window, TreeState& state, FolderNode* node)
{
  if (!node)
    return;
  // The rows may have just changed through Collapse or Reveal, so range and top are brought up to
  // date before the node is scrolled into view. The repaint comes before the equality test for the
  // same reason: the tree can look different with the selection unchanged.
  UpdateScrollBar(window, state);
  EnsureVisible(window, state, node);
  InvalidateRect(window, nullptr, TRUE);
  if (node == state.selected)
    return;
  // Stored before the message goes out, because SendMessage returns only after the parent has
  // handled it and the parent may ask for FTM_GETPATH meanwhile.
  state.selected = node;
  SendMessage(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), FTN_SELCHANGE),
              reinterpret_cast<LPARAM>(window));
}

bool IsBelow(const FolderNode* node, const FolderNode* ancestor)
{
  for (const FolderNode* up = node ? node->parent : nullptr; up; up = up->parent) {
    if (up == ancestor)
      return true;
  }
  return false;
}

void Toggle(HWND window, TreeState& state, FolderNode* node)
{
  if (node->expanded) {
    state.model.Collapse(node);
    // Closing a folder takes the rows below it away, so a selection in there moves up to the
    // folder and the parent is told. A selection elsewhere stays.
    if (IsBelow(state.selected, node))
      Select(window, state, node);
  } else {
    state.model.Expand(node);
  }
  UpdateScrollBar(window, state);
  InvalidateRect(window, nullptr, TRUE);
}

int ExpanderLeft(const FolderNode& node)
{
  // Depth 2 gives 2 + 2 * 16 = 34. Paint and OnClick both use this, so the drawn expander and its
  // clickable column stay together.
  return kLeftMargin + node.depth * kIndent;
}

void DrawExpander(HDC dc, int left, int middle, bool open)
{
  // A box of 9 by 9 pixels with a 5-pixel bar through its centre makes the minus sign; a closed
  // folder gets the upright stem as well, which makes it a plus.
  RECT box{left + 3, middle - 4, left + 12, middle + 5};
  FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
  RECT bar{box.left + 2, middle, box.right - 2, middle + 1};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
  if (!open) {
    RECT stem{left + 7, box.top + 2, left + 8, box.bottom - 2};
    FillRect(dc, &stem, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
}

// A small closed folder: a tab on a body, outlined.
void DrawFolderGlyph(HDC dc, int left, int middle)
{
  // Created at the first call and then shared by all trees; they must not be deleted after
  // drawing.
  static const HBRUSH body = CreateSolidBrush(RGB(0xF0, 0xC0, 0x5A));
  static const HBRUSH edge = CreateSolidBrush(RGB(0xB0, 0x80, 0x20));
  RECT tab{left + 1, middle - 5, left + 7, middle - 3};
  RECT shape{left + 1, middle - 3, left + 15, middle + 6};
  FillRect(dc, &tab, edge);
  FillRect(dc, &shape, body);
  FrameRect(dc, &shape, edge);
}

void Paint(HWND window, TreeState& state)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc)
    return;
  RECT client{};
  GetClientRect(window, &client);
  HGDIOBJ oldFont = SelectObject(dc, state.font ? state.font : GetStockObject(DEFAULT_GUI_FONT));
  // The text colour is read after this call, so that a colour set on the DC during it is the one
  // used for rows that are not highlighted.
  HBRUSH background = AskListColours(window, dc);
  const COLORREF text = GetTextColor(dc);
  FillRect(dc, &client, background);
  const bool focused = GetFocus() == window;
  const int bkMode = SetBkMode(dc, TRANSPARENT);
  const auto& rows = state.model.Rows();
  // One row more than fits whole, to cover a partly visible row at the bottom: with 100 pixels and
  // rows of 18, the sixth row starts at 90.
  const int last = std::min(RowCount(state), state.top + VisibleRows(window, state) + 1);
  for (int i = state.top; i < last; ++i) {
    const FolderNode& node = *rows[static_cast<std::size_t>(i)];
    const int rowTop = (i - state.top) * state.rowHeight;
    const int middle = rowTop + state.rowHeight / 2;
    const int left = ExpanderLeft(node);
    if (!node.childless)
      DrawExpander(dc, left, middle, node.expanded);
    DrawFolderGlyph(dc, left + kIndent, middle);
    const int textLeft = left + kIndent + kGlyphWidth + kTextGap;
    RECT measure{0, 0, 0, 0};
    DrawText(dc, node.label.c_str(), static_cast<int>(node.label.size()), &measure,
             DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // The highlight hugs the text with 2 pixels on each side, but stops at the window's edge; a
    // name cut there ends in an ellipsis. DT_NOPREFIX keeps an '&' in a folder name as it is.
    RECT label{textLeft, rowTop + 1, std::min<LONG>(client.right, textLeft + measure.right + 4),
               rowTop + state.rowHeight - 1};
    const bool selected = &node == state.selected;
    if (selected)
      FillRect(dc, &label, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    SetTextColor(dc, selected && focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    RECT inner{label.left + 2, label.top, label.right, label.bottom};
    DrawText(dc, node.label.c_str(), static_cast<int>(node.label.size()), &inner,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (selected && focused)
      DrawFocusRect(dc, &label);
  }
  SetBkMode(dc, bkMode);
  SelectObject(dc, oldFont);
  EndPaint(window, &paint);
}

FolderNode* NodeAtRow(TreeState& state, int row)
{
  const auto& rows = state.model.Rows();
  return row >= 0 && row < RowCount(state) ? rows[static_cast<std::size_t>(row)] : nullptr;
}

void OnKey(HWND window, TreeState& state, WPARAM key)
{
  const int count = RowCount(state);
  if (count == 0)
    return;
  // With nothing selected RowOf gives -1, and the keys then act as if the first row were selected.
  const int row = std::max(0, state.model.RowOf(state.selected));
  // One row less than is visible, so a row of the old page remains in sight after paging.
  const int page = std::max(1, VisibleRows(window, state) - 1);
  FolderNode* node = NodeAtRow(state, row);
  switch (key) {
  case VK_UP:
    Select(window, state, NodeAtRow(state, std::max(0, row - 1)));
    break;
  case VK_DOWN:
    Select(window, state, NodeAtRow(state, std::min(count - 1, row + 1)));
    break;
  case VK_HOME:
    Select(window, state, NodeAtRow(state, 0));
    break;
  case VK_END:
    Select(window, state, NodeAtRow(state, count - 1));
    break;
  case VK_PRIOR:
    Select(window, state, NodeAtRow(state, std::max(0, row - page)));
    break;
  case VK_NEXT:
    Select(window, state, NodeAtRow(state, std::min(count - 1, row + page)));
    break;
  // Right first opens a closed folder and, pressed again, steps to its first child. Left is the
  // reverse: it closes an open folder, otherwise it goes to the parent.
  case VK_RIGHT:
    if (!node->expanded)
      Toggle(window, state, node);
    else if (!node->children.empty())
      Select(window, state, node->children.front().get());
    break;
  case VK_LEFT:
    if (node->expanded)
      Toggle(window, state, node);
    else if (node->parent)
      Select(window, state, node->parent);
    break;
  default:
    break;
  }
}

// Typed letters find a shown folder by its name; '+' opens the selected
// one, as on the number pad of a desktop tree.
void OnChar(HWND window, TreeState& state, unsigned char byte)
{
  // '+' is taken as a command and does not reach the search; it opens but never closes.
  if (byte == '+') {
    state.search.Reset();
    if (state.selected && !state.selected->expanded)
      Toggle(window, state, state.selected);
    return;
  }
  if (!state.search.Add(byte, GetTickCount()))
    return;
  const auto& rows = state.model.Rows();
  // The current row goes in as -1 when nothing is selected, and a negative answer leaves the
  // selection alone.
  const long long row = state.search.Find(RowCount(state), state.model.RowOf(state.selected), [&](long long i) {
    return std::string_view(rows[static_cast<std::size_t>(i)]->label);
  });
  if (row >= 0)
    Select(window, state, NodeAtRow(state, static_cast<int>(row)));
}

void OnClick(HWND window, TreeState& state, LPARAM lParam, bool twice)
{
  state.search.Reset();
  // The halves are signed 16-bit coordinates. The check for y >= 0 below is needed because
  // division rounds toward zero: -5 / 18 is 0 and would hit the top row.
  const int x = static_cast<short>(LOWORD(lParam));
  const int y = static_cast<short>(HIWORD(lParam));
  if (GetFocus() != window)
    SetFocus(window);
  FolderNode* node = y >= 0 ? NodeAtRow(state, state.top + y / state.rowHeight) : nullptr;
  if (!node)
    return;
  const int expander = ExpanderLeft(*node);
  // The whole indent column belongs to the expander, not just the small box. A click there leaves
  // the selection to Toggle, and for a childless folder it does nothing.
  if (x >= expander && x < expander + kIndent) {
    if (!node->childless)
      Toggle(window, state, node);
    return;
  }
  Select(window, state, node);
  // The first click of the pair came as WM_LBUTTONDOWN and has already selected the folder, so
  // Select sends no second notification here.
  if (twice)
    Toggle(window, state, node);
}

LRESULT FolderTreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  TreeState* state = StateOf(window);
  // This first switch only handles the state's lifetime. WM_NCCREATE goes on to DefWindowProc
  // through the second switch; after WM_NCDESTROY, and for messages that arrive before creation,
  // the null test below does it.
  switch (message) {
  case WM_NCCREATE:
    state = new TreeState;
    state->rowHeight = std::max(18, FontLineHeight(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))) + 4);
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    break;
  case WM_NCDESTROY:
    // The slot is cleared before the delete, so StateOf cannot hand out a freed pointer.
    SetWindowLongPtr(window, GWLP_USERDATA, 0);
    delete state;
    state = nullptr;
    break;
  default:
    break;
  }
  if (!state)
    return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
  case WM_SETFONT:
    state->font = reinterpret_cast<HFONT>(wParam);
    // A new row height changes how many rows fit, so the scroll range has to follow.
    state->rowHeight = std::max(18, FontLineHeight(state->font) + 4);
    UpdateScrollBar(window, *state);
    if (LOWORD(lParam))
      InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(state->font);
  case WM_SIZE:
    UpdateScrollBar(window, *state);
    InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_PAINT:
    Paint(window, *state);
    return 0;
  case WM_ERASEBKGND:
    // Paint fills the whole client area itself; reporting the background as erased avoids flicker.
    return TRUE;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    // The highlight colours and the focus rectangle depend on the focus.
    InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_GETDLGCODE:
    // Inside a dialog, arrow keys and characters would otherwise be used for moving between
    // controls.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_KEYDOWN:
    if (MovesSelection(wParam))
      state->search.Reset();
    OnKey(window, *state, wParam);
    return 0;
  case WM_CHAR:
    OnChar(window, *state, static_cast<unsigned char>(wParam));
    return 0;
  case WM_LBUTTONDOWN:
    OnClick(window, *state, lParam, false);
    return 0;
  case WM_LBUTTONDBLCLK:
    OnClick(window, *state, lParam, true);
    return 0;
  case WM_MOUSEWHEEL:
    // Three rows for each wheel notch, and a positive delta scrolls up: a delta of -240 is two
    // notches down and adds 6 to top.
    ScrollTo(window, *state, state->top - static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA * 3);
    return 0;
  case WM_VSCROLL: {
    const int page = std::max(1, VisibleRows(window, *state) - 1);
    int top = state->top;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
      --top;
      break;
    case SB_LINEDOWN:
      ++top;
      break;
    case SB_PAGEUP:
      top -= page;
      break;
    case SB_PAGEDOWN:
      top += page;
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      // Past the last valid top on purpose; ScrollTo clamps this as well as the steps that go
      // below 0.
      top = RowCount(*state);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      top = static_cast<short>(HIWORD(wParam));
      break;
    default:
      break;
    }
    ScrollTo(window, *state, top);
    return 0;
  }
  case FTM_SELECTPATH: {
    const auto* path = reinterpret_cast<const std::string*>(lParam);
    bool exact = false;
    FolderNode* node = path ? state->model.Reveal(*path, &exact) : nullptr;
    if (!node)
      return FALSE;
    // The old selection may have been a folder that went away.
    state->selected = nullptr;
    Select(window, *state, node);
    return exact ? TRUE : FALSE;
  }
  case FTM_GETPATH: {
    auto* path = reinterpret_cast<std::string*>(lParam);
    if (!path || !state->selected)
      return FALSE;
    *path = state->selected->path;
    return TRUE;
  }
  default:
    return DefWindowProc(window, message, wParam, lParam);
  }
}

} // namespace

void RegisterFolderTreeClass()
{
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc{};
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive. call_once lets callers register repeatedly
    // and from several threads.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = FolderTreeProc;
    wc.lpszClassName = kFolderTreeClass;
    RegisterClass(&wc);
  });
}

} // namespace win
