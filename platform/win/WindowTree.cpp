/*
 * Keeps windows in front-to-back lists, converts coordinates between them and carries out moves,
 * resizes, showing and hiding. Each window's `zorder` lists the windows it contains, topmost
 * first, and `container` names the window whose list holds it; for top-level windows that is the
 * desktop. The helpers and the functions ending in Locked read the shared window table under a
 * lock the caller already holds, while the others take it themselves. That lock is a plain
 * std::mutex, so a function that takes it must not be called with it held. SetWindowPos ties the
 * parts together: it drops the lock around each message and looks the window up again afterwards.
 */
#include "platform/win/WindowTree.h"

#include "platform/base/Threads.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"
#include "platform/win/DisplayBackEnd.h"
#include "platform/win/WindowObjects.h"

#include <algorithm>
#include <climits>

namespace win {

namespace {

// A handle that is no longer in the table counts as not topmost. The caller holds the table lock.
bool IsTopmost(HWND handle)
{
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  return window && (window->exStyle & WS_EX_TOPMOST);
}

// Whether `owner` owns `window`, directly or through other owned windows.
bool IsOwnedBy(const Window& window, HWND owner)
{
  // The walk starts at the window's owner, so a window does not own itself. If a tooltip is owned
  // by a dialog and the dialog by a main window, asking about the main window succeeds on the
  // second pass.
  HWND next = window.owner;
  // The cap ends the walk even if owner links form a loop.
  for (int depth = 0; next && depth < 1000; ++depth) {
    if (next == owner)
      return true;
    std::shared_ptr<Window> link = FindWindowLocked(next);
    next = link ? link->owner : nullptr;
  }
  return false;
}

// Gives list.size() when the handle is absent, which callers use as the "not found" value.
std::size_t IndexOf(const std::vector<HWND>& list, HWND handle)
{
  return static_cast<std::size_t>(std::find(list.begin(), list.end(), handle) - list.begin());
}

// Brings the windows that `owner` owns, and that lie below it in its band,
// right above it, in the order they had.
void RaiseOwnedLocked(std::vector<HWND>& list, const Window& owner)
{
  // If the owner is not in the list this is list.size(), the loop below does not run and nothing
  // is moved.
  const std::size_t ownerIndex = IndexOf(list, owner.handle);
  const bool topmost = (owner.exStyle & WS_EX_TOPMOST) != 0;
  std::vector<HWND> raised;
  for (std::size_t i = ownerIndex + 1; i < list.size(); ++i) {
    std::shared_ptr<Window> window = FindWindowLocked(list[i]);
    // Windows of the other band stay put, which keeps the topmost ones together at the front.
    // Indirectly owned windows are collected too, so one call lifts a whole chain.
    if (window && ((window->exStyle & WS_EX_TOPMOST) != 0) == topmost && IsOwnedBy(*window, owner.handle))
      raised.push_back(list[i]);
  }
  if (raised.empty())
    return;
  // Each raised window lay below the owner, so removing them does not shift the owner. With
  // [other, main, dialog, editor, palette], where main owns dialog and palette, this leaves
  // [other, main, editor] and the insert gives [other, dialog, palette, main, editor].
  std::erase_if(list, [&](HWND h) { return std::find(raised.begin(), raised.end(), h) != raised.end(); });
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(IndexOf(list, owner.handle)), raised.begin(), raised.end());
}

// Follows the parent link, not the container or owner, and calls back into ClientOriginLocked, so
// the origins of all ancestors add up until a window without a parent ends the recursion at (0,
// 0).
POINT ContainerOriginLocked(const Window& window)
{
  std::shared_ptr<Window> parent = window.parent ? FindWindowLocked(window.parent) : nullptr;
  return parent ? ClientOriginLocked(*parent) : POINT{0, 0};
}

// The client origin of a window on the screen; the screen's own for null or
// the desktop. False for a handle that is not a window.
bool ScreenOriginOf(HWND handle, POINT* origin)
{
  *origin = {0, 0};
  if (!handle)
    return true;
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (!window)
    return false;
  *origin = ClientOriginLocked(*window);
  return true;
}

// Casting to WORD keeps the low 16 bits, so negative values survive as two's complement: (-5, 10)
// packs to 0x000AFFFB. A reader must take both halves as signed 16-bit numbers.
LPARAM PackPoint(int x, int y)
{
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

} // namespace

// Also serves a window that is not in the list yet, since erasing an absent handle does nothing.
// The window is taken out first so that the indexes worked out below count only the other windows.
void PlaceInZOrderLocked(Window& window, HWND insertAfter)
{
  std::shared_ptr<Window> container = FindWindowLocked(window.container);
  if (!container)
    return;
  std::vector<HWND>& list = container->zorder;
  std::erase(list, window.handle);
  const bool topLevel = container.get() == &DesktopLocked();
  // The style has to change before the bands are worked out, because it decides which band the
  // window joins. For a child window the two special values change no style and simply mean the
  // top.
  if (topLevel && insertAfter == HWND_TOPMOST)
    window.exStyle |= WS_EX_TOPMOST;
  if (topLevel && insertAfter == HWND_NOTOPMOST)
    window.exStyle &= ~WS_EX_TOPMOST;

  // Top-level windows keep the topmost ones first; children have one band.
  std::size_t bandBegin = 0;
  std::size_t bandEnd = list.size();
  if (topLevel) {
    // Relies on the topmost windows standing together at the front. With two topmost windows and
    // two others the split is 2: a topmost window may go at 0 to 2, any other at 2 to 4.
    const auto firstOther = std::find_if(list.begin(), list.end(), [](HWND h) { return !IsTopmost(h); });
    const auto split = static_cast<std::size_t>(firstOther - list.begin());
    if (window.exStyle & WS_EX_TOPMOST)
      bandEnd = split;
    else
      bandBegin = split;
  }
  std::size_t index = bandBegin;
  if (insertAfter == HWND_BOTTOM) {
    index = bandEnd;
  } else if (insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
    // The clamp keeps the window in its own band. With the split at 2 of 4, a normal window placed
    // after index 0 goes to 2, the top of its band, and a topmost one placed after index 3 also
    // goes to 2, the bottom of its band. A handle missing from this list leaves the index at the
    // top of the band.
    const std::size_t after = IndexOf(list, insertAfter);
    if (after < list.size())
      index = std::clamp(after + 1, bandBegin, bandEnd);
  }
  if (topLevel && window.owner) {
    // Inserting at the owner's index pushes the owner down one place, so the window ends up right
    // above it at the lowest, even for HWND_BOTTOM. An owner in the other band sets no limit.
    const std::size_t ownerIndex = IndexOf(list, window.owner);
    if (ownerIndex >= bandBegin && ownerIndex < bandEnd)
      index = std::min(index, ownerIndex);
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), window.handle);
  NoteLayoutChanged();
  if (topLevel) {
    // Must follow the insert: the window may have just been put above windows it owns, and these
    // now move back over it.
    RaiseOwnedLocked(list, window);
    NoteTopLevelsChanged();
  }
}

