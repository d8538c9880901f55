/*
 * Keeps a 32-bit pixel surface for each top-level window drawn on and hands out device contexts
 * that draw there. A request first finds, under the table lock, where the window lies on its
 * top-level window's surface and which pieces of it show; with that lock released, it takes the
 * surface lock, finds or makes the surface and clips a DC to those pieces. Giving the DC back
 * tells the display what area may have changed. BeginPaint limits the DC further to the update
 * region it takes from the window, ScrollWindow moves pixels within the surface, and the pictures
 * of windows and screen are read from the same surfaces.
 */
#include "platform/win/Surfaces.h"

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/DcState.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/ObjectTable.h"
#include "platform/gdi/Shapes.h"
#include "platform/gdi/Surface.h"
#include "platform/win/DisplayBackEnd.h"
#include "platform/win/Caret.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowObjects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace win {

namespace {

// One top-level window's pixels. `handle` is the registered bitmap that DCs are made from and must
// be deleted with the entry; `bitmap` is the same object, held to reach the pixels without a
// lookup.
struct SurfaceEntry {
  HWND window = nullptr;
  HBITMAP handle = nullptr;
  std::shared_ptr<gdi::BitmapObject> bitmap;
};

// Guards the surface list. Taken after the window table's lock is released,
// never the other way round.
std::mutex& SurfaceLock()
{
  static std::mutex lock;
  return lock;
}

std::vector<SurfaceEntry>& SurfaceList()
{
  static std::vector<SurfaceEntry> list;
  return list;
}

// Surface lock held: while a display shows the windows, what each window DC
// may draw on (its top-level window and the bounds on that surface), so the
// display hears of it when the DC goes back.
struct DrawnArea {
  HWND top = nullptr;
  RECT bounds{};
};
std::unordered_map<HDC, DrawnArea>& OpenDcs()
{
  static std::unordered_map<HDC, DrawnArea> dcs;
  return dcs;
}

// Pixels a window shows before it has painted anything.
gdi::Pixel BlankPixel()
{
  return gdi::PixelFromColour(GetSysColor(COLOR_WINDOW));
}

// Goes row by row through Row(), so it makes no assumption about how rows are spaced in memory.
void FillPixels(gdi::Surface& surface, gdi::Pixel pixel)
{
  for (int y = 0; y < surface.Height(); ++y) {
    auto* row = reinterpret_cast<gdi::Pixel*>(surface.Row(y));
    std::fill(row, row + surface.Width(), pixel);
  }
}

// Surface lock held: the top-level window's surface at the size given,
// keeping what it showed where the old and new sizes overlap. Surfaces of
// windows that have gone are dropped on the way.
SurfaceEntry* EnsureSurfaceLocked(HWND window, int width, int height)
{
  // A window without width or height still gets a surface of one pixel, and a huge one is cut at
  // 16384. A surface can therefore be smaller or larger than its window, and readers have to check
  // its real size.
  width = std::clamp(width, 1, 16384);
  height = std::clamp(height, 1, 16384);
  std::vector<SurfaceEntry>& list = SurfaceList();
  std::erase_if(list, [](const SurfaceEntry& e) {
    if (FindWindowObject(e.window))
      return false;
    DeleteObject(e.handle);
    return true;
  });
  auto it = std::find_if(list.begin(), list.end(), [window](const SurfaceEntry& e) { return e.window == window; });
  // Same size: the pixels stay as they are. The pointer returned here and below leads into the
  // list, so it holds only under the surface lock and until the next call, which may drop or add
  // entries.
  if (it != list.end() && it->bitmap->surface->Width() == width && it->bitmap->surface->Height() == height)
    return &*it;
  std::unique_ptr<gdi::Surface> pixels = gdi::Surface::Create(width, height, 32, false);
  if (!pixels)
    return nullptr;
  // Filled before the copy, so that what a growing window gains shows the window colour.
  FillPixels(*pixels, BlankPixel());
  if (it != list.end()) {
    const gdi::Surface& old = *it->bitmap->surface;
    const int w = std::min(width, old.Width());
    for (int y = 0; y < std::min(height, old.Height()); ++y)
      std::memcpy(pixels->Row(y), old.Row(y), static_cast<std::size_t>(w) * sizeof(gdi::Pixel));
  }
  auto handle = static_cast<HBITMAP>(gdi::RegisterBitmap(std::move(pixels), false));
  std::shared_ptr<gdi::BitmapObject> bitmap = gdi::Find<gdi::BitmapObject>(handle);
  if (!bitmap)
    return nullptr;
  // The new bitmap is registered by now, so a failure above leaves the old surface in place.
  if (it != list.end()) {
    DeleteObject(it->handle);
    it->handle = handle;
    it->bitmap = std::move(bitmap);
    return &*it;
  }
  list.push_back({window, handle, std::move(bitmap)});
  return &list.back();
}

// Narrows `r` to what it shares with `with`; false when they have nothing in common.
bool Intersect(RECT& r, const RECT& with)
{
  return IntersectRect(&r, &r, &with) != FALSE;
}

// The predicate does both jobs: it narrows the rectangle in place and drops it when nothing is
// left.
void ClipRegion(std::vector<RECT>& region, const RECT& to)
{
  std::erase_if(region, [&to](RECT& r) { return !Intersect(r, to); });
}

// Adds in 64 bits and clamps, so a rectangle near the limits of its type is cut off there instead
// of wrapping round.
RECT Offset(const RECT& r, int dx, int dy)
{
  return RECT{Clamp32(static_cast<long long>(r.left) + dx), Clamp32(static_cast<long long>(r.top) + dy),
              Clamp32(static_cast<long long>(r.right) + dx), Clamp32(static_cast<long long>(r.bottom) + dy)};
}

// Where a window's DC draws: the top-level window whose surface it is, that
// surface's size, the DC's origin on it and what of the window shows there.
struct Placement {
  HWND top = nullptr;
  int width = 0;
  int height = 0;
  POINT origin{};
  RECT area{}; // the window's (or client area's) rectangle on the surface
  std::vector<RECT> visible;
};

// Table lock held. False for the desktop and for windows that are no
// descendants of it.
bool PlaceLocked(const Window& window, bool whole, bool clipChildren, Placement& place)
{
  const HWND desktop = DesktopLocked().handle;
  if (window.handle == desktop)
    return false;
  // The window, its container and so on up to the top-level window, which comes last. Plain
  // pointers do here because the table lock is held throughout.
  std::vector<const Window*> chain{&window};
  bool shown = (window.style & WS_VISIBLE) != 0;
  while (chain.back()->container != desktop) {
    std::shared_ptr<Window> up = FindWindowLocked(chain.back()->container);
    // The depth limit also ends the walk should the containers ever form a ring.
    if (!up || chain.size() > 256)
      return false;
    // One hidden ancestor is enough to hide the window.
    shown = shown && (up->style & WS_VISIBLE);
    chain.push_back(up.get());
  }
  const Window& top = *chain.back();
  const POINT topOrigin = WindowOriginLocked(top);
  // A window's rectangle, or its client area, moved from screen to surface coordinates. With the
  // top-level window at (100, 100), a 40 by 20 child at (130, 150) becomes {30, 50, 70, 70}.
  auto onSurface = [&topOrigin](const Window& w, bool client) {
    const POINT o = WindowOriginLocked(w);
    RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    if (client)
      r = w.client;
    OffsetRect(&r, o.x - topOrigin.x, o.y - topOrigin.y);
    return r;
  };
  place.top = top.handle;
  place.width = top.rect.right - top.rect.left;
  place.height = top.rect.bottom - top.rect.top;
  place.area = onSurface(window, !whole);
  place.origin = {place.area.left, place.area.top};
  place.visible.clear();
  // A hidden window is still placed, but with no visible pieces: its DC is valid and drawing on it
  // changes nothing.
  if (!shown)
    return true;
  place.visible.push_back(place.area);
  ClipRegion(place.visible, {0, 0, place.width, place.height});
  // A child shows only inside the client area of each ancestor, not on their frames.
  for (std::size_t i = 1; i < chain.size(); ++i)
    ClipRegion(place.visible, onSurface(*chain[i], true));
  // At each level the window or ancestor loses what the siblings in front of it cover. The order
  // runs from front to back, so the walk stops at the window itself. The top-level window is left
  // out, since it has a surface of its own and others cannot cover it there.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    if (!(chain[i]->style & WS_CLIPSIBLINGS))
      continue;
    for (HWND handle : chain[i + 1]->zorder) {
      if (handle == chain[i]->handle)
        break;
      std::shared_ptr<Window> sibling = FindWindowLocked(handle);
      if (sibling && (sibling->style & WS_VISIBLE))
        SubtractFromRegion(place.visible, onSurface(*sibling, false));
    }
  }
  // Needs both the caller's wish and the window's style. ScrollWindow and RenderWindow pass false,
  // because they want the children's pixels too.
  if (clipChildren && (window.style & WS_CLIPCHILDREN)) {
    for (HWND handle : window.zorder) {
      std::shared_ptr<Window> child = FindWindowLocked(handle);
      if (child && (child->style & WS_VISIBLE))
        SubtractFromRegion(place.visible, onSurface(*child, false));
    }
  }
  return true;
}

