// Showing, minimising and maximising, placements, size limits and icons.
#include "platform/win/Geometry.h"

#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowManager.h"
#include "platform/win/DisplayBackEnd.h"
#include "platform/win/WindowObjects.h"
#include "platform/win/WindowTree.h"

#include <algorithm>

namespace win {

namespace {

// Shows, hides, minimises and maximises windows, and answers for their size limits, icons and
// placements. ReadState copies a window's fields into a State under the table lock, so decisions
// are made on that copy and messages are sent with the lock free. A change of show state goes
// through SetShowState first and Place second, because the normal rectangle must be saved before
// the window moves. DefaultGeometry answers its own few messages and hands the rest to
// DefaultFrames.
struct State {
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};
  // Read only while the window is minimised or maximised; at other times rect itself is the normal
  // rectangle.
  RECT normal{};
  HWND parent = nullptr;
};

bool ReadState(HWND handle, State* state)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (!window)
    return false;
  *state = {window->style, window->exStyle, window->rect, window->normalRect, window->parent};
  return true;
}

// Sets or clears WS_MINIMIZE and WS_MAXIMIZE; a window leaving the normal
// state keeps its rectangle as the normal one.
void SetShowState(HWND handle, DWORD bits)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (!window)
    return;
  // Going from maximised to minimised saves nothing, since the current rectangle is then not a
  // normal one. Clearing the bits leaves normalRect as it was.
  if (!(window->style & (WS_MINIMIZE | WS_MAXIMIZE)) && bits)
    window->normalRect = window->rect;
  window->style = (window->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | bits;
  NoteTopLevelsChanged();
  NoteLayoutChanged();
}

void Place(HWND window, const RECT& rect, UINT flags)
{
  // SWP_FRAMECHANGED has the client area worked out again even if the size stays the same, which
  // matters after a change of style bits.
  SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               flags | SWP_NOZORDER | SWP_FRAMECHANGED);
}

bool IsTopLevel(const State& state)
{
  // A window whose parent is the desktop counts as top-level too.
  return !state.parent || state.parent == GetDesktopWindow();
}

RECT HeldToTrackSizes(HWND window, RECT rect)
{
  const MINMAXINFO limits = QueryMinMax(window);
  // The left and top sides stay where they are; only right and bottom give way to the limits.
  rect.right = rect.left + std::clamp<LONG>(rect.right - rect.left, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
  rect.bottom = rect.top + std::clamp<LONG>(rect.bottom - rect.top, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
  return rect;
}

} // namespace

MINMAXINFO QueryMinMax(HWND window)
{
  MINMAXINFO info{};
  RECT area{};
  State state;
  // The caller must not hold the table lock, as ReadState takes it. A child is measured against
  // its parent's client area; a top-level window, or a handle not found, against the work area.
  if (ReadState(window, &state) && !IsTopLevel(state))
    GetClientRect(state.parent, &area);
  else
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  info.ptMaxSize = {area.right - area.left, area.bottom - area.top};
  info.ptMaxPosition = {area.left, area.top};
  info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  info.ptMaxTrackSize = {GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // The defaults are filled in first, so a handler that changes one field leaves the others
  // usable.
  SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  info.ptMinTrackSize.x = std::max<LONG>(info.ptMinTrackSize.x, 0);
  info.ptMinTrackSize.y = std::max<LONG>(info.ptMinTrackSize.y, 0);
  // Callers pass these limits to std::clamp, which is undefined when the lower bound is above the
  // upper. An answer of least 500 and greatest 300 becomes 500 for both.
  info.ptMaxTrackSize.x = std::max(info.ptMaxTrackSize.x, info.ptMinTrackSize.x);
  info.ptMaxTrackSize.y = std::max(info.ptMaxTrackSize.y, info.ptMinTrackSize.y);
  return info;
}

bool DefaultGeometry(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  switch (message) {
  case WM_GETMINMAXINFO:
  case WM_QUERYDRAGICON:
  case WM_ICONERASEBKGND:
    *result = 0;
    return true;
  case WM_SETICON:
  case WM_GETICON: {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window || wParam > ICON_BIG) {
      *result = 0;
      return true;
    }
    // A reference to the stored handle, so the old icon is put in *result before WM_SETICON
    // overwrites it. The old icon is not destroyed here; the sender gets it back.
    HICON& icon = wParam == ICON_SMALL ? window->smallIcon : window->bigIcon;
    *result = reinterpret_cast<LRESULT>(icon);
    if (message == WM_SETICON) {
      icon = reinterpret_cast<HICON>(lParam);
      NoteTopLevelsChanged();
    }
    return true;
  }
  default:
    return DefaultFrames(handle, message, wParam, lParam, result);
  }
}

} // namespace win