// Leaves `container` as it was, so the window can be put back with PlaceInZOrderLocked. The caller
// holds the table lock.
void RemoveFromZOrderLocked(Window& window)
{
  if (std::shared_ptr<Window> container = FindWindowLocked(window.container)) {
    std::erase(container->zorder, window.handle);
    NoteLayoutChanged();
    if (container.get() == &DesktopLocked())
      NoteTopLevelsChanged();
  }
}

// `rect` is relative to the parent's client area, or to the screen when there is no parent.
POINT WindowOriginLocked(const Window& window)
{
  POINT origin = ContainerOriginLocked(window);
  return {origin.x + window.rect.left, origin.y + window.rect.top};
}

// `client` is relative to the window's own top-left corner. With a parent client origin of (100,
// 50), a rect starting at (10, 20) and a client area starting at (2, 2), the result is (112, 72).
POINT ClientOriginLocked(const Window& window)
{
  POINT origin = WindowOriginLocked(window);
  return {origin.x + window.client.left, origin.y + window.client.top};
}

bool IsTopLevelWindow(HWND handle)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  return window && window->container == DesktopLocked().handle;
}

// Copies what the messages need under the lock and sends them after releasing it, since a window
// procedure may call functions that take the lock. WM_MOVE carries the client area's place within
// the parent, not on the screen.
void ReportMoveAndSize(HWND handle, const WINDOWPOS& pos)
{
  POINT clientPlace{};
  SIZE clientSize{};
  WPARAM sizeKind = SIZE_RESTORED;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window)
      return;
    clientPlace = {window->rect.left + window->client.left, window->rect.top + window->client.top};
    clientSize = {window->client.right - window->client.left, window->client.bottom - window->client.top};
    if (window->style & WS_MINIMIZE)
      sizeKind = SIZE_MINIMIZED;
    else if (window->style & WS_MAXIMIZE)
      sizeKind = SIZE_MAXIMIZED;
  }
  if (!(pos.flags & SWP_NOCLIENTMOVE))
    SendMessage(handle, WM_MOVE, 0, PackPoint(clientPlace.x, clientPlace.y));
  if (!(pos.flags & SWP_NOCLIENTSIZE))
    SendMessage(handle, WM_SIZE, sizeKind, PackPoint(clientSize.cx, clientSize.cy));
}

} // namespace win