// The table lock is gone when this returns, so the caller may go on to take the surface lock.
// `isDesktop` lets it tell the desktop from a window that could not be placed.
bool Place(HWND handle, bool whole, bool clipChildren, Placement& place, bool* isDesktop = nullptr)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (isDesktop)
    *isDesktop = window && window.get() == &DesktopLocked();
  return window && PlaceLocked(*window, whole, clipChildren, place);
}

// A DC over the window (its client area unless `whole`), limited further to
// `updateClient` (client coordinates) when given.
HDC WindowDc(HWND handle, bool whole, const std::vector<RECT>* updateClient)
{
  Placement place;
  bool isDesktop = false;
  // The desktop has no surface here; its DC is the screen's.
  if (!Place(handle, whole, true, place, &isDesktop))
    return isDesktop ? GetDC(nullptr) : nullptr;
  // Crosses each update rectangle with each visible piece. An empty update region leaves no
  // pieces, so the DC exists but draws nothing.
  if (updateClient) {
    std::vector<RECT> limited;
    for (const RECT& u : *updateClient) {
      const RECT onSurface = Offset(u, place.origin.x, place.origin.y);
      for (RECT v : place.visible) {
        if (Intersect(v, onSurface))
          limited.push_back(v);
      }
    }
    place.visible = std::move(limited);
  }
  std::lock_guard<std::mutex> guard(SurfaceLock());
  SurfaceEntry* surface = EnsureSurfaceLocked(place.top, place.width, place.height);
  HDC dc = surface ? gdi::CreateSurfaceDc(surface->handle, place.origin, place.visible) : nullptr;
  // Without a display nobody needs to hear of the drawing, so nothing is noted. Otherwise one box
  // round the pieces is kept: {0, 0, 10, 10} and {20, 5, 30, 40} give {0, 0, 30, 40}.
  if (dc && !place.visible.empty() && CurrentDisplayBackEnd()) {
    RECT bounds = place.visible.front();
    for (const RECT& v : place.visible)
      bounds = {std::min(bounds.left, v.left), std::min(bounds.top, v.top), std::max(bounds.right, v.right),
                std::max(bounds.bottom, v.bottom)};
    OpenDcs()[dc] = {place.top, bounds};
  }
  return dc;
}

