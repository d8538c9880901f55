// The folder tree and the folder browser over folders made by the tests, with
// $HOME pointed at them: what the tree lists and leaves out, links back to
// an ancestor, folders that go away, the tree's mouse, keys and typing; the
// browser's callback, subclassing, selection, edit box, refusals and
// answers, driven with injected input.
#include "FolderBrowserScene.h"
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
#include <random>
#include <set>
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

// Names of random bytes: every one listed under a readable label, and its
// path reaching the folder itself.
TEST_F(FolderTree, RandomNamesAreListedReadablyWithTheirOwnBytes)
{
  std::mt19937 random(35);
  std::set<std::string> made;
  while (made.size() < 200) {
    std::string name(1 + random() % 40, '\0');
    for (char& c : name) {
      do
        c = static_cast<char>(random() % 256);
      while (c == '/' || c == '\0');
    }
    if (name[0] == '.' || !std::filesystem::create_directory(root_ + "/" + name))
      continue;
    made.insert(name);
  }
  win::FolderTreeModel model;
  win::FolderNode* home = model.Roots()[0].get();
  ASSERT_TRUE(model.Expand(home));
  ASSERT_EQ(home->children.size(), made.size());
  for (const auto& child : home->children) {
    EXPECT_EQ(win::ReadableName(child->label), child->label) << "valid UTF-8 without control characters";
    EXPECT_EQ(made.count(child->path.substr(root_.size() + 1)), 1u);
    struct stat info {};
    EXPECT_EQ(::stat(child->path.c_str(), &info), 0);
  }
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
    MakeFolders();
    win::RegisterFolderTreeClass();
    parent_ = CreateRecorded(log_, WS_POPUP | WS_VISIBLE);
    SetWindowPos(parent_, nullptr, 0, 0, 300, 300, SWP_NOZORDER);
    tree_ = CreateWindowEx(WS_EX_CLIENTEDGE, kFolderTreeClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 250, 200,
                           parent_, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(7)), nullptr, nullptr);
    SetFocus(tree_);
    PumpAll();
  }
  void TearDown() override
  {
    DestroyWindow(parent_);
    PumpAll();
    Folders::TearDown();
  }
  virtual void MakeFolders()
  {
    for (int i = 0; i < 30; ++i)
      Make("f" + std::to_string(10 + i) + "/sub");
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
      {VK_RIGHT, root_},             // opens Home
      {VK_RIGHT, root_ + "/f10"},    // steps in
      {VK_DOWN, root_ + "/f11"},     //
      {VK_RIGHT, root_ + "/f11"},    // opens f11
      {VK_DOWN, root_ + "/f11/sub"}, //
      {VK_LEFT, root_ + "/f11"},     // to the parent
      {VK_LEFT, root_ + "/f11"},     // closes it
      {VK_DOWN, root_ + "/f12"},     // past its hidden child
      {VK_END, "/"},                 //
      {VK_HOME, root_},              //
      {VK_NEXT, pageDown},           //
      {VK_PRIOR, root_},             //
      {VK_UP, root_},                // stays at the top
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

// Names that share their starts, in both cases and beyond ASCII, as the
// tree sorts them: Temp, test, tmp (with "inner"), tmpfs, Tools, Zoo, Äpfel,
// Öl, ärger, Ελλάδα, Ωmega.
class FolderTreeTyping : public FolderTreeControl {
protected:
  void MakeFolders() override
  {
    for (const char* name : {"tmp/inner", "tmpfs", "Temp", "test", "Tools", "Zoo", "\xC3\x84pfel", "\xC3\xA4rger",
                             "\xC3\x96l", "\xCE\xA9mega", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1"})
      Make(name);
  }
  // Types `text` one character at a time, as the keyboard brings it.
  void Type(std::string_view text)
  {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = pos + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
      if (text[pos] == '\b')
        Press(VK_BACK);
      else
        Press(0xBD, {}, text.substr(pos, end - pos));
      pos = end;
    }
  }
  TestClock clock_;
};

TEST_F(FolderTreeTyping, TypedLettersFindTheNextShownFolderByItsStart)
{
  Select(root_);
  Press(VK_RIGHT); // opens Home
  ASSERT_EQ(Selected(), root_);
  const std::string ae = "\xC3\xA4";
  const std::string upperAe = "\xC3\x84";
  const std::string hellas = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";
  struct Step {
    DWORD pause; // before typing
    std::string typed;
    std::string selected; // below the home folder; "/" for File System
  } steps[] = {
      {0, "t", "Temp"},                   // the first after the selection
      {0, "m", "tmp"},                    // "tm" moves on to a match
      {0, "p", "tmp"},                    // "tmp" keeps it
      {1000, "f", "tmpfs"},               // a second is no pause yet
      {1001, "T", "Tools"},               // a longer one starts over
      {0, "t", "Temp"},                   // "tt": the next "t" item, from the top
      {0, "t", "test"},                   //
      {0, "T", "tmp"},                    // "tttt", case aside
      {1001, "to", "Tools"},              //
      {0, "\b", "Tools"},                 // Backspace starts over...
      {0, "t", "Temp"},                   // ...so this is a first "t" again
      {0, "q", "Temp"},                   // no match: the selection stays
      {1001, ae, upperAe + "pfel"},       // letters beyond ASCII, case aside
      {0, ae, ae + "rger"},               //
      {1001, upperAe + "R", ae + "rger"}, //
      {1001, "\xC3\xB6", "\xC3\x96l"},    //
      {1001, "\xCF\x89", "\xCE\xA9mega"}, // Greek
      {1001, "\xCE\xB5\xCE\xBB", hellas}, //
      {1001, "F", "/"},                   // File System by its name
      {1001, "h", ""},                    // wrapping to Home
      {1001, "tmp", "tmp"},               //
      {0, "+", "tmp"},                    // opens it
      {0, "i", "tmp/inner"},              // its folders are shown now
  };
  for (const Step& step : steps) {
    if (step.pause)
      AdvanceTestClock(step.pause);
    Type(step.typed);
    const std::string expected = step.selected == "/"    ? "/"
                                 : step.selected.empty() ? root_
                                                         : root_ + "/" + step.selected;
    EXPECT_EQ(Selected(), expected) << "after typing \"" << step.typed << "\"";
  }
}

TEST_F(FolderTreeTyping, KeysAndClicksThatMoveTheSelectionStartOver)
{
  Select(root_);
  Press(VK_RIGHT);
  Type("to");
  ASSERT_EQ(Selected(), root_ + "/Tools");
  Press(VK_UP);
  ASSERT_EQ(Selected(), root_ + "/tmpfs");
  Type("o"); // "too" would have been Tools; no folder starts with "o"
  EXPECT_EQ(Selected(), root_ + "/tmpfs");
  AdvanceTestClock(1001);
  Type("z");
  ASSERT_EQ(Selected(), root_ + "/Zoo");
  Click(RowPoint(1, 60));
  ASSERT_EQ(Selected(), root_ + "/Temp");
  Type("o"); // "zo" would have been Zoo
  EXPECT_EQ(Selected(), root_ + "/Temp");
}

using FolderBrowser = Folders;

TEST_F(FolderBrowser, TheCallbackAndASubclassSeeOkFromTheButtonAndFromEnterFirst)
{
  const std::string photos = Make("Photos");
  for (bool byEnter : {false, true}) {
    const folder_scene::Result result = folder_scene::Browse(
        nullptr, BIF_RETURNONLYFSDIRS,
        [&](HWND dialog) {
          EXPECT_NE(GetDlgItem(dialog, kFolderTreeId), nullptr);
          EXPECT_NE(GetDlgItem(dialog, IDOK), nullptr);
          EXPECT_NE(GetDlgItem(dialog, IDCANCEL), nullptr);
          folder_scene::SetSelection(dialog, photos);
        },
        [&](HWND dialog) {
          if (byEnter)
            folder_scene::Key(VK_RETURN);
          else
            folder_scene::ClickAt(dialog, IDOK);
        });
    EXPECT_EQ(folder_scene::tInitCalls, 1);
    EXPECT_EQ(folder_scene::tData, 42);
    EXPECT_FALSE(folder_scene::tShownAtInit);
    ASSERT_EQ(folder_scene::tOks.size(), 1u) << (byEnter ? "Enter" : "the button");
    EXPECT_TRUE(folder_scene::tOks[0].dialogShown) << "the subclass hears OK before the dialog ends";
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.path, photos);
    EXPECT_EQ(result.name, "Photos");
  }
}

TEST_F(FolderBrowser, ACheckBoxInTheRoomLeftOfOkKeepsTheUsersState)
{
  struct Case {
    bool initial;
    bool click;
    bool expected;
  } cases[] = {{false, true, true}, {true, true, false}, {true, false, true}, {false, false, false}};
  for (const Case& c : cases) {
    RECT box{}, tree{}, ok{};
    const folder_scene::Result result = folder_scene::Browse(
        nullptr, BIF_RETURNONLYFSDIRS,
        [&](HWND dialog) {
          tree = folder_scene::ChildRect(dialog, kFolderTreeId);
          ok = folder_scene::ChildRect(dialog, IDOK);
          folder_scene::AddRecursiveCheckBox(dialog, c.initial);
          box = folder_scene::ChildRect(dialog, folder_scene::kRecursiveId);
        },
        [&](HWND dialog) {
          if (c.click) {
            folder_scene::ClickAt(dialog, folder_scene::kRecursiveId);
            PumpAll();
          }
          folder_scene::ClickAt(dialog, IDOK);
        });
    EXPECT_TRUE(result.chosen);
    ASSERT_EQ(folder_scene::tOks.size(), 1u);
    EXPECT_EQ(folder_scene::tOks[0].checked, c.expected) << c.initial << c.click;
    // The room is there: under the tree, left of OK, with some width.
    EXPECT_GE(ok.top, tree.bottom);
    EXPECT_GE(ok.left - tree.left, 120);
    EXPECT_EQ(box.right, ok.left);
  }
}

TEST_F(FolderBrowser, SetSelectionOpensDownToTheFolderAndShowsIt)
{
  for (int i = 0; i < 40; ++i)
    Make("a" + std::to_string(10 + i));
  const std::string deep = Make("a49/l1/l2/l3/l4");
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  std::string selected;
  const folder_scene::Result result = folder_scene::Browse(
      nullptr, BIF_RETURNONLYFSDIRS, [&](HWND dialog) { folder_scene::SetSelection(dialog, deep); },
      [&](HWND dialog) {
        GetScrollInfo(GetDlgItem(dialog, kFolderTreeId), SB_VERT, &info);
        selected = folder_scene::TreeSelection(dialog);
        folder_scene::ClickAt(dialog, IDOK);
      });
  EXPECT_EQ(selected, deep);
  EXPECT_EQ(result.path, deep);
  EXPECT_EQ(result.name, "l4");
  // Rows: Home, a10 .. a49, l1 .. l4 (row 44), File System.
  EXPECT_EQ(info.nMax, 45);
  EXPECT_LE(info.nPos, 44);
  EXPECT_GT(info.nPos + static_cast<int>(info.nPage), 44);
}

TEST_F(FolderBrowser, ARemovedFolderSelectsItsParent)
{
  const std::string kept = Make("kept");
  const std::string gone = Make("kept/gone/deeper");
  // An item list is only made by the dialog: the first browse gives one.
  BROWSEINFO info;
  win::AnswerNextFolderBrowser(gone, true);
  PIDLIST_ABSOLUTE list = SHBrowseForFolder(&info);
  ASSERT_NE(list, nullptr);
  std::filesystem::remove_all(kept + "/gone");
  const folder_scene::Result byPath = folder_scene::Browse(
      nullptr, BIF_RETURNONLYFSDIRS, [&](HWND dialog) { folder_scene::SetSelection(dialog, gone); },
      [&](HWND dialog) { folder_scene::ClickAt(dialog, IDOK); });
  EXPECT_EQ(byPath.path, kept);
  const folder_scene::Result byList = folder_scene::Browse(
      nullptr, BIF_RETURNONLYFSDIRS,
      [&](HWND dialog) { SendMessage(dialog, BFFM_SETSELECTION, FALSE, reinterpret_cast<LPARAM>(list)); },
      [&](HWND dialog) { folder_scene::ClickAt(dialog, IDOK); });
  EXPECT_EQ(byList.path, kept);
  LPMALLOC allocator = nullptr;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  allocator->Free(list);
  allocator->Release();
}

TEST_F(FolderBrowser, TheEditBoxTakesATypedFolderThatDoesNotExistYet)
{
  const std::string photos = Make("Photos");
  struct Case {
    std::string typed;
    std::string expected;
  } cases[] = {
      {root_ + "/Output/2024", root_ + "/Output/2024"},
      {"web/out", photos + "/web/out"}, // relative to the selection
      {"~/Gallery", root_ + "/Gallery"},
      {root_ + "/Photos/", photos}, // an existing one, as typed
  };
  for (const Case& c : cases) {
    std::string shown;
    DWORD style = 0;
    const folder_scene::Result result = folder_scene::Browse(
        nullptr, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX,
        [&](HWND dialog) { folder_scene::SetSelection(dialog, photos); },
        [&](HWND dialog) {
          char text[MAX_PATH] = "";
          GetDlgItemText(dialog, 14148, text, sizeof text);
          shown = text;
          style = static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE));
          SetDlgItemText(dialog, 14148, c.typed.c_str());
          folder_scene::ClickAt(dialog, IDOK);
        });
    EXPECT_EQ(shown, photos) << "the edit box shows the selection";
    EXPECT_TRUE(style & WS_THICKFRAME) << "the dialog can be resized";
    EXPECT_TRUE(result.chosen) << c.typed;
    EXPECT_EQ(result.path, c.expected) << c.typed;
    EXPECT_FALSE(std::filesystem::exists(root_ + "/Output")) << "nothing is made";
  }
  // The helper for callers' tests types what does not exist.
  win::AnswerNextFolderBrowser(root_ + "/Made/Later", true);
  const folder_scene::Result driven =
      folder_scene::Browse(nullptr, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX, nullptr, nullptr);
  EXPECT_EQ(driven.path, root_ + "/Made/Later");
}

