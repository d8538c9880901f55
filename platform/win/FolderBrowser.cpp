/*
 * Runs a modal folder picker around a folder tree and returns the picked folder as a
 * heap-allocated item list. SHBrowseForFolder keeps a Browser on its stack and passes it through
 * WM_INITDIALOG; OnInit stores it as a window property, where the procedure finds it for later
 * messages. OK goes through FolderToTake, which either yields the path that ends the dialog or
 * keeps it open. The caller reads the path with SHGetPathFromIDList and frees the list through the
 * allocator from SHGetMalloc. A thread-local answer lets a test drive the same dialog with
 * injected mouse input.
 */
#include "platform/win/FolderBrowser.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/DialogControls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/FolderTree.h"
#include "platform/win/ModalOwner.h"
#include "platform/win/User.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

// Opaque to callers, since the header only declares it. SHBrowseForFolder creates it with new and
// ShellAllocator::Free deletes it.
struct ITEMIDLIST {
  std::string path;
};

namespace {

constexpr const char kCaption[] = "Select Folder";
constexpr int kTitleId = 0xFFFF;
constexpr int kEditLabelId = 14147;
constexpr int kEditId = 14148;

// The layout, in pixels.
constexpr int kMargin = 12;
constexpr int kGap = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kEditHeight = 23;
constexpr int kClassicWidth = 340;
constexpr int kClassicTreeHeight = 260;
constexpr int kEditModeWidth = 420;
constexpr int kEditModeTreeHeight = 300;

// The state of one run of the dialog. It outlives the window's use of it because SHBrowseForFolder
// does not return before the modal loop ends.
struct Browser {
  const BROWSEINFO* info = nullptr;
  bool editMode = false;
  int titleHeight = 0;
  // The edit box holds what the user typed rather than the selection.
  bool typed = false;
  // Set while the code itself writes the edit box, so the EN_CHANGE this raises does not count as
  // typing.
  bool settingEdit = false;
  std::string chosen;
};

constexpr const char kBrowserProperty[] = "QuillixFolderBrowser";

// Null until OnInit has set the property and again after WM_DESTROY; the procedure leaves messages
// alone in that time.
Browser* BrowserOf(HWND dialog)
{
  return static_cast<Browser*>(GetProp(dialog, kBrowserProperty));
}

// What the next browser of this thread does by itself, for tests.
struct Answer {
  std::string path;
  bool ok;
};
// Filled by AnswerNextFolderBrowser and emptied when the drive message arrives, so one answer
// serves one browser.
thread_local std::optional<Answer> tNextAnswer;

// A registered number cannot collide with the WM_USER range that BFFM_SETSELECTION and subclassing
// callers use.
UINT DriveMessage()
{
  static const UINT message = RegisterWindowMessage("QuillixFolderBrowserDrive");
  return message;
}

// Measures on a memory DC, which needs no window. With a 16 pixel line, an empty title still gets
// 16 and a five-line one of 80 is cut to 48. The result is kept for the dialog's life; resizing
// does not measure again.
int TitleHeight(const char* title, int width)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, win::DialogFont());
  RECT one{0, 0, width, 0};
  DrawText(dc, "Ag", -1, &one, DT_CALCRECT | DT_SINGLELINE);
  RECT text{0, 0, width, 0};
  if (title && *title)
    DrawText(dc, title, -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteDC(dc);
  // At most three lines: a longer title is cut rather than pushing the tree
  // off the dialog.
  const int line = std::max<int>(1, one.bottom - one.top);
  return std::clamp<int>(text.bottom - text.top, line, 3 * line);
}