// Gives back a DC of WindowDc; the display shows what was drawn with it.
BOOL ReleaseWindowDc(HDC dc)
{
  DrawnArea drawn;
  {
    // The note is taken out before the DC is released, so a later DC with the same handle value
    // cannot find it. The lock ends with this block, before GDI and the display are called.
    std::lock_guard<std::mutex> guard(SurfaceLock());
    auto it = OpenDcs().find(dc);
    if (it != OpenDcs().end()) {
      drawn = it->second;
      OpenDcs().erase(it);
    }
  }
  // The display hears only of a DC that really was released and had something visible to draw on.
  const BOOL released = gdi::ReleaseSurfaceDc(dc);
  if (released && drawn.top)
    NoteSurfaceChanged(drawn.top, drawn.bounds);
  return released;
}

HDC HookGetDc(HWND window)
{
  return WindowDc(window, false, nullptr);
}

int HookReleaseDc(HWND, HDC dc)
{
  // The desktop window's DC is the screen's.
  return ReleaseWindowDc(dc) || ReleaseDC(nullptr, dc) ? 1 : 0;
}

bool HookReadScreen(int x, int y, COLORREF* colour)
{
  // With a display the real screen is asked; without one the pixel is worked out from the windows.
  if (DisplayBackEnd* backEnd = CurrentDisplayBackEnd())
    return backEnd->ScreenPixel(x, y, colour);
  HWND found = nullptr;
  POINT local{};
  RECT size{};
  {
    std::lock_guard<std::mutex> guard(TableLock());
    const Window& desktop = DesktopLocked();
    if (x < desktop.rect.left || y < desktop.rect.top || x >= desktop.rect.right || y >= desktop.rect.bottom)
      return false;
    // From front to back, so the first visible window that holds the point is the one seen there.
    for (HWND handle : desktop.zorder) {
      std::shared_ptr<Window> window = FindWindowLocked(handle);
      if (!window || !(window->style & WS_VISIBLE))
        continue;
      const POINT p{x, y};
      if (PtInRect(&window->rect, p)) {
        found = handle;
        local = {x - window->rect.left, y - window->rect.top};
        size = window->rect;
        break;
      }
    }
  }
  if (!found) {
    *colour = GetSysColor(COLOR_BACKGROUND);
    return true;
  }
  std::lock_guard<std::mutex> guard(SurfaceLock());
  SurfaceEntry* surface = EnsureSurfaceLocked(found, size.right - size.left, size.bottom - size.top);
  if (!surface)
    return false;
  const gdi::Surface& pixels = *surface->bitmap->surface;
  // The surface is cut at the largest size, so a point inside a very large window may lie beyond
  // its pixels.
  if (local.x >= pixels.Width() || local.y >= pixels.Height())
    return false;
  *colour = gdi::ColourFromPixel(reinterpret_cast<const gdi::Pixel*>(pixels.Row(local.y))[local.x]);
  return true;
}

