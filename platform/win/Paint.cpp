/*
 * Records what must be redrawn in each window and turns it into WM_PAINT when the window's thread
 * looks for messages. Invalidation changes windows under the table lock and collects the queues
 * concerned; MarkPaint then flags and wakes those queues under kernel::Lock(), once the table lock
 * is free. The flag is only a hint: TakePaint searches the window tree for a window that really
 * wants painting, and lowers the flag when an unfiltered search finds none. UpdateWindow goes past
 * the queue and sends WM_PAINT directly.
 */
#include "platform/win/Paint.h"

#include "platform/base/Clock.h"
#include "platform/base/Threads.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowObjects.h"
#include "platform/win/WindowTree.h"

#include <algorithm>

namespace win {

namespace {

// More rectangles than this become their bounding box.
constexpr std::size_t kMaxUpdateRects = 32;

// The bounding box of both; an empty box counts as nothing.
void Grow(RECT& box, const RECT& r)
{
  // Without this case an empty box at the origin would stretch the result: adding {50, 60, 70, 80}
  // must give just that, not {0, 0, 70, 80}.
  if (IsRectEmpty(&box)) {
    box = r;
    return;
  }
  box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
         std::max(box.bottom, r.bottom)};
}

// Shared edges count as inside, so a rectangle contains itself; AddToRegion relies on this to drop
// duplicates.
bool Contains(const RECT& outer, const RECT& inner)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// `client` is relative to the window's own corner; here it is moved to the origin, so {4, 30, 404,
// 330} becomes {0, 0, 400, 300}.
RECT ClientBox(const Window& window)
{
  return {0, 0, window.client.right - window.client.left, window.client.bottom - window.client.top};
}

// Table lock held. `rect` in the window's client coordinates.
void InvalidateLocked(Window& window, RECT rect, bool erase, bool allChildren,
                      std::vector<std::shared_ptr<ThreadQueue>>& touched, int depth)
{
  const RECT box = ClientBox(window);
  // A rectangle outside the client area marks nothing and ends the descent. What passes on to the
  // children is thus already clipped by each ancestor on the way down. The depth limit bounds the
  // recursion.
  if (!IntersectRect(&rect, &rect, &box) || depth > 256)
    return;
  AddToRegion(window.update, rect);
  // An erase request sticks: a later invalidation without erase does not cancel it, and it lapses
  // only when the update region becomes empty.
  window.eraseUpdate = window.eraseUpdate || erase;
  touched.push_back(window.queue);
  // A parent that clips its children does not paint over them, so their pixels stay good unless
  // the caller asks for all children.
  if ((window.style & WS_CLIPCHILDREN) && !allChildren)
    return;
  for (HWND handle : window.zorder) {
    std::shared_ptr<Window> child = FindWindowLocked(handle);
    if (!child || !(child->style & WS_VISIBLE))
      continue;
    // From the parent's client coordinates to the child's: with the child at 20 and its client
    // area 2 further in, x = 50 becomes 28.
    RECT part = rect;
    OffsetRect(&part, -(child->rect.left + child->client.left), -(child->rect.top + child->client.top));
    // The parent paints over what it covers of the child's frame too (a
    // page shown again over another's pixels): the frame is drawn anew.
    const RECT whole{-child->client.left, -child->client.top, child->rect.right - child->rect.left - child->client.left,
                     child->rect.bottom - child->rect.top - child->client.top};
    RECT covered{};
    // The child's whole window in its own client coordinates starts at negative values when it has
    // a frame. A covered part reaching outside the client box therefore touches the frame; one
    // wholly inside leaves the frame alone.
    if (IntersectRect(&covered, &part, &whole) && !Contains(ClientBox(*child), covered)) {
      child->frameUpdate = true;
      touched.push_back(child->queue);
    }
    InvalidateLocked(*child, part, erase, allChildren, touched, depth + 1);
  }
}

void MarkPaint(const std::vector<std::shared_ptr<ThreadQueue>>& touched)
{
  std::lock_guard<std::mutex> guard(kernel::Lock());
  for (const auto& queue : touched) {
    // The same queue can be listed many times, once per window marked. One already flagged has
    // been woken for it and is skipped.
    if (queue->paintMaybe)
      continue;
    queue->paintMaybe = true;
    // GetMessage's wait looks at the arrival count and not at `paintMaybe`, so the flag alone
    // would not wake it.
    ++queue->arrivals;
    queue->waiters.WakeAll();
  }
}

bool Invalidate(HWND handle, const RECT* rect, bool erase, bool allChildren)
{
  std::vector<std::shared_ptr<ThreadQueue>> touched;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    // The desktop window is not painted through this path and is refused like an unknown handle.
    if (!window || window.get() == &DesktopLocked())
      return false;
    InvalidateLocked(*window, rect ? *rect : ClientBox(*window), erase, allChildren, touched, 0);
  }
  MarkPaint(touched);
  return true;
}

