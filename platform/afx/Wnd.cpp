/*
 * Connects window handles to CWnd objects and carries each window message to the object's message
 * map. A window becomes known by being attached, subclassed or created through the creation hook.
 * The last two also install RouteMessage as its procedure, which finds the object by handle, calls
 * WindowProc and lets go of the object at WM_NCDESTROY. WindowProc tries OnWndMsg, which branches
 * to commands, notifications, control colours or a plain map entry, and falls back on the
 * procedure the window had before. Handlers may destroy windows and objects, so the code saves the
 * handle before calling out and asks StillAttached before touching the object again.
 */
#include "platform/afx/Wnd.h"

#include "platform/afx/CmdUI.h"
#include "platform/afx/Dc.h"
#include "platform/afx/MessagePump.h"
#include "platform/afx/Temporaries.h"
#include "platform/base/Clock.h"
#include "platform/base/Shell.h"
#include "platform/base/Threads.h"
#include "platform/base/Waits.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace {

// One map serves all threads. The lock covers the map alone, not the lifetime of the objects its
// raw pointers name.
struct HandleMap {
  std::mutex lock;
  std::unordered_map<HWND, CWnd*> objects;
};

// While a program started for the user (a browser, a mail tool) is given
// its moment to answer, the thread's windows go on: they repaint, and their
// buttons and keys work as in a run's wait. A quit ends the wait, and is
// left for the loop it belongs to.
bool WaitAnswering(HANDLE ended, DWORD milliseconds)
{
  const std::uint64_t until = ClockMilliseconds() + milliseconds;
  auto over = [ended] { return WaitForSingleObject(ended, 0) == WAIT_OBJECT_0; };
  for (;;) {
    // Asked before the clock, so a program that ended just as the time ran out still counts as
    // ended.
    if (over())
      return true;
    const std::uint64_t now = ClockMilliseconds();
    if (now >= until)
      return false;
    // INFINITE as a timeout would wait without end, so the remainder is capped one below it. The
    // cap also makes the narrowing to DWORD exact.
    const DWORD left = static_cast<DWORD>(std::min<std::uint64_t>(until - now, INFINITE - 1));
    const DWORD woke = MsgWaitForMultipleObjects(1, &ended, FALSE, left, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0)
      return true;
    // With one handle, WAIT_OBJECT_0 + 1 means that messages are waiting. A timeout or a failed
    // wait ends here.
    if (woke != WAIT_OBJECT_0 + 1)
      return false;
    // The program's end, a stop and the bound all end the wait.
    if (!DispatchMessagesUntil([&] { return over() || ClockMilliseconds() >= until; }))
      return false;
  }
}

// The constant exists for its initializer: the comma expression installs WaitAnswering during
// static initialization and then yields true.
[[maybe_unused]] const bool kShellWaitAnswers = (SetShellWait(&WaitAnswering), true);

// Never destroyed: windows may outlive static destruction.
HandleMap& Handles()
{
  // Built on the first call, so static initializers in other files can use the map whatever order
  // they run in.
  static HandleMap* map = new HandleMap;
  return *map;
}

// The message being handled on this thread, for CWnd::Default.
struct CurrentMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
thread_local CurrentMessage tCurrent;

// Handling nests when a handler sends another message. If a WM_SIZE handler sends WM_SETTEXT, the
// inner scope puts WM_SIZE back on leaving, and a later Default in the outer handler still passes
// on WM_SIZE.
class MessageScope {
public:
  MessageScope(UINT message, WPARAM wParam, LPARAM lParam) : saved_(tCurrent) { tCurrent = {message, wParam, lParam}; }
  ~MessageScope() { tCurrent = saved_; }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

private:
  CurrentMessage saved_;
};

// Only the address matters: it is the key that marks CWnd temporaries in the calls to
// Temporaries.h.
const char kTemporaryWnd = 0;