using win::FindWindowLocked;
using win::TableLock;
using win::Window;

HWND GetDesktopWindow()
{
  std::lock_guard<std::mutex> guard(TableLock());
  return win::DesktopLocked().handle;
}

HWND GetWindow(HWND handle, UINT command)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (!window)
    return nullptr;
  switch (command) {
  case GW_CHILD:
    // The front of the list is the topmost child, or the topmost top-level window when asked of
    // the desktop.
    return window->zorder.empty() ? nullptr : window->zorder.front();
  case GW_OWNER:
    return window->owner;
  case GW_HWNDNEXT:
  case GW_HWNDPREV: {
    std::shared_ptr<Window> container = FindWindowLocked(window->container);
    if (!container)
      return nullptr;
    const std::vector<HWND>& list = container->zorder;
    const std::size_t index = win::IndexOf(list, handle);
    if (index >= list.size())
      return nullptr;
    // Next means further down the z-order, previous means further up; both ends give null.
    if (command == GW_HWNDNEXT)
      return index + 1 < list.size() ? list[index + 1] : nullptr;
    return index > 0 ? list[index - 1] : nullptr;
  }
  default:
    return nullptr;
  }
}

HWND GetDlgItem(HWND dialog, int id)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(dialog);
  if (!window)
    return nullptr;
  for (HWND child : window->zorder) {
    std::shared_ptr<Window> item = FindWindowLocked(child);
    // Only direct children are searched. The list is kept by container, so the parent link is
    // checked as well.
    if (item && item->parent == dialog && static_cast<int>(item->id) == id)
      return child;
  }
  return nullptr;
}

BOOL IsChild(HWND parent, HWND handle)
{
  if (!parent)
    return FALSE;
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  // Starts at the window's parent, so a window is not its own child. Owner links play no part.
  while (window && window->parent) {
    if (window->parent == parent)
      return TRUE;
    window = FindWindowLocked(window->parent);
  }
  return FALSE;
}

BOOL IsWindowVisible(HWND handle)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (!window)
    return FALSE;
  // Only parents are followed, so a hidden owner does not make the windows it owns count as
  // hidden.
  for (; window; window = window->parent ? FindWindowLocked(window->parent) : nullptr) {
    if (!(window->style & WS_VISIBLE))
      return FALSE;
  }
  return TRUE;
}

BOOL IsWindowEnabled(HWND handle)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  return window && !(window->style & WS_DISABLED);
}

int GetClassName(HWND handle, LPSTR buffer, int capacity)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (!window)
    return 0;
  // The copy is made while the lock is held, because the name is reached through the window's
  // entry in the table.
  return win::CopyText(window->windowClass->name, buffer, capacity);
}

