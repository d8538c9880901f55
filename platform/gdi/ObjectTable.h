// The live GDI objects behind the handles. A handle is the address of its
// object; every call looks the handle up here first, so a stale or foreign
// handle fails the call instead of reaching freed memory. Lookups hand out
// shared ownership, so an object deleted on one thread stays alive until the
// calls already working on it return.
//
// What may change while several threads use GDI (the table itself, which
// objects a DC holds, which DC a bitmap is in) changes only under the table's
// lock. Pixels and a DC's drawing state (colours, modes, origin, clip) are not
// locked: a DC and the bitmap in it are used by one thread at a time.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace gdi {

class FontFace;

enum class ObjectKind { DeviceContext, Bitmap, Palette, Pen, Brush, Font, Icon };

struct GdiObject {
  explicit GdiObject(ObjectKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  const ObjectKind kind;
  // Stock objects live for the whole program and survive DeleteObject.
  bool stock = false;
  // How many DCs hold this palette, pen, brush or font (table lock).
  int selections = 0;
};

struct BitmapObject : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Bitmap;
  BitmapObject(std::unique_ptr<Surface> s, bool dib) : GdiObject(kKind), surface(std::move(s)), dibSection(dib) {}

  const std::unique_ptr<Surface> surface;
  const bool dibSection;
  // The DC holding this bitmap, if any (table lock).
  const void* selectedInto = nullptr;
};

struct PaletteObject : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Palette;
  explicit PaletteObject(std::vector<PALETTEENTRY> e) : GdiObject(kKind), entries(std::move(e)) {}

  const std::vector<PALETTEENTRY> entries;
};

struct PenObject : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Pen;
  PenObject(int s, int w, COLORREF c) : GdiObject(kKind), style(s), width(w), colour(c) {}

  const int style;
  const int width; // at least 1
  const COLORREF colour;
};

struct BrushObject : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Brush;
  BrushObject(bool n, COLORREF c) : GdiObject(kKind), hollow(n), colour(c) {}

  const bool hollow; // NULL_BRUSH: fills nothing
  const COLORREF colour;
};

struct FontObject : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Font;
  FontObject(const LOGFONT& l, std::shared_ptr<const FontFace> f) : GdiObject(kKind), logFont(l), face(std::move(f)) {}

  const LOGFONT logFont; // as created, for GetObject
  const std::shared_ptr<const FontFace> face;
};

// An icon or cursor: a 32-bit colour picture premultiplied on black (alpha in
// the fourth byte) and a monochrome mask, 1 where the picture is transparent.
struct IconObject : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Icon;
  IconObject(std::unique_ptr<Surface> c, std::unique_ptr<Surface> m, bool icon, POINT hot)
      : GdiObject(kKind), colour(std::move(c)), mask(std::move(m)), isIcon(icon), hotSpot(hot)
  {
  }

  const std::unique_ptr<Surface> colour;
  const std::unique_ptr<Surface> mask;
  const bool isIcon;
  const POINT hotSpot;
};

// Rectangles in device pixels; 64-bit because logical coordinates anywhere in
// the 32-bit range plus an origin anywhere in it leave the 32-bit range.
struct Box {
  std::int64_t left, top, right, bottom;
  bool Empty() const { return right <= left || bottom <= top; }
};
using Region = std::vector<Box>;

// What SaveDC keeps of a DC for RestoreDC: the objects it holds and its
// drawing state.
struct SavedDcState {
  std::shared_ptr<BitmapObject> bitmap;
  std::shared_ptr<PaletteObject> palette;
  std::shared_ptr<PenObject> pen;
  std::shared_ptr<BrushObject> brush;
  std::shared_ptr<FontObject> font;
  COLORREF textColour;
  COLORREF backColour;
  int backMode;
  POINT position;
  POINT viewportOrigin;
  std::optional<Region> clip;
};

