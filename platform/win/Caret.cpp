/*
 * Every drawing goes through Invert, which flips `drawn` together with the pixels, so TakeAway and
 * ShowNow know what the surface holds. Moving, destroying and the start of a paint take the caret
 * away before they change the record it was drawn from. A timer calls Blink, which inverts only
 * while there is an owner, the hide count is 0 and no paint is running. The record is
 * thread-local, so nothing here locks.
 */
#include "platform/win/Caret.h"

#include "platform/base/Threads.h"
#include "platform/gdi/Blits.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/Timers.h"
#include "platform/win/WindowManager.h"

namespace {

constexpr UINT kBlinkTime = 530;

struct Caret {
  HWND owner = nullptr;
  POINT position{};
  int width = 0;
  int height = 0;
  // HideCaret calls not yet matched; the caret shows at 0.
  int hidden = 0;
  // Whether its rectangle is inverted on the surface just now.
  bool drawn = false;
  // Taken away by BeginPaint, to be brought back by EndPaint.
  bool paintHidden = false;
  UINT_PTR timer = 0;
};

Caret& ThreadCaret()
{
  thread_local Caret caret;
  return caret;
}

void Invert(Caret& caret)
{
  // An owner destroyed without DestroyCaret leaves its handle here; `drawn` then stays as it was.
  if (!IsWindow(caret.owner))
    return;
  if (HDC dc = GetDC(caret.owner)) {
    PatBlt(dc, caret.position.x, caret.position.y, caret.width, caret.height, DSTINVERT);
    ReleaseDC(caret.owner, dc);
  }
  caret.drawn = !caret.drawn;
}

void TakeAway(Caret& caret)
{
  if (caret.drawn)
    Invert(caret);
}

void Blink(HWND, UINT, UINT_PTR, DWORD)
{
  Caret& caret = ThreadCaret();
  if (caret.owner && caret.hidden == 0 && !caret.paintHidden)
    Invert(caret);
}

// The caret shows at once after it moves or appears, and the blinking counts
// from then.
void ShowNow(Caret& caret)
{
  if (caret.hidden != 0)
    return;
  if (!caret.drawn)
    Invert(caret);
  // The earlier timer id is passed back so that the same timer starts its interval again, instead
  // of a second one running beside it.
  caret.timer = SetTimer(nullptr, caret.timer, kBlinkTime, Blink);
}

bool Owns(const Caret& caret, HWND window)
{
  return caret.owner && (!window || window == caret.owner);
}

} // namespace

BOOL CreateCaret(HWND window, HBITMAP, int width, int height)
{
  if (!IsWindow(window))
    return FALSE;
  // Takes the thread's previous caret off its surface and ends its timer before the record is
  // reused.
  DestroyCaret();
  Caret& caret = ThreadCaret();
  caret.owner = window;
  caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  caret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  caret.position = {};
  caret.hidden = 1;
  return TRUE;
}

BOOL DestroyCaret()
{
  Caret& caret = ThreadCaret();
  if (!caret.owner)
    return FALSE;
  TakeAway(caret);
  if (caret.timer)
    KillTimer(nullptr, caret.timer);
  caret = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND window)
{
  Caret& caret = ThreadCaret();
  if (!Owns(caret, window) || caret.hidden == 0)
    return FALSE;
  // During a paint the count may reach 0 with nothing drawn; CaretPaintEnds then shows the caret.
  if (--caret.hidden == 0 && !caret.paintHidden)
    ShowNow(caret);
  return TRUE;
}

BOOL HideCaret(HWND window)
{
  Caret& caret = ThreadCaret();
  if (!Owns(caret, window))
    return FALSE;
  ++caret.hidden;
  TakeAway(caret);
  return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
  Caret& caret = ThreadCaret();
  if (!caret.owner)
    return FALSE;
  if (caret.position.x == x && caret.position.y == y)
    return TRUE;
  // Must come before the position changes: inverting at the new place would leave the old block
  // behind.
  TakeAway(caret);
  caret.position = {x, y};
  if (!caret.paintHidden)
    ShowNow(caret);
  return TRUE;
}

BOOL GetCaretPos(POINT* point)
{
  // Without a caret this gives 0, 0 and still TRUE, since DestroyCaret resets the record.
  const Caret& caret = ThreadCaret();
  if (!point)
    return FALSE;
  *point = caret.position;
  return TRUE;
}

UINT GetCaretBlinkTime()
{
  return kBlinkTime;
}

namespace win {

void CaretPaintBegins(HWND window)
{
  Caret& caret = ThreadCaret();
  if (caret.owner != window || caret.paintHidden)
    return;
  TakeAway(caret);
  caret.paintHidden = true;
}

void CaretPaintEnds(HWND window)
{
  Caret& caret = ThreadCaret();
  if (caret.owner != window || !caret.paintHidden)
    return;
  caret.paintHidden = false;
  ShowNow(caret);
}

} // namespace win
