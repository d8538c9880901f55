/*
 * Turns picture bytes, resources, built-in images and caller bitmaps into icon, cursor and bitmap
 * objects, and draws icons on a device context. A decoded image carries straight alpha; it is
 * resized if needed, premultiplied, then split by MakeIcon into a 32-bit colour surface and a
 * one-bit mask. The shared loaders make an object once, mark it as stock and keep it, while
 * LoadImage, CopyIcon and CreateIconIndirect register a new object per call. Handles are object
 * addresses, which the query and drawing functions turn back into objects through gdi::Find.
 */
#include "platform/gdi/Icons.h"

#include "platform/base/ReadOpen.h"
#include "platform/base/ResourceTable.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/PictureFiles.h"
#include "platform/gdi/SystemPictures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

using gdi::IconImage;
using gdi::IconObject;
using gdi::Pixel;
using gdi::Surface;

namespace {

using u64 = std::uint64_t;

constexpr char kIconType[] = "#14";
constexpr char kCursorType[] = "#12";

// Integer ids travel in the name pointer; names are not used here.
bool IntegerId(LPCSTR name, UINT* id)
{
  const auto value = reinterpret_cast<std::uintptr_t>(name);
  // Anything above 16 bits is taken as a real string pointer: 0x7F00 is an id, 0x10000 is not. On
  // refusal *id stays unset, so callers must test the result first.
  if (value >> 16)
    return false;
  *id = static_cast<UINT>(value);
  return true;
}

// Scales each colour channel by alpha, rounding to nearest through the added 127. Channel 200 at
// alpha 128 gives (25600 + 127) / 255 = 100; at alpha 255 a channel is unchanged, at 0 it becomes
// 0.
Pixel Premultiply(Pixel straight)
{
  const unsigned a = straight >> 24;
  auto channel = [&](int shift) { return ((((straight >> shift) & 0xFF) * a + 127) / 255) << shift; };
  return channel(0) | channel(8) | channel(16) | (a << 24);
}

// The leftmost pixel is the top bit of its byte. For x = 10 this sets 0x80 >> 2 = 0x20 in byte 1,
// the same bit MaskBit reads back with a shift of 5.
void SetMaskBit(Surface& mask, int x, int y)
{
  BYTE* row = mask.Row(y);
  row[x >> 3] = static_cast<BYTE>(row[x >> 3] | (0x80 >> (x & 7)));
}

bool MaskBit(const Surface& mask, int x, int y)
{
  return (mask.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

// An icon object from premultiplied pixels (alpha on top); transparent
// where alpha is 0.
std::shared_ptr<IconObject> MakeIcon(int width, int height, const std::vector<Pixel>& premultiplied, bool isIcon,
                                     POINT hotSpot)
{
  // The result is not in the handle table yet; the caller must pass it to Register or MakeStock
  // before its address can serve as a handle.
  std::unique_ptr<Surface> colour = Surface::Create(width, height, 32, false);
  std::unique_ptr<Surface> mask = gdi::MonochromeSurface(width, height);
  if (!colour || !mask)
    return nullptr;
  for (int y = 0; y < height; ++y) {
    const Pixel* src = premultiplied.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    std::memcpy(colour->Row(y), src, 4 * static_cast<std::size_t>(width));
    // The mask is derived from alpha, so the two surfaces agree. Only 1 bits are written here, so
    // opaque pixels count on the new mask starting out as 0.
    for (int x = 0; x < width; ++x)
      if ((src[x] >> 24) == 0)
        SetMaskBit(*mask, x, y);
  }
  return std::make_shared<IconObject>(std::move(colour), std::move(mask), isIcon, hotSpot);
}

// Nearest-pixel resampling to the size asked for.
IconImage Resize(const IconImage& image, int width, int height)
{
  // A picture that already fits is returned whole, with its hot spot untouched.
  if (width == image.width && height == image.height)
    return image;
  IconImage out = image;
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // Samples at the centre of each target row, which keeps the index inside the source. From 48
    // rows to 32, row 1 reads 3 * 48 / 64 = 2 and row 31 reads 63 * 48 / 64 = 47. Columns work the
    // same way.
    const int sy = static_cast<int>((2 * static_cast<u64>(y) + 1) * static_cast<u64>(image.height) /
                                    (2 * static_cast<u64>(height)));
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>((2 * static_cast<u64>(x) + 1) * static_cast<u64>(image.width) /
                                      (2 * static_cast<u64>(width)));
      out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          image.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(sx)];
    }
  }
  // The hot spot moves with the scale, or a resized cursor would point beside its tip: x = 12 in a
  // 48 pixel wide image becomes 12 * 32 / 48 = 8.
  out.hotSpot = POINT{static_cast<LONG>(image.hotSpot.x * static_cast<std::int64_t>(width) / image.width),
                      static_cast<LONG>(image.hotSpot.y * static_cast<std::int64_t>(height) / image.height)};
  return out;
}

