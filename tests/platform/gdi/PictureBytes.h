// Icon, cursor and BMP files built byte by byte for the picture tests.
#pragma once

#include "platform/base/DibHeaders.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace gdi_test {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, the order these formats use, with bits above 16 dropped: 0x4D42 goes out as
// 0x42, 0x4D, the letters BM.
inline void Put16(Bytes& b, unsigned v)
{
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v)
{
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

inline void PutInfoHeader(Bytes& b, int width, int height, int bitCount, std::uint32_t clrUsed = 0)
{
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<unsigned>(bitCount));
  Put32(b, BI_RGB);
  // Image size and the two resolutions. A zero size is allowed because the pixels are
  // uncompressed.
  for (int i = 0; i < 3; ++i)
    Put32(b, 0);
  Put32(b, clrUsed);
  Put32(b, 0);
}

// One icon entry: a 24-bit DIB whose pixels come from `colour` (0xRRGGBB)
// and an AND mask from `transparent`, both for (x, y) from the top.
struct IconEntry {
  int size;
  std::function<std::uint32_t(int, int)> colour;
  std::function<bool(int, int)> transparent;
  int hotX = 0, hotY = 0; // cursors only
};

// The images are built before the directory because each directory entry needs its image's byte
// count and offset. Until then `places` keeps them as (size, offset within `images`).
inline Bytes IconFile(const std::vector<IconEntry>& entries, bool cursor = false)
{
  Bytes images;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> places;
  // Header of 6 bytes plus 16 for each entry, so with two entries the first image starts at byte
  // 38.
  const std::uint32_t base = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const IconEntry& e : entries) {
    const std::size_t start = images.size();
    // The stored height is doubled because it covers the colour rows and the mask rows below them.
    PutInfoHeader(images, e.size, 2 * e.size, 24);
    // Both kinds of row are padded to 4 bytes: size 5 gives 16 bytes of colour and 4 of mask.
    const int stride = (24 * e.size + 31) / 32 * 4, maskStride = (e.size + 31) / 32 * 4;
    for (int y = e.size - 1; y >= 0; --y) {
      int written = 0;
      for (int x = 0; x < e.size; ++x, written += 3) {
        // Masked pixels are black, since a nonzero colour there would be XORed onto the
        // background.
        const std::uint32_t c = e.transparent(x, y) ? 0 : e.colour(x, y);
        images.push_back(static_cast<std::uint8_t>(c));
        images.push_back(static_cast<std::uint8_t>(c >> 8));
        images.push_back(static_cast<std::uint8_t>(c >> 16));
      }
      for (; written < stride; ++written)
        images.push_back(0);
    }
    for (int y = e.size - 1; y >= 0; --y) {
      // The leftmost pixel is the top bit of its byte, so x = 10 sets 0x20 in byte 1.
      Bytes row(static_cast<std::size_t>(maskStride), 0);
      for (int x = 0; x < e.size; ++x)
        if (e.transparent(x, y))
          row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      images.insert(images.end(), row.begin(), row.end());
    }
    places.emplace_back(static_cast<std::uint32_t>(images.size() - start), static_cast<std::uint32_t>(start));
  }
  Bytes file;
  Put16(file, 0);
  Put16(file, cursor ? 2 : 1);
  Put16(file, static_cast<unsigned>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IconEntry& e = entries[i];
    // One byte cannot hold 256, so the format writes that size as 0.
    file.push_back(static_cast<std::uint8_t>(e.size == 256 ? 0 : e.size));
    file.push_back(static_cast<std::uint8_t>(e.size == 256 ? 0 : e.size));
    file.push_back(0);
    file.push_back(0);
    // The same two fields hold the hotspot in a cursor, but planes and bit depth in an icon.
    Put16(file, cursor ? static_cast<unsigned>(e.hotX) : 1);
    Put16(file, cursor ? static_cast<unsigned>(e.hotY) : 24);
    Put32(file, places[i].first);
    Put32(file, base + places[i].second);
  }
  file.insert(file.end(), images.begin(), images.end());
  return file;
}

// An 8-bit bottom-up BMP file, or its packed DIB without the file header.
inline Bytes EightBitDib(int width, int height, const std::function<std::uint8_t(int, int)>& index,
                         const std::vector<RGBQUAD>& table)
{
  Bytes b;
  PutInfoHeader(b, width, height, 8, static_cast<std::uint32_t>(table.size()));
  for (const RGBQUAD& q : table) {
    b.push_back(q.rgbBlue);
    b.push_back(q.rgbGreen);
    b.push_back(q.rgbRed);
    b.push_back(0);
  }
  // Width 5 gives a stride of 8; `index` is not called for the three padding bytes.
  const int stride = (width + 3) / 4 * 4;
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < stride; ++x)
      b.push_back(x < width ? index(x, y) : 0);
  return b;
}

// `tableEntries` must match the table inside `dib`, because the pixel offset is computed from it:
// two entries give 14 + 40 + 8 = 62.
inline Bytes BmpFile(const Bytes& dib, std::uint32_t tableEntries)
{
  Bytes file;
  Put16(file, 0x4D42);
  Put32(file, static_cast<std::uint32_t>(14 + dib.size()));
  Put32(file, 0);
  Put32(file, 14 + 40 + 4 * tableEntries);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

} // namespace gdi_test
