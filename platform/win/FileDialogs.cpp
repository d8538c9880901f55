// The file dialogs' window. It is laid out from the client size on every
// WM_SIZE, so a dialog that may be resized keeps its controls in place: the
// folder row at the top, the list filling the middle, the name and type rows
// with OK and Cancel at the bottom.
#include "platform/win/FileDialogs.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogControls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/FileDialogModel.h"
#include "platform/win/FolderTree.h"
#include "platform/win/Geometry.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/ModalOwner.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/User.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowStyles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace win::file_dialog;

namespace {

constexpr int kMargin = 10;
constexpr int kGap = 6;
constexpr int kRowHeight = 23;
constexpr int kButtonWidth = 80;
constexpr int kSmallButtonWidth = 60;
constexpr int kLabelWidth = 84;
// Client size of a new dialog; the window size Build derives from it is also the smallest the user
// can drag to.
constexpr int kClientWidth = 560;
constexpr int kClientHeight = 380;
// Property under which a subclassed control keeps its previous window procedure.
constexpr const char kOldProcedure[] = "FileDialogOldProc";

// State of one dialog run. It lives on Run's stack for the length of the modal call, and the
// window holds only a pointer to it.
struct Session {
  OPENFILENAMEA* ofn = nullptr;
  bool save = false;
  bool several = false;
  std::vector<Filter> filters;
  // Counts from 0, while the caller's nFilterIndex counts from 1; Run and Finish convert.
  std::size_t filter = 0;
  std::string folder;
  // The list box shows `folders` and then `files`, so a list index below folders.size() is a
  // folder and the rest index `files` after subtracting that size.
  std::vector<std::string> folders;
  std::vector<std::string> files;
  // What the list's selection last put into the name box, and the names it
  // stands for: typed text is read as the user wrote it, a selection as the
  // exact names, whatever bytes they hold.
  std::string shownSelection;
  std::vector<std::string> selectedNames;
  // Outer window size, zero until Build has worked it out.
  SIZE smallest{};
  bool activated = false;
};

// Null until WM_INITDIALOG stores the pointer, so code that can run on earlier messages has to
// test it.
Session* SessionOf(HWND dialog)
{
  return reinterpret_cast<Session*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
}

bool IsFolder(const std::string& path)
{
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path)
{
  struct stat info {};
  // lstat does not follow links, so a link that leads nowhere still counts as existing; the
  // overwrite question then covers it too.
  return ::lstat(path.c_str(), &info) == 0;
}

std::string CurrentFolder()
{
  std::vector<char> buffer(PATH_MAX + 1);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()))
      return buffer.data();
    // Only ERANGE means the buffer was too small. Any other error, such as a removed working
    // folder, falls back to the home folder, as does a buffer already grown past 1 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20))
      return win::HomeFolder();
    buffer.resize(buffer.size() * 2);
  }
}

const Filter* ChosenFilter(const Session& s)
{
  // Null stands for no filtering: ListFolder then lists all files, and CompleteSaveName goes
  // straight to the default extension.
  return s.filter < s.filters.size() ? &s.filters[s.filter] : nullptr;
}

int Tell(HWND dialog, const std::string& text)
{
  const Session* s = SessionOf(dialog);
  return MessageBox(dialog, text.c_str(), s && s->save ? "Save As" : "Open", MB_OK | MB_ICONWARNING);
}

HWND Make(HWND dialog, const char* className, const char* text, DWORD style, DWORD exStyle, int id)
{
  // The rectangle is a placeholder; LayOut gives the control its real place by its id.
  return win::MakeDialogControl(dialog, className, text, style, exStyle, id, RECT{0, 0, 10, 10});
}

void Place(HWND dialog, int id, int x, int y, int width, int height)
{
  // A missing control is skipped, so a layout can run while the dialog is only partly built. Sizes
  // are held at 1 or more for a window too small for the rows.
  if (HWND control = GetDlgItem(dialog, id))
    MoveWindow(control, x, y, std::max(1, width), std::max(1, height), TRUE);
}

constexpr int kNameLabel = 1090;
constexpr int kTypeLabel = 1089;