// Table lock held: the first window of the thread in paint order (parents
// before children, top-level windows in z-order) that is visible and has an
// update region.
HWND FindPaintLocked(const Window& container, DWORD threadId, HWND filter, int depth)
{
  if (depth > 256)
    return nullptr;
  for (HWND handle : container.zorder) {
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    // A hidden window is skipped with everything inside it; its update region is kept until it is
    // shown.
    if (!window || !(window->style & WS_VISIBLE))
      continue;
    // A window that fails this test is still searched, as its children may belong to the thread or
    // be the filter window.
    if (window->threadId == threadId && WantsPaintLocked(*window) &&
        (!filter || filter == handle))
      return handle;
    if (HWND inner = FindPaintLocked(*window, threadId, filter, depth + 1))
      return inner;
  }
  return nullptr;
}

// Collects handles rather than painting on the way, so that the caller can send messages with the
// table lock released.
std::vector<HWND> PaintOrder(HWND root)
{
  std::vector<HWND> order;
  std::lock_guard<std::mutex> guard(TableLock());
  std::vector<std::shared_ptr<Window>> stack;
  if (std::shared_ptr<Window> window = FindWindowLocked(root))
    stack.push_back(window);
  while (!stack.empty() && order.size() < 100000) {
    std::shared_ptr<Window> window = std::move(stack.back());
    stack.pop_back();
    if (!(window->style & WS_VISIBLE))
      continue;
    if (WantsPaintLocked(*window))
      order.push_back(window->handle);
    // Pushed in reverse so that the first in z-order is popped first: for children A, B the stack
    // gets B, then A, and A's own children come out before B.
    for (auto it = window->zorder.rbegin(); it != window->zorder.rend(); ++it) {
      if (std::shared_ptr<Window> child = FindWindowLocked(*it))
        stack.push_back(child);
    }
  }
  return order;
}

} // namespace

void AddToRegion(std::vector<RECT>& region, const RECT& rect)
{
  if (IsRectEmpty(&rect))
    return;
  for (const RECT& r : region) {
    if (Contains(r, rect))
      return;
  }
  // Rectangles the new one swallows are dropped, but those that merely overlap it stay, so the
  // region may cover a spot twice.
  std::erase_if(region, [&rect](const RECT& r) { return Contains(rect, r); });
  region.push_back(rect);
  // The 33rd rectangle folds the list into one box. That can add area that was not dirty, which
  // costs some drawing but loses no update.
  if (region.size() > kMaxUpdateRects) {
    RECT box{};
    for (const RECT& r : region)
      Grow(box, r);
    region.assign(1, box);
  }
}

// Each rectangle loses its overlap with `cut`: up to four pieces remain.
void SubtractFromRegion(std::vector<RECT>& region, const RECT& cut)
{
  std::vector<RECT> kept;
  for (const RECT& r : region) {
    RECT overlap{};
    if (!IntersectRect(&overlap, &r, &cut)) {
      kept.push_back(r);
      continue;
    }
    // The strips above and below take the full width, those at the sides only the height of the
    // overlap, so the pieces do not overlap each other. {0, 0, 100, 100} without {20, 20, 60, 60}
    // leaves {0, 0, 100, 20}, {0, 60, 100, 100}, {0, 20, 20, 60} and {60, 20, 100, 60}.
    const RECT pieces[] = {{r.left, r.top, r.right, overlap.top},
                           {r.left, overlap.bottom, r.right, r.bottom},
                           {r.left, overlap.top, overlap.left, overlap.bottom},
                           {overlap.right, overlap.top, r.right, overlap.bottom}};
    for (const RECT& piece : pieces) {
      if (!IsRectEmpty(&piece))
        kept.push_back(piece);
    }
  }
  region = std::move(kept);
}