std::shared_ptr<IconObject> IconFromImage(const IconImage& image, bool isIcon)
{
  std::vector<Pixel> premultiplied(image.pixels.size());
  std::transform(image.pixels.begin(), image.pixels.end(), premultiplied.begin(), Premultiply);
  // The image's own hot spot counts for cursors only; an icon gets its centre, (16, 16) at 32 x
  // 32.
  const POINT hot = isIcon ? POINT{image.width / 2, image.height / 2} : image.hotSpot;
  return MakeIcon(image.width, image.height, premultiplied, isIcon, hot);
}

// Passes null through as a null handle, so the result of a failed MakeIcon can be handed straight
// in.
HICON Register(std::shared_ptr<IconObject> icon)
{
  if (!icon)
    return nullptr;
  return static_cast<HICON>(gdi::Register(std::move(icon)));
}

// Shared pictures: made once, never destroyed.
std::shared_ptr<IconObject> SharedSystemCursor(UINT id)
{
  static std::mutex lock;
  static auto* cursors = new std::map<UINT, std::shared_ptr<IconObject>>;
  // The lock is held while the cursor is built, so two threads asking for the same id get one
  // object and one handle.
  std::lock_guard<std::mutex> guard(lock);
  auto it = cursors->find(id);
  if (it != cursors->end())
    return it->second;
  IconImage image;
  // Failures are not stored in the map, so an unknown id is looked up again on the next call.
  if (!gdi::SystemCursorImage(id, &image))
    return nullptr;
  std::shared_ptr<IconObject> cursor = IconFromImage(image, false);
  if (!cursor)
    return nullptr;
  // Stock objects are refused by DestroyIconObject. Together with the map's own reference this
  // keeps the raw address that LoadCursor returns valid.
  gdi::MakeStock(cursor);
  cursors->emplace(id, cursor);
  return cursor;
}

std::shared_ptr<IconObject> SharedMessageIcon(UINT id)
{
  static std::mutex lock;
  static auto* icons = new std::map<UINT, std::shared_ptr<IconObject>>;
  std::lock_guard<std::mutex> guard(lock);
  auto it = icons->find(id);
  if (it != icons->end())
    return it->second;
  IconImage image;
  if (!gdi::MessageIconImage(id, &image))
    return nullptr;
  std::shared_ptr<IconObject> icon = IconFromImage(image, true);
  if (!icon)
    return nullptr;
  gdi::MakeStock(icon);
  icons->emplace(id, icon);
  return icon;
}

std::shared_ptr<IconObject> SharedDocumentIcon()
{
  static const std::shared_ptr<IconObject> icon = gdi::MakeStock(IconFromImage(gdi::GenericDocumentImage(), true));
  return icon;
}

