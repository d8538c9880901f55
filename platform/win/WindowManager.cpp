/*
 * Keeps the process-wide table of window classes and windows, and takes a window from creation
 * through its messages to its teardown. Handles are keys into that table, and a lookup yields a
 * shared pointer, so a window object outlives its handle for as long as a caller still works with
 * it. One mutex guards the table and the window fields read through it; it is not recursive, so
 * functions with Locked in their name expect it held, while window procedures and hooks are called
 * with it released. Creation publishes the handle before the first message goes out, and
 * destruction removes it after the last.
 */
#include "platform/win/WindowManager.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/Threads.h"
#include "platform/win/Controls.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/DisplayBackEnd.h"
#include "platform/win/WindowObjects.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <unordered_map>

namespace win {

namespace {

struct WindowTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
  // The ordering ignores case, so "Edit" and "EDIT" are one class. Windows share the entry through
  // their own pointer.
  std::map<std::string, std::shared_ptr<const WindowClass>, NoCaseLess> classes;
  // Handles count up in steps of 4 and are never reused.
  std::uintptr_t nextHandle = 0x10010;
  // Atoms run from 0xC000 to 0xFFFF. The next increment wraps this 16-bit counter to 0, which
  // RegisterClass takes as full.
  ATOM nextAtom = 0xC000;
  std::shared_ptr<Window> desktop;
};

// The desktop is the screen: it belongs to no thread, takes no messages and
// holds the top-level windows in its z-order.
std::shared_ptr<Window> MakeDesktop(WindowTable& table)
{
  // This runs while Table() is still building its static, so nothing called from here may use
  // Table() or TableLock().
  auto desktopClass = std::make_shared<WindowClass>();
  desktopClass->name = "Desktop";
  desktopClass->info = WNDCLASS{};
  desktopClass->info.lpszClassName = desktopClass->name.c_str();
  auto desktop = std::make_shared<Window>();
  // The desktop takes the first handle, 0x10010, which leaves 0x10014 for the first real window.
  desktop->handle = reinterpret_cast<HWND>(table.nextHandle);
  table.nextHandle += 4;
  desktop->windowClass = std::move(desktopClass);
  // The queue exists so that the pointer is not null, but it is marked dead because no thread
  // serves it.
  desktop->queue = std::make_shared<ThreadQueue>(0);
  desktop->queue->alive = false;
  desktop->gone = true;
  desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  desktop->rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  desktop->client = desktop->rect;
  table.windows.emplace(reinterpret_cast<std::uintptr_t>(desktop->handle), desktop);
  return desktop;
}

// Never destroyed: windows of threads that outlive static destruction still
// look themselves up here.
WindowTable& Table()
{
  // The language runs this initialiser once even when several threads arrive together, so the
  // desktop is in place before anyone sees the table.
  static WindowTable* table = [] {
    auto* made = new WindowTable;
    made->desktop = MakeDesktop(*made);
    return made;
  }();
  return *table;
}

// A hook waiting for the next window this thread creates. Being thread-local, it is not picked up
// by a window another thread happens to create first.
struct PendingHook {
  CreationHook hook = nullptr;
  void* context = nullptr;
};
thread_local PendingHook tHook;

// The caller holds TableLock. A null or dead handle has no entry and gives null; otherwise the
// returned pointer stays usable after the lock is released.
std::shared_ptr<Window> FindLocked(HWND handle)
{
  auto& windows = Table().windows;
  auto it = windows.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == windows.end() ? nullptr : it->second;
}

// The windows whose parent (or, with `owned`, owner) is `handle`, oldest first.
std::vector<HWND> Related(HWND handle, bool owned)
{
  // Handles are gathered under the lock and returned as a snapshot, so the caller can destroy
  // windows while going through them.
  std::vector<HWND> related;
  std::lock_guard<std::mutex> guard(TableLock());
  for (const auto& [key, window] : Table().windows) {
    if ((owned ? window->owner : window->parent) == handle)
      related.push_back(window->handle);
  }
  // The hash map has no useful order. Handles only grow, so sorting by handle gives the order of
  // creation.
  std::sort(related.begin(), related.end());
  return related;
}

// After WM_NCDESTROY, or a creation that failed: the handle dies.
void Teardown(const std::shared_ptr<Window>& window)
{
  // Timers go first, while the handle still names the window. The caller's shared pointer keeps
  // the object valid for the last call, after the table has dropped it.
  KillWindowTimers(*window->queue, window->handle);
  {
    std::lock_guard<std::mutex> guard(TableLock());
    RemoveFromZOrderLocked(*window);
    Table().windows.erase(reinterpret_cast<std::uintptr_t>(window->handle));
  }
  CloseWindowQueue(*window);
}

} // namespace