bool NeedsPaint(HWND handle)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  return window && WantsPaintLocked(*window);
}

void InvalidateFrame(HWND handle)
{
  std::vector<std::shared_ptr<ThreadQueue>> touched;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window || window.get() == &DesktopLocked())
      return;
    // Only the frame is marked; the client area's update region stays as it was.
    window->frameUpdate = true;
    touched.push_back(window->queue);
  }
  MarkPaint(touched);
}

void InvalidateWindowBar(HWND handle, int bar)
{
  std::vector<std::shared_ptr<ThreadQueue>> touched;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window || window.get() == &DesktopLocked())
      return;
    // One bit per bar, so bar 1 sets 0x02 and marks for other bars are kept. `bar` must lie
    // between 0 and 7 to fit the byte.
    window->barsUpdate = static_cast<std::uint8_t>(window->barsUpdate | (1u << bar));
    touched.push_back(window->queue);
  }
  MarkPaint(touched);
}

// Cuts the region to the present client area, which matters after a window has shrunk. With
// nothing left to paint, the pending erase goes too.
void ClipUpdateLocked(Window& window)
{
  const RECT box = ClientBox(window);
  std::vector<RECT> kept;
  for (RECT r : window.update) {
    if (IntersectRect(&r, &r, &box))
      kept.push_back(r);
  }
  window.update = std::move(kept);
  if (window.update.empty())
    window.eraseUpdate = false;
}

bool TakePaint(ThreadQueue& queue, HWND filter, MSG* msg)
{
  {
    std::lock_guard<std::mutex> guard(kernel::Lock());
    // Spares the walk through the window tree on retrievals when nothing has been invalidated.
    if (!queue.paintMaybe)
      return false;
  }
  if (filter == kThreadMessagesOnly)
    return false;
  HWND found;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    found = FindPaintLocked(DesktopLocked(), queue.threadId, filter, 0);
  }
  if (!found) {
    // Only a full look may say there is nothing to paint.
    if (!filter) {
      std::lock_guard<std::mutex> guard(kernel::Lock());
      queue.paintMaybe = false;
    }
    return false;
  }
  *msg = MSG{found, WM_PAINT, 0, 0, GetTickCount(), CursorPoint()};
  // The window's dirty state is left alone, so the same WM_PAINT is found again until something
  // such as ValidateRect clears it.
  return true;
}