BOOL ShowWindow(HWND window, int command)
{
  win::State state;
  if (!win::ReadState(window, &state))
    return FALSE;
  // Taken from the state before any change, as this is also what the function returns.
  const bool wasVisible = (state.style & WS_VISIBLE) != 0;
  const bool minimized = (state.style & WS_MINIMIZE) != 0;
  const bool maximized = (state.style & WS_MAXIMIZE) != 0;
  const bool topLevel = win::IsTopLevel(state);
  auto announce = [&](bool show) {
    // Sent before the window changes, and only if its visibility will differ, so restoring a
    // visible window sends no WM_SHOWWINDOW.
    if (show != wasVisible)
      SendMessage(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  };
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  switch (command) {
  case SW_HIDE:
    if (wasVisible) {
      announce(false);
      SetWindowPos(window, nullptr, 0, 0, 0, 0, keep | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    }
    break;
  case SW_SHOW:
  case SW_SHOWNA:
    if (!wasVisible) {
      announce(true);
      SetWindowPos(window, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | (command == SW_SHOWNA ? SWP_NOACTIVATE : 0u));
    }
    break;
  case SW_SHOWNORMAL:
  case SW_RESTORE:
  case SW_SHOWNOACTIVATE: {
    const UINT activate = command == SW_SHOWNOACTIVATE ? SWP_NOACTIVATE : 0u;
    announce(true);
    if (minimized || maximized) {
      // state.normal was copied on entry. A window that was maximised before it was minimised also
      // returns to this rectangle, not to the maximised one.
      win::SetShowState(window, 0);
      win::Place(window, state.normal, SWP_SHOWWINDOW | activate);
    } else {
      SetWindowPos(window, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | activate);
    }
    break;
  }
  case SW_SHOWMAXIMIZED: {
    announce(true);
    // Set before the limits are asked for, so the window already counts as maximised in its
    // WM_GETMINMAXINFO handler, and before Place, which would otherwise overwrite the rectangle to
    // be saved.
    win::SetShowState(window, WS_MAXIMIZE);
    const MINMAXINFO limits = win::QueryMinMax(window);
    const RECT rect{limits.ptMaxPosition.x, limits.ptMaxPosition.y, limits.ptMaxPosition.x + limits.ptMaxSize.x,
                    limits.ptMaxPosition.y + limits.ptMaxSize.y};
    win::Place(window, rect, SWP_SHOWWINDOW);
    break;
  }
  case SW_MINIMIZE:
  case SW_SHOWMINIMIZED: {
    announce(true);
    win::SetShowState(window, WS_MINIMIZE);
    // Out of sight, with room for the caption.
    const int width = GetSystemMetrics(SM_CXMINTRACK);
    const int height = GetSystemMetrics(SM_CYMINTRACK);
    const RECT rect{-32000, -32000, -32000 + width, -32000 + height};
    win::Place(window, rect, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Input state is dropped for a top-level window only; a minimised child leaves it alone.
    if (topLevel)
      win::ForgetInputWindow(window, false);
    break;
  }
  default:
    return wasVisible ? TRUE : FALSE;
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL IsIconic(HWND window)
{
  return (GetWindowLong(window, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window)
{
  return (GetWindowLong(window, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement)
{
  win::State state;
  if (!placement || !win::ReadState(window, &state))
    return FALSE;
  *placement = WINDOWPLACEMENT{};
  placement->length = sizeof(WINDOWPLACEMENT);
  // The minimised state is tested first and would win if both bits were set.
  placement->showCmd = (state.style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (state.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                     : SW_SHOWNORMAL;
  placement->ptMinPosition = {-1, -1};
  placement->ptMaxPosition = {-1, -1};
  placement->rcNormalPosition = (state.style & (WS_MINIMIZE | WS_MAXIMIZE)) ? state.normal : state.rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement)
{
  win::State state;
  if (!placement || !win::ReadState(window, &state))
    return FALSE;
  RECT normal = placement->rcNormalPosition;
  if (state.style & WS_THICKFRAME)
    normal = win::HeldToTrackSizes(window, normal);
  {
    // The window is looked up again because HeldToTrackSizes may have sent it a message, and its
    // handler could have destroyed it.
    std::lock_guard<std::mutex> guard(win::TableLock());
    std::shared_ptr<win::Window> entry = win::FindWindowLocked(window);
    if (!entry)
      return FALSE;
    entry->normalRect = normal;
  }
  // A window in the normal state moves at once, because minimising or maximising it next would
  // save its current rectangle over the new normal one. In the other states the stored rectangle
  // waits until ShowWindow restores the window.
  if (!(state.style & (WS_MINIMIZE | WS_MAXIMIZE)))
    win::Place(window, normal, SWP_NOACTIVATE);
  ShowWindow(window, static_cast<int>(placement->showCmd));
  return TRUE;
}