void LayOut(HWND dialog)
{
  RECT client{};
  GetClientRect(dialog, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  const int right = width - kMargin;
  const int buttonsLeft = right - kButtonWidth;
  // Leaves room for both small buttons and their gaps. At a width of 560, `right` is 550 and this
  // is 418, so Up covers 424 to 484 and Home 490 to 550.
  const int folderRight = right - 2 * kSmallButtonWidth - 2 * kGap;
  Place(dialog, kFolderEdit, kMargin, kMargin, folderRight - kMargin, kRowHeight);
  Place(dialog, kUpButton, folderRight + kGap, kMargin, kSmallButtonWidth, kRowHeight);
  Place(dialog, kHomeButton, right - kSmallButtonWidth, kMargin, kSmallButtonWidth, kRowHeight);
  // The lower rows are measured up from the bottom edge and the list takes what is left. At a
  // height of 380 the rows start at 347 and 318, and the list runs from 39 to 310.
  const int typeTop = height - kMargin - kRowHeight;
  const int nameTop = typeTop - kGap - kRowHeight;
  const int listTop = kMargin + kRowHeight + kGap;
  Place(dialog, kFileList, kMargin, listTop, width - 2 * kMargin, nameTop - kGap - 2 - listTop);
  const int fieldLeft = kMargin + kLabelWidth;
  const int fieldWidth = buttonsLeft - kGap - fieldLeft;
  Place(dialog, kNameLabel, kMargin, nameTop + 4, kLabelWidth - kGap, kRowHeight - 4);
  Place(dialog, kNameEdit, fieldLeft, nameTop, fieldWidth, kRowHeight);
  Place(dialog, IDOK, buttonsLeft, nameTop, kButtonWidth, kRowHeight);
  Place(dialog, kTypeLabel, kMargin, typeTop + 4, kLabelWidth - kGap, kRowHeight - 4);
  Place(dialog, kTypeCombo, fieldLeft, typeTop, fieldWidth, kRowHeight);
  Place(dialog, IDCANCEL, buttonsLeft, typeTop, kButtonWidth, kRowHeight);
}

void FillList(HWND dialog, Session& s)
{
  HWND list = GetDlgItem(dialog, kFileList);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  std::string text;
  for (const std::string& name : s.folders) {
    text = name;
    // The slash marks a folder on screen only; `s.folders` keeps the bare name, which is what gets
    // joined to a path.
    text += '/';
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  for (const std::string& name : s.files)
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  // The remembered selection belongs to the old listing. Text left in the name box is from now on
  // read as if typed.
  s.shownSelection.clear();
  s.selectedNames.clear();
}

// Shows `folder`; false, with the shown folder kept, when it cannot be read.
bool Enter(HWND dialog, Session& s, const std::string& folder)
{
  // Filled aside, so a folder that cannot be read leaves the session and the list as they were.
  std::vector<std::string> folders, files;
  if (!ListFolder(folder, ChosenFilter(s), &folders, &files))
    return false;
  s.folder = folder;
  s.folders = std::move(folders);
  s.files = std::move(files);
  SetDlgItemText(dialog, kFolderEdit, s.folder.c_str());
  FillList(dialog, s);
  return true;
}

void EnterOrTell(HWND dialog, Session& s, const std::string& folder)
{
  if (!Enter(dialog, s, folder))
    Tell(dialog, "\"" + folder + "\"\nThis folder can not be opened.");
}

// The shown folder again, or the nearest folder above it that is still
// there when it was removed meanwhile.
void Refresh(HWND dialog, Session& s)
{
  std::string folder = s.folder;
  // Climbs one level per failure and stops at "/" even if that cannot be read. Since the stop is
  // "/", the shown folder has to be an absolute path.
  while (!Enter(dialog, s, folder) && folder != "/")
    folder = ParentFolder(folder);
}

void GoUp(HWND dialog, Session& s)
{
  // At "/" the parent is "/" itself, so the root is simply listed again.
  std::string folder = ParentFolder(s.folder);
  while (!Enter(dialog, s, folder) && folder != "/")
    folder = ParentFolder(folder);
}

// The list's selected files into the name box; folders are entered, never
// chosen.
void ShowSelection(HWND dialog, Session& s)
{
  HWND list = GetDlgItem(dialog, kFileList);
  std::vector<int> indices;
  // An extended-selection list reports its choice as a count and an array of indices, a
  // single-selection list as one current index.
  if (s.several) {
    const LRESULT count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
    if (count > 0) {
      indices.resize(static_cast<std::size_t>(count));
      const LRESULT got =
          SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(indices.data()));
      // Trimmed to what the list really returned; an error, which is negative, leaves no indices.
      indices.resize(static_cast<std::size_t>(std::max<LRESULT>(0, got)));
    }
  } else if (const LRESULT current = SendMessage(list, LB_GETCURSEL, 0, 0); current >= 0) {
    indices.push_back(static_cast<int>(current));
  }
  std::vector<std::string> names;
  for (int index : indices) {
    const std::size_t at = static_cast<std::size_t>(index);
    // With two folders shown, index 3 is files[1]. Selected folders are passed over.
    if (at >= s.folders.size() && at - s.folders.size() < s.files.size())
      names.push_back(s.files[at - s.folders.size()]);
  }
  // A selection of folders alone keeps the name box, so a suggested save name survives browsing.
  if (names.empty())
    return;
  std::string text;
  // One name goes in bare, several as "a" "b", the form SplitTypedNames reads.
  if (names.size() == 1) {
    text = names.front();
  } else {
    for (const std::string& name : names)
      text += (text.empty() ? "\"" : " \"") + name + "\"";
  }
  // The exact names are kept beside the text, because a name that itself holds a quote could not
  // be recovered by splitting.
  s.selectedNames = std::move(names);
  s.shownSelection = text;
  SetDlgItemText(dialog, kNameEdit, text.c_str());
}

bool Finish(HWND dialog, Session& s, const std::string& folder, const std::vector<std::string>& names)
{
  // One name is written as a full path, several as the folder followed by bare names. If the
  // buffer is too small, the user is told and the dialog stays open for another choice.
  OPENFILENAMEA& ofn = *s.ofn;
  WORD extension = 0;
  const bool written =
      names.size() == 1
          ? WriteOneFile(JoinPath(folder, names.front()), ofn.lpstrFile, ofn.nMaxFile, &ofn.nFileOffset, &extension)
          : WriteSeveralFiles(folder, names, ofn.lpstrFile, ofn.nMaxFile, &ofn.nFileOffset);
  if (!written) {
    Tell(dialog, names.size() == 1 ? "The path is too long." : "Too many files are selected: choose fewer.");
    return false;
  }
  // Still 0 after several names, since only WriteOneFile sets it.
  ofn.nFileExtension = extension;
  ofn.nFilterIndex = static_cast<DWORD>(s.filter + 1);
  EndDialog(dialog, IDOK);
  return true;
}

// `fromList`: a name the list showed, taken as it is ("~" is then a file of
// the folder, not the home folder).
void ChooseOne(HWND dialog, Session& s, const std::string& typed, bool fromList)
{
  std::string path = fromList ? JoinPath(s.folder, typed) : ResolveTyped(s.folder, typed);
  // Tested before an extension is added, so typing "pics" enters a folder of that name instead of
  // saving "pics.jpg".
  if (IsFolder(path)) {
    EnterOrTell(dialog, s, path);
    SetDlgItemText(dialog, kNameEdit, "");
    return;
  }
  // Completed before the existence checks, so that they and the overwrite question concern the
  // file that will really be returned.
  if (s.save)
    path = CompleteSaveName(path, ChosenFilter(s), s.ofn->lpstrDefExt);
  const std::string folder = ParentFolder(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  // Required for opening and saving alike, whatever the caller's flags.
  if (!IsFolder(folder)) {
    Tell(dialog, "\"" + folder + "\"\nThis folder does not exist.");
    return;
  }
  const bool exists = Exists(path);
  // Without OFN_FILEMUSTEXIST a missing name is passed back to the caller as chosen.
  if (!s.save && (s.ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
    Tell(dialog, "\"" + name + "\"\nThis file does not exist. Check the name and try again.");
    return;
  }
  // Only a completed save name can name a folder here ("dirz" becoming
  // "dirz.jpg"): a typed folder was entered above.
  if (s.save && exists && IsFolder(path)) {
    Tell(dialog, "\"" + name + "\"\nThis is a folder. Type another name for the file.");
    return;
  }
  if (s.save && exists && (s.ofn->Flags & OFN_OVERWRITEPROMPT)) {
    const std::string question = "\"" + name + "\" already exists.\nDo you want to replace it?";
    // Any answer but Yes leaves the dialog open with the name still in its box.
    if (MessageBox(dialog, question.c_str(), "Save As", MB_YESNO | MB_ICONWARNING) != IDYES)
      return;
  }
  Finish(dialog, s, folder, {name});
}

void ChooseSeveral(HWND dialog, Session& s, const std::vector<std::string>& names)
{
  // All names are checked before Finish runs, so one bad name stops the whole choice. Names with a
  // '/' cannot be returned, because the result holds a single folder for all of them.
  for (const std::string& name : names) {
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
      Tell(dialog, "\"" + name + "\"\nSeveral files can only be chosen from the shown folder.");
      return;
    }
    if ((s.ofn->Flags & OFN_FILEMUSTEXIST) && !Exists(JoinPath(s.folder, name))) {
      Tell(dialog, "\"" + name + "\"\nThis file does not exist. Check the name and try again.");
      // The listing is out of date if a listed file has gone, so it is read again.
      Refresh(dialog, s);
      return;
    }
  }
  Finish(dialog, s, s.folder, names);
}

void OnOk(HWND dialog, Session& s)
{
  // The focused control decides what OK means: the folder box opens the path typed there, the list
  // opens a folder if that is its current item, and otherwise the name box is used.
  HWND focus = GetFocus();
  if (focus == GetDlgItem(dialog, kFolderEdit)) {
    const std::string path = ResolveTyped(s.folder, win::WindowTextOf(focus));
    if (!path.empty())
      EnterOrTell(dialog, s, path);
    // Also returns on empty text, so Enter in the folder box does not choose a file.
    return;
  }
  if (focus == GetDlgItem(dialog, kFileList)) {
    const LRESULT current = SendMessage(focus, LB_GETCURSEL, 0, 0);
    if (current >= 0 && static_cast<std::size_t>(current) < s.folders.size()) {
      EnterOrTell(dialog, s, JoinPath(s.folder, s.folders[static_cast<std::size_t>(current)]));
      return;
    }
  }
  const std::string text = win::WindowTextOf(GetDlgItem(dialog, kNameEdit));
  if (text.empty())
    return;
  // True only while the box still holds exactly what the selection put there; after an edit the
  // text is parsed as typed.
  const bool fromList = text == s.shownSelection && !s.selectedNames.empty();
  // A copy is needed: entering or refreshing a folder clears `s.selectedNames` while the chosen
  // names are still in use.
  std::vector<std::string> names = fromList ? s.selectedNames : SplitTypedNames(text);
  // Spaces alone (or quotes around nothing) name no file: the user is told
  // rather than left wondering why the button did nothing.
  if (names.empty()) {
    Tell(dialog, "The name is blank.\nType a name for the file.");
    return;
  }
  // When only one file may be chosen, text that splits into several names is taken whole as one
  // name. A single quoted name still loses its quotes.
  if (!s.several && names.size() > 1)
    names = {text};
  if (names.size() == 1)
    ChooseOne(dialog, s, names.front(), fromList);
  else
    ChooseSeveral(dialog, s, names);
}

LRESULT ControlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Read before anything else, because WM_NCDESTROY removes the property below and the last
  // message still has to reach the old procedure.
  const auto old = reinterpret_cast<WNDPROC>(GetProp(control, kOldProcedure));
  HWND dialog = GetParent(control);
  Session* s = dialog ? SessionOf(dialog) : nullptr;
  if (s) {
    const bool list = GetDlgCtrlID(control) == kFileList;
    // Alt+Up arrives as a system key. Backspace goes up only from the list, since in the edit
    // boxes it has to delete text.
    if ((message == WM_SYSKEYDOWN && wParam == VK_UP) || (list && message == WM_KEYDOWN && wParam == VK_BACK)) {
      GoUp(dialog, *s);
      return 0;
    }
    if (list && message == WM_LBUTTONDBLCLK) {
      // The list handles the double click first, so its current item is up to date when OnOk reads
      // it. The window is tested again because that call may have destroyed it, and the control is
      // not touched after OnOk, which may end the dialog.
      const LRESULT result = old ? old(control, message, wParam, lParam) : 0;
      if (IsWindow(control) && SendMessage(control, LB_GETCURSEL, 0, 0) >= 0)
        OnOk(dialog, *s);
      return result;
    }
  }
  if (message == WM_NCDESTROY)
    RemoveProp(control, kOldProcedure);
  return old ? old(control, message, wParam, lParam) : DefWindowProc(control, message, wParam, lParam);
}

void Subclass(HWND control)
{
  // The old procedure is known only from this call's result. Each control must be subclassed once:
  // a second time would record ControlProcedure as its own predecessor and recurse without end.
  const LONG_PTR old = SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlProcedure));
  SetProp(control, kOldProcedure, reinterpret_cast<HANDLE>(old));
}

