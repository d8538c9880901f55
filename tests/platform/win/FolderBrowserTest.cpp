// The folder tree and the folder browser over folders made by the tests, with
// $HOME pointed at them: what the tree lists and leaves out, links back to
// an ancestor, folders that go away, the tree's mouse and keys; the browser's
// callback, subclassing, selection, edit box, refusals and answers, driven
// with injected input.
#include "WinTestSupport.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/Dialogs.h"
#include "platform/win/FolderBrowser.h"
#include "platform/win/FolderTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace win_test;

namespace {

class Folders : public ::testing::Test {
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/qx-folders-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    if (const char* home = std::getenv("HOME"))
      oldHome_ = home;
    ::setenv("HOME", root_.c_str(), 1);
    ResetInput();
  }
  void TearDown() override
  {
    if (oldHome_)
      ::setenv("HOME", oldHome_->c_str(), 1);
    else
      ::unsetenv("HOME");
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  // Makes the folder (and its parents) below the test's home.
  std::string Make(const std::string& relative)
  {
    std::filesystem::create_directories(root_ + "/" + relative);
    return root_ + "/" + relative;
  }

  std::string root_;
  std::optional<std::string> oldHome_;
};

std::vector<std::string> Labels(const std::vector<std::unique_ptr<win::FolderNode>>& nodes)
{
  std::vector<std::string> labels;
  for (const auto& node : nodes)
    labels.push_back(node->label);
  return labels;
}

win::FolderNode* Child(win::FolderNode* node, const std::string& label)
{
  for (const auto& child : node->children) {
    if (child->label == label)
      return child.get();
  }
  return nullptr;
}

using FolderTree = Folders;

TEST_F(FolderTree, ListsFoldersOnlySortedWithoutCaseAndNamesMadeReadable)
{
  Make("beta");
  Make("Alpha");
  Make("gamma");
  Make(".hidden");
  Make(std::string("bad\xFF") + "name");
  Make("two\nlines");
  Make(std::string(255, 'z'));
  std::FILE* file = std::fopen((root_ + "/aaa-file.txt").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // A FIFO would block whoever opened it: it must be looked at only.
  ASSERT_EQ(::mkfifo((root_ + "/a-fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("missing-target", (root_ + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("self-loop", (root_ + "/self-loop").c_str()), 0);
  ASSERT_EQ(::symlink("gamma", (root_ + "/link-to-gamma").c_str()), 0);

  win::FolderTreeModel model;
  ASSERT_EQ(Labels(model.Roots()), (std::vector<std::string>{"Home", "File System"}));
  win::FolderNode* home = model.Roots()[0].get();
  EXPECT_EQ(home->path, root_);
  ASSERT_TRUE(model.Expand(home));
  EXPECT_EQ(Labels(home->children),
            (std::vector<std::string>{"Alpha", "bad\xEF\xBF\xBDname", "beta", "gamma", "link-to-gamma",
                                      "two\xEF\xBF\xBDlines", std::string(255, 'z')}));
  // The path keeps the bytes the file system has.
  EXPECT_EQ(home->children[1]->path, root_ + "/bad\xFFname");
  EXPECT_EQ(home->children[5]->path, root_ + "/two\nlines");
  // A link to a folder that is not an ancestor opens like the folder.
  Make("gamma/inner");
  EXPECT_TRUE(model.Expand(Child(home, "link-to-gamma")));
  EXPECT_EQ(Labels(Child(home, "link-to-gamma")->children), (std::vector<std::string>{"inner"}));
  // Rows: Home, its seven children with the link's one, File System.
  EXPECT_EQ(model.Rows().size(), 10u);
  model.Collapse(home);
  EXPECT_EQ(model.Rows().size(), 2u);
}

TEST_F(FolderTree, AFolderLinkingToItsAncestorNeverOpensAgain)
{
  Make("a/b");
  ASSERT_EQ(::symlink("..", (root_ + "/a/b/up").c_str()), 0);
  ASSERT_EQ(::symlink(root_.c_str(), (root_ + "/a/b/home").c_str()), 0);
  win::FolderTreeModel model;
  win::FolderNode* home = model.Roots()[0].get();
  ASSERT_TRUE(model.Expand(home));
  win::FolderNode* a = Child(home, "a");
  ASSERT_TRUE(model.Expand(a));
  win::FolderNode* b = Child(a, "b");
  ASSERT_TRUE(model.Expand(b));
  for (const char* name : {"up", "home"}) {
    win::FolderNode* loop = Child(b, name);
    ASSERT_NE(loop, nullptr) << name << " is still shown";
    EXPECT_TRUE(win::FolderTreeModel::IsLoop(loop)) << name;
    EXPECT_TRUE(loop->childless) << name;
    EXPECT_FALSE(model.Expand(loop)) << name;
    EXPECT_TRUE(loop->children.empty()) << name;
  }
  // Nor through a path that runs through the loop.
  bool exact = true;
  EXPECT_EQ(model.Reveal(root_ + "/a/b/up/b/up/b", &exact), Child(b, "up"));
  EXPECT_FALSE(exact);
}

TEST_F(FolderTree, FoldersThatCannotBeReadOrWentAwayShowNoChildren)
{
  Make("gone/below");
  Make("locked/below");
  win::FolderTreeModel model;
  win::FolderNode* home = model.Roots()[0].get();
  ASSERT_TRUE(model.Expand(home));
  std::filesystem::remove_all(root_ + "/gone");
  win::FolderNode* gone = Child(home, "gone");
  EXPECT_FALSE(model.Expand(gone));
  EXPECT_TRUE(gone->childless);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod((root_ + "/locked").c_str(), 0), 0);
    win::FolderTreeModel again;
    ASSERT_TRUE(again.Expand(again.Roots()[0].get()));
    win::FolderNode* locked = Child(again.Roots()[0].get(), "locked");
    EXPECT_TRUE(locked->childless);
    EXPECT_FALSE(again.Expand(locked));
    ::chmod((root_ + "/locked").c_str(), 0700);
  }
}

TEST_F(FolderTree, RevealOpensDownToAFolderOrItsNearestExistingParent)
{
  const std::string deep = Make("one/two/three/four/five");
  Make(".config/app");
  win::FolderTreeModel model;
  struct Case {
    std::string path;
    std::string selected;
    bool exact;
  } cases[] = {
      {deep, deep, true},
      {deep + "/", deep, true},
      {root_ + "/one/./two/../two/three", root_ + "/one/two/three", true},
      {deep + "/missing/more", deep, false},
      {root_ + "/.config/app", root_ + "/.config/app", true}, // named folders are shown even when hidden
      {"/", "/", true},
      {root_, root_, true},
  };
  for (const Case& c : cases) {
    bool exact = !c.exact;
    win::FolderNode* node = model.Reveal(c.path, &exact);
    ASSERT_NE(node, nullptr) << c.path;
    EXPECT_EQ(node->path, c.selected) << c.path;
    EXPECT_EQ(exact, c.exact) << c.path;
    EXPECT_GE(model.RowOf(node), 0) << c.path << " is shown";
  }
  EXPECT_EQ(model.Reveal("relative/path", nullptr), nullptr);
  // Under Home rather than File System, after the hidden folder named
  // before, which stays open.
  EXPECT_EQ(model.RowOf(model.Reveal(deep, nullptr)), 7);
  // Removed after it was listed: its parent.
  std::filesystem::remove_all(root_ + "/one/two/three/four");
  bool exact = true;
  win::FolderNode* parent = model.Reveal(deep, &exact);
  EXPECT_EQ(parent->path, root_ + "/one/two/three");
  EXPECT_FALSE(exact);
  EXPECT_TRUE(parent->children.empty());
}

TEST(FolderPaths, PlainPathResolvesHomeRelativeAndDots)
{
  const std::string home = win::HomeFolder();
  struct Case {
    const char* path;
    const char* base;
    std::string plain;
  } cases[] = {
      {"/a/b", "/x", "/a/b"},
      {"//a///b/", "/x", "/a/b"},
      {"c/d", "/x/y", "/x/y/c/d"},
      {"../c", "/x/y", "/x/c"},
      {"/..", "/x", "/"},
      {"./", "/x/y", "/x/y"},
      {"~", "/x", home},
      {"~/photos", "/x", home == "/" ? "/photos" : home + "/photos"},
      {"~other", "/x", "/x/~other"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::PlainPath(c.path, c.base), c.plain) << c.path;
}

// A tree in a window of its own, driven by mouse and keys.
class FolderTreeControl : public Folders {
protected:
  void SetUp() override
  {
    Folders::SetUp();
    for (int i = 0; i < 30; ++i)
      Make("f" + std::to_string(10 + i) + "/sub");
    win::RegisterFolderTreeClass();
    parent_ = CreateRecorded(log_, WS_POPUP | WS_VISIBLE);
    SetWindowPos(parent_, nullptr, 0, 0, 300, 300, SWP_NOZORDER);
    tree_ = CreateWindowEx(WS_EX_CLIENTEDGE, kFolderTreeClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 250,
                           200, parent_, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(7)), nullptr, nullptr);
    SetFocus(tree_);
    PumpAll();
  }
  void TearDown() override
  {
    DestroyWindow(parent_);
    PumpAll();
    Folders::TearDown();
  }
  std::string Selected()
  {
    std::string path;
    SendMessage(tree_, FTM_GETPATH, 0, reinterpret_cast<LPARAM>(&path));
    return path;
  }
  int Changes()
  {
    return static_cast<int>(std::count_if(log_.log.begin(), log_.log.end(), [](const Received& r) {
      return r.message == WM_COMMAND && HIWORD(r.wParam) == FTN_SELCHANGE && LOWORD(r.wParam) == 7;
    }));
  }
  void Select(std::string path) { SendMessage(tree_, FTM_SELECTPATH, 0, reinterpret_cast<LPARAM>(&path)); }
  // A point in row `row` (0 at the top of the client area), `x` in.
  POINT RowPoint(int row, int x)
  {
    POINT p{x, row * RowHeight() + RowHeight() / 2};
    ClientToScreen(tree_, &p);
    return p;
  }
  // As the tree sizes its rows for its font.
  int RowHeight()
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    SelectObject(dc, old);
    DeleteDC(dc);
    return std::max(18, static_cast<int>(metrics.tmHeight) + 4);
  }
  void Click(POINT p, bool twice = false)
  {
    win::InjectMouseMove(p);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      win::InjectMouseButton(win::MouseButton::Left, true);
      win::InjectMouseButton(win::MouseButton::Left, false);
    }
    PumpAll();
  }

  Recorder log_;
  HWND parent_ = nullptr;
  HWND tree_ = nullptr;
};

TEST_F(FolderTreeControl, KeysMoveOpenAndClose)
{
  Select(root_);
  EXPECT_EQ(Selected(), root_);
  EXPECT_EQ(Changes(), 1);
  RECT client{};
  GetClientRect(tree_, &client);
  // A page moves by the rows shown less one.
  const int page = client.bottom / RowHeight() - 1;
  const std::string pageDown = root_ + "/f" + std::to_string(10 + page - 1);
  struct Step {
    WORD key;
    std::string selected;
  } steps[] = {
      {VK_RIGHT, root_},              // opens Home
      {VK_RIGHT, root_ + "/f10"},     // steps in
      {VK_DOWN, root_ + "/f11"},      //
      {VK_RIGHT, root_ + "/f11"},     // opens f11
      {VK_DOWN, root_ + "/f11/sub"},  //
      {VK_LEFT, root_ + "/f11"},      // to the parent
      {VK_LEFT, root_ + "/f11"},      // closes it
      {VK_DOWN, root_ + "/f12"},      // past its hidden child
      {VK_END, "/"},                  //
      {VK_HOME, root_},               //
      {VK_NEXT, pageDown},            //
      {VK_PRIOR, root_},              //
      {VK_UP, root_},                 // stays at the top
  };
  for (const Step& step : steps) {
    Press(step.key);
    EXPECT_EQ(Selected(), step.selected) << "after key " << step.key;
  }
  // The selection is scrolled into view: Home, its thirty folders and File
  // System make 32 rows, more than the tree shows.
  Press(VK_END);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(tree_, SB_VERT, &info);
  EXPECT_EQ(info.nMax, 31);
  EXPECT_LT(info.nPage, 32u);
  EXPECT_EQ(info.nPos + static_cast<int>(info.nPage), 32);
  Press(VK_HOME);
  GetScrollInfo(tree_, SB_VERT, &info);
  EXPECT_EQ(info.nPos, 0);
}

TEST_F(FolderTreeControl, ClicksSelectTheExpanderAndDoubleClicksOpen)
{
  Select(root_ + "/f10");
  Press(VK_HOME);
  ASSERT_EQ(Selected(), root_);
  // Rows: Home (open), f10 .. f39.
  Click(RowPoint(2, 60));
  EXPECT_EQ(Selected(), root_ + "/f11");
  // The expander of f11 (one level in) opens it without selecting.
  Click(RowPoint(2, 2 + 16 + 8));
  Click(RowPoint(3, 80));
  EXPECT_EQ(Selected(), root_ + "/f11/sub");
  // The expander again closes it, and the selection inside goes to it.
  Click(RowPoint(2, 2 + 16 + 8));
  EXPECT_EQ(Selected(), root_ + "/f11");
  // A double click opens a folder.
  AdvanceTestClock(1000);
  Click(RowPoint(4, 80), true);
  EXPECT_EQ(Selected(), root_ + "/f13");
  Press(VK_DOWN);
  EXPECT_EQ(Selected(), root_ + "/f13/sub");
  // Below the last row nothing changes.
  SendMessage(tree_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA * 20)), 0);
  PumpAll();
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(tree_, SB_VERT, &info);
  EXPECT_GT(info.nPos, 0);
}

} // namespace
