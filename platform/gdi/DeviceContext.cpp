/*
 * Creates and destroys DCs, reports a fixed description of the display and passes window DCs and
 * screen pixels on to hooks. Memory DCs are created and destroyed with the flag false, screen DCs
 * with true. The hooks and the low-colour switch are atomics shared by the whole process, so
 * threads can read them without a lock.
 */
#include "platform/gdi/DeviceContext.h"

#include "platform/gdi/ObjectTable.h"

#include <atomic>

using gdi::DeviceContextObject;

HDC CreateCompatibleDC(HDC like)
{
  if (like && !gdi::Find<DeviceContextObject>(like))
    return nullptr;
  return static_cast<HDC>(gdi::CreateDeviceContext(false));
}

BOOL DeleteDC(HDC dc)
{
  return gdi::DestroyDeviceContext(dc, false) ? TRUE : FALSE;
}

namespace {

std::atomic<const gdi::WindowDcHooks*> windowHooks{nullptr};
std::atomic<bool> lowColour{false};

} // namespace

namespace gdi {

void SetWindowDcHooks(const WindowDcHooks& hooks)
{
  // Only the address is kept, so the hooks object must outlive every later call that uses it.
  windowHooks.store(&hooks);
}

void SetLowColourDisplay(bool on)
{
  lowColour.store(on);
}

COLORREF ReadScreenPixel(int x, int y)
{
  // Loaded once, so the checks and the call use the same hooks even if another thread replaces
  // them meanwhile.
  const WindowDcHooks* hooks = windowHooks.load();
  COLORREF colour = CLR_INVALID;
  if (!hooks || !hooks->readScreen || !hooks->readScreen(x, y, &colour))
    return CLR_INVALID;
  return colour;
}

} // namespace gdi

HDC GetDC(HWND window)
{
  if (window) {
    const gdi::WindowDcHooks* hooks = windowHooks.load();
    return hooks && hooks->getDc ? hooks->getDc(window) : nullptr;
  }
  return static_cast<HDC>(gdi::CreateDeviceContext(true));
}

int ReleaseDC(HWND window, HDC dc)
{
  if (window) {
    const gdi::WindowDcHooks* hooks = windowHooks.load();
    return hooks && hooks->releaseDc ? hooks->releaseDc(window, dc) : 0;
  }
  return gdi::DestroyDeviceContext(dc, true) ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index)
{
  if (!gdi::Find<DeviceContextObject>(dc))
    return 0;
  switch (index) {
  case BITSPIXEL:
    return lowColour.load() ? 8 : 32;
  case PLANES:
    return 1;
  case NUMCOLORS:
    // More colours than a table could list.
    return -1;
  case RASTERCAPS:
    return RC_DI_BITMAP | RC_STRETCHDIB | (lowColour.load() ? RC_PALETTE : 0);
  case LOGPIXELSX:
  case LOGPIXELSY:
    return 96;
  case SIZEPALETTE: // no hardware palette
  default:
    return 0;
  }
}
