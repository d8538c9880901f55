#include "ui/toolkit/TooltipWnd.h"

#include "platform/base/Threads.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/User.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Every tip object with the thread it was made on: the hooks of a thread
// dismiss that thread's tips.
struct TipRegistry {
  std::mutex lock;
  std::vector<std::pair<CTooltipWnd*, DWORD>> tips;
};

TipRegistry& Tips()
{
  // Never destroyed: tips of static objects may go after it would.
  static TipRegistry* const registry = new TipRegistry;
  return *registry;
}

bool IsRegistered(const CTooltipWnd* tip)
{
  TipRegistry& registry = Tips();
  std::lock_guard<std::mutex> guard(registry.lock);
  return std::any_of(registry.tips.begin(), registry.tips.end(),
                     [tip](const auto& entry) { return entry.first == tip; });
}

// A tip window of ours or of the common controls: showing one is no reason
// to end another.
bool IsTipWindow(HWND window)
{
  char name[32] = {};
  if (GetClassName(window, name, sizeof name) > 0 && std::strcmp(name, "tooltips_class32") == 0)
    return true;
  TipRegistry& registry = Tips();
  std::lock_guard<std::mutex> guard(registry.lock);
  return std::any_of(registry.tips.begin(), registry.tips.end(),
                     [window](const auto& entry) { return entry.first->GetSafeHwnd() == window; });
}

thread_local HHOOK tKeyboardHook = nullptr;
thread_local HHOOK tWindowHook = nullptr;

LRESULT TipKeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
  // Bit 31 of the key data is set on a release.
  if (code == HC_ACTION && (static_cast<DWORD>(lParam) & 0x80000000u) == 0)
    CTooltipWnd::DismissAll();
  return CallNextHookEx(tKeyboardHook, code, wParam, lParam);
}

LRESULT TipWindowHook(int code, WPARAM wParam, LPARAM lParam)
{
  if (code == HC_ACTION && lParam) {
    const CWPSTRUCT& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    bool appears = false;
    switch (sent.message) {
    case WM_SHOWWINDOW:
      appears = sent.wParam != 0;
      break;
    case WM_WINDOWPOSCHANGED:
      appears = sent.lParam && (reinterpret_cast<const WINDOWPOS*>(sent.lParam)->flags & SWP_SHOWWINDOW);
      break;
    case WM_ACTIVATE:
      appears = LOWORD(sent.wParam) != WA_INACTIVE;
      break;
    default:
      break;
    }
    // Children come and go inside windows all the time (pages, fields);
    // only a window of its own covers what a tip stands over.
    if (appears && !(GetWindowLong(sent.hwnd, GWL_STYLE) & WS_CHILD) && !IsTipWindow(sent.hwnd))
      CTooltipWnd::DismissAll();
  }
  return CallNextHookEx(tWindowHook, code, wParam, lParam);
}

} // namespace

CTooltipWnd::~CTooltipWnd()
{
  TipRegistry& registry = Tips();
  std::lock_guard<std::mutex> guard(registry.lock);
  std::erase_if(registry.tips, [this](const auto& entry) { return entry.first == this; });
}

BOOL CTooltipWnd::Create(CWnd* owner)
{
  m_owner = owner ? owner->GetSafeHwnd() : nullptr;
  LPCSTR windowClass = AfxRegisterWndClass(CS_SAVEBITS | CS_GLOBALCLASS);
  if (!CreateEx(WS_EX_TOOLWINDOW, windowClass, "TToolTipWnd", WS_POPUP | WS_BORDER, 0, 0, 0, 0, m_owner, nullptr))
    return FALSE;
  if (!IsRegistered(this)) {
    TipRegistry& registry = Tips();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.tips.emplace_back(this, GetCurrentThreadId());
  }
  if (!tKeyboardHook)
    tKeyboardHook = SetWindowsHookEx(WH_KEYBOARD, TipKeyboardHook, nullptr, GetCurrentThreadId());
  if (!tWindowHook)
    tWindowHook = SetWindowsHookEx(WH_CALLWNDPROC, TipWindowHook, nullptr, GetCurrentThreadId());
  return TRUE;
}

void CTooltipWnd::DismissAll()
{
  const DWORD thread = GetCurrentThreadId();
  std::vector<CTooltipWnd*> mine;
  {
    TipRegistry& registry = Tips();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& [tip, owner] : registry.tips)
      if (owner == thread)
        mine.push_back(tip);
  }
  // A dismissal may end another tip's object; each is looked up again.
  for (CTooltipWnd* tip : mine)
    if (IsRegistered(tip))
      tip->Dismiss();
}