// `before` and the window's present rectangle are both in the parent's client coordinates;
// `clientBefore` serves only for the old client width and height.
void InvalidateAfterPos(HWND handle, const RECT& before, const RECT& clientBefore, bool wasVisible)
{
  std::vector<std::shared_ptr<ThreadQueue>> touched;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window)
      return;
    const bool visible = (window->style & WS_VISIBLE) != 0;
    const bool moved = window->rect.left != before.left || window->rect.top != before.top;
    const bool resized = window->rect.right - window->rect.left != before.right - before.left ||
                         window->rect.bottom - window->rect.top != before.bottom - before.top;
    // What the window no longer covers shows its parent again.
    std::shared_ptr<Window> parent = window->parent ? FindWindowLocked(window->parent) : nullptr;
    if (parent && parent.get() != &DesktopLocked() && wasVisible && (moved || resized || !visible)) {
      // A window hidden gives back its whole old rectangle, one moved only the part it left: from
      // {0, 0, 100, 100} to {30, 0, 130, 100} the parent repaints {0, 0, 30, 100}.
      std::vector<RECT> uncovered{before};
      if (visible)
        SubtractFromRegion(uncovered, window->rect);
      for (const RECT& r : uncovered)
        InvalidateLocked(*parent, r, true, false, touched, 0);
    }
    if (visible) {
      const UINT classStyle = window->windowClass->info.style;
      const LONG oldWidth = clientBefore.right - clientBefore.left;
      const LONG oldHeight = clientBefore.bottom - clientBefore.top;
      const RECT box = ClientBox(*window);
      // A child shares its top-level window's pixels, which stay where they
      // were drawn: moved, it is drawn anew in its new place.
      const bool movedInParent = wasVisible && moved && parent && parent.get() != &DesktopLocked();
      const bool exposed = !wasVisible || movedInParent;
      // Class styles ask for a full redraw per axis: CS_HREDRAW reacts to a changed width only,
      // CS_VREDRAW to a changed height only.
      const bool redrawAll = exposed || ((classStyle & CS_HREDRAW) && box.right != oldWidth) ||
                             ((classStyle & CS_VREDRAW) && box.bottom != oldHeight);
      // True when the client area does not fill the window, that is, when there is a frame to
      // draw.
      const bool framed = window->client.left != 0 || window->client.top != 0 ||
                          window->client.right != window->rect.right - window->rect.left ||
                          window->client.bottom != window->rect.bottom - window->rect.top;
      if (framed && (redrawAll || resized)) {
        window->frameUpdate = true;
        touched.push_back(window->queue);
      }
      if (redrawAll) {
        // A window shown or moved lies over other pixels: its children, even
        // those it clips, paint again with it.
        InvalidateLocked(*window, box, true, exposed, touched, 0);
      } else {
        // Only the new strips of a grown client area.
        if (box.right > oldWidth)
          InvalidateLocked(*window, {oldWidth, 0, box.right, box.bottom}, true, false, touched, 0);
        // Growing from 400 x 300 to 500 x 350 marks {400, 0, 500, 350} and {0, 300, 500, 350},
        // which share the new corner. A client area that shrinks marks nothing here.
        if (box.bottom > oldHeight)
          InvalidateLocked(*window, {0, oldHeight, box.right, box.bottom}, true, false, touched, 0);
      }
    }
  }
  MarkPaint(touched);
}

} // namespace win

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
  return win::Invalidate(window, rect, erase != FALSE, false) ? TRUE : FALSE;
}

BOOL ValidateRect(HWND handle, const RECT* rect)
{
  std::lock_guard<std::mutex> guard(win::TableLock());
  std::shared_ptr<win::Window> window = win::FindWindowLocked(handle);
  if (!window)
    return FALSE;
  if (rect) {
    win::SubtractFromRegion(window->update, *rect);
  } else {
    window->update.clear();
  }
  // The erase request belongs to the region and must not outlive it, or a later invalidation
  // without erase would erase as well.
  if (window->update.empty())
    window->eraseUpdate = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND handle, RECT* rect, BOOL erase)
{
  bool eraseNow = false;
  BOOL answer = FALSE;
  {
    std::lock_guard<std::mutex> guard(win::TableLock());
    std::shared_ptr<win::Window> window = win::FindWindowLocked(handle);
    if (!window)
      return FALSE;
    RECT box{};
    for (const RECT& r : window->update)
      win::Grow(box, r);
    if (rect)
      *rect = box;
    answer = window->update.empty() ? FALSE : TRUE;
    // Only noted here; the erasing is done below, after the table lock is released.
    eraseNow = erase && window->eraseUpdate;
  }
  if (eraseNow)
    win::EraseUpdate(handle);
  return answer;
}

BOOL UpdateWindow(HWND window)
{
  if (!IsWindow(window))
    return FALSE;
  for (HWND dirty : win::PaintOrder(window)) {
    // Asked again for each window, because painting an earlier one may have validated or destroyed
    // this one since the list was made.
    if (win::NeedsPaint(dirty))
      SendMessage(dirty, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN, UINT flags)
{
  if (!IsWindow(window))
    return FALSE;
  if (flags & RDW_INVALIDATE) {
    win::Invalidate(window, rect, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0);
    if (flags & RDW_FRAME)
      win::InvalidateFrame(window);
  }
  // Comes last so that what the same call has just invalidated is painted before it returns.
  if (flags & RDW_UPDATENOW)
    UpdateWindow(window);
  return TRUE;
}
