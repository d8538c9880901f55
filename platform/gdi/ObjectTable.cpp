/*
 * Keeps the table that maps handles to GDI objects, and the rules for selecting, saving and
 * deleting them. A handle is the object's address, valid while the table holds an entry for it.
 * One lock guards the map, and the functions here also change selection counts, bitmap ownership
 * and saved DC states under it. Erasing an entry drops only the table's reference, so an object
 * still held by a drawing thread or a saved state lives on without a usable handle.
 */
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

// The caller must hold the table's lock. The returned reference keeps the object alive after the
// lock is released, even if its handle is deleted meanwhile.
std::shared_ptr<GdiObject> FindLocked(Table& table, const void* handle)
{
  auto it = table.objects.find(handle);
  return it == table.objects.end() ? nullptr : it->second;
}

template <class T> std::shared_ptr<T> FindLocked(Table& table, const void* handle)
{
  std::shared_ptr<GdiObject> object = FindLocked(table, handle);
  // The kind is checked before the cast, so a pen's handle passed as a DC gives null instead of a
  // wrongly typed object.
  if (!object || object->kind != T::kKind)
    return nullptr;
  return std::static_pointer_cast<T>(object);
}

} // namespace

void* Register(std::shared_ptr<GdiObject> object)
{
  if (!object)
    return nullptr;
  // Taken before the move below empties the pointer. While the entry exists the object cannot be
  // freed, so no other object can get the same address.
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

void* RegisterBitmap(std::unique_ptr<Surface> surface, bool dibSection)
{
  // Null is accepted so that callers can pass on the result of a failed surface creation or copy
  // without checking it.
  if (!surface)
    return nullptr;
  std::shared_ptr<BitmapObject> bitmap;
  try {
    bitmap = std::make_shared<BitmapObject>(std::move(surface), dibSection);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return Register(std::move(bitmap));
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
  // A one-pixel monochrome bitmap that fills a new DC's bitmap slot, so that the slot is never
  // empty while the DC lives. The static is set up once, even when several threads arrive
  // together.
  static const std::shared_ptr<BitmapObject> bitmap =
      MakeStock(std::make_shared<BitmapObject>(MonochromeSurface(1, 1), false));
  return bitmap;
}

std::shared_ptr<PaletteObject> StockPalette()
{
  static const std::shared_ptr<PaletteObject> palette = MakeStock(
      std::make_shared<PaletteObject>(std::vector<PALETTEENTRY>(StaticColours().begin(), StaticColours().end())));
  return palette;
}

std::shared_ptr<PenObject> StockBlackPen()
{
  static const std::shared_ptr<PenObject> pen = MakeStock(std::make_shared<PenObject>(PS_SOLID, 1, RGB(0, 0, 0)));
  return pen;
}

std::shared_ptr<BrushObject> StockWhiteBrush()
{
  static const std::shared_ptr<BrushObject> brush = MakeStock(std::make_shared<BrushObject>(false, RGB(255, 255, 255)));
  return brush;
}

std::shared_ptr<BrushObject> StockNullBrush()
{
  static const std::shared_ptr<BrushObject> brush = MakeStock(std::make_shared<BrushObject>(true, RGB(0, 0, 0)));
  return brush;
}

void* CreateDeviceContext(bool fromGetDC, std::shared_ptr<BitmapObject> target, POINT deviceOrigin,
                          std::optional<Region> visible)
{
  // Filled in without the lock: until Register enters it in the table, no other thread can reach
  // this DC.
  std::shared_ptr<DeviceContextObject> dc;
  try {
    dc = std::make_shared<DeviceContextObject>(fromGetDC);
    dc->visible = std::move(visible);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  dc->bitmap = StockBitmap();
  dc->palette = StockPalette();
  dc->pen = StockBlackPen();
  dc->brush = StockWhiteBrush();
  dc->font = StockSystemFont();
  // When set, the target is what CurrentSelection reports for drawing, in place of the selected
  // bitmap.
  dc->target = std::move(target);
  dc->deviceOrigin = deviceOrigin;
  // The stock objects' selection counts are never looked at, so a new DC
  // leaves them as they are.
  return Register(dc);
}

namespace {

// Release and Hold need the table's lock. The count they keep is what makes DeleteGdiObject refuse
// an object still in use; stock objects are never erased and need none.
void Release(GdiObject& object)
{
  if (!object.stock)
    --object.selections;
}

void Hold(GdiObject& object)
{
  if (!object.stock)
    ++object.selections;
}

// Swaps `held` for `next`, keeping both selection counts right.
template <class T> void* Swap(std::shared_ptr<T>& held, std::shared_ptr<T> next)
{
  // Selecting the object already held is harmless: its count goes from 1 to 0 and back to 1. The
  // returned address is the old object's handle and carries no ownership.
  void* previous = held.get();
  Release(*held);
  Hold(*next);
  held = std::move(next);
  return previous;
}

} // namespace

bool DestroyDeviceContext(const void* handle, bool fromGetDC)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<DeviceContextObject> dc = FindLocked<DeviceContextObject>(table, handle);
  // The way a DC was obtained must match the way it is given up; a mismatch changes nothing and
  // returns false.
  if (!dc || dc->fromGetDC != fromGetDC)
    return false;
  // Clears the mark so that the bitmap can be deleted or selected into another DC.
  if (!dc->bitmap->stock)
    dc->bitmap->selectedInto = nullptr;
  // What the DC held is free again and lives on until its owner deletes it.
  Release(*dc->palette);
  Release(*dc->pen);
  Release(*dc->brush);
  Release(*dc->font);
  // Another thread may still hold this DC through a DcSelection, so its references are dropped now
  // instead of waiting for the destructor.
  dc->saved.clear();
  dc->bitmap.reset();
  dc->palette.reset();
  dc->pen.reset();
  dc->brush.reset();
  dc->font.reset();
  dc->target.reset();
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
  // A snapshot taken under the lock: its references let the caller draw after the lock is
  // released, even if the DC is destroyed or its selections change.
  return DcSelection{dc, dc->target ? dc->target : dc->bitmap, dc->palette, dc->pen, dc->brush, dc->font};
}

void* SelectInto(const void* dcHandle, const void* objectHandle)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<DeviceContextObject> dc = FindLocked<DeviceContextObject>(table, dcHandle);
  std::shared_ptr<GdiObject> object = FindLocked(table, objectHandle);
  if (!dc || !object)
    return nullptr;
  // Pens, brushes and fonts are counted and may sit in several DCs at once. Bitmaps go on to the
  // stricter rules below, and palettes are refused because SelectPaletteInto handles them.
  switch (object->kind) {
  case ObjectKind::Pen:
    return Swap(dc->pen, std::static_pointer_cast<PenObject>(object));
  case ObjectKind::Brush:
    return Swap(dc->brush, std::static_pointer_cast<BrushObject>(object));
  case ObjectKind::Font:
    return Swap(dc->font, std::static_pointer_cast<FontObject>(object));
  case ObjectKind::Bitmap:
    break;
  default:
    return nullptr;
  }
  std::shared_ptr<BitmapObject> bitmap = std::static_pointer_cast<BitmapObject>(object);
  if (dc->fromGetDC)
    return nullptr;
  void* previous = dc->bitmap.get();
  if (bitmap == dc->bitmap)
    return previous;
  // A bitmap other than a stock one can be in one DC at a time. If DC 1 holds it, DC 2 gets null
  // until DC 1 selects something else or is destroyed.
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
  return Swap(dc->palette, std::move(palette));
}

int PushDcState(const void* dcHandle)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<DeviceContextObject> dc = FindLocked<DeviceContextObject>(table, dcHandle);
  if (!dc)
    return 0;
  try {
    // The saved references do not raise the selection counts, so an object found only in a saved
    // state can still be deleted; PutBack checks for that. The returned depth, 1 for the first
    // save, can be passed to PopDcState as the level.
    dc->saved.push_back(SavedDcState{dc->bitmap, dc->palette, dc->pen, dc->brush, dc->font, dc->textColour,
                                     dc->backColour, dc->backMode, dc->position, dc->viewportOrigin, dc->clip});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<int>(dc->saved.size());
}

namespace {

// Puts a saved object back unless it has been deleted since.
template <class T> void PutBack(Table& table, std::shared_ptr<T>& held, const std::shared_ptr<T>& saved)
{
  // The saved reference keeps the address from being reused, so finding the same object in the
  // table proves it was not deleted. If it was, the DC keeps what it has now.
  if (held == saved || (!saved->stock && FindLocked(table, saved.get()) != saved))
    return;
  Swap(held, saved);
}

} // namespace

bool PopDcState(const void* dcHandle, int level)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<DeviceContextObject> dc = FindLocked<DeviceContextObject>(table, dcHandle);
  if (!dc)
    return false;
  const std::int64_t depth = static_cast<std::int64_t>(dc->saved.size());
  // Positive levels count from the oldest save, negative ones back from the newest. With three
  // saved, level 1 is index 0 and level -1 is index 2; 0, 4 and -4 are refused.
  const std::int64_t index = level < 0 ? depth + level : std::int64_t{level} - 1;
  if (level == 0 || index < 0 || index >= depth)
    return false;
  SavedDcState& state = dc->saved[static_cast<std::size_t>(index)];
  PutBack(table, dc->palette, state.palette);
  PutBack(table, dc->pen, state.pen);
  PutBack(table, dc->brush, state.brush);
  PutBack(table, dc->font, state.font);
  // A bitmap goes back only into the DC it can be in: one of its own, and
  // only while no other DC has taken it.
  std::shared_ptr<BitmapObject>& bitmap = state.bitmap;
  const bool bitmapFree = bitmap->stock || (FindLocked(table, bitmap.get()) == bitmap && !bitmap->selectedInto);
  if (!dc->fromGetDC && bitmap != dc->bitmap && bitmapFree) {
    if (!dc->bitmap->stock)
      dc->bitmap->selectedInto = nullptr;
    if (!bitmap->stock)
      bitmap->selectedInto = dc.get();
    dc->bitmap = bitmap;
  }
  dc->textColour = state.textColour;
  dc->backColour = state.backColour;
  dc->backMode = state.backMode;
  dc->position = state.position;
  dc->viewportOrigin = state.viewportOrigin;
  dc->clip = std::move(state.clip);
  // Drops the restored state and those saved after it: level 2 of three leaves one. This must come
  // last, since state and bitmap refer into the vector.
  dc->saved.erase(dc->saved.begin() + index, dc->saved.end());
  return true;
}

bool DeleteGdiObject(const void* handle)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<GdiObject> object = FindLocked(table, handle);
  if (!object)
    return false;
  switch (object->kind) {
  case ObjectKind::Bitmap:
    // A selected bitmap is tracked by its DC pointer and the other kinds by their count; either
    // way deletion is refused while in use. DCs and icons have their own destroy functions and are
    // refused below.
    if (static_cast<const BitmapObject&>(*object).selectedInto)
      return false;
    break;
  case ObjectKind::Palette:
  case ObjectKind::Pen:
  case ObjectKind::Brush:
  case ObjectKind::Font:
    if (object->selections > 0)
      return false;
    break;
  default:
    return false;
  }
  // Deleting a stock object reports success but leaves it in place.
  if (!object->stock)
    table.objects.erase(handle);
  return true;
}

bool DestroyIconObject(const void* handle)
{
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<IconObject> icon = FindLocked<IconObject>(table, handle);
  // Shared icons and cursors are stock, so they are refused here and their handles stay valid.
  if (!icon || icon->stock)
    return false;
  table.objects.erase(handle);
  return true;
}

} // namespace gdi