// Copies `from` (surface pixels) into the picture at (x, y), clipped to both.
void CopyInto(Picture& picture, const gdi::Surface& from, RECT source, int x, int y)
{
  // (x, y) is a shift, not a corner: source pixel (sx, sy) lands at (sx + x, sy + y). RenderWindow
  // passes the negated corner of the window, so with x = -30 column 30 of the surface becomes
  // column 0 of the picture.
  RECT bounds{0, 0, from.Width(), from.Height()};
  if (!Intersect(source, bounds))
    return;
  for (int sy = source.top; sy < source.bottom; ++sy) {
    const int py = y + sy;
    if (py < 0 || py >= picture.height)
      continue;
    const auto* row = reinterpret_cast<const gdi::Pixel*>(from.Row(sy));
    // The columns that land inside the picture. For a picture 100 wide, x = -20 starts at source
    // column 20, and x = 70 stops before column 30.
    const int first = std::max<int>(source.left, -x);
    const int last = std::min<int>(source.right, picture.width - x);
    if (first < last)
      std::memcpy(&picture.pixels[static_cast<std::size_t>(py) * picture.width + first + x], row + first,
                  static_cast<std::size_t>(last - first) * sizeof(gdi::Pixel));
  }
}

} // namespace

void InstallSurfaceHooks()
{
  // Static, so the table stays valid after this call for as long as GDI uses it.
  static const gdi::WindowDcHooks hooks{HookGetDc, HookReleaseDc, HookReadScreen};
  gdi::SetWindowDcHooks(hooks);
}

// Erases the update region without validating it: the region is copied, not taken, so WM_PAINT
// still follows. Clearing the erase flag keeps BeginPaint from erasing the same background again.
void EraseUpdate(HWND handle)
{
  std::vector<RECT> update;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window)
      return;
    update = window->update;
    window->eraseUpdate = false;
  }
  // Sent after the table lock is released, because the window procedure may call functions that
  // take it.
  if (HDC dc = WindowDc(handle, false, &update)) {
    SendMessage(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseWindowDc(dc);
  }
}