CWnd* MakeTemporaryWnd(const void* handle)
{
  // The handle is set directly, not through Attach, so the object stays out of the handle map and
  // FromHandlePermanent does not find it.
  auto* object = new CWnd;
  object->m_hWnd = static_cast<HWND>(const_cast<void*>(handle));
  return object;
}

// The handle is cleared first because ~CWnd destroys whatever window m_hWnd still names.
void ReleaseTemporaryWnd(CWnd* object)
{
  // A temporary object never owned its window.
  object->m_hWnd = nullptr;
  delete object;
}

// A command UI for a menu or accelerator command about to run: remembers
// whether the update entry left it enabled.
class CommandStateUI : public CCmdUI {
public:
  // Only records the answer, with no menu item to change. OnCommand reads both flags afterwards,
  // and m_bEnableChanged tells "never asked" from "enabled".
  void Enable(BOOL on) override
  {
    m_bEnableChanged = TRUE;
    m_bEnabled = on;
  }
  void SetCheck(int) override {}
  void SetText(LPCSTR) override {}
};

} // namespace

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr};

const MessageMap& CCmdTarget::ClassMessageMap()
{
  static const MessageMap map(nullptr, {});
  return map;
}

// The answer says that an entry exists and was run. The handler's own return value is dropped.
BOOL CCmdTarget::OwnCmdMsg(UINT id, UINT code)
{
  const MessageMapEntry* entry = GetMessageMap().FindCommand(EntryKind::Command, code, id);
  if (!entry)
    return FALSE;
  entry->handler(*this, 0, 0);
  return TRUE;
}

BOOL CCmdTarget::OwnUpdateCmdUI(CCmdUI* ui)
{
  const MessageMapEntry* entry = GetMessageMap().FindCommand(EntryKind::UpdateCommandUI, 0, ui->m_nID);
  if (!entry)
    return FALSE;
  // The command UI travels to the handler in lParam, so the entry's handler must read it back as a
  // CCmdUI pointer.
  entry->handler(*this, 0, reinterpret_cast<LPARAM>(ui));
  return TRUE;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code)
{
  return OwnCmdMsg(id, code);
}

BOOL CCmdTarget::OnUpdateCmdUI(CCmdUI* ui)
{
  return OwnUpdateCmdUI(ui);
}

BOOL CCmdTarget::HasCommandHandler(UINT id) const
{
  // Looks for code 0, the code OnCommand gives to menu and accelerator commands, and runs nothing.
  return GetMessageMap().FindCommand(EntryKind::Command, 0, id) != nullptr;
}

CWnd* AfxWndFromHandle(HWND window)
{
  return CWnd::FromHandle(window);
}

CWnd::~CWnd()
{
  if (!m_hWnd)
    return;
  // The derived parts are gone: the window's last messages reach CWnd's map
  // only, and CWnd's PostNcDestroy.
  if (!::DestroyWindow(m_hWnd))
    Forget();
}

// The lock is released before the pointer is used, so the caller must know that the object is not
// being deleted on another thread.
CWnd* CWnd::FromHandlePermanent(HWND window)
{
  HandleMap& map = Handles();
  std::lock_guard<std::mutex> guard(map.lock);
  auto it = map.objects.find(window);
  return it == map.objects.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND window)
{
  if (!window)
    return nullptr;
  if (CWnd* object = FromHandlePermanent(window))
    return object;
  return afx::TemporaryFor<CWnd>(&kTemporaryWnd, window, &MakeTemporaryWnd, &ReleaseTemporaryWnd);
}

// `object` is compared and not dereferenced, so it may already be deleted. Callers must save the
// HWND before running a handler, since m_hWnd cannot be read from a deleted object.
bool CWnd::StillAttached(HWND window, const CWnd* object)
{
  return ::IsWindow(window) && FromHandlePermanent(window) == object;
}