// Sizes stop at 0 because a very small client area makes the computed ones negative: a width of 0
// gives an inner width of -24.
void Place(HWND dialog, int id, int x, int y, int width, int height)
{
  if (HWND control = GetDlgItem(dialog, id))
    SetWindowPos(control, nullptr, x, y, std::max(0, width), std::max(0, height), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Puts the controls where they belong in a client area of this size.
void LayOut(HWND dialog, const Browser& browser, int width, int height)
{
  // Works from the bottom and right edges inwards, so the tree takes up what is left. At 340 wide,
  // Cancel starts at 253 and OK at 172.
  const int inner = width - 2 * kMargin;
  Place(dialog, kTitleId, kMargin, kMargin, inner, browser.titleHeight);
  const int buttonsTop = height - kMargin - kButtonHeight;
  const int cancelLeft = width - kMargin - kButtonWidth;
  const int okLeft = cancelLeft - kButtonGap - kButtonWidth;
  Place(dialog, IDOK, okLeft, buttonsTop, kButtonWidth, kButtonHeight);
  Place(dialog, IDCANCEL, cancelLeft, buttonsTop, kButtonWidth, kButtonHeight);
  const int treeTop = kMargin + browser.titleHeight + kGap;
  int treeBottom = buttonsTop - kMargin;
  if (browser.editMode) {
    const int editTop = buttonsTop - kMargin - kEditHeight;
    constexpr int kLabelWidth = 48;
    Place(dialog, kEditLabelId, kMargin, editTop + 4, kLabelWidth, kEditHeight - 4);
    Place(dialog, kEditId, kMargin + kLabelWidth, editTop, inner - kLabelWidth, kEditHeight);
    treeBottom = editTop - kGap;
  }
  Place(dialog, kFolderTreeId, kMargin, treeTop, inner, treeBottom - treeTop);
}

// Sizes the dialog around a client area and centres it over its owner (or
// the work area), inside the work area.
void SizeAndCentre(HWND dialog, int clientWidth, int clientHeight)
{
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLong(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  win::PlaceOverOwner(dialog, GetWindow(dialog, GW_OWNER), width, height);
}

std::string Selection(HWND dialog)
{
  std::string path;
  SendDlgItemMessage(dialog, kFolderTreeId, FTM_GETPATH, 0, reinterpret_cast<LPARAM>(&path));
  return path;
}

std::string EditText(HWND dialog)
{
  return win::WindowTextOf(GetDlgItem(dialog, kEditId));
}

// Drops whatever was typed, so OK takes the tree's selection again. The guard relies on EN_CHANGE
// arriving before SetDlgItemText returns.
void ShowSelectionInEdit(HWND dialog, Browser& browser)
{
  if (!browser.editMode)
    return;
  browser.settingEdit = true;
  SetDlgItemText(dialog, kEditId, Selection(dialog).c_str());
  browser.settingEdit = false;
  browser.typed = false;
}

void Complain(HWND dialog, const std::string& text)
{
  MessageBox(dialog, text.c_str(), kCaption, MB_OK | MB_ICONWARNING);
}

// The folder OK takes, or nothing when the dialog has to stay open.
std::optional<std::string> FolderToTake(HWND dialog, Browser& browser)
{
  const std::string selected = Selection(dialog);
  std::string path = selected;
  if (browser.editMode && browser.typed) {
    // A typed path is resolved against the selection: "new" under "/srv/data" means
    // "/srv/data/new". An emptied box falls back to the selection itself.
    const std::string typed = EditText(dialog);
    if (!typed.empty())
      path = win::PlainPath(typed, selected.empty() ? win::HomeFolder() : selected);
  }
  if (path.empty())
    return std::nullopt;
  struct stat info {};
  // stat follows links, so a link to a folder passes as a folder. Any failure of stat counts as
  // not existing.
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISDIR(info.st_mode)) {
    Complain(dialog, "\"" + win::ReadableName(path) + "\" is not a folder.");
    return std::nullopt;
  }
  // A folder that went away while the dialog showed it; a typed one that
  // does not exist yet is the caller's to create.
  if (!exists && !(browser.editMode && browser.typed)) {
    Complain(dialog, "The folder \"" + win::ReadableName(path) + "\" no longer exists.");
    SendDlgItemMessage(dialog, kFolderTreeId, FTM_SELECTPATH, 0, reinterpret_cast<LPARAM>(&path));
    return std::nullopt;
  }
  // Leaves room for the terminating NUL: MAX_PATH - 1 bytes pass, MAX_PATH do not. This is the
  // same limit as in SHGetPathFromIDList, so a chosen folder can be read back there.
  if (path.size() >= MAX_PATH) {
    Complain(dialog, "The path of this folder is too long to be used here (" + std::to_string(path.size()) +
                         " bytes, at most " + std::to_string(MAX_PATH - 1) + ").\nPlease choose another folder.");
    return std::nullopt;
  }
  return path;
}

// A missing path in edit mode is put in the edit box without settingEdit, so it counts as typed
// and OK accepts it. Other paths go to the tree, and an empty one keeps the present selection.
void Drive(HWND dialog, const Answer& answer)
{
  Browser* browser = BrowserOf(dialog);
  std::string path = answer.path;
  struct stat info {};
  if (browser && browser->editMode && !path.empty() && ::stat(path.c_str(), &info) != 0)
    SetDlgItemText(dialog, kEditId, path.c_str());
  else if (!path.empty())
    SendDlgItemMessage(dialog, kFolderTreeId, FTM_SELECTPATH, 0, reinterpret_cast<LPARAM>(&path));
  HWND button = GetDlgItem(dialog, answer.ok ? IDOK : IDCANCEL);
  RECT r{};
  GetWindowRect(button, &r);
  // The move comes first because the button events carry no position of their own.
  win::InjectMouseMove({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
}

void OnInit(HWND dialog, Browser& browser)
{
  // Must come first: creating and filling the controls can send notifications, which the procedure
  // drops while the property is missing.
  SetProp(dialog, kBrowserProperty, &browser);
  const int width = browser.editMode ? kEditModeWidth : kClassicWidth;
  browser.titleHeight = TitleHeight(browser.info->lpszTitle, width - 2 * kMargin);
  win::MakeDialogControl(dialog, "Static", browser.info->lpszTitle ? browser.info->lpszTitle : "",
                         SS_LEFT | SS_NOPREFIX, 0, kTitleId);
  win::RegisterFolderTreeClass();
  // Controls are created in tab order: tree, edit box, OK, Cancel.
  HWND tree = win::MakeDialogControl(dialog, kFolderTreeClass, "", WS_TABSTOP | WS_VSCROLL | WS_GROUP, WS_EX_CLIENTEDGE,
                                     kFolderTreeId);
  if (browser.editMode) {
    win::MakeDialogControl(dialog, "Static", "Folder:", SS_LEFT, 0, kEditLabelId);
    win::MakeDialogControl(dialog, "Edit", "", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kEditId);
  }
  win::MakeDialogControl(dialog, "Button", "OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, IDOK);
  win::MakeDialogControl(dialog, "Button", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL);
  SendMessage(dialog, DM_SETDEFID, IDOK, 0);
  // The inverse of LayOut. With a title of 16, the classic height is 12 + 16 + 8 + 260 + 12 + 23 +
  // 12 = 343, from which LayOut gives the tree its 260 again.
  const int height = kMargin + browser.titleHeight + kGap +
                     (browser.editMode ? kEditModeTreeHeight + kGap + kEditHeight : kClassicTreeHeight) + kMargin +
                     kButtonHeight + kMargin;
  SizeAndCentre(dialog, width, height);
  // The client area is read back because fitting the window into the work area may have made it
  // smaller than asked.
  RECT client{};
  GetClientRect(dialog, &client);
  LayOut(dialog, browser, client.right, client.bottom);
  // Until the caller says otherwise, the user starts at home.
  std::string home = win::HomeFolder();
  SendMessage(tree, FTM_SELECTPATH, 0, reinterpret_cast<LPARAM>(&home));
  SetFocus(tree);
  if (browser.info->lpfn)
    browser.info->lpfn(dialog, BFFM_INITIALIZED, 0, browser.info->lParam);
  // Posted rather than sent, so it runs from the modal loop, after the callback has made its own
  // selection.
  if (tNextAnswer)
    PostMessage(dialog, DriveMessage(), 0, 0);
}

INT_PTR BrowserProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_INITDIALOG) {
    OnInit(dialog, *reinterpret_cast<Browser*>(lParam));
    // FALSE keeps the focus OnInit gave the tree; TRUE would let the dialog manager choose the
    // control.
    return FALSE;
  }
  Browser* browser = BrowserOf(dialog);
  if (!browser)
    return FALSE;
  if (message == DriveMessage()) {
    // Emptied before driving, so a repeated message or a further browser finds no answer left.
    if (std::optional<Answer> answer = std::exchange(tNextAnswer, std::nullopt))
      Drive(dialog, *answer);
    return TRUE;
  }
  switch (message) {
  case BFFM_SETSELECTION: {
    std::string path;
    if (wParam)
      path = lParam ? reinterpret_cast<const char*>(lParam) : "";
    else if (lParam)
      path = reinterpret_cast<const ITEMIDLIST*>(lParam)->path;
    // Relative paths count from the home folder here, not from the selection as typed ones do. An
    // empty path changes nothing.
    if (!path.empty() && path[0] != '/')
      path = win::PlainPath(path, win::HomeFolder());
    if (!path.empty())
      SendDlgItemMessage(dialog, kFolderTreeId, FTM_SELECTPATH, 0, reinterpret_cast<LPARAM>(&path));
    return TRUE;
  }
  case WM_SIZE:
    LayOut(dialog, *browser, LOWORD(lParam), HIWORD(lParam));
    InvalidateRect(dialog, nullptr, TRUE);
    return TRUE;
  case WM_GETMINMAXINFO: {
    auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
    // The smallest outer size, frame included: 340 by 173 + 120 = 293, the division rounding down.
    limits->ptMinTrackSize = {kClassicWidth, 2 * kClassicTreeHeight / 3 + 120};
    return TRUE;
  }
  case WM_COMMAND: {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == kFolderTreeId && code == FTN_SELCHANGE) {
      ShowSelectionInEdit(dialog, *browser);
      return TRUE;
    }
    if (id == kEditId && code == EN_CHANGE) {
      if (!browser->settingEdit)
        browser->typed = true;
      return TRUE;
    }
    if (id == IDOK) {
      if (std::optional<std::string> path = FolderToTake(dialog, *browser)) {
        browser->chosen = std::move(*path);
        EndDialog(dialog, IDOK);
      }
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    return FALSE;
  }
  case WM_DESTROY:
    // The property points into SHBrowseForFolder's stack frame and must not stay behind on the
    // window.
    RemoveProp(dialog, kBrowserProperty);
    return FALSE;
  default:
    return FALSE;
  }
}

// The name a folder is shown under.
std::string DisplayName(const std::string& path)
{
  // The root needs its own name, as the text after its last slash is empty. "/srv/music" becomes
  // "music".
  if (path == "/")
    return "File System";
  if (path == win::HomeFolder())
    return "Home";
  return win::ReadableName(path.substr(path.rfind('/') + 1));
}

class ShellAllocator final : public IMalloc {
public:
  // The cast matters: deleting as ITEMIDLIST runs the string's destructor. Null is allowed; any
  // other block must come from SHBrowseForFolder.
  void Free(void* block) override { delete static_cast<ITEMIDLIST*>(block); }
  // Returns the count that remains and destroys nothing: after one SHGetMalloc the count is 2 and
  // Release answers 1.
  ULONG Release() override { return static_cast<ULONG>(references_.fetch_sub(1) - 1); }
  void AddReference() { references_.fetch_add(1); }

private:
  // The allocator lives as long as the program; the count only tells.
  std::atomic<long> references_{1};
};

} // namespace

PIDLIST_ABSOLUTE SHBrowseForFolder(LPBROWSEINFO info)
{
  if (!info)
    return nullptr;
  Browser browser;
  browser.info = info;
  // Both flags are needed; either one alone gives the classic fixed-size dialog.
  browser.editMode = (info->ulFlags & BIF_NEWDIALOGSTYLE) && (info->ulFlags & BIF_EDITBOX);
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  if (browser.editMode)
    style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  DialogTemplate layout{};
  layout.style = style;
  layout.caption = kCaption;
  layout.faceName = "";
  win::ModalOwner disabled(info->hwndOwner);
  const HWND owner = disabled.Owner();
  const INT_PTR result =
      DialogBoxIndirectParam(nullptr, &layout, owner, BrowserProcedure, reinterpret_cast<LPARAM>(&browser));
  // The owner has to be enabled again before it is activated. It may also have been destroyed
  // while the dialog ran, hence the IsWindow check.
  disabled.Release();
  if (owner && IsWindow(owner))
    SetActiveWindow(owner);
  if (result != IDOK || browser.chosen.empty())
    return nullptr;
  if (info->pszDisplayName) {
    const std::string name = DisplayName(browser.chosen);
    const std::size_t length = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(info->pszDisplayName, name.data(), length);
    info->pszDisplayName[length] = '\0';
  }
  return new ITEMIDLIST{browser.chosen};
}

BOOL SHGetPathFromIDList(PCIDLIST_ABSOLUTE list, LPSTR path)
{
  if (!path)
    return FALSE;
  // Emptied before the list is checked, so a failure leaves an empty string rather than old
  // contents.
  path[0] = '\0';
  if (!list || list->path.size() >= MAX_PATH)
    return FALSE;
  std::memcpy(path, list->path.c_str(), list->path.size() + 1);
  return TRUE;
}

HRESULT SHGetMalloc(LPMALLOC* allocator)
{
  static ShellAllocator shared;
  if (!allocator)
    return -1;
  // Each successful call adds a reference for the caller's Release to take back.
  shared.AddReference();
  *allocator = &shared;
  return S_OK;
}

namespace win {

// Call it on the thread that will show the browser. A second call before then replaces the first
// answer.
void AnswerNextFolderBrowser(std::string path, bool ok)
{
  tNextAnswer = Answer{std::move(path), ok};
}

} // namespace win
