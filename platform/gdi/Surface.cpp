/*
 * Allocates the pixel memory behind bitmaps and stores drawn pixels in it. Create works out the
 * sizes in 64 bits and hands over a surface only once both the object and its pixel block exist.
 * WritePixels later turns 32-bit pixels into that surface's layout and leaves row and column range
 * checks to its caller.
 */
#include "platform/gdi/Surface.h"

#include <cstdint>
#include <limits>
#include <new>

namespace gdi {

std::unique_ptr<Surface> Surface::Create(int width, int height, int bitCount, bool bottomUp, std::vector<RGBQUAD> table)
{
  // Nothing draws into 16-bit rows; they are only ever a source.
  if (width <= 0 || height <= 0 || !IsDibBitCount(bitCount) || bitCount == 16)
    return nullptr;
  const std::uint64_t stride = DibStride(bitCount, width);
  const std::uint64_t bytes = stride * static_cast<std::uint64_t>(height);
  // BITMAP and BITMAPINFOHEADER carry the stride and the image size in 32 bits.
  if (stride > static_cast<std::uint64_t>(std::numeric_limits<LONG>::max()) ||
      bytes > std::numeric_limits<DWORD>::max())
    return nullptr;

  // Depths 1, 4 and 8 get exactly 2, 16 and 256 entries, so an index read from a pixel stays
  // inside the table; a longer table is cut, and deeper pixels keep none.
  const std::size_t tableSize = bitCount <= 8 ? std::size_t{1} << bitCount : 0;
  table.resize(tableSize, RGBQUAD{0, 0, 0, 0});

  std::unique_ptr<Surface> surface(new (std::nothrow) Surface);
  if (!surface)
    return nullptr;
  surface->bits_.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(bytes)]());
  if (!surface->bits_)
    return nullptr;
  surface->width_ = width;
  surface->height_ = height;
  surface->bitCount_ = bitCount;
  surface->bottomUp_ = bottomUp;
  surface->stride_ = static_cast<std::size_t>(stride);
  surface->table_ = std::move(table);
  return surface;
}

void Surface::WritePixels(int y, const int* xs, const Pixel* pixels, int count)
{
  BYTE* row = Row(y);
  if (bitCount_ == 32) {
    for (int i = 0; i < count; ++i)
      WriteLE32(row + 4 * static_cast<std::size_t>(xs[i]), pixels[i]);
    return;
  }
  // Built once per call, since the whole run is matched against the same table.
  NearestColour nearest(table_.data(), static_cast<int>(table_.size()));
  for (int i = 0; i < count; ++i)
    EncodeDibPixel(bitCount_, row, xs[i], pixels[i], &nearest);
}

std::unique_ptr<Surface> MonochromeSurface(int width, int height)
{
  return Surface::Create(width, height, 1, false, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}});
}

} // namespace gdi