void Build(HWND dialog, Session& s)
{
  // Creation order is also the tab order, and it puts each label just before the control its Alt
  // letter leads to.
  Make(dialog, "Edit", "", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kFolderEdit);
  Make(dialog, "Button", "&Up", WS_TABSTOP | BS_PUSHBUTTON, 0, kUpButton);
  Make(dialog, "Button", "&Home", WS_TABSTOP | BS_PUSHBUTTON, 0, kHomeButton);
  // LBS_NOTIFY is needed for the selection messages that fill the name box. There is no sorting
  // style, because the index arithmetic relies on the order in which FillList adds items.
  const DWORD listStyle =
      WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | (s.several ? LBS_EXTENDEDSEL : 0u);
  Make(dialog, "ListBox", "", listStyle, WS_EX_CLIENTEDGE, kFileList);
  Make(dialog, "Static", "File &name:", SS_LEFT, 0, kNameLabel);
  Make(dialog, "Edit", "", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kNameEdit);
  Make(dialog, "Button", s.save ? "&Save" : "&Open", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK);
  Make(dialog, "Static", "Files of &type:", SS_LEFT, 0, kTypeLabel);
  HWND types = Make(dialog, "ComboBox", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, kTypeCombo);
  Make(dialog, "Button", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL);
  for (const Filter& filter : s.filters)
    SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.description.c_str()));
  // Setting the selection by message sends no CBN_SELCHANGE, so no listing is read before Start
  // picks the folder.
  SendMessage(types, CB_SETCURSEL, static_cast<WPARAM>(s.filter), 0);
  SendMessage(dialog, DM_SETDEFID, IDOK, 0);
  // Alt+Up goes to the parent folder from every control but the type list,
  // where it closes the open list as in any combo box.
  for (int id : {kFolderEdit, kFileList, kNameEdit, kUpButton, kHomeButton})
    Subclass(GetDlgItem(dialog, id));

  // Grows the wanted client area by the borders and caption of the dialog's actual styles, which
  // differ when it can be resized.
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLong(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  s.smallest = {width, height};
  win::PlaceOverOwner(dialog, GetWindow(dialog, GW_OWNER), width, height);
  // Called directly so that the controls are placed whether or not the move above sent a WM_SIZE.
  LayOut(dialog);
}