bool DefaultPaint(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  // The frame gets the first chance at the message; what is left for this function is the
  // background.
  if (DefaultPaintFrame(handle, message, wParam, lParam, result))
    return true;
  if (message != WM_ERASEBKGND && message != WM_ICONERASEBKGND)
    return false;
  // Stays null for a class without a brush. The answer is then 0, which makes BeginPaint leave
  // fErase set for the painter.
  HBRUSH brush = nullptr;
  RECT client{};
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (window) {
      brush = window->windowClass->info.hbrBackground;
      client = {0, 0, window->client.right - window->client.left, window->client.bottom - window->client.top};
    }
  }
  // A class brush may be COLOR_x + 1, which FillRect takes as it is.
  *result = brush && FillRect(reinterpret_cast<HDC>(wParam), &client, brush) ? TRUE : 0;
  return true;
}

// Copies the window's rectangle out of the top-level window's surface as it stands, so children
// and overlapping siblings drawn there are in the picture. A window that cannot be placed gives a
// picture without pixels.
Picture RenderWindow(HWND handle)
{
  Picture picture;
  Placement place;
  if (!Place(handle, true, false, place))
    return picture;
  picture.width = std::max<int>(0, place.area.right - place.area.left);
  picture.height = std::max<int>(0, place.area.bottom - place.area.top);
  // Whatever the surface does not cover keeps this colour.
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, BlankPixel());
  std::lock_guard<std::mutex> guard(SurfaceLock());
  if (SurfaceEntry* surface = EnsureSurfaceLocked(place.top, place.width, place.height))
    CopyInto(picture, *surface->bitmap->surface, place.area, -place.area.left, -place.area.top);
  return picture;
}

// Copies part of a surface and narrows `rect` to what was really copied. `out` begins at the
// corner of the narrowed rectangle and `stride` counts pixels, not bytes. A window that has no
// surface yet gives false; none is made here.
bool ReadSurface(HWND top, RECT* rect, std::uint32_t* out, std::size_t stride)
{
  std::lock_guard<std::mutex> guard(SurfaceLock());
  const std::vector<SurfaceEntry>& list = SurfaceList();
  auto it = std::find_if(list.begin(), list.end(), [top](const SurfaceEntry& e) { return e.window == top; });
  if (it == list.end())
    return false;
  const gdi::Surface& pixels = *it->bitmap->surface;
  if (!Intersect(*rect, {0, 0, pixels.Width(), pixels.Height()}))
    return false;
  const auto width = static_cast<std::size_t>(rect->right - rect->left);
  for (int y = rect->top; y < rect->bottom; ++y)
    std::memcpy(out + static_cast<std::size_t>(y - rect->top) * stride,
                reinterpret_cast<const gdi::Pixel*>(pixels.Row(y)) + rect->left, width * sizeof(std::uint32_t));
  return true;
}

// Builds the screen from the windows' surfaces over the desktop colour. The visible windows are
// listed first under the table lock, so that lock is released before the surface lock is taken.
Picture RenderScreen()
{
  struct Shown {
    HWND window;
    RECT rect;
  };
  std::vector<Shown> shown;
  Picture picture;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    const Window& desktop = DesktopLocked();
    picture.width = desktop.rect.right - desktop.rect.left;
    picture.height = desktop.rect.bottom - desktop.rect.top;
    for (HWND handle : desktop.zorder) {
      std::shared_ptr<Window> window = FindWindowLocked(handle);
      if (window && (window->style & WS_VISIBLE))
        shown.push_back({handle, window->rect});
    }
  }
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height,
                        gdi::PixelFromColour(GetSysColor(COLOR_BACKGROUND)));
  std::lock_guard<std::mutex> guard(SurfaceLock());
  // The list runs from front to back, so it is walked in reverse and nearer windows overwrite
  // those behind them.
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    const int width = it->rect.right - it->rect.left;
    const int height = it->rect.bottom - it->rect.top;
    if (SurfaceEntry* surface = EnsureSurfaceLocked(it->window, width, height))
      CopyInto(picture, *surface->bitmap->surface, {0, 0, width, height}, it->rect.left, it->rect.top);
  }
  return picture;
}

} // namespace win