// Resource icons and cursors loaded by id are shared too, one per id.
std::shared_ptr<IconObject> SharedResourceIcon(UINT id, bool isIcon)
{
  // Works as SharedSystemCursor does, but icons and cursors share one map. The bool in the key
  // keeps icon 1 and cursor 1 apart.
  static std::mutex lock;
  static auto* loaded = new std::map<std::pair<UINT, bool>, std::shared_ptr<IconObject>>;
  std::lock_guard<std::mutex> guard(lock);
  auto it = loaded->find({id, isIcon});
  if (it != loaded->end())
    return it->second;
  ResourceBytes bytes;
  IconImage image;
  if (!FindResourceBytes(isIcon ? kIconType : kCursorType, id, &bytes) ||
      !gdi::ReadIconFile(static_cast<const BYTE*>(bytes.data), bytes.size, kDefaultIconSize, kDefaultIconSize, &image))
    return nullptr;
  // The entry that was read may have another size than the one asked for, hence the resize before
  // the object is made.
  std::shared_ptr<IconObject> icon = IconFromImage(Resize(image, kDefaultIconSize, kDefaultIconSize), isIcon);
  if (!icon)
    return nullptr;
  gdi::MakeStock(icon);
  loaded->emplace(std::make_pair(id, isIcon), icon);
  return icon;
}

// Returns an empty vector when the file cannot be opened, is empty or passes the limit; LoadImage
// treats these alike and gives null.
std::vector<BYTE> ReadWholeFile(const char* path)
{
  std::vector<BYTE> bytes;
  std::FILE* file = OpenStdioForReading(path);
  if (!file)
    return bytes;
  // Picture files larger than this are refused rather than read.
  constexpr std::size_t kLimit = std::size_t{1} << 28;
  BYTE chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    // Checked before the chunk is added, so the buffer never grows past 2^28 bytes; a file of
    // exactly that size is still accepted. Clearing makes an oversized file look unreadable
    // instead of cut short.
    if (bytes.size() + got > kLimit) {
      bytes.clear();
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  return bytes;
}

HBITMAP NewBitmap(std::unique_ptr<Surface> surface, bool dibSection)
{
  return static_cast<HBITMAP>(gdi::RegisterBitmap(std::move(surface), dibSection));
}

// A 32-bit copy of any surface.
std::unique_ptr<Surface> ToColour(const Surface& from)
{
  std::unique_ptr<Surface> to = Surface::Create(from.Width(), from.Height(), 32, false);
  if (!to)
    return nullptr;
  // ReadRow delivers 32-bit pixels whatever the source depth, so each row can be written straight
  // into the new surface.
  for (int y = 0; y < from.Height(); ++y)
    from.ReadRow(y, 0, from.Width(), reinterpret_cast<Pixel*>(to->Row(y)));
  return to;
}

std::unique_ptr<Surface> Copy(const Surface& from)
{
  // Depth, row order and colour table are taken over from the source. The single block copy below
  // depends on that, since both surfaces must lay out their rows alike.
  std::unique_ptr<Surface> to =
      Surface::Create(from.Width(), from.Height(), from.BitCount(), from.BottomUp(), from.Table());
  if (to)
    std::memcpy(to->Bits(), const_cast<Surface&>(from).Bits(), from.Stride() * static_cast<std::size_t>(from.Height()));
  return to;
}

HBITMAP BitmapFromSurface(std::unique_ptr<Surface> surface, UINT flags)
{
  if (!surface)
    return nullptr;
  // A DIB section keeps the depth and layout it was decoded with. Otherwise the surface is
  // converted to 32 bits, and if that fails RegisterBitmap turns the null surface into a null
  // handle.
  if (flags & LR_CREATEDIBSECTION)
    return NewBitmap(std::move(surface), true);
  return NewBitmap(ToColour(*surface), false);
}

HICON LoadIconImage(const IconImage& image, int cx, int cy, bool isIcon)
{
  return Register(IconFromImage(Resize(image, cx > 0 ? cx : kDefaultIconSize, cy > 0 ? cy : kDefaultIconSize), isIcon));
}

} // namespace

HICON LoadIcon(HINSTANCE module, UINT id)
{
  // The raw address stays usable after the temporary shared_ptr is gone, because the static inside
  // SharedDocumentIcon keeps its own reference.
  if (!module && id == IDI_APPLICATION)
    return static_cast<HICON>(static_cast<void*>(SharedDocumentIcon().get()));
  // An id that is no message icon falls through to the program's resources, even with a null
  // module.
  if (!module) {
    if (std::shared_ptr<IconObject> system = SharedMessageIcon(id))
      return static_cast<HICON>(static_cast<void*>(system.get()));
  }
  std::shared_ptr<IconObject> icon = SharedResourceIcon(id, true);
  return icon ? static_cast<HICON>(static_cast<void*>(icon.get())) : nullptr;
}

