/*
 * Keeps the one installed display back end and forwards the window layer's change notes to it,
 * dropping them when none is installed. In the other direction, a display can copy the state of
 * the top-level windows under the table lock and have its moves applied on each window's own
 * thread.
 */
#include "platform/win/DisplayBackEnd.h"

#include "platform/base/Threads.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowObjects.h"
#include "platform/win/WindowTree.h"

#include <atomic>
#include <mutex>

namespace win {

namespace {

std::atomic<DisplayBackEnd*> gBackEnd{nullptr};

} // namespace

void SetDisplayBackEnd(DisplayBackEnd* backEnd)
{
  // The screen DC reads the display through the surface hooks, even before
  // the first window exists.
  if (backEnd)
    InstallSurfaceHooks();
  // Release pairs with the acquire load in CurrentDisplayBackEnd, so a thread that sees the
  // pointer also sees the object built behind it.
  gBackEnd.store(backEnd, std::memory_order_release);
}

DisplayBackEnd* CurrentDisplayBackEnd()
{
  return gBackEnd.load(std::memory_order_acquire);
}

void NoteTopLevelsChanged()
{
  if (DisplayBackEnd* backEnd = CurrentDisplayBackEnd())
    backEnd->TopLevelsChanged();
}

void NoteSurfaceChanged(HWND top, const RECT& rect)
{
  if (DisplayBackEnd* backEnd = CurrentDisplayBackEnd())
    backEnd->SurfaceChanged(top, rect);
}

std::vector<TopLevelState> SnapshotTopLevels()
{
  std::vector<TopLevelState> states;
  // Held for the whole walk, so order and fields belong to one moment.
  std::lock_guard<std::mutex> guard(TableLock());
  const Window& desktop = DesktopLocked();
  states.reserve(desktop.zorder.size());
  for (HWND handle : desktop.zorder) {
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window)
      continue;
    states.push_back({handle, window->owner, window->rect, window->style, window->exStyle, window->text,
                      window->smallIcon, window->bigIcon});
  }
  return states;
}

void MoveFromDisplay(HWND top, const RECT& rect)
{
  std::shared_ptr<Window> window = FindWindowObject(top);
  if (!window)
    return;
  // Captures by value and tests the handle again, since the window may be gone by the time this
  // runs on its thread.
  auto move = [top, rect] {
    if (IsWindow(top))
      SetWindowPos(top, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  };
  if (window->threadId == GetCurrentThreadId())
    move();
  else
    RunOnThread(*window->queue, move);
}

} // namespace win