// Takes the pending painting work from the window, has the frame and background drawn, and returns
// a client DC limited to the old update region.
HDC BeginPaint(HWND handle, PAINTSTRUCT* paint)
{
  if (!paint)
    return nullptr;
  std::vector<RECT> update;
  bool erase = false;
  bool frame = false;
  unsigned bars = 0;
  {
    std::lock_guard<std::mutex> guard(win::TableLock());
    std::shared_ptr<win::Window> window = win::FindWindowLocked(handle);
    if (!window)
      return nullptr;
    // Taking the region validates the window now, so what is invalidated during the painting
    // starts a new region and brings another WM_PAINT. The flags are taken under the same lock, so
    // they belong to this region.
    update.swap(window->update);
    erase = std::exchange(window->eraseUpdate, false);
    frame = std::exchange(window->frameUpdate, false);
    bars = std::exchange(window->barsUpdate, std::uint8_t{0});
  }
  win::CaretPaintBegins(handle);
  // Scroll bars are repainted by themselves only when the frame as a whole is not due.
  if (frame)
    SendMessage(handle, WM_NCPAINT, 1, 0);
  else if (bars)
    win::RepaintWindowBars(handle, bars);
  HDC dc = win::WindowDc(handle, false, &update);
  // A nonzero answer means the background is done. On 0, or without a DC, fErase stays TRUE and
  // tells the painter to fill it.
  const bool erased = erase && dc && SendMessage(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->fErase = erase && !erased ? TRUE : FALSE;
  // rcPaint becomes the box round the update rectangles, in client coordinates. The first one
  // replaces the empty box; joining it would wrongly pull in the point (0, 0).
  for (const RECT& r : update) {
    RECT& box = paint->rcPaint;
    box = IsRectEmpty(&box) ? r
                            : RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                                   std::max(box.bottom, r.bottom)};
  }
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
  if (!paint || !paint->hdc)
    return FALSE;
  // The DC goes back first, so the display is told of the painting before the caret is dealt with.
  const BOOL released = win::ReleaseWindowDc(paint->hdc);
  win::CaretPaintEnds(window);
  return released;
}

// The origin is the window's own corner, so the frame can be drawn on too.
HDC GetWindowDC(HWND window)
{
  return win::WindowDc(window, true, nullptr);
}