// Returns the bytes copied without the terminator. The buffer ends in a zero whenever it has room
// for at least one byte.
int CopyText(const std::string& text, LPSTR buffer, int capacity)
{
  if (!buffer || capacity <= 0)
    return 0;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  // A cut must not split a UTF-8 character, so it moves back over continuation bytes. With "aé",
  // the bytes 61 C3 A9, and capacity 3, n starts at 2; text[2] is A9, so n drops to 1, where C3
  // stops the loop, and only "a" is copied.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
      --n;
  }
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

namespace {

std::string ReadText(HWND handle)
{
  // The text is copied under the lock, because another thread may replace it at any moment.
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindLocked(handle);
  return window ? window->text : std::string();
}

// Property names compare without regard to case.
auto FindProp(Window& window, LPCSTR name) -> decltype(window.props.begin())
{
  // The caller holds TableLock, and the iterator is good only while it does.
  return std::find_if(window.props.begin(), window.props.end(),
                      [name](const auto& prop) { return EqualNoCase(prop.first, name); });
}

// The window hears of the change before and after; a changed WS_EX_TOPMOST
// moves it to the top of its new band, while WS_VISIBLE and WS_DISABLED are
// only bits here.
LONG ChangeStyle(HWND handle, int index, DWORD value)
{
  STYLESTRUCT change{};
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindLocked(handle);
    if (!window || window.get() == &DesktopLocked())
      return 0;
    change.styleOld = index == GWL_STYLE ? window->style : window->exStyle;
  }
  // The lock is released around the messages, since their handlers may call back into functions
  // that take it.
  change.styleNew = value;
  // The handler receives a pointer to change and may edit styleNew; what it leaves there is what
  // gets stored.
  SendMessage(handle, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
  {
    std::lock_guard<std::mutex> guard(TableLock());
    // Looked up again because the handler may have destroyed the window.
    std::shared_ptr<Window> window = FindLocked(handle);
    if (!window)
      return 0;
    if (index == GWL_STYLE) {
      window->style = change.styleNew;
    } else {
      const bool wasTopmost = (window->exStyle & WS_EX_TOPMOST) != 0;
      window->exStyle = change.styleNew;
      // Compares the bit before and after, so a change to other extended styles leaves the z-order
      // alone.
      if (wasTopmost != ((change.styleNew & WS_EX_TOPMOST) != 0))
        PlaceInZOrderLocked(*window, HWND_TOP);
    }
  }
  NoteTopLevelsChanged();
  NoteLayoutChanged();
  SendMessage(handle, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
  return static_cast<LONG>(change.styleOld);
}

bool OwnedByThisThread(HWND handle)
{
  std::shared_ptr<Window> window = FindWindowObject(handle);
  return window && window->threadId == GetCurrentThreadId();
}

} // namespace

// Never call this while already holding the lock: it is a plain std::mutex, and locking it twice
// on one thread does not work.
std::mutex& TableLock()
{
  return Table().lock;
}

std::shared_ptr<Window> FindWindowLocked(HWND window)
{
  return FindLocked(window);
}

Window& DesktopLocked()
{
  return *Table().desktop;
}

void ResizeDesktop(int width, int height)
{
  std::lock_guard<std::mutex> guard(TableLock());
  Window& desktop = DesktopLocked();
  desktop.rect = {0, 0, width, height};
  desktop.client = desktop.rect;
}

// Takes the lock itself, so code that already holds it must use FindWindowLocked instead.
std::shared_ptr<Window> FindWindowObject(HWND window)
{
  std::lock_guard<std::mutex> guard(TableLock());
  return FindLocked(window);
}

// Takes the object, not the handle, so a window can get its last messages while it is being torn
// down. The procedure is read under the lock, because SetWindowLongPtr may replace it, but called
// without it.
LRESULT CallProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam)
{
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    proc = window->proc;
  }
  return proc ? proc(window->handle, message, wParam, lParam) : DefWindowProc(window->handle, message, wParam, lParam);
}

// Drops the windows of an ended thread without sending WM_DESTROY or WM_NCDESTROY: their
// procedures belong on a thread that no longer runs.
void ForgetThreadWindows(DWORD threadId)
{
  std::vector<std::shared_ptr<Window>> ended;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto& windows = Table().windows;
    for (auto it = windows.begin(); it != windows.end();) {
      if (it->second->threadId == threadId) {
        RemoveFromZOrderLocked(*it->second);
        // Moved out before the erase, so the object lives on until its queue is closed below,
        // outside the lock.
        ended.push_back(std::move(it->second));
        it = windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& window : ended)
    CloseWindowQueue(*window);
}

// A second call before the next window replaces the waiting hook, and a null hook cancels it.
void SetCreationHook(CreationHook hook, void* context)
{
  tHook = {hook, context};
}

} // namespace win

