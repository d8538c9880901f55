#include "platform/gdi/ObjectTable.h"

#include "platform/gdi/SystemColours.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace gdi {

namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<const void*, std::shared_ptr<GdiObject>> objects;
};

// Never destroyed: threads still drawing while the program exits must not
// find the table gone.
Table& TheTable()
{
  static Table* table = new Table;
  return *table;
}

std::shared_ptr<GdiObject> FindLocked(Table& table, const void* handle)
{
  auto it = table.objects.find(handle);
  return it == table.objects.end() ? nullptr : it->second;
}

template <class T> std::shared_ptr<T> FindLocked(Table& table, const void* handle)
{
  std::shared_ptr<GdiObject> object = FindLocked(table, handle);
  if (!object || object->kind != T::kKind)
    return nullptr;
  return std::static_pointer_cast<T>(object);
}

template <class T> std::shared_ptr<T> MakeStock(std::shared_ptr<T> object)
{
  object->stock = true;
  Register(object);
  return object;
}

} // namespace

void* Register(std::shared_ptr<GdiObject> object)
{
  if (!object)
    return nullptr;
  void* handle = object.get();
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  try {
    table.objects.emplace(handle, std::move(object));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return handle;
}

std::shared_ptr<GdiObject> FindObject(const void* handle)
{
  if (!handle)
    return nullptr;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return FindLocked(table, handle);
}

std::shared_ptr<BitmapObject> StockBitmap()
{
  static const std::shared_ptr<BitmapObject> bitmap = MakeStock(std::make_shared<BitmapObject>(
      Surface::Create(1, 1, 1, true, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}}), false));
  return bitmap;
}

std::shared_ptr<PaletteObject> StockPalette()
{
  static const std::shared_ptr<PaletteObject> palette = MakeStock(
      std::make_shared<PaletteObject>(std::vector<PALETTEENTRY>(StaticColours().begin(), StaticColours().end())));
  return palette;
}

void* CreateDeviceContext(bool fromGetDC)
{
  std::shared_ptr<DeviceContextObject> dc;
  try {
    dc = std::make_shared<DeviceContextObject>(fromGetDC);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  dc->bitmap = StockBitmap();
  dc->palette = StockPalette();
  // The stock objects' selection marks are never looked at, so a new DC
  // leaves them as they are.
  return Register(dc);
}

bool DestroyDeviceContext(const void* handle, bool fromGetDC)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<DeviceContextObject> dc = FindLocked<DeviceContextObject>(table, handle);
  if (!dc || dc->fromGetDC != fromGetDC)
    return false;
  if (!dc->bitmap->stock)
    dc->bitmap->selectedInto = nullptr;
  if (!dc->palette->stock)
    --dc->palette->selections;
  dc->bitmap.reset();
  dc->palette.reset();
  table.objects.erase(handle);
  return true;
}

DcSelection CurrentSelection(const void* dcHandle)
{
  if (!dcHandle)
    return {};
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<DeviceContextObject> dc = FindLocked<DeviceContextObject>(table, dcHandle);
  if (!dc)
    return {};
  return DcSelection{dc, dc->bitmap, dc->palette};
}

void* SelectBitmap(const void* dcHandle, const void* bitmapHandle)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<DeviceContextObject> dc = FindLocked<DeviceContextObject>(table, dcHandle);
  std::shared_ptr<BitmapObject> bitmap = FindLocked<BitmapObject>(table, bitmapHandle);
  if (!dc || !bitmap || dc->fromGetDC)
    return nullptr;
  void* previous = dc->bitmap.get();
  if (bitmap == dc->bitmap)
    return previous;
  if (!bitmap->stock && bitmap->selectedInto)
    return nullptr;
  if (!dc->bitmap->stock)
    dc->bitmap->selectedInto = nullptr;
  if (!bitmap->stock)
    bitmap->selectedInto = dc.get();
  dc->bitmap = std::move(bitmap);
  return previous;
}

void* SelectPaletteInto(const void* dcHandle, const void* paletteHandle)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<DeviceContextObject> dc = FindLocked<DeviceContextObject>(table, dcHandle);
  std::shared_ptr<PaletteObject> palette = FindLocked<PaletteObject>(table, paletteHandle);
  if (!dc || !palette)
    return nullptr;
  void* previous = dc->palette.get();
  if (!dc->palette->stock)
    --dc->palette->selections;
  if (!palette->stock)
    ++palette->selections;
  dc->palette = std::move(palette);
  return previous;
}

bool DeleteBitmapOrPalette(const void* handle)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<GdiObject> object = FindLocked(table, handle);
  if (!object)
    return false;
  if (object->kind == ObjectKind::Bitmap) {
    if (static_cast<const BitmapObject&>(*object).selectedInto)
      return false;
  } else if (object->kind == ObjectKind::Palette) {
    if (static_cast<const PaletteObject&>(*object).selections > 0)
      return false;
  } else {
    return false;
  }
  if (!object->stock)
    table.objects.erase(handle);
  return true;
}

} // namespace gdi
