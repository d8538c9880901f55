// A folder browser wrapper made the way the program makes its own: an object
// that subclasses the dialog from the callback, adds a "Recursive" check box
// in mode 2, preselects its folder and reads the box in its OK handler,
// driven by the test helper that selects a folder and clicks OK or Cancel.
#include "../win/WinTestSupport.h"

#include "platform/afx/Wnd.h"
#include "platform/win/FolderBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace win_test;

namespace {

// Shared by the code that creates the check box, the OK handler that reads it and the test that
// looks for it.
constexpr int kRecursiveId = 1911;

// The caller sets recursive before Browse and reads it back afterwards. In between, the object is
// the dialog's subclass, so the OK command reaches OnOK through the message map before the
// dialog's own procedure has closed anything.
class CTestFolderBrowser : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    // Built on the first call and chained to CWnd's map, so messages without an entry here are
    // still looked up there.
    static const MessageMap map{
        &CWnd::ClassMessageMap(),
        {CommandEntry(IDOK, &CTestFolderBrowser::OnOK)},
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  bool Browse(CWnd* owner, std::string& folder, const std::string& title, int mode)
  {
    char name[MAX_PATH] = "";
    BROWSEINFO info;
    info.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
    info.pszDisplayName = name;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | (mode == 4 ? BIF_NEWDIALOGSTYLE | BIF_EDITBOX : 0);
    info.lpfn = &Callback;
    info.lParam = reinterpret_cast<LPARAM>(this);
    // Callback runs inside SHBrowseForFolder and reads both members, so they must be set before
    // that call.
    initial_ = folder;
    mode_ = mode;
    // Cancel gives a null list, and the caller's folder keeps its value.
    PIDLIST_ABSOLUTE list = SHBrowseForFolder(&info);
    if (!list)
      return false;
    char path[MAX_PATH];
    const bool chosen = SHGetPathFromIDList(list, path) != FALSE;
    if (chosen)
      folder = path;
    LPMALLOC allocator = nullptr;
    // The caller owns the returned list and must free it with the shell's allocator, whether or
    // not a path came out of it. Release then gives back the reference SHGetMalloc handed over.
    if (SHGetMalloc(&allocator) == S_OK) {
      allocator->Free(list);
      allocator->Release();
    }
    return chosen;
  }

  bool recursive = false;
  int oks = 0;
  // Kept apart from m_hWnd so that a test can still ask about the window once the subclass has let
  // go of it.
  HWND dialog = nullptr;

private:
  // The shell takes a plain function pointer, so the object travels as lParam and comes back in
  // data.
  static int Callback(HWND window, UINT message, LPARAM, LPARAM data)
  {
    if (message != BFFM_INITIALIZED)
      return 0;
    auto* self = reinterpret_cast<CTestFolderBrowser*>(data);
    self->dialog = window;
    // Must come before AddRecursiveCheckbox, which finds the dialog through m_hWnd.
    self->SubclassWindow(window);
    if (self->mode_ == 2)
      self->AddRecursiveCheckbox();
    ::SendMessage(window, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(self->initial_.c_str()));
    return 0;
  }

  void AddRecursiveCheckbox()
  {
    // GetWindowRect answers in screen coordinates while a child is placed in its parent's client
    // area. Mapping two points converts both corners of each rectangle. With the tree's left edge
    // at 10 and OK's at 200, the box is 190 wide and stands level with the button.
    RECT tree{}, ok{};
    ::GetWindowRect(::GetDlgItem(m_hWnd, kFolderTreeId), &tree);
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDOK), &ok);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&tree), 2);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&ok), 2);
    HWND box = ::CreateWindowEx(0, "Button", "Recursive", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, tree.left, ok.top,
                                ok.left - tree.left, ok.bottom - ok.top, m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kRecursiveId)), nullptr, nullptr);
    ::SendMessage(box, WM_SETFONT, ::SendDlgItemMessage(m_hWnd, kFolderTreeId, WM_GETFONT, 0, 0), FALSE);
    ::CheckDlgButton(m_hWnd, kRecursiveId, recursive ? BST_CHECKED : BST_UNCHECKED);
  }

  void OnOK()
  {
    // The box has to be read while the dialog still exists. Default then passes the command on to
    // the dialog's own procedure, which ends it.
    ++oks;
    if (mode_ == 2)
      recursive = ::IsDlgButtonChecked(m_hWnd, kRecursiveId) == BST_CHECKED;
    Default();
  }

  std::string initial_;
  int mode_ = 0;
};

class FolderBrowserWrapper : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/qx-browse-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/Photos/2024");
    ResetInput();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

TEST_F(FolderBrowserWrapper, OkAndCancelThroughTheSubclassInModeTwo)
{
  struct Case {
    bool ok;
    bool recursiveBefore;
  } cases[] = {{true, true}, {true, false}, {false, true}};
  for (const Case& c : cases) {
    CTestFolderBrowser browser;
    browser.recursive = c.recursiveBefore;
    std::string folder = root_ + "/Photos";
    // Arranged beforehand, since Browse does not return until the dialog has closed.
    win::AnswerNextFolderBrowser(root_ + "/Photos/2024", c.ok);
    EXPECT_EQ(browser.Browse(nullptr, folder, "Add Images", 2), c.ok);
    // For {false, true} the folder stays at Photos and OnOK never runs, although the helper was
    // given Photos/2024.
    EXPECT_EQ(folder, c.ok ? root_ + "/Photos/2024" : root_ + "/Photos");
    EXPECT_EQ(browser.oks, c.ok ? 1 : 0);
    // The box opened in the caller's state and nobody changed it.
    EXPECT_EQ(browser.recursive, c.recursiveBefore);
    EXPECT_EQ(browser.GetSafeHwnd(), nullptr) << "the subclass was let go with the window";
    EXPECT_FALSE(::IsWindow(browser.dialog));
  }
}

TEST_F(FolderBrowserWrapper, ModeFourTakesATypedNewFolderAndTheObjectMayGoAtOnce)
{
  auto browser = std::make_unique<CTestFolderBrowser>();
  std::string folder = root_ + "/Photos";
  // SetUp makes no Output folder, so this path can't come from a folder that was already in the
  // tree.
  win::AnswerNextFolderBrowser(root_ + "/Output/web", true);
  EXPECT_TRUE(browser->Browse(nullptr, folder, "Select Directory", 4));
  EXPECT_EQ(folder, root_ + "/Output/web");
  EXPECT_EQ(::GetDlgItem(browser->dialog, kRecursiveId), nullptr);
  // Copied out because the object holding the handle is about to be deleted.
  const HWND dialog = browser->dialog;
  // Destroyed right after the call: it holds no window to touch.
  browser.reset();
  EXPECT_FALSE(::IsWindow(dialog));
  // Handles whatever is still queued now that the object is gone.
  PumpAll();
}

} // namespace