HICON LoadIcon(HINSTANCE module, LPCSTR name)
{
  UINT id;
  return IntegerId(name, &id) ? LoadIcon(module, id) : nullptr;
}

HCURSOR LoadCursor(HINSTANCE module, UINT id)
{
  // A non-null module skips the system set, so a program cursor with the same id as a system one
  // can be reached.
  std::shared_ptr<IconObject> cursor = module ? nullptr : SharedSystemCursor(id);
  if (!cursor)
    cursor = SharedResourceIcon(id, false);
  return cursor ? static_cast<HCURSOR>(static_cast<void*>(cursor.get())) : nullptr;
}

HCURSOR LoadCursor(HINSTANCE module, LPCSTR name)
{
  UINT id;
  return IntegerId(name, &id) ? LoadCursor(module, id) : nullptr;
}

HBITMAP LoadBitmap(HINSTANCE module, UINT id)
{
  // A new bitmap is made on each call and belongs to the caller. Cells marked '#' keep their 0 bit
  // and the others are set to 1.
  if (!module && id == OBM_CHECK) {
    std::unique_ptr<Surface> mark = gdi::MonochromeSurface(gdi::kCheckMarkSize, gdi::kCheckMarkSize);
    if (!mark)
      return nullptr;
    const char* const* rows = gdi::CheckMarkRows();
    for (int y = 0; y < gdi::kCheckMarkSize; ++y)
      for (int x = 0; x < gdi::kCheckMarkSize; ++x)
        if (rows[y][x] != '#')
          SetMaskBit(*mark, x, y);
    return NewBitmap(std::move(mark), false);
  }
  // The id travels back into the name pointer, the form IntegerId undoes in LoadImage. Flags of 0
  // select the resource path and a 32-bit result.
  return static_cast<HBITMAP>(
      LoadImage(module, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)), IMAGE_BITMAP, 0, 0, 0));
}

HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name)
{
  UINT id;
  return IntegerId(name, &id) ? LoadBitmap(module, id) : nullptr;
}