BOOL CWnd::Attach(HWND window)
{
  if (m_hWnd || !window || !::IsWindow(window))
    return FALSE;
  {
    HandleMap& map = Handles();
    std::lock_guard<std::mutex> guard(map.lock);
    // emplace leaves an existing entry alone, so a window that already has an object makes this
    // fail before any member of this one has changed.
    if (!map.objects.emplace(window, this).second)
      return FALSE;
  }
  m_hWnd = window;
  thread_ = ::GetCurrentThreadId();
  // A temporary object for the window is no longer wanted.
  afx::ForgetTemporary(&kTemporaryWnd, window);
  return TRUE;
}

HWND CWnd::Detach()
{
  // Read first, because both ways out clear m_hWnd.
  HWND window = m_hWnd;
  // A subclassed window must get its procedure back. Otherwise RouteMessage would keep receiving
  // its messages, find no object and send them to the system default instead of the window's own
  // procedure.
  if (m_pfnSuper)
    return UnsubclassWindow();
  Forget();
  return window;
}

// Drops the link without destroying the window or restoring its procedure; UnsubclassWindow
// restores first and then calls this.
void CWnd::Forget()
{
  if (m_hWnd) {
    HandleMap& map = Handles();
    std::lock_guard<std::mutex> guard(map.lock);
    auto it = map.objects.find(m_hWnd);
    // SubclassCreated can overwrite an entry, so the entry is erased only if it still names this
    // object.
    if (it != map.objects.end() && it->second == this)
      map.objects.erase(it);
  }
  m_hWnd = nullptr;
  m_pfnSuper = nullptr;
}

void CWnd::AttachForCreation(HWND window, void* object)
{
  static_cast<CWnd*>(object)->SubclassCreated(window);
}

void CWnd::SubclassCreated(HWND window)
{
  m_hWnd = window;
  thread_ = ::GetCurrentThreadId();
  {
    HandleMap& map = Handles();
    std::lock_guard<std::mutex> guard(map.lock);
    // The entry goes in before the procedure is replaced, so the first message to reach
    // RouteMessage already finds its object. Unlike Attach, this replaces an entry left under the
    // same handle.
    map.objects[window] = this;
  }
  m_pfnSuper =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RouteMessage)));
}

BOOL CWnd::SubclassWindow(HWND window)
{
  if (!Attach(window))
    return FALSE;
  PreSubclassWindow();
  // The window may have been destroyed by PreSubclassWindow's own calls.
  if (!StillAttached(window, this)) {
    Forget();
    return FALSE;
  }
  auto previous =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RouteMessage)));
  if (!previous) {
    // Another thread's window: its procedure cannot be replaced from here.
    Forget();
    return FALSE;
  }
  // If RouteMessage were kept as the previous procedure, DefWindowProc would call it, it would
  // call WindowProc, and an unhandled message would recurse without end. Null sends such messages
  // to the system default.
  m_pfnSuper = previous == &RouteMessage ? nullptr : previous;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
  HWND control = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return control ? SubclassWindow(control) : FALSE;
}

// Writes back the saved procedure whatever is installed now, so a procedure put on the window
// later must be removed first. With nothing saved, the window's procedure is left alone.
HWND CWnd::UnsubclassWindow()
{
  HWND window = m_hWnd;
  if (window && m_pfnSuper)
    ::SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  Forget();
  return window;
}

