// Readers for the picture files behind LoadImage and the resources that hold
// the same bytes: BMP files and packed DIBs, and .ico and .cur files whose
// entries are DIBs or PNG streams. Everything in them is outside data: sizes,
// offsets and counts are checked in 64 bits against the bytes there are
// before anything is allocated, and allocations are capped.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace gdi {

// The most pixels a file may ask for.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 26;

// A packed DIB (header, colour table, pixels) as a surface of its own depth
// (16-bit pixels become 24-bit); null when the bytes are not one.
std::unique_ptr<Surface> ReadPackedDib(const BYTE* bytes, std::size_t size);
// The same, after a 14-byte file header whose offset points at the pixels.
std::unique_ptr<Surface> ReadBmpFile(const BYTE* bytes, std::size_t size);

// One entry of an icon or cursor file, decoded: straight (not premultiplied)
// alpha in the fourth byte, top row first.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
  bool cursor = false;
  POINT hotSpot{0, 0};
};

// Picks the entry closest to cx by cy (the deeper one on a tie) and decodes
// it; false when the bytes are not an icon or cursor file or the entry is
// broken.
bool ReadIconFile(const BYTE* bytes, std::size_t size, int cx, int cy, IconImage* out);

} // namespace gdi
