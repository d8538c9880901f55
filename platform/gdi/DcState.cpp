/*
 * The state calls of a DC: each finds the object behind the handle, changes or reports its fields
 * and answers an unknown handle with a failure value. Clip rectangles arrive in logical
 * coordinates but are stored in device pixels, with viewport and device origin added, so moving
 * the viewport later does not move an existing clip. The region kind returned comes from
 * EffectiveClip, which also takes in the surface's edges and the visible region. The functions at
 * the end make and release DCs bound to a given bitmap.
 */
#include "platform/gdi/DcState.h"

#include "platform/gdi/Canvas.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The shared pointer keeps the object alive while the calling function works on it, and is null
// when the handle is no DC.
std::shared_ptr<gdi::DeviceContextObject> FindDc(HDC dc)
{
  return gdi::Find<gdi::DeviceContextObject>(dc);
}

LONG Clamp32(std::int64_t v)
{
  return static_cast<LONG>(
      std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Goes by the number of boxes alone: two boxes that together form one rectangle still count as
// COMPLEXREGION.
int RegionKind(const gdi::Region& region)
{
  return region.empty() ? NULLREGION : region.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
  auto state = FindDc(dc);
  if (!state)
    return CLR_INVALID;
  return std::exchange(state->textColour, colour);
}

COLORREF GetTextColor(HDC dc)
{
  auto state = FindDc(dc);
  return state ? state->textColour : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
  auto state = FindDc(dc);
  if (!state)
    return CLR_INVALID;
  return std::exchange(state->backColour, colour);
}

COLORREF GetBkColor(HDC dc)
{
  auto state = FindDc(dc);
  return state ? state->backColour : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode)
{
  auto state = FindDc(dc);
  if (!state || (mode != TRANSPARENT && mode != OPAQUE))
    return 0;
  return std::exchange(state->backMode, mode);
}

int GetBkMode(HDC dc)
{
  auto state = FindDc(dc);
  return state ? state->backMode : 0;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous)
{
  auto state = FindDc(dc);
  if (!state)
    return FALSE;
  if (previous)
    *previous = state->position;
  state->position = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* position)
{
  auto state = FindDc(dc);
  if (!state || !position)
    return FALSE;
  *position = state->position;
  return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous)
{
  auto state = FindDc(dc);
  if (!state)
    return FALSE;
  if (previous)
    *previous = state->viewportOrigin;
  state->viewportOrigin = POINT{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin)
{
  auto state = FindDc(dc);
  if (!state || !origin)
    return FALSE;
  *origin = state->viewportOrigin;
  return TRUE;
}

int GetClipBox(HDC dc, RECT* rect)
{
  const gdi::DcSelection selection = gdi::CurrentSelection(dc);
  if (!selection.dc || !rect)
    return REGION_ERROR;
  const gdi::DeviceContextObject& state = *selection.dc;
  const gdi::Region region = gdi::EffectiveClip(state, selection.bitmap ? selection.bitmap->surface.get() : nullptr);
  const gdi::Box box = gdi::Bounds(region);
  const std::int64_t ox = std::int64_t{state.viewportOrigin.x} + state.deviceOrigin.x;
  const std::int64_t oy = std::int64_t{state.viewportOrigin.y} + state.deviceOrigin.y;
  // Bounds gives a zero box for an empty region; shifting that by an origin of (10, 10) would
  // report {-10, -10, -10, -10}, so this case is answered apart.
  if (region.empty())
    *rect = RECT{0, 0, 0, 0};
  else
    *rect = RECT{Clamp32(box.left - ox), Clamp32(box.top - oy), Clamp32(box.right - ox), Clamp32(box.bottom - oy)};
  return RegionKind(region);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
  const gdi::DcSelection selection = gdi::CurrentSelection(dc);
  if (!selection.dc)
    return REGION_ERROR;
  gdi::DeviceContextObject& state = *selection.dc;
  const std::int64_t ox = std::int64_t{state.viewportOrigin.x} + state.deviceOrigin.x;
  const std::int64_t oy = std::int64_t{state.viewportOrigin.y} + state.deviceOrigin.y;
  try {
    // An unset clip means no limit, but Subtract needs a box to cut from. 2^40 lies beyond any
    // edge that can be asked for: a coordinate plus two origins, each 32 bits wide, stays within 3
    // * 2^31.
    if (!state.clip) {
      constexpr std::int64_t kFar = std::int64_t{1} << 40;
      state.clip = gdi::Region{gdi::Box{-kFar, -kFar, kFar, kFar}};
    }
    // Swapped corners are put in order, so (30, 0, 10, 5) cuts the same area as (10, 0, 30, 5).
    const gdi::Box cut{std::int64_t{std::min(left, right)} + ox, std::int64_t{std::min(top, bottom)} + oy,
                       std::int64_t{std::max(left, right)} + ox, std::int64_t{std::max(top, bottom)} + oy};
    // Subtract builds a new region, so when memory runs out there the clip still covers what it
    // did before.
    state.clip = gdi::Subtract(*state.clip, cut);
  } catch (const std::bad_alloc&) {
    return REGION_ERROR;
  }
  return RegionKind(gdi::EffectiveClip(state, selection.bitmap ? selection.bitmap->surface.get() : nullptr));
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
  const gdi::DcSelection selection = gdi::CurrentSelection(dc);
  if (!selection.dc)
    return REGION_ERROR;
  gdi::DeviceContextObject& state = *selection.dc;
  const std::int64_t ox = std::int64_t{state.viewportOrigin.x} + state.deviceOrigin.x;
  const std::int64_t oy = std::int64_t{state.viewportOrigin.y} + state.deviceOrigin.y;
  const gdi::Box keep{std::int64_t{std::min(left, right)} + ox, std::int64_t{std::min(top, bottom)} + oy,
                      std::int64_t{std::max(left, right)} + ox, std::int64_t{std::max(top, bottom)} + oy};
  try {
    // A rectangle without area leaves this empty, and the clip becomes set but empty: nothing can
    // be drawn, unlike an unset clip, which limits nothing.
    gdi::Region inside;
    if (!keep.Empty())
      inside.push_back(keep);
    state.clip = state.clip ? gdi::Intersect(*state.clip, inside) : std::move(inside);
  } catch (const std::bad_alloc&) {
    return REGION_ERROR;
  }
  return RegionKind(gdi::EffectiveClip(state, selection.bitmap ? selection.bitmap->surface.get() : nullptr));
}

int SaveDC(HDC dc)
{
  return gdi::PushDcState(dc);
}

BOOL RestoreDC(HDC dc, int level)
{
  return gdi::PopDcState(dc, level) ? TRUE : FALSE;
}

namespace gdi {

HDC CreateSurfaceDc(HBITMAP surface, POINT deviceOrigin, const std::vector<RECT>& visible)
{
  std::shared_ptr<BitmapObject> bitmap = Find<BitmapObject>(surface);
  if (!bitmap || !bitmap->surface)
    return nullptr;
  Region region;
  try {
    // Rectangles without area are dropped, so each stored box holds at least one pixel.
    for (const RECT& r : visible) {
      if (r.right > r.left && r.bottom > r.top)
        region.push_back(Box{r.left, r.top, r.right, r.bottom});
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return static_cast<HDC>(CreateDeviceContext(true, std::move(bitmap), deviceOrigin, std::move(region)));
}

BOOL ReleaseSurfaceDc(HDC dc)
{
  auto state = Find<DeviceContextObject>(dc);
  // Only a DC that has a target bitmap is released here; any other is refused and left as it was.
  if (!state || !state->target)
    return FALSE;
  return DestroyDeviceContext(dc, true) ? TRUE : FALSE;
}

} // namespace gdi