// The start folder and the suggested name from the caller's set-up.
void Start(HWND dialog, Session& s)
{
  const OPENFILENAMEA& ofn = *s.ofn;
  // Bounded by the buffer size, so text without a closing NUL is not read past its end.
  std::string given(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
  std::string name = given;
  std::string folder;
  // The initial folder wins if it exists, then the folder part of the given name, then the current
  // folder. With no initial folder, "/d/a.txt" opens "/d" and suggests "a.txt".
  if (ofn.lpstrInitialDir && IsFolder(ResolveTyped(CurrentFolder(), ofn.lpstrInitialDir)))
    folder = ResolveTyped(CurrentFolder(), ofn.lpstrInitialDir);
  if (const std::size_t slash = given.rfind('/'); slash != std::string::npos) {
    name = given.substr(slash + 1);
    // For a name directly below the root the part before the slash is empty, and ResolveTyped
    // would return an empty path, hence the explicit "/".
    const std::string above = ResolveTyped(CurrentFolder(), slash == 0 ? "/" : given.substr(0, slash));
    if (folder.empty() && IsFolder(above))
      folder = above;
  }
  if (folder.empty())
    folder = ResolveTyped("/", CurrentFolder());
  if (!Enter(dialog, s, folder)) {
    // An unreadable start folder is shown empty; the user can go elsewhere.
    s.folder = folder;
    SetDlgItemText(dialog, kFolderEdit, folder.c_str());
  }
  SetDlgItemText(dialog, kNameEdit, name.c_str());
}

INT_PTR Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  Session* s = SessionOf(dialog);
  switch (message) {
  case WM_INITDIALOG:
    s = reinterpret_cast<Session*>(lParam);
    // Stored before Build, whose window calls can already send messages that look the session up.
    SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
    Build(dialog, *s);
    Start(dialog, *s);
    // FALSE keeps the dialog manager from setting the focus; that is done on the first activation.
    return FALSE;
  case WM_ACTIVATE:
    // Only the first activation moves the focus, so coming back from a message box or another
    // window leaves it where the user had it.
    if (!s || s->activated || LOWORD(wParam) == WA_INACTIVE)
      return FALSE;
    s->activated = true;
    SetFocus(GetDlgItem(dialog, kNameEdit));
    // Selects the whole suggested name, so that typing replaces it.
    SendDlgItemMessage(dialog, kNameEdit, EM_SETSEL, 0, -1);
    return TRUE;
  case WM_SIZE:
    if (s)
      LayOut(dialog);
    return FALSE;
  case WM_GETMINMAXINFO:
    // This message can arrive while the window is being created, before the smallest size is
    // known.
    if (s && s->smallest.cx > 0) {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = {s->smallest.cx, s->smallest.cy};
    }
    return FALSE;
  case WM_COMMAND: {
    if (!s)
      return FALSE;
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // No notification code is checked, since Enter and a click on the button both arrive as IDOK.
    if (id == IDOK)
      OnOk(dialog, *s);
    else if (id == IDCANCEL)
      EndDialog(dialog, IDCANCEL);
    else if (id == kUpButton && code == BN_CLICKED)
      GoUp(dialog, *s);
    else if (id == kHomeButton && code == BN_CLICKED)
      EnterOrTell(dialog, *s, win::HomeFolder());
    else if (id == kFileList && code == LBN_SELCHANGE)
      ShowSelection(dialog, *s);
    else if (id == kTypeCombo && code == CBN_SELCHANGE) {
      const LRESULT chosen = SendDlgItemMessage(dialog, kTypeCombo, CB_GETCURSEL, 0, 0);
      // A negative result means that no entry is selected, and the filter then stays as it was.
      if (chosen >= 0 && static_cast<std::size_t>(chosen) < s->filters.size()) {
        s->filter = static_cast<std::size_t>(chosen);
        Refresh(dialog, *s);
      }
    } else
      return FALSE;
    return TRUE;
  }
  default:
    return FALSE;
  }
}