// Scrolls in three steps: the update region under the table lock, the pixels under the surface
// lock, then the uncovered strip and the children with neither lock held, since those calls go
// back into the window code.
BOOL ScrollWindow(HWND handle, int dx, int dy, const RECT* rect, const RECT* clip)
{
  win::Placement place;
  RECT area{};
  RECT limit{};
  std::vector<std::pair<HWND, POINT>> children;
  {
    std::lock_guard<std::mutex> guard(win::TableLock());
    std::shared_ptr<win::Window> window = win::FindWindowLocked(handle);
    // Children move with the pixels, so they stay in what is copied.
    if (!window || !win::PlaceLocked(*window, false, false, place))
      return FALSE;
    const RECT client{0, 0, window->client.right - window->client.left, window->client.bottom - window->client.top};
    // `area` is what moves, and `limit`, the part of it inside `clip`, is where pixels may change.
    // Both become empty when a given rectangle misses the client area.
    area = client;
    if (rect && !win::Intersect(area, *rect))
      area = {};
    limit = area;
    if (clip && !win::Intersect(limit, *clip))
      limit = {};
    // What was invalid inside the moved part moves with it.
    std::vector<RECT> moved;
    // Invalid parts outside the area stay where they are. Those inside are shifted and cut to the
    // area: in an area 100 high moved by dy = -10, invalid rows 5 to 30 become rows 0 to 20.
    std::vector<RECT> kept = window->update;
    win::SubtractFromRegion(kept, area);
    for (RECT r : window->update) {
      if (win::Intersect(r, area)) {
        RECT shifted = win::Offset(r, dx, dy);
        if (win::Intersect(shifted, area))
          moved.push_back(shifted);
      }
    }
    window->update = std::move(kept);
    for (const RECT& r : moved)
      win::AddToRegion(window->update, r);
    // Children move along only when the whole client area scrolls. Their new places are worked out
    // here and applied at the end, when the lock is free.
    if (!rect) {
      for (HWND child : window->zorder) {
        if (std::shared_ptr<win::Window> c = win::FindWindowLocked(child))
          children.emplace_back(child, POINT{win::Clamp32(static_cast<long long>(c->rect.left) + dx),
                                             win::Clamp32(static_cast<long long>(c->rect.top) + dy)});
      }
    }
  }
  // The pixels: what lands inside the limit comes from (dx, dy) back.
  RECT moved{};
  // Where the area lands. An area of {0, 0, 100, 100} with dy = -10 and no clip gives {0, 0, 100,
  // 90} after the cut, filled from rows 10 to 99.
  RECT target = win::Offset(area, dx, dy);
  if (win::Intersect(target, limit)) {
    RECT onSurface = win::Offset(target, place.origin.x, place.origin.y);
    std::lock_guard<std::mutex> guard(win::SurfaceLock());
    win::SurfaceEntry* surface = win::EnsureSurfaceLocked(place.top, place.width, place.height);
    const RECT bounds =
        surface ? RECT{0, 0, surface->bitmap->surface->Width(), surface->bitmap->surface->Height()} : RECT{};
    // The second cut is for the source: a pixel at y is read from y - dy, so the target must also
    // lie within the surface shifted by the move, or rows outside it would be read.
    if (surface && win::Intersect(onSurface, bounds) && win::Intersect(onSurface, win::Offset(bounds, dx, dy))) {
      gdi::Surface& pixels = *surface->bitmap->surface;
      // Moved in place: rows are taken in the order that reads each source
      // row before it is written, and pieces of one row (when the move is
      // sideways only) in the order that reads each source span first.
      std::vector<RECT> pieces;
      for (RECT v : place.visible) {
        if (win::Intersect(v, onSurface))
          pieces.push_back(v);
      }
      // Moving right, the rightmost piece goes first, and moving left the leftmost; otherwise one
      // piece could overwrite what its neighbour has yet to read.
      std::sort(pieces.begin(), pieces.end(),
                [dx](const RECT& a, const RECT& b) { return dx > 0 ? a.left > b.left : a.left < b.left; });
      const int rows = onSurface.bottom - onSurface.top;
      for (int i = 0; i < rows; ++i) {
        // Moving down works from the bottom row up, and moving up from the top row down. Overlap
        // within a single span is left to memmove.
        const int y = dy > 0 ? onSurface.bottom - 1 - i : onSurface.top + i;
        auto* to = reinterpret_cast<gdi::Pixel*>(pixels.Row(y));
        const auto* from = reinterpret_cast<const gdi::Pixel*>(pixels.Row(y - dy));
        for (const RECT& v : pieces) {
          if (y >= v.top && y < v.bottom)
            std::memmove(to + v.left, from + v.left - dx, static_cast<std::size_t>(v.right - v.left) * sizeof(gdi::Pixel));
        }
      }
      moved = onSurface;
    }
  }
  // Reported after the surface lock is released; `moved` is still empty when no pixels were
  // copied.
  if (!IsRectEmpty(&moved))
    win::NoteSurfaceChanged(place.top, moved);
  // What the moved area no longer covers has no valid pixels. With {0, 0, 100, 100} and dy = -10
  // this is the strip from row 90 to 100, which is invalidated with its background.
  std::vector<RECT> uncovered{limit};
  win::SubtractFromRegion(uncovered, win::Offset(area, dx, dy));
  for (const RECT& r : uncovered)
    InvalidateRect(handle, &r, TRUE);
  // SWP_NOREDRAW because the children's pixels have already moved with the rest; just their
  // positions have to catch up.
  for (const auto& [child, at] : children)
    SetWindowPos(child, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  return TRUE;
}