TEST_F(FolderBrowser, ResizingMovesTheControlsAlong)
{
  RECT before{}, after{}, treeBefore{}, treeAfter{};
  folder_scene::Browse(nullptr, BIF_NEWDIALOGSTYLE | BIF_EDITBOX, nullptr, [&](HWND dialog) {
    before = folder_scene::ChildRect(dialog, IDOK);
    treeBefore = folder_scene::ChildRect(dialog, kFolderTreeId);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 50,
                 SWP_NOMOVE | SWP_NOZORDER);
    after = folder_scene::ChildRect(dialog, IDOK);
    treeAfter = folder_scene::ChildRect(dialog, kFolderTreeId);
    folder_scene::ClickAt(dialog, IDCANCEL);
  });
  EXPECT_EQ(after.left - before.left, 100);
  EXPECT_EQ(after.top - before.top, 50);
  EXPECT_EQ(treeAfter.right - treeBefore.right, 100);
  EXPECT_EQ(treeAfter.bottom - treeBefore.bottom, 50);
}

TEST_F(FolderBrowser, PathsTooLongAndFoldersThatWentAwayAreRefusedInTheDialog)
{
  // Five names of 59 bytes make a path of about 300 bytes below the home.
  std::string relative;
  for (int i = 0; i < 5; ++i)
    relative += (i ? "/" : "") + std::string(59, static_cast<char>('a' + i));
  const std::string tooLong = Make(relative);
  ASSERT_GE(tooLong.size(), static_cast<std::size_t>(MAX_PATH));
  const std::string shortOne = Make("short");
  const std::string vanishing = Make("short/vanishing");
  struct Case {
    const char* what;
    UINT flags;
    std::string select;
    std::string type;
    // Removed once the dialog shows.
    std::string remove;
    const char* complaint;
    // What a second OK after the complaint gives.
    std::string then;
  } cases[] = {
      {"too long", BIF_RETURNONLYFSDIRS, tooLong, "", "", "too long", tooLong},
      {"too long, typed", BIF_NEWDIALOGSTYLE | BIF_EDITBOX, shortOne, tooLong + "/more", "", "too long", ""},
      {"gone", BIF_RETURNONLYFSDIRS, vanishing, "", vanishing, "no longer exists", shortOne},
      {"a file", BIF_NEWDIALOGSTYLE | BIF_EDITBOX, shortOne, root_ + "/file.txt", "", "is not a folder", ""},
  };
  std::fclose(std::fopen((root_ + "/file.txt").c_str(), "w"));
  for (const Case& c : cases) {
    HWND shown = nullptr;
    int oks = 0;
    folder_scene::Boxes boxes([&](const MessageBoxRequest& request) {
      EXPECT_EQ(request.owner, shown) << "the dialog owns its message";
      // After the complaint: OK again, or Cancel when that would be refused
      // again.
      PostMessage(shown, WM_COMMAND, c.then.size() < MAX_PATH && !c.then.empty() ? IDOK : IDCANCEL, 0);
      ++oks;
    });
    const folder_scene::Result result = folder_scene::Browse(
        nullptr, c.flags, [&](HWND dialog) { folder_scene::SetSelection(dialog, c.select); },
        [&](HWND dialog) {
          shown = dialog;
          if (!c.type.empty())
            SetDlgItemText(dialog, 14148, c.type.c_str());
          if (!c.remove.empty())
            std::filesystem::remove_all(c.remove);
          folder_scene::ClickAt(dialog, IDOK);
        });
    ASSERT_EQ(boxes.texts.size(), 1u) << c.what;
    EXPECT_NE(boxes.texts[0].find(c.complaint), std::string::npos) << boxes.texts[0];
    const bool chosenAfter = !c.then.empty() && c.then.size() < MAX_PATH;
    EXPECT_EQ(result.chosen, chosenAfter) << c.what;
    if (chosenAfter) {
      EXPECT_EQ(result.path, c.then) << c.what;
    }
  }
}