struct DeviceContextObject : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::DeviceContext;
  explicit DeviceContextObject(bool screen) : GdiObject(kKind), fromGetDC(screen) {}

  // Made by GetDC or over a surface (released with ReleaseDC) rather than
  // by CreateCompatibleDC.
  const bool fromGetDC;
  // All set once the DC is registered (table lock).
  std::shared_ptr<BitmapObject> bitmap;
  std::shared_ptr<PaletteObject> palette;
  std::shared_ptr<PenObject> pen;
  std::shared_ptr<BrushObject> brush;
  std::shared_ptr<FontObject> font;

  // A DC over a surface of the window layer draws into `target`, offset by
  // `deviceOrigin` and limited to `visible`, whatever bitmap it was given.
  std::shared_ptr<BitmapObject> target;
  POINT deviceOrigin{0, 0};
  std::optional<Region> visible;

  // Drawing state, used by the DC's own thread.
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF backColour = RGB(255, 255, 255);
  int backMode = OPAQUE;
  POINT position{0, 0};
  POINT viewportOrigin{0, 0};
  std::optional<Region> clip; // device pixels; none means no clip of its own
  // SaveDC's states, the oldest first (table lock).
  std::vector<SavedDcState> saved;
};

// Adds an object; its handle, or null when memory runs out.
void* Register(std::shared_ptr<GdiObject> object);

std::shared_ptr<GdiObject> FindObject(const void* handle);

template <class T> std::shared_ptr<T> Find(const void* handle)
{
  std::shared_ptr<GdiObject> object = FindObject(handle);
  if (!object || object->kind != T::kKind)
    return nullptr;
  return std::static_pointer_cast<T>(object);
}

// Registers a bitmap over the surface; its handle, or null for a null surface
// or when memory runs out.
void* RegisterBitmap(std::unique_ptr<Surface> surface, bool dibSection);

// Makes `object` a stock object and registers it.
template <class T> std::shared_ptr<T> MakeStock(std::shared_ptr<T> object)
{
  object->stock = true;
  Register(object);
  return object;
}

// The bitmap a memory DC starts with: 1 by 1, monochrome, never drawn into.
std::shared_ptr<BitmapObject> StockBitmap();
// The palette every DC starts with: the 20 static colours.
std::shared_ptr<PaletteObject> StockPalette();
std::shared_ptr<PenObject> StockBlackPen();
std::shared_ptr<BrushObject> StockWhiteBrush();
std::shared_ptr<BrushObject> StockNullBrush();
std::shared_ptr<FontObject> StockSystemFont();
std::shared_ptr<FontObject> StockGuiFont();

// A new DC holding the stock objects; its handle, or null. With a target it
// draws into that surface at the device origin, within the visible region.
void* CreateDeviceContext(bool fromGetDC, std::shared_ptr<BitmapObject> target = nullptr, POINT deviceOrigin = {0, 0},
                          std::optional<Region> visible = std::nullopt);
// Releases what the DC holds and forgets it; false when `handle` is no DC or
// was made the other way (GetDC versus CreateCompatibleDC).
bool DestroyDeviceContext(const void* handle, bool fromGetDC);

// What a DC holds at this moment.
struct DcSelection {
  std::shared_ptr<DeviceContextObject> dc;
  std::shared_ptr<BitmapObject> bitmap;
  std::shared_ptr<PaletteObject> palette;
  std::shared_ptr<PenObject> pen;
  std::shared_ptr<BrushObject> brush;
  std::shared_ptr<FontObject> font;
};
DcSelection CurrentSelection(const void* dcHandle);

// Puts a bitmap, pen, brush or font into a DC; the previous object's handle,
// or null when the DC or object is not valid, a bitmap goes into a DC that
// did not come from CreateCompatibleDC, or the bitmap is in another DC.
void* SelectInto(const void* dcHandle, const void* objectHandle);
// The previous palette's handle, or null when either handle is not valid.
void* SelectPaletteInto(const void* dcHandle, const void* paletteHandle);

// SaveDC: pushes the DC's objects and drawing state and answers the new
// depth of its stack (1 for the first save), 0 when the handle is no DC.
int PushDcState(const void* dcHandle);
// RestoreDC: puts back the state saved at `level` (counted from the oldest,
// from 1) or, when negative, that many saves back from the newest, and drops
// it and every later one. An object deleted since the save, or a bitmap now
// in another DC, is not put back: the DC keeps what it holds instead. False
// for no DC or a level that was never saved or is gone.
bool PopDcState(const void* dcHandle, int level);

// DeleteObject: false for unknown handles, DCs, icons, and objects that a DC
// still holds; stock objects are left alone and answer true.
bool DeleteGdiObject(const void* handle);
// DestroyIcon and DestroyCursor: false for anything but an icon of the
// caller's own; shared icons stay.
bool DestroyIconObject(const void* handle);

} // namespace gdi