LRESULT CWnd::RouteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  CWnd* self = FromHandlePermanent(window);
  if (!self)
    return ::DefWindowProc(window, message, wParam, lParam);
  LRESULT result;
  {
    afx::HandlerScope handler;
    MessageScope scope(message, wParam, lParam);
    // The result is kept in a local and both scopes close before the WM_NCDESTROY work, since
    // PostNcDestroy may delete the object.
    result = self->WindowProc(message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    // The handler may have deleted the object (a parent's last message can
    // delete its children's objects): only an object still attached is
    // detached and told.
    if (FromHandlePermanent(window) == self) {
      self->Forget();
      self->PostNcDestroy(); // may delete the object
    }
    // A temporary object may have been made for the window after its own object was detached. It
    // must not be found under a handle that is about to be invalid.
    afx::ForgetTemporary(&kTemporaryWnd, window);
  }
  return result;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param)
{
  if (m_hWnd)
    return FALSE;
  // Hands this object to AttachForCreation so that it is attached while CreateWindowEx is still
  // running and sees the creation messages. The hook is cleared straight afterwards, so no later
  // window is given this pointer.
  win::SetCreationHook(&CWnd::AttachForCreation, this);
  HWND window =
      ::CreateWindowEx(exStyle, className, windowName, style, x, y, width, height, parent, idOrMenu, nullptr, param);
  win::SetCreationHook(nullptr, nullptr);
  // A failed creation has already detached the object (and may have deleted
  // it in PostNcDestroy): nothing of it is touched here.
  return window ? TRUE : FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param)
{
  // The menu parameter carries a child's id, hence the cast. A rectangle of {10, 20, 110, 70}
  // becomes position 10, 20 with width 100 and height 50.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context)
{
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

// PostNcDestroy may delete the object during this call, so a caller of a self-deleting class must
// not use it afterwards.
BOOL CWnd::DestroyWindow()
{
  return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC procedure)
{
  // A null window would make SetTimer create a timer belonging to the thread, so an object without
  // a window gets 0 instead.
  return m_hWnd ? ::SetTimer(m_hWnd, id, milliseconds, procedure) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
  return m_hWnd ? ::KillTimer(m_hWnd, id) : FALSE;
}

const MessageMap& CWnd::ClassMessageMap()
{
  static const MessageMap map(nullptr, {
                                           DrawItemEntry(&CWnd::OnDrawItem),
                                       });
  return map;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
  return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(MSG* msg)
{
  DWORD thread = ::GetCurrentThreadId();
  // GetParent also gives the owner of a top-level popup, so the walk can pass from a dialog to its
  // owner. Windows without an object are stepped over.
  for (HWND window = msg->hwnd; window; window = ::GetParent(window)) {
    CWnd* object = FromHandlePermanent(window);
    // Windows of other threads are left to their own loops.
    if (object && object->thread_ != thread)
      return FALSE;
    if (object && object->PreTranslateMessage(msg))
      return TRUE;
    // PreTranslateMessage may have destroyed the window, and a dead handle has no parent to go on
    // to.
    if (!::IsWindow(window))
      return FALSE;
  }
  return FALSE;
}

CWnd* CWnd::GetDlgItem(int id) const
{
  return FromHandle(::GetDlgItem(m_hWnd, id));
}

int CWnd::SetDlgCtrlID(int id)
{
  return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, id));
}

CWnd* CWnd::GetTopLevelParent() const
{
  HWND window = m_hWnd;
  // Climbs only while WS_CHILD is set. Without that test GetParent would lead on from a popup to
  // its owner.
  while (window && (::GetWindowLong(window, GWL_STYLE) & WS_CHILD)) {
    HWND parent = ::GetParent(window);
    if (!parent)
      break;
    window = parent;
  }
  return FromHandle(window);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
  DWORD style = GetStyle();
  // Adding comes last, so a bit in both masks ends up set. Style 0x3 with remove 0x1 and add 0x4
  // gives 0x6.
  DWORD changed = (style & ~remove) | add;
  if (changed == style)
    return FALSE;
  ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
  if (swpFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
  DWORD style = GetExStyle();
  DWORD changed = (style & ~remove) | add;
  if (changed == style)
    return FALSE;
  ::SetWindowLong(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(changed));
  if (swpFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}

void CWnd::CalcWindowRect(RECT* clientRect)
{
  ::AdjustWindowRectEx(clientRect, GetStyle(), FALSE, GetExStyle());
}

CFont* CWnd::GetFont() const
{
  return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
  ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

void CWnd::GetWindowText(CString& text) const
{
  int length = ::GetWindowTextLength(m_hWnd);
  char* buffer = text.GetBufferSetLength(length);
  // The count passed includes the terminator: a length of 5 asks for 6. The text may come back
  // shorter than the length reported, so ReleaseBuffer is given the count actually copied.
  int got = ::GetWindowText(m_hWnd, buffer, length + 1);
  text.ReleaseBuffer(got < 0 ? 0 : got);
}

void CWnd::ClientToScreen(RECT* rect) const
{
  // The two corners are converted as separate points. With the client origin at 100, 50 on the
  // screen, {0, 0, 20, 10} becomes {100, 50, 120, 60}.
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  ::ClientToScreen(m_hWnd, &corners[0]);
  ::ClientToScreen(m_hWnd, &corners[1]);
  *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CWnd::ScreenToClient(RECT* rect) const
{
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  ::ScreenToClient(m_hWnd, &corners[0]);
  ::ScreenToClient(m_hWnd, &corners[1]);
  *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result))
    result = DefWindowProc(message, wParam, lParam);
  return result;
}

// WM_COMMAND and the control colour messages are settled in their own branches, while a WM_NOTIFY
// that OnNotify declines can still match a plain entry. `result` is a local of WindowProc, so it
// can be written even after a handler has deleted this object.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam))
      return FALSE;
    *result = 0;
    return TRUE;
  }
  if (afx_detail::IsCtlColor(message))
    return RouteCtlColor(message, wParam, lParam, result);
  if (message == WM_NOTIFY && OnNotify(wParam, lParam, result))
    return TRUE;
  const MessageMapEntry* entry = GetMessageMap().Find(message);
  if (!entry)
    return FALSE;
  *result = entry->handler(*this, wParam, lParam);
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
  // For an accelerator with wParam 0x00010064 and no control, id is 100 and code is 1, which is
  // then set to 0. With a control, the high word is its notification code and is kept.
  UINT id = LOWORD(wParam);
  UINT code = HIWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  HWND self = m_hWnd;
  if (control) {
    if (CWnd* child = FromHandlePermanent(control)) {
      LRESULT ignored = 0;
      if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored))
        return TRUE;
      // The child's handler may have destroyed this window, and this object.
      if (!StillAttached(self, this))
        return TRUE;
    }
  } else {
    // Menus send code 0 and accelerators code 1: both are commands, and
    // one whose command UI disables it is not run.
    code = 0;
    CommandStateUI state;
    state.m_nID = id;
    state.DoUpdate(this, FALSE);
    if (!StillAttached(self, this))
      return TRUE;
    // Answering TRUE counts a disabled command as handled and keeps it from the default procedure.
    // If no update entry called Enable, the command runs.
    if (state.m_bEnableChanged && !state.m_bEnabled)
      return TRUE;
  }
  return OnCmdMsg(id, code);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header)
    return FALSE;
  // An id past 32 bits names no entry (a truncated one might).
  if (header->idFrom > std::numeric_limits<UINT>::max())
    return FALSE;
  // The range check makes this cast exact. Without it an idFrom of 0x100000005 would be looked up
  // as 5.
  const MessageMapEntry* entry =
      GetMessageMap().FindCommand(EntryKind::Notify, header->code, static_cast<UINT>(header->idFrom));
  if (!entry)
    return FALSE;
  *result = entry->handler(*this, 0, lParam);
  return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  if (afx_detail::IsCtlColor(message))
    return ReflectCtlColor(message, wParam, lParam, result);
  // Other messages, WM_DRAWITEM among them, are declined here; a control that draws its own items
  // must override this method.
  if (message != WM_COMMAND)
    return FALSE;
  UINT code = HIWORD(wParam);
  const MessageMap& map = GetMessageMap();
  // A Reflect entry always consumes the notification and is tried first. A ReflectEx handler
  // decides by its return value: zero lets the parent handle the notification as well.
  if (const MessageMapEntry* entry = map.FindCommand(EntryKind::Reflect, code, 0)) {
    entry->handler(*this, 0, 0);
    *result = 0;
    return TRUE;
  }
  if (const MessageMapEntry* entry = map.FindCommand(EntryKind::ReflectEx, code, 0)) {
    *result = 0;
    return entry->handler(*this, 0, 0) ? TRUE : FALSE;
  }
  return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  // No procedure is saved for an object that was only attached, or whose window already had
  // RouteMessage when it was subclassed.
  if (m_pfnSuper)
    return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Uses the values the message arrived with, so changes a handler makes to its own arguments are