void CTooltipWnd::Dismiss()
{
  if (m_dismiss)
    m_dismiss();
  else if (m_hWnd && IsWindowVisible())
    Hide();
}

void CTooltipWnd::Show()
{
  if (!m_hWnd)
    return;
  ModifyStyleEx(0, WS_EX_TOPMOST);
  ::SetWindowPos(m_hWnd, HWND_TOP, m_windowRect.left, m_windowRect.top, m_windowRect.right - m_windowRect.left,
                 m_windowRect.bottom - m_windowRect.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ShowWindow(SW_SHOW);
}

void CTooltipWnd::Hide()
{
  if (m_hWnd) {
    ShowWindow(SW_HIDE);
    ModifyStyleEx(WS_EX_TOPMOST, 0);
    // Behind the owner; an owner that has gone leaves the order as it is.
    const HWND after = ::IsWindow(m_owner) ? m_owner : nullptr;
    ::SetWindowPos(m_hWnd, after, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_HIDEWINDOW | (after ? 0u : SWP_NOZORDER));
  }
  m_text.Empty();
  m_windowRect = RECT{};
  m_textRect = RECT{};
}

LRESULT CTooltipWnd::OnEraseBkgnd(WPARAM wParam, LPARAM)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  RECT clip{};
  GetClipBox(dc, &clip);
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, PATCOPY);
  SelectObject(dc, old);
  DeleteObject(brush);
  return TRUE;
}

void CTooltipWnd::OnPaint()
{
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hWnd, &paint);
  if (!dc)
    return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  RECT rect = m_textRect;
  DrawText(dc, m_text, m_text.GetLength(), &rect, m_drawTextFormat);
  EndPaint(m_hWnd, &paint);
}

const MessageMap& CTooltipWnd::ClassMessageMap()
{
  static const MessageMap map{
      CWnd::ClassMessageMap(),
      {
          MessageEntry(WM_ERASEBKGND, &CTooltipWnd::OnEraseBkgnd),
          PlainEntry(WM_PAINT, &CTooltipWnd::OnPaint),
      },
  };
  return map;
}

void CHtmlTooltipWnd::SetTextAt(int x, int y, const CString& text)
{
  m_text = text;
  const std::int64_t bx = GetSystemMetrics(SM_CXBORDER);
  const std::int64_t by = GetSystemMetrics(SM_CYBORDER);
  const std::int64_t screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const std::int64_t screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);

  SIZE size{0, 0};
  if (HDC dc = GetDC(m_hWnd)) {
    size = m_drawer.Measure(dc, m_text);
    ReleaseDC(m_hWnd, dc);
  }
  // A tip is never larger than the screen, whatever text it is given: a
  // longer text is cut at the window's edge.
  const std::int64_t width = std::min<std::int64_t>(size.cx + 2 * bx + 2 * m_margin, screenWidth);
  const std::int64_t height = std::min<std::int64_t>(size.cy + 2 * by + 2 * m_margin, screenHeight);
  const std::int64_t textLeft = m_margin + bx;
  const std::int64_t textTop = m_margin + by;
  m_textRect = RECT{static_cast<LONG>(textLeft), static_cast<LONG>(textTop),
                    static_cast<LONG>(textLeft + std::min<std::int64_t>(size.cx, width)),
                    static_cast<LONG>(textTop + std::min<std::int64_t>(size.cy, height))};

  std::int64_t left = std::int64_t{x} + 8;
  std::int64_t top = std::int64_t{y} + 8;
  // Pulled back at the right and the bottom only: the left and top edges may
  // end up off the screen.
  if (left + width > screenWidth)
    left = screenWidth - width;
  if (top + height > screenHeight)
    top = screenHeight - height;
  m_windowRect = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + width),
                      static_cast<LONG>(top + height)};
}

void CHtmlTooltipWnd::OnPaint()
{
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hWnd, &paint);
  if (!dc)
    return;
  m_drawer.Draw(dc, m_text, m_textRect);
  EndPaint(m_hWnd, &paint);
}

const MessageMap& CHtmlTooltipWnd::ClassMessageMap()
{
  static const MessageMap map{
      CTooltipWnd::ClassMessageMap(),
      {
          PlainEntry(WM_PAINT, &CHtmlTooltipWnd::OnPaint),
      },
  };
  return map;
}