TEST_F(FolderBrowser, CancelEscTheCloseBoxAndQuitAnswerNothing)
{
  const std::string photos = Make("Photos");
  using Act = std::function<void(HWND)>;
  const std::pair<const char*, Act> cases[] = {
      {"Cancel", [](HWND dialog) { folder_scene::ClickAt(dialog, IDCANCEL); }},
      {"Esc", [](HWND) { folder_scene::Key(VK_ESCAPE); }},
      {"close box", [](HWND dialog) { SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"quit", [](HWND) { PostQuitMessage(3); }},
  };
  for (const auto& [what, act] : cases) {
    const folder_scene::Result result = folder_scene::Browse(
        nullptr, BIF_RETURNONLYFSDIRS, [&](HWND dialog) { folder_scene::SetSelection(dialog, photos); }, act);
    EXPECT_EQ(folder_scene::tActs, 1) << what;
    EXPECT_FALSE(result.chosen) << what;
    EXPECT_EQ(result.path, "") << what;
    EXPECT_EQ(result.name, "untouched") << what;
    EXPECT_TRUE(folder_scene::tOks.empty()) << what;
  }
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT)) << "the quit is posted again";
  EXPECT_EQ(msg.wParam, 3u);
  char path[MAX_PATH] = "x";
  EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));
  EXPECT_STREQ(path, "");
  EXPECT_EQ(SHBrowseForFolder(nullptr), nullptr);
}

TEST_F(FolderBrowser, TheOwnersTopLevelWindowIsDisabledWhileItShows)
{
  Recorder log;
  HWND owner = CreateRecorded(log, WS_POPUP | WS_CAPTION | WS_VISIBLE);
  HWND child = CreateRecorded(log, WS_CHILD | WS_VISIBLE, owner, 5);
  bool enabledWhileShown = true;
  HWND dialogOwner = nullptr;
  folder_scene::Browse(child, BIF_RETURNONLYFSDIRS, nullptr, [&](HWND dialog) {
    enabledWhileShown = IsWindowEnabled(owner) != FALSE;
    dialogOwner = GetWindow(dialog, GW_OWNER);
    folder_scene::ClickAt(dialog, IDCANCEL);
  });
  EXPECT_FALSE(enabledWhileShown);
  EXPECT_EQ(dialogOwner, owner);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
  PumpAll();
}

} // namespace
