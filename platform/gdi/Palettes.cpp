/*
 * Copies the caller's palettes into objects that the object table keeps, and passes selection on
 * to that table. Realizing and querying look the DC up only to reject an invalid handle, since
 * their answers come from fixed data.
 */
#include "platform/gdi/Palettes.h"

#include "platform/gdi/ObjectTable.h"
#include "platform/gdi/SystemColours.h"

#include <cstddef>
#include <new>

namespace {

constexpr UINT kSystemPaletteSlots = 256;

PALETTEENTRY SystemPaletteSlot(UINT slot)
{
  const auto& colours = gdi::StaticColours();
  if (slot < 10)
    return colours[slot];
  // The last ten slots take static colours 10 to 19: slot 246 less 236 gives 10, and slot 255
  // gives 19.
  if (slot >= kSystemPaletteSlots - 10)
    return colours[slot - (kSystemPaletteSlots - 20)];
  return PALETTEENTRY{0, 0, 0, 0};
}

} // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
  if (!palette || palette->palVersion != kLogPaletteVersion || palette->palNumEntries == 0)
    return nullptr;
  // The entries run on past the one-element array, so they are reached by address.
  const auto* first =
      reinterpret_cast<const PALETTEENTRY*>(reinterpret_cast<const BYTE*>(palette) + offsetof(LOGPALETTE, palPalEntry));
  std::shared_ptr<gdi::PaletteObject> object;
  try {
    object = std::make_shared<gdi::PaletteObject>(std::vector<PALETTEENTRY>(first, first + palette->palNumEntries));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return static_cast<HPALETTE>(gdi::Register(std::move(object)));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*forceBackground*/)
{
  return static_cast<HPALETTE>(gdi::SelectPaletteInto(dc, palette));
}

UINT RealizePalette(HDC dc)
{
  return gdi::Find<gdi::DeviceContextObject>(dc) ? 0 : GDI_ERROR;
}

UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries)
{
  if (!gdi::Find<gdi::DeviceContextObject>(dc))
    return 0;
  if (!entries)
    return kSystemPaletteSlots;
  UINT copied = 0;
  // Tests slot and copied separately, so no start + count is formed that could wrap; a start of
  // 256 or more copies nothing.
  for (UINT slot = start; slot < kSystemPaletteSlots && copied < count; ++slot)
    entries[copied++] = SystemPaletteSlot(slot);
  return copied;
}
