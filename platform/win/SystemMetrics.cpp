/*
 * Answers metric queries from two sources: a constant table, and one mutex-guarded record of
 * screen size, work area and monitor count that the setters change. An empty stored work area
 * stands for the whole screen and is turned into real bounds only when it is read. Setters clamp
 * or clip their input before storing it, so readers need no range checks.
 */
#include "platform/win/SystemMetrics.h"

#include "platform/win/WindowObjects.h"

#include <algorithm>
#include <mutex>

namespace win {

namespace {

struct Screen {
  std::mutex lock;
  int width = 1280;
  int height = 1024;
  // Empty: the whole screen.
  RECT workArea{};
  int monitors = 1;
};

Screen& TheScreen()
{
  // Allocated once and never deleted, so it stays usable while other static objects are being
  // destroyed at exit.
  static Screen* screen = new Screen;
  return *screen;
}

struct Metric {
  int index;
  int value;
};

// The fixed metrics; the screen's come from TheScreen().
constexpr Metric kMetrics[] = {
    {SM_CXVSCROLL, 16},  {SM_CYHSCROLL, 16},  {SM_CYCAPTION, 19},   {SM_CXBORDER, 1},   {SM_CYBORDER, 1},
    {SM_CXDLGFRAME, 3},  {SM_CYDLGFRAME, 3},  {SM_CYVTHUMB, 16},    {SM_CXHTHUMB, 16},  {SM_CXICON, 32},
    {SM_CYICON, 32},     {SM_CXCURSOR, 32},   {SM_CYCURSOR, 32},    {SM_CYVSCROLL, 16}, {SM_CXHSCROLL, 16},
    {SM_CXSIZE, 18},     {SM_CYSIZE, 18},     {SM_CXFRAME, 4},      {SM_CYFRAME, 4},    {SM_CXMINTRACK, 112},
    {SM_CYMINTRACK, 27}, {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4},  {SM_CXEDGE, 2},     {SM_CYEDGE, 2},
    {SM_CXSMICON, 16},   {SM_CYSMICON, 16},   {SM_CYSMCAPTION, 15}, {SM_CXDRAG, 4},     {SM_CYDRAG, 4},
};

// The caller must already hold the screen's lock, as the mutex is not recursive.
RECT WorkAreaLocked(const Screen& screen)
{
  if (IsRectEmpty(&screen.workArea))
    return RECT{0, 0, screen.width, screen.height};
  return screen.workArea;
}

} // namespace

void SetScreenSize(int width, int height)
{
  width = std::max(width, 1);
  height = std::max(height, 1);
  {
    Screen& screen = TheScreen();
    std::lock_guard<std::mutex> guard(screen.lock);
    screen.width = width;
    screen.height = height;
    RECT whole{0, 0, width, height};
    RECT kept{};
    IntersectRect(&kept, &screen.workArea, &whole);
    // Only an area that survives the clip unchanged is kept. With {0, 0, 1280, 996} set, growing
    // to 1600 x 1200 leaves it alone, while shrinking to 1024 x 768 cuts it to {0, 0, 1024, 768},
    // which differs, so it is reset.
    if (!EqualRect(&kept, &screen.workArea))
      SetRectEmpty(&screen.workArea);
  }
  // Runs after the guard's block has ended, so a metric query made from there on this thread can
  // take the lock.
  ResizeDesktop(width, height);
}

void SetWorkArea(const RECT& area)
{
  Screen& screen = TheScreen();
  std::lock_guard<std::mutex> guard(screen.lock);
  RECT whole{0, 0, screen.width, screen.height};
  // An area covering the whole screen is stored as empty too, so that it follows later size
  // changes instead of staying at the old bounds.
  if (!IntersectRect(&screen.workArea, &area, &whole) || EqualRect(&screen.workArea, &whole))
    SetRectEmpty(&screen.workArea);
}

void SetMonitorCount(int count)
{
  Screen& screen = TheScreen();
  std::lock_guard<std::mutex> guard(screen.lock);
  screen.monitors = std::max(count, 1);
}

} // namespace win

int GetSystemMetrics(int index)
{
  win::Screen& screen = win::TheScreen();
  switch (index) {
  case SM_CXSCREEN:
  case SM_CXVIRTUALSCREEN: {
    std::lock_guard<std::mutex> guard(screen.lock);
    return screen.width;
  }
  case SM_CYSCREEN:
  case SM_CYVIRTUALSCREEN: {
    std::lock_guard<std::mutex> guard(screen.lock);
    return screen.height;
  }
  case SM_CMONITORS: {
    std::lock_guard<std::mutex> guard(screen.lock);
    return screen.monitors;
  }
  default:
    break;
  }
  for (const win::Metric& metric : win::kMetrics) {
    if (metric.index == index)
      return metric.value;
  }
  return 0;
}

BOOL SystemParametersInfo(UINT action, UINT, LPVOID param, UINT)
{
  if (!param)
    return FALSE;
  switch (action) {
  case SPI_GETWORKAREA: {
    win::Screen& screen = win::TheScreen();
    std::lock_guard<std::mutex> guard(screen.lock);
    *static_cast<RECT*>(param) = win::WorkAreaLocked(screen);
    return TRUE;
  }
  case SPI_GETKEYBOARDCUES:
    *static_cast<BOOL*>(param) = TRUE;
    return TRUE;
  default:
    return FALSE;
  }
}

UINT GetDoubleClickTime()
{
  return 500;
}
