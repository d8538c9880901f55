// The seam between the window layer and a display. Headless there is none:
// the layer keeps its surfaces, cursor and activation to itself. A display
// back end (the X presenter) installs itself here, hears what changed and
// feeds the display's input back through the injection calls of Input.h and
// the calls at the end of this file.
//
// The layer calls the back end from any thread, sometimes with its own locks
// held, so an implementation only notes what happened and returns at once;
// it does the work on its own thread and reads the layer's state there.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win/UserTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win {

class DisplayBackEnd {
public:
  virtual ~DisplayBackEnd() = default;

  // Top-level windows were created, destroyed, moved, sized, shown, hidden,
  // restacked or given another style, text or icon.
  virtual void TopLevelsChanged() = 0;
  // Pixels of a top-level window's surface changed inside `rect` (window
  // coordinates).
  virtual void SurfaceChanged(HWND top, const RECT& rect) = 0;
  virtual void CursorChanged(HCURSOR cursor) = 0;
  // The window now holding the mouse capture; null when it was released.
  virtual void CaptureChanged(HWND window) = 0;
  // One of our top-level windows became the active one.
  virtual void Activated(HWND top) = 0;
  virtual void Beep() = 0;
  // Questions for the display; they may wait for it. False when it cannot
  // answer, and the layer answers from its own state.
  virtual bool CursorPosition(POINT* point) = 0;
  virtual bool ScreenPixel(int x, int y, COLORREF* colour) = 0;
};

// Null returns to headless. The back end must outlive its installation.
void SetDisplayBackEnd(DisplayBackEnd* backEnd);
DisplayBackEnd* CurrentDisplayBackEnd();

// What a display needs to know of a top-level window.
struct TopLevelState {
  HWND window = nullptr;
  HWND owner = nullptr;
  RECT rect{};
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  HICON smallIcon = nullptr;
  HICON bigIcon = nullptr;
};
// The top-level windows, topmost first.
std::vector<TopLevelState> SnapshotTopLevels();

// Copies `rect` (window coordinates, clipped to the surface) of a top-level
// window's surface into `out`, BGRX words with `stride` words a row, while no
// one draws into it. False when the window has no surface or nothing of the
// rectangle lies on it; `rect` becomes what was copied.
bool ReadSurface(HWND top, RECT* rect, std::uint32_t* out, std::size_t stride);

// The display moved or sized a top-level window; applied on the window's
// own thread as SetWindowPos without activation or z-order.
void MoveFromDisplay(HWND top, const RECT& rect);
// The display gave one of our top-level windows the input focus; it is
// activated on its own thread. A window disabled by then (its modal window
// open) is not: its last active popup keeps or takes the activation.
void ActivateFromDisplay(HWND top);
// The display (a window manager, taskbar or pager) asked a top-level window
// to close. On its own thread an enabled window gets WM_SYSCOMMAND/SC_CLOSE;
// a disabled one closes nothing and its last active popup is activated.
void CloseFromDisplay(HWND top);
// The keys the display says are down now (virtual key codes), as the key
// state every later input message carries.
void SetKeysDown(const std::array<bool, 256>& down);

// The layer's own calls into the back end; nothing happens headless.
void NoteTopLevelsChanged();
void NoteSurfaceChanged(HWND top, const RECT& rect);

} // namespace win