// not passed on. It has meaning only while a message is being handled on this thread.
LRESULT CWnd::Default()
{
  return DefWindowProc(tCurrent.message, tCurrent.wParam, tCurrent.lParam);
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
  static std::mutex lock;
  static auto* names = new std::set<std::string>;
  // Room for the longest name: 6 characters of prefix, 8 hex digits, 3 colons and 3 pointers of up
  // to 18 characters make 71, plus the terminator.
  char name[96];
  std::snprintf(name, sizeof name, "QxWnd:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                static_cast<void*>(background), static_cast<void*>(icon));
  // Held over both the lookup and the registration, so two threads asking for the same class do
  // not both try to register it.
  std::lock_guard<std::mutex> guard(lock);
  // Elements of a std::set do not move when others are added, and the set is not destroyed, so the
  // returned pointer stays valid.
  const std::string& kept = *names->insert(name).first;
  WNDCLASS existing;
  if (!::GetClassInfo(nullptr, kept.c_str(), &existing)) {
    WNDCLASS wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = kept.c_str();
    if (!::RegisterClass(&wc))
      return nullptr;
  }
  return kept.c_str();
}

// Control colours and owner drawing.

CDC* afx_detail::DcFromHandle(HDC dc)
{
  return CDC::FromHandle(dc);
}

BOOL CWnd::RouteCtlColor(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  HWND self = m_hWnd;
  CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
  // A dialog asks for its own background too; only a child answers for itself.
  if (control && control != this) {
    if (control->OnChildNotify(message, wParam, lParam, result))
      return TRUE;
    // The control's handler may have destroyed this window and object. The message is then closed
    // with no brush, before the map is read through `this`.
    if (!StillAttached(self, this)) {
      *result = 0;
      return TRUE;
    }
  }
  // All the control colour messages share one map key; the handler learns which one it has from
  // args, which lives only for the call.
  const MessageMapEntry* entry = GetMessageMap().Find(afx_detail::kCtlColorKey);
  if (!entry)
    return FALSE;
  afx_detail::CtlColorArgs args = afx_detail::CtlColorOf(message, wParam, lParam);
  *result = entry->handler(*this, 0, reinterpret_cast<LPARAM>(&args));
  return TRUE;
}

BOOL CWnd::ReflectCtlColor(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  const MessageMapEntry* entry = GetMessageMap().FindCommand(EntryKind::Reflect, afx_detail::kCtlColorReflectCode, 0);
  if (!entry)
    return FALSE;
  afx_detail::CtlColorArgs args = afx_detail::CtlColorOf(message, wParam, lParam);
  LRESULT brush = entry->handler(*this, 0, reinterpret_cast<LPARAM>(&args));
  // A null brush means the control declines, so the parent's own entry is asked next.
  if (!brush)
    return FALSE;
  *result = brush;
  return TRUE;
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT item)
{
  // For a menu item hwndItem holds a menu handle, which must not be looked up as a window.
  if (item && item->CtlType != ODT_MENU) {
    if (CWnd* control = FromHandlePermanent(item->hwndItem); control && control != this) {
      LRESULT ignored = 0;
      if (control->OnChildNotify(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(item), &ignored))
        return;
    }
  }
  Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT)
{
  Default();
}