BOOL ClientToScreen(HWND window, POINT* point)
{
  // MapWindowPoints returns 0 both on failure and for a shift of zero, such as a client area at
  // the screen's corner. IsWindow tells the two apart.
  return MapWindowPoints(window, nullptr, point, 1) || IsWindow(window) ? TRUE : FALSE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
  return MapWindowPoints(nullptr, window, point, 1) || IsWindow(window) ? TRUE : FALSE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
  POINT source{};
  POINT target{};
  {
    std::lock_guard<std::mutex> guard(TableLock());
    if (!win::ScreenOriginOf(from, &source) || !win::ScreenOriginOf(to, &target))
      return 0;
  }
  // The shift is the difference of the two screen origins. From (100, 50) to (30, 80) it is (70,
  // -30), so the point (5, 5) becomes (75, -25) and the result is 0xFFE20046.
  const LONG dx = source.x - target.x;
  const LONG dy = source.y - target.y;
  // Null points are skipped, but the shift is still returned.
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
  WINDOWPOS pos{handle, insertAfter, x, y, cx, cy, flags};
  RECT before{};
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    // The desktop cannot be moved, sized or reordered.
    if (!window || window.get() == &win::DesktopLocked())
      return FALSE;
    before = window->rect;
  }
  // Filling in the current place, and the current size below, shows the WM_WINDOWPOSCHANGING
  // handler real values and lets the new rect be built without looking at these flags again.
  if (flags & SWP_NOMOVE) {
    pos.x = before.left;
    pos.y = before.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = before.right - before.left;
    pos.cy = before.bottom - before.top;
  }
  // A window with a sizing border keeps to its track sizes, however sized.
  if (!(flags & SWP_NOSIZE) &&
      (GetWindowLong(handle, GWL_STYLE) & (WS_THICKFRAME | WS_MINIMIZE | WS_MAXIMIZE)) == WS_THICKFRAME) {
    // Reached only when the sizing border is set and the window is neither minimized nor
    // maximized. The limits apply before the message is sent, so a size chosen by its handler is
    // not clamped again.
    const MINMAXINFO limits = win::QueryMinMax(handle);
    pos.cx = std::clamp<int>(pos.cx, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
    pos.cy = std::clamp<int>(pos.cy, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
  }
  // Sent without the lock, as the handler may call back into these functions. It edits `pos` in
  // place, so from here on `pos` counts and not the arguments.
  SendMessage(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  RECT clientBefore{};
  bool resized = false;
  bool shown = false;
  bool wasVisible = false;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    // Looked up again because the handler may have destroyed the window.
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window)
      return FALSE;
    clientBefore = window->client;
    wasVisible = (window->style & WS_VISIBLE) != 0;
    const int width = std::max(pos.cx, 0);
    const int height = std::max(pos.cy, 0);
    // The sum is made in 64 bits and capped so the far edge cannot overflow: x = 2147483000 with
    // width 1000 would give 2147484000 and is stored as 2147483647.
    window->rect = {pos.x, pos.y,
                    static_cast<LONG>(std::min<long long>(static_cast<long long>(pos.x) + width, INT_MAX)),
                    static_cast<LONG>(std::min<long long>(static_cast<long long>(pos.y) + height, INT_MAX))};
    resized = window->rect.right - window->rect.left != before.right - before.left ||
              window->rect.bottom - window->rect.top != before.bottom - before.top;
    // Placing a window after itself is skipped: it is taken out of the list before the search, so
    // its own handle would not be found and it would jump to the top.
    if (!(pos.flags & SWP_NOZORDER) && pos.hwndInsertAfter != handle)
      win::PlaceInZOrderLocked(*window, pos.hwndInsertAfter);
    if (pos.flags & SWP_SHOWWINDOW)
      window->style |= WS_VISIBLE;
    else if (pos.flags & SWP_HIDEWINDOW)
      window->style &= ~WS_VISIBLE;
    shown = (window->style & WS_VISIBLE) != 0;
  }
  win::NoteTopLevelsChanged();
  win::NoteLayoutChanged();
  // Has to come before the comparison below, which needs the new client area.
  if (resized || (pos.flags & SWP_FRAMECHANGED))
    win::RecalculateClient(handle);
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window)
      return FALSE;
    // Compares places within the parent, frame and client offset together. If the left edge goes
    // from 10 to 8 while the client offset grows from 4 to 6, the client area stays at 14 and has
    // not moved horizontally.
    if (window->rect.left + window->client.left == before.left + clientBefore.left &&
        window->rect.top + window->client.top == before.top + clientBefore.top)
      pos.flags |= SWP_NOCLIENTMOVE;
    if (window->client.right - window->client.left == clientBefore.right - clientBefore.left &&
        window->client.bottom - window->client.top == clientBefore.bottom - clientBefore.top)
      pos.flags |= SWP_NOCLIENTSIZE;
  }
  // The old rectangles and visibility are passed along because the table already holds the new
  // ones.
  if (!(pos.flags & SWP_NOREDRAW))
    win::InvalidateAfterPos(handle, before, clientBefore, wasVisible);
  // Hiding comes first and rules out activation. Otherwise a visible top-level window is activated
  // unless SWP_NOACTIVATE is set, or SWP_NOZORDER is set without SWP_SHOWWINDOW; a plain move that
  // keeps the z-order thus does not activate.
  if (pos.flags & SWP_HIDEWINDOW)
    win::ForgetInputWindow(handle, false);
  else if (shown && !(pos.flags & SWP_NOACTIVATE) && (pos.flags & (SWP_SHOWWINDOW | SWP_NOZORDER)) != SWP_NOZORDER &&
           win::IsTopLevelWindow(handle))
    win::ActivateShown(handle);
  // Carries `pos` as the handler left it, plus the two client flags set above, which
  // ReportMoveAndSize tests to leave out WM_MOVE or WM_SIZE.
  SendMessage(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
  // The null insert-after value equals HWND_TOP, but SWP_NOZORDER keeps it from being used.
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}