HANDLE LoadImage(HINSTANCE /*module*/, LPCSTR name, UINT type, int cx, int cy, UINT flags)
{
  // Zero sizes pass: for icons and cursors they become 32 below, and for bitmaps cx and cy play no
  // further part. The upper bound of 1024 limits what Resize has to allocate.
  if (!name || cx < 0 || cy < 0 || cx > 1024 || cy > 1024)
    return nullptr;
  try {
    // Declared outside the branches because bytes may point into it until the picture has been
    // decoded.
    std::vector<BYTE> fileBytes;
    const BYTE* bytes = nullptr;
    std::size_t size = 0;
    if (flags & LR_LOADFROMFILE) {
      UINT id;
      // An integer id is not the address of a string, so it must not reach the file open as a
      // path.
      if (IntegerId(name, &id))
        return nullptr;
      fileBytes = ReadWholeFile(name);
      bytes = fileBytes.data();
      size = fileBytes.size();
    } else {
      UINT id;
      if (!IntegerId(name, &id))
        return nullptr;
      // An unknown type is looked up as a cursor here, but the switch below still answers it with
      // null.
      const char* resourceType = type == IMAGE_BITMAP ? kBitmapResourceType
                                 : type == IMAGE_ICON ? kIconType
                                                      : kCursorType;
      ResourceBytes found;
      if (!FindResourceBytes(resourceType, id, &found))
        return nullptr;
      bytes = static_cast<const BYTE*>(found.data);
      size = found.size;
    }
    if (!bytes || size == 0)
      return nullptr;
    switch (type) {
    case IMAGE_BITMAP:
      // A BMP file starts with a file header that a bitmap resource leaves out, so each source has
      // its own reader.
      return BitmapFromSurface(
          (flags & LR_LOADFROMFILE) ? gdi::ReadBmpFile(bytes, size) : gdi::ReadPackedDib(bytes, size), flags);
    case IMAGE_ICON:
    case IMAGE_CURSOR: {
      IconImage image;
      const int w = cx > 0 ? cx : kDefaultIconSize, h = cy > 0 ? cy : kDefaultIconSize;
      if (!gdi::ReadIconFile(bytes, size, w, h, &image))
        return nullptr;
      return LoadIconImage(image, w, h, type == IMAGE_ICON);
    }
    default:
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HICON CopyIcon(HICON handle)
{
  std::shared_ptr<IconObject> icon = gdi::Find<IconObject>(handle);
  if (!icon)
    return nullptr;
  // Both surfaces are duplicated, so the copy shares no pixels with the original and outlives it.
  // This is also how a shared icon becomes one the caller can destroy.
  std::unique_ptr<Surface> colour = Copy(*icon->colour), mask = Copy(*icon->mask);
  if (!colour || !mask)
    return nullptr;
  try {
    return Register(std::make_shared<IconObject>(std::move(colour), std::move(mask), icon->isIcon, icon->hotSpot));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

BOOL GetIconInfo(HICON handle, ICONINFO* info)
{
  std::shared_ptr<IconObject> icon = gdi::Find<IconObject>(handle);
  if (!icon || !info)
    return FALSE;
  HBITMAP colour = NewBitmap(Copy(*icon->colour), false);
  HBITMAP mask = NewBitmap(Copy(*icon->mask), false);
  // If just one bitmap was made it must be deleted here, as the caller never sees it.
  // DeleteGdiObject simply returns false for the null one. The caller's struct is written only
  // after both exist.
  if (!colour || !mask) {
    gdi::DeleteGdiObject(colour);
    gdi::DeleteGdiObject(mask);
    return FALSE;
  }
  info->fIcon = icon->isIcon ? TRUE : FALSE;
  info->xHotspot = static_cast<DWORD>(icon->hotSpot.x);
  info->yHotspot = static_cast<DWORD>(icon->hotSpot.y);
  info->hbmColor = colour;
  info->hbmMask = mask;
  return TRUE;
}

HICON CreateIconIndirect(const ICONINFO* info)
{
  if (!info)
    return nullptr;
  std::shared_ptr<gdi::BitmapObject> colour = gdi::Find<gdi::BitmapObject>(info->hbmColor);
  std::shared_ptr<gdi::BitmapObject> mask = gdi::Find<gdi::BitmapObject>(info->hbmMask);
  if (!colour || !mask || !colour->surface || !mask->surface)
    return nullptr;
  const Surface& c = *colour->surface;
  const Surface& m = *mask->surface;
  const int w = c.Width(), h = c.Height();
  // A plain one-bit mask is read bit by bit, with 1 as transparent. A DIB section or a deeper mask
  // is judged by colour instead, where only full white is transparent.
  const bool monochromeMask = !mask->dibSection && m.BitCount() == 1;
  try {
    std::vector<Pixel> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::vector<Pixel> maskRow(static_cast<std::size_t>(m.Width()));
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y)
      c.ReadRow(y, 0, w, pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w));
    // One pixel with a non-zero top byte is enough to treat the whole bitmap as having alpha. The
    // mask is then ignored and the pixels are taken as already premultiplied, the form GetIconInfo
    // hands out.
    if (c.BitCount() == 32)
      anyAlpha = std::any_of(pixels.begin(), pixels.end(), [](Pixel p) { return (p >> 24) != 0; });
    for (int y = 0; y < h; ++y) {
      Pixel* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      if (y < m.Height())
        m.ReadRow(y, 0, m.Width(), maskRow.data());
      for (int x = 0; x < w; ++x) {
        bool transparent = false;
        // Pixels beyond the edge of a smaller mask count as opaque.
        if (y < m.Height() && x < m.Width()) {
          // As a blit to monochrome: white (the background colour) is 1.
          transparent =
              monochromeMask ? MaskBit(m, x, y) : (maskRow[static_cast<std::size_t>(x)] & 0xFFFFFF) == 0xFFFFFF;
        }
        if (anyAlpha)
          continue;
        // Alpha is made up from the mask: 0x00123456 becomes 0xFF123456 where opaque and 0 where
        // transparent. MakeIcon then rebuilds the mask from that alpha.
        row[x] = transparent ? 0 : (row[x] & 0x00FFFFFF) | 0xFF000000;
      }
    }
    // A cursor's hot spot is held inside the bitmap: 40 in a 32 pixel wide one becomes 31.
    const POINT hot = info->fIcon
                          ? POINT{w / 2, h / 2}
                          : POINT{static_cast<LONG>(std::min<DWORD>(info->xHotspot, static_cast<DWORD>(w - 1))),
                                  static_cast<LONG>(std::min<DWORD>(info->yHotspot, static_cast<DWORD>(h - 1)))};
    return Register(MakeIcon(w, h, pixels, info->fIcon != FALSE, hot));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Icons and cursors are the same kind of object, so this and DestroyCursor accept either handle.
// Both return FALSE for stock ones.
BOOL DestroyIcon(HICON icon)
{
  return gdi::DestroyIconObject(icon) ? TRUE : FALSE;
}

BOOL DestroyCursor(HCURSOR cursor)
{
  return gdi::DestroyIconObject(cursor) ? TRUE : FALSE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON handle)
{
  std::shared_ptr<IconObject> icon = gdi::Find<IconObject>(handle);
  if (!icon)
    return FALSE;
  gdi::Canvas canvas;
  // With a live DC whose canvas does not open, nothing is drawn and the call still succeeds; only
  // an unknown DC gives FALSE.
  if (!canvas.Open(dc))
    return gdi::Find<gdi::DeviceContextObject>(dc) ? TRUE : FALSE;
  const Surface& colour = *icon->colour;
  const int size = kDefaultIconSize;
  std::array<int, kDefaultIconSize> columns;
  // Source columns are worked out once for all rows, sampling pixel centres as Resize does. A 16
  // pixel wide icon maps columns 0 and 1 to 0, and column 31 to 15.
  for (int i = 0; i < size; ++i)
    columns[static_cast<std::size_t>(i)] = (2 * i + 1) * colour.Width() / (2 * size);
  std::vector<Pixel> row;
  // The icon's corner in target coordinates, so dy - top and px - left run from 0 to 31. The
  // 64-bit sums keep an x or y near the int limit from overflowing.
  const std::int64_t left = std::int64_t{x} + canvas.OffsetX(), top = std::int64_t{y} + canvas.OffsetY();
  canvas.ForEachSpan(gdi::Box{x, y, std::int64_t{x} + size, std::int64_t{y} + size}, [&](int dy, int l, int r) {
    const int sy = (2 * static_cast<int>(dy - top) + 1) * colour.Height() / (2 * size);
    const BYTE* src = colour.Row(sy);
    row.resize(static_cast<std::size_t>(r - l));
    // The span's present pixels are needed first, because the icon is blended over them.
    gdi::ReadRun(canvas.Target(), dy, l, r, row.data());
    for (int px = l; px < r; ++px) {
      Pixel s;
      std::memcpy(&s, src + 4 * columns[static_cast<std::size_t>(px - left)], 4);
      const unsigned a = s >> 24, inv = 255 - a;
      Pixel& d = row[static_cast<std::size_t>(px - l)];
      Pixel out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // The source is already premultiplied, so only the target is scaled by 255 - a. Source 100
        // at alpha 128 over 200 gives 100 + (200 * 127 + 127) / 255 = 200. The clamp matters for
        // bitmaps from CreateIconIndirect, whose channels may exceed their alpha.
        const unsigned v = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * inv + 127) / 255;
        out |= std::min(v, 255u) << shift;
      }
      d = out;
    }
    gdi::WriteRow(canvas.Target(), dy, l, r, row.data());
  });
  return TRUE;
}

std::uintptr_t SHGetFileInfo(LPCSTR /*path*/, DWORD /*attributes*/, SHFILEINFO* info, UINT size, UINT flags)
{
  // The size is checked before anything is written, so a shorter struct is left alone. On the way
  // through only hIcon and iIcon are set.
  if (!(flags & SHGFI_ICON) || !info || size < sizeof(SHFILEINFO))
    return 0;
  info->hIcon = CopyIcon(static_cast<HICON>(static_cast<void*>(SharedDocumentIcon().get())));
  info->iIcon = 0;
  return info->hIcon ? 1 : 0;
}