using win::FindWindowObject;
using win::TableLock;
using win::Window;

ATOM RegisterClass(const WNDCLASS* windowClass)
{
  if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName || !*windowClass->lpszClassName)
    return 0;
  auto entry = std::make_shared<win::WindowClass>();
  entry->name = windowClass->lpszClassName;
  entry->info = *windowClass;
  // The caller's name string may not outlive the call, so the entry points at its own copy. The
  // menu name has no such copy and is dropped.
  entry->info.lpszClassName = entry->name.c_str();
  entry->info.lpszMenuName = nullptr;

  std::lock_guard<std::mutex> guard(TableLock());
  win::WindowTable& table = win::Table();
  // A name already registered is refused, not replaced, so the first registration stands.
  if (table.classes.count(entry->name) || table.nextAtom == 0)
    return 0;
  table.classes.emplace(entry->name, entry);
  return table.nextAtom++;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* info)
{
  if (!className || !info)
    return FALSE;
  // Must come before the lock, because registering a class takes it. The built-in controls can
  // then be found even if no window was created yet.
  win::RegisterControlClasses();
  std::lock_guard<std::mutex> guard(TableLock());
  auto& classes = win::Table().classes;
  auto it = classes.find(className);
  if (it == classes.end())
    return FALSE;
  *info = it->second->info;
  return TRUE;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
  if (!className)
    return nullptr;
  win::RegisterControlClasses();
  win::InstallSurfaceHooks();
  auto window = std::make_shared<Window>();
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto& classes = win::Table().classes;
    auto it = classes.find(className);
    if (it == classes.end())
      return nullptr;
    window->windowClass = it->second;
  }
  const bool child = (style & WS_CHILD) != 0;
  // A child needs a parent, while for other windows the parent is optional and becomes the owner.
  // A handle that is given must be alive in both cases.
  if ((child && !parent) || (parent && !IsWindow(parent)))
    return nullptr;

  std::shared_ptr<Window> container = child ? FindWindowObject(parent) : nullptr;
  window->threadId = GetCurrentThreadId();
  window->queue = win::CurrentQueue();
  window->proc = window->windowClass->info.lpfnWndProc;
  (child ? window->parent : window->owner) = parent;
  window->style = style;
  window->exStyle = exStyle;
  // The far edges are added up in 64 bits before Clamp32 narrows them, because x + width can
  // exceed an int: 2147483000 + 1000 would overflow.
  window->rect = {x, y, win::Clamp32(static_cast<long long>(x) + width),
                  win::Clamp32(static_cast<long long>(y) + height)};
  // Provisional: it covers the whole window until RecalculateClient runs after WM_NCCREATE.
  window->client = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  // For a child the menu argument carries the control id, which GetDlgCtrlID reads back.
  window->id = child ? reinterpret_cast<UINT_PTR>(menu) : 0;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    win::WindowTable& table = win::Table();
    window->handle = reinterpret_cast<HWND>(table.nextHandle);
    table.nextHandle += 4;
    // From here other threads can find the window, so the fields above are filled in first. The
    // container and the z-order follow under the same lock.
    table.windows.emplace(reinterpret_cast<std::uintptr_t>(window->handle), window);
    window->container = container ? container->handle : table.desktop->handle;
    // A child goes below its siblings, a top-level window above the others of
    // its band.
    const bool topLevel = window->container == table.desktop->handle;
    win::PlaceInZOrderLocked(*window, topLevel ? HWND_TOP : HWND_BOTTOM);
  }

  // Taken out before it is called, so windows created by the hook or by the handlers below do not
  // trigger it again.
  win::PendingHook hook = std::exchange(win::tHook, {});
  if (hook.hook)
    hook.hook(window->handle, hook.context);

  CREATESTRUCT create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                      windowName, className, exStyle};
  // A refusal here ends with WM_NCDESTROY alone, as WM_CREATE was not sent. The destroying flag
  // makes a DestroyWindow call from that handler return FALSE.
  if (!win::CallProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    window->destroying = true;
    win::CallProcedure(window, WM_NCDESTROY, 0, 0);
    win::Teardown(window);
    return nullptr;
  }
  win::RecalculateClient(window->handle);
  // By now the window may have children and owned windows, so a result of -1 goes through the full
  // DestroyWindow.
  if (win::CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(window->handle);
    return nullptr;
  }
  // A window that destroyed itself while being created was not created.
  if (window->destroying)
    return nullptr;
  if (style & WS_VISIBLE)
    RedrawWindow(window->handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  if ((style & (WS_VISIBLE | WS_CHILD)) == WS_VISIBLE)
    win::ActivateShown(window->handle);
  // Showing and activating can run handlers that destroy the window, so the handle is checked once
  // more.
  return IsWindow(window->handle) ? window->handle : nullptr;
}

