#include "platform/afx/Wnd.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace {

struct HandleMap {
  std::mutex lock;
  std::unordered_map<HWND, CWnd*> objects;
};

// Never destroyed: windows may outlive static destruction.
HandleMap& Handles()
{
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

class MessageScope {
public:
  MessageScope(UINT message, WPARAM wParam, LPARAM lParam) : saved_(tCurrent) { tCurrent = {message, wParam, lParam}; }
  ~MessageScope() { tCurrent = saved_; }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

private:
  CurrentMessage saved_;
};

} // namespace

CWnd::~CWnd()
{
  if (!m_hWnd)
    return;
  // The derived parts are gone: the window's last messages reach CWnd's map
  // only, and CWnd's PostNcDestroy.
  if (!::DestroyWindow(m_hWnd))
    Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
  HandleMap& map = Handles();
  std::lock_guard<std::mutex> guard(map.lock);
  auto it = map.objects.find(window);
  return it == map.objects.end() ? nullptr : it->second;
}

void CWnd::Attach(HWND window, void* object)
{
  auto* self = static_cast<CWnd*>(object);
  self->m_hWnd = window;
  {
    HandleMap& map = Handles();
    std::lock_guard<std::mutex> guard(map.lock);
    map.objects[window] = self;
  }
  self->m_pfnSuper =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RouteMessage)));
}

void CWnd::Detach()
{
  {
    HandleMap& map = Handles();
    std::lock_guard<std::mutex> guard(map.lock);
    map.objects.erase(m_hWnd);
  }
  m_hWnd = nullptr;
}

LRESULT CWnd::RouteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  CWnd* self = FromHandlePermanent(window);
  if (!self)
    return ::DefWindowProc(window, message, wParam, lParam);
  LRESULT result;
  {
    MessageScope scope(message, wParam, lParam);
    result = self->WindowProc(message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    self->Detach();
    self->PostNcDestroy(); // may delete the object
  }
  return result;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param)
{
  if (m_hWnd)
    return FALSE;
  win::SetCreationHook(&CWnd::Attach, this);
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
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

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
  return m_hWnd ? ::SetTimer(m_hWnd, id, milliseconds, procedure) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
  return m_hWnd ? ::KillTimer(m_hWnd, id) : FALSE;
}

const MessageMap& CWnd::ClassMessageMap()
{
  static const MessageMap map(nullptr, {});
  return map;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result))
    result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  const MessageMapEntry* entry = GetMessageMap().Find(message);
  if (!entry)
    return FALSE;
  *result = entry->handler(*this, wParam, lParam);
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (m_pfnSuper)
    return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
  return DefWindowProc(tCurrent.message, tCurrent.wParam, tCurrent.lParam);
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
  static std::mutex lock;
  static auto* names = new std::set<std::string>;
  char name[96];
  std::snprintf(name, sizeof name, "QxWnd:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                static_cast<void*>(background), static_cast<void*>(icon));
  std::lock_guard<std::mutex> guard(lock);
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