BOOL Run(OPENFILENAMEA* ofn, bool save)
{
  // Even an empty result needs two NULs, so a smaller buffer is refused before any window is made.
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile < 2)
    return FALSE;
  Session s;
  s.ofn = ofn;
  s.save = save;
  // Several names need both flags and are offered only for opening.
  s.several = !save && (ofn->Flags & OFN_ALLOWMULTISELECT) && (ofn->Flags & OFN_EXPLORER);
  s.filters = ParseFilters(ofn->lpstrFilter);
  // An index of 0 or one past the list selects the first filter; 3 of 4 becomes 2.
  s.filter = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= s.filters.size() ? ofn->nFilterIndex - 1 : 0;

  const win::ModalOwner owner(ofn->hwndOwner);
  DialogTemplate layout{};
  layout.style =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | ((ofn->Flags & OFN_ENABLESIZING) ? WS_THICKFRAME : 0u);
  layout.caption = save ? "Save As" : "Open";
  layout.faceName = "";
  // The call returns only once the dialog has ended, which keeps the pointer to `s` valid
  // throughout. Cancelling and failing to open both come back as FALSE.
  const INT_PTR answer =
      DialogBoxIndirectParam(nullptr, &layout, owner.Owner(), Procedure, reinterpret_cast<LPARAM>(&s));
  return answer == IDOK ? TRUE : FALSE;
}

} // namespace

BOOL GetOpenFileName(OPENFILENAMEA* ofn)
{
  return Run(ofn, false);
}

BOOL GetSaveFileName(OPENFILENAMEA* ofn)
{
  return Run(ofn, true);
}
