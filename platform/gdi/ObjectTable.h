// The live GDI objects behind the handles. A handle is the address of its
// object; every call looks the handle up here first, so a stale or foreign
// handle fails the call instead of reaching freed memory. Lookups hand out
// shared ownership, so an object deleted on one thread stays alive until the
// calls already working on it return.
//
// What may change while several threads use GDI (the table itself, which
// bitmap and palette a DC holds, which DC a bitmap is in) changes only under
// the table's lock. Pixels are not locked: a bitmap is drawn by the one thread
// whose DC holds it.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"

#include <memory>
#include <vector>

namespace gdi {

enum class ObjectKind { DeviceContext, Bitmap, Palette };

struct GdiObject {
  explicit GdiObject(ObjectKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  const ObjectKind kind;
  // Stock objects live for the whole program and survive DeleteObject.
  bool stock = false;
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
  // How many DCs hold this palette (table lock).
  int selections = 0;
};

struct DeviceContextObject : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::DeviceContext;
  explicit DeviceContextObject(bool screen) : GdiObject(kKind), fromGetDC(screen) {}

  // Made by GetDC (released with ReleaseDC) rather than CreateCompatibleDC.
  const bool fromGetDC;
  // Both always set once the DC is registered (table lock).
  std::shared_ptr<BitmapObject> bitmap;
  std::shared_ptr<PaletteObject> palette;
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

// The bitmap a memory DC starts with: 1 by 1, monochrome, never drawn into.
std::shared_ptr<BitmapObject> StockBitmap();
// The palette every DC starts with: the 20 static colours.
std::shared_ptr<PaletteObject> StockPalette();

// A new DC holding the stock bitmap and palette; its handle, or null.
void* CreateDeviceContext(bool fromGetDC);
// Releases what the DC holds and forgets it; false when `handle` is no DC or
// was made the other way (GetDC versus CreateCompatibleDC).
bool DestroyDeviceContext(const void* handle, bool fromGetDC);

// What a DC holds at this moment.
struct DcSelection {
  std::shared_ptr<DeviceContextObject> dc;
  std::shared_ptr<BitmapObject> bitmap;
  std::shared_ptr<PaletteObject> palette;
};
DcSelection CurrentSelection(const void* dcHandle);

// Puts a bitmap into a memory DC; the previous bitmap's handle, or null when
// the DC or bitmap is not valid, the DC came from GetDC, or the bitmap is in
// another DC.
void* SelectBitmap(const void* dcHandle, const void* bitmapHandle);
// The previous palette's handle, or null when either handle is not valid.
void* SelectPaletteInto(const void* dcHandle, const void* paletteHandle);

// DeleteObject: false for unknown handles, DCs, and bitmaps or palettes that a
// DC still holds; stock objects are left alone and answer true.
bool DeleteBitmapOrPalette(const void* handle);

} // namespace gdi