BOOL DestroyWindow(HWND handle)
{
  std::shared_ptr<Window> window = FindWindowObject(handle);
  // Only the creating thread may destroy a window, and the flag stops a handler from starting the
  // same destruction twice.
  if (!window || window->threadId != GetCurrentThreadId() || window->destroying)
    return FALSE;
  window->destroying = true;
  // Order matters: owned windows go first, then this window hears WM_DESTROY while its children
  // still exist, then the children go, and WM_NCDESTROY comes last. A handle in the snapshot that
  // has died in the meantime just returns FALSE.
  for (HWND owned : win::Related(handle, true))
    DestroyWindow(owned);
  win::ForgetInputWindow(handle, true);
  win::CallProcedure(window, WM_DESTROY, 0, 0);
  for (HWND child : win::Related(handle, false))
    DestroyWindow(child);
  win::CallProcedure(window, WM_NCDESTROY, 0, 0);
  win::Teardown(window);
  return TRUE;
}

BOOL IsWindow(HWND window)
{
  return FindWindowObject(window) != nullptr;
}

HWND GetParent(HWND handle)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = win::FindLocked(handle);
  if (!window)
    return nullptr;
  // The style decides: a child gives its parent, a popup its owner. A plain overlapped window
  // gives null even if it has an owner.
  if (window->style & WS_CHILD)
    return window->parent;
  return (window->style & WS_POPUP) ? window->owner : nullptr;
}

int GetDlgCtrlID(HWND window)
{
  return static_cast<int>(GetWindowLongPtr(window, GWLP_ID));
}

LONG GetWindowLong(HWND window, int index)
{
  // Indexes that hold pointers give 0 here, since a LONG may be too narrow for them;
  // GetWindowLongPtr serves those.
  switch (index) {
  case GWL_STYLE:
  case GWL_EXSTYLE:
  case GWLP_ID:
    return static_cast<LONG>(GetWindowLongPtr(window, index));
  default:
    return 0;
  }
}

LONG_PTR GetWindowLongPtr(HWND handle, int index)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = win::FindLocked(handle);
  if (!window)
    return 0;
  switch (index) {
  case GWLP_WNDPROC:
    return reinterpret_cast<LONG_PTR>(window->proc);
  case GWLP_ID:
    return static_cast<LONG_PTR>(window->id);
  case GWL_STYLE:
    // The cast to LONG makes the result signed: a style with WS_POPUP, the top bit, comes back
    // negative.
    return static_cast<LONG>(window->style);
  case GWL_EXSTYLE:
    return static_cast<LONG>(window->exStyle);
  case GWLP_USERDATA:
    return window->userData;
  default:
    return 0;
  }
}

LONG SetWindowLong(HWND window, int index, LONG value)
{
  return static_cast<LONG>(SetWindowLongPtr(window, index, value));
}

LONG_PTR SetWindowLongPtr(HWND handle, int index, LONG_PTR value)
{
  // Styles go first, before the lock is taken, because ChangeStyle locks for itself and sends
  // messages in between.
  if (index == GWL_STYLE || index == GWL_EXSTYLE)
    return win::ChangeStyle(handle, index, static_cast<DWORD>(value));
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = win::FindLocked(handle);
  if (!window)
    return 0;
  switch (index) {
  case GWLP_WNDPROC: {
    // Only the window's own thread may change what runs its messages.
    if (window->threadId != GetCurrentThreadId() || !value)
      return 0;
    // The old procedure is returned so that the new one can pass messages on to it through
    // CallWindowProc.
    auto previous = reinterpret_cast<LONG_PTR>(window->proc);
    window->proc = reinterpret_cast<WNDPROC>(value);
    return previous;
  }
  case GWLP_ID:
    return static_cast<LONG_PTR>(std::exchange(window->id, static_cast<UINT_PTR>(value)));
  case GWLP_USERDATA:
    return std::exchange(window->userData, value);
  default:
    return 0;
  }
}

LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_NCCREATE: {
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    // A null name leaves the text empty. A procedure that handles WM_NCCREATE without passing it
    // on must store the text itself.
    if (create && create->lpszName) {
      std::lock_guard<std::mutex> guard(TableLock());
      if (std::shared_ptr<Window> window = win::FindLocked(handle))
        window->text = create->lpszName;
    }
    return TRUE;
  }
  case WM_SETTEXT: {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = win::FindLocked(handle);
    if (!window)
      return FALSE;
    window->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
    // Runs with TableLock held, so it must not take that lock.
    win::NoteTopLevelsChanged();
    return TRUE;
  }
  case WM_GETTEXT:
    return win::CopyText(win::ReadText(handle), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
  case WM_GETTEXTLENGTH:
    return static_cast<LRESULT>(win::ReadText(handle).size());
  case WM_CLOSE:
    DestroyWindow(handle);
    return 0;
  case WM_PAINT: {
    // What the window did not paint counts as painted, so no paint repeats
    // for ever.
    PAINTSTRUCT paint;
    if (BeginPaint(handle, &paint))
      EndPaint(handle, &paint);
    else
      ValidateRect(handle, nullptr);
    return 0;
  }
  case WM_WINDOWPOSCHANGED:
    win::ReportMoveAndSize(handle, *reinterpret_cast<const WINDOWPOS*>(lParam));
    return 0;
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSTATIC:
    return reinterpret_cast<LRESULT>(win::DefaultControlColour(message, reinterpret_cast<HDC>(wParam)));
  default: {
    LRESULT result = 0;
    // The handlers are asked in turn until one accepts the message. If none does, the result stays
    // 0.
    if (!win::DefaultPaint(handle, message, wParam, lParam, &result) &&
        !win::DefaultGeometry(handle, message, wParam, lParam, &result))
      win::DefaultInput(handle, message, wParam, lParam, &result);
    return result;
  }
  }
}

BOOL SetWindowText(HWND window, LPCSTR text)
{
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowText(HWND window, LPSTR buffer, int capacity)
{
  // A window of this thread is asked by message, so a control that keeps its own text can answer.
  // For another thread's window the stored text is read directly, which avoids waiting for that
  // thread but bypasses its procedure.
  if (win::OwnedByThisThread(window))
    return static_cast<int>(
        SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
  return win::CopyText(win::ReadText(window), buffer, capacity);
}

int GetWindowTextLength(HWND window)
{
  if (win::OwnedByThisThread(window))
    return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
  // The length counts bytes, not characters, and leaves out the terminator.
  return static_cast<int>(win::ReadText(window).size());
}

BOOL GetWindowRect(HWND handle, RECT* rect)
{
  if (!rect)
    return FALSE;
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = win::FindLocked(handle);
  if (!window)
    return FALSE;
  // The stored rectangle gives only the size here; the position comes from the computed origin,
  // which places a nested child correctly.
  POINT origin = win::WindowOriginLocked(*window);
  SetRect(rect, origin.x, origin.y, origin.x + (window->rect.right - window->rect.left),
          origin.y + (window->rect.bottom - window->rect.top));
  return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect)
{
  if (!rect)
    return FALSE;
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = win::FindLocked(handle);
  if (!window)
    return FALSE;
  // The result starts at 0, 0 whatever the client area's place in the window, so right and bottom
  // are its width and height.
  SetRect(rect, 0, 0, window->client.right - window->client.left, window->client.bottom - window->client.top);
  return TRUE;
}

BOOL SetProp(HWND handle, LPCSTR name, HANDLE data)
{
  if (!name || !*name)
    return FALSE;
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = win::FindLocked(handle);
  if (!window)
    return FALSE;
  // Setting a name again, in any case, replaces its value instead of adding a second entry.
  auto prop = win::FindProp(*window, name);
  if (prop != window->props.end())
    prop->second = data;
  else
    window->props.emplace_back(name, data);
  return TRUE;
}

HANDLE GetProp(HWND handle, LPCSTR name)
{
  if (!name)
    return nullptr;
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = win::FindLocked(handle);
  if (!window)
    return nullptr;
  auto prop = win::FindProp(*window, name);
  return prop != window->props.end() ? prop->second : nullptr;
}

HANDLE RemoveProp(HWND handle, LPCSTR name)
{
  if (!name)
    return nullptr;
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = win::FindLocked(handle);
  if (!window)
    return nullptr;
  auto prop = win::FindProp(*window, name);
  if (prop == window->props.end())
    return nullptr;
  // The value is handed back, not freed: whatever the handle refers to remains the caller's to
  // release.
  HANDLE value = prop->second;
  window->props.erase(prop);
  return value;
}
