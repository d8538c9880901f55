#include "ui/toolkit/HoverHelp.h"

#include "platform/afx/WinApp.h"
#include "platform/base/ResourceTable.h"
#include "platform/base/Threads.h"
#include "platform/win/User.h"

#include <cstring>

CHoverHelp& CHoverHelp::Instance()
{
  // Never destroyed: at exit the window layer's tables may be gone before a
  // static object would be, and the window goes with the process anyway.
  static CHoverHelp* const instance = new CHoverHelp;
  return *instance;
}

HHOOK CHoverHelp::Install()
{
  CHoverHelp& help = Instance();
  help.Create(AfxGetMainWnd());
  return SetWindowsHookEx(WH_MOUSE, HoverHelpMouseProc, nullptr, GetCurrentThreadId());
}

LRESULT HoverHelpMouseProc(int code, WPARAM wParam, LPARAM lParam)
{
  if (code >= 0 && lParam)
    CHoverHelp::Instance().OnMouseMove(static_cast<UINT>(wParam), *reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool CHoverHelp::HasHtmlText(int id)
{
  return FindResource(nullptr, MAKEINTRESOURCE(static_cast<WORD>(id & 0xFFFF)), RT_HTML) != nullptr;
}

HWND CHoverHelp::TipControl(HWND window)
{
  HWND parent = ::GetParent(window);
  char name[16] = {};
  if (parent && (GetWindowLong(window, GWL_STYLE) & WS_CHILD) && GetClassName(parent, name, sizeof name) > 0 &&
      std::strcmp(name, "ComboBox") == 0)
    return parent;
  return window;
}

bool CHoverHelp::HasTip(HWND window, CString* text) const
{
  window = TipControl(window);
  const int id = static_cast<int>(GetWindowLong(window, GWL_ID));
  CString ignored;
  if (!LoadHelpText(id, text ? *text : ignored, text == nullptr))
    return false;
  if (m_filter && !m_filter(window, id, HasHtmlText(id))) {
    if (text)
      text->Empty();
    return false;
  }
  return true;
}

bool CHoverHelp::LoadHelpText(int id, CString& text, bool checkOnly)
{
  const WORD resourceId = static_cast<WORD>(id & 0xFFFF);
  HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(resourceId), RT_HTML);
  const bool found = resource || text.LoadString(static_cast<UINT>(id));
  if (checkOnly || !resource || !found)
    return found;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (!loaded)
    return found;
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  if (!bytes)
    return false;
  const DWORD size = SizeofResource(nullptr, resource);
  const void* zero = std::memchr(bytes, 0, size);
  const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
  text = CString(std::string_view(bytes, length));
  return true;
}

bool CHoverHelp::IsOverHelpTarget() const
{
  POINT cursor{};
  if (!GetCursorPos(&cursor))
    return false;
  HWND window = ::WindowFromPoint(cursor);
  if (!window)
    return false;
  if (window == m_hWnd)
    return true;
  return HasTip(window, nullptr);
}

void CHoverHelp::Reset(bool keepIds)
{
  if (m_hWnd)
    KillTimer(kTimerId);
  Hide();
  if (!keepIds) {
    m_currentId = -1;
    m_shownId = -1;
  }
  m_displayCount = 0;
}

namespace {

bool IsButtonPress(UINT message)
{
  switch (message) {
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDBLCLK:
  case WM_NCLBUTTONDOWN:
  case WM_NCLBUTTONDBLCLK:
    return true;
  default:
    return false;
  }
}

} // namespace

void CHoverHelp::OnMouseMove(UINT message, const MOUSEHOOKSTRUCT& info)
{
  // Once the owner has taken the tip window with it, there is nothing to show
  // tips in.
  if (!m_hWnd)
    return;
  // A press acts on the control: its tip has said what it had to say.
  if (IsButtonPress(message)) {
    Reset(true);
    return;
  }
  if (message != WM_MOUSEMOVE)
    return;
  const bool still = m_moveSeen && info.pt.x == m_lastMove.x && info.pt.y == m_lastMove.y;
  m_moveSeen = true;
  m_lastMove = info.pt;
  // A tip pulled back over the resting pointer at a screen edge gets the move
  // the window system gives a window that appears under a still pointer;
  // only a pointer that moves onto the tip ends it.
  if (still && info.hwnd == m_hWnd)
    return;
  const int id = static_cast<int>(GetWindowLong(TipControl(info.hwnd), GWL_ID));
  const bool over = IsOverHelpTarget();
  if (id != 0 && over && id == m_currentId)
    return;
  Reset(false);
  if (id != 0 && over) {
    m_currentId = id;
    SetTimer(kTimerId, kShowDelay);
  }
}

void CHoverHelp::OnTimer(UINT_PTR id)
{
  if (id != kTimerId || !m_hWnd)
    return;
  const bool over = IsOverHelpTarget();
  if (IsWindowVisible()) {
    m_displayCount += 100;
    if (!over || static_cast<unsigned>(m_displayCount) > 9999u) {
      KillTimer(kTimerId);
      if (over)
        Hide();
      else
        Reset(true);
    }
    return;
  }
  if (!over)
    return;
  POINT cursor{};
  GetCursorPos(&cursor);
  HWND window = ::WindowFromPoint(cursor);
  CString text;
  if (window)
    HasTip(window, &text);
  if (text.IsEmpty())
    return;
  m_displayCount = 0;
  SetTextAt(cursor.x, cursor.y, text);
  Show();
  m_shownId = m_currentId;
  SetTimer(kTimerId, kTickInterval);
}

const MessageMap& CHoverHelp::ClassMessageMap()
{
  static const MessageMap map{
      CHtmlTooltipWnd::ClassMessageMap(),
      {
          TimerEntry(&CHoverHelp::OnTimer),
      },
  };
  return map;
}
