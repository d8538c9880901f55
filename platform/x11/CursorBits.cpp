/*
 * Turns a cursor handle into two packed one-bit planes, one for where the cursor shows and one for
 * where it is dark. The colour and mask bitmaps are both read as 32-bit pixels at the colour
 * bitmap's size, so one index serves both. GetIconInfo hands the caller copies of the bitmaps, and
 * the common exit at the end deletes them whether or not a shape came out.
 */
#include "platform/x11/CursorBits.h"

#include "platform/gdi/Gdi.h"

#include <cstdint>

namespace x11 {

namespace {

// The bitmap as 32-bit pixels, top row first; false when it cannot be read.
bool ReadPixels(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint32_t>& pixels)
{
  BITMAPINFO info = TopDown32BitInfo(width, height);
  pixels.assign(static_cast<std::size_t>(width) * height, 0);
  // GetDIBits returns the number of rows it copied, so a bitmap with fewer rows than asked for
  // counts as unreadable.
  return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) == height;
}

} // namespace

std::optional<CursorBits> CursorBitsOf(HCURSOR cursor)
{
  ICONINFO icon{};
  if (!cursor || !GetIconInfo(cursor, &icon))
    return std::nullopt;
  std::optional<CursorBits> shape;
  HDC dc = GetDC(nullptr);
  BITMAPINFO size{};
  size.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // Without a pixel buffer and with a zero bit count, GetDIBits only fills in the header, which
  // gives the size.
  if (icon.hbmColor && GetDIBits(dc, icon.hbmColor, 0, 0, nullptr, &size, DIB_RGB_COLORS)) {
    const int width = size.bmiHeader.biWidth;
    const int height = size.bmiHeader.biHeight < 0 ? -size.bmiHeader.biHeight : size.bmiHeader.biHeight;
    std::vector<std::uint32_t> colour;
    std::vector<std::uint32_t> mask;
    if (width > 0 && height > 0 && width <= 256 && height <= 256 &&
        ReadPixels(dc, icon.hbmColor, width, height, colour) && ReadPixels(dc, icon.hbmMask, width, height, mask)) {
      CursorBits s;
      s.width = width;
      s.height = height;
      s.hotX = static_cast<int>(icon.xHotspot);
      s.hotY = static_cast<int>(icon.yHotspot);
      // Rows end on whole bytes: a width of 33 takes (33 + 7) / 8 = 5.
      const int stride = (width + 7) / 8;
      s.source.assign(static_cast<std::size_t>(stride) * height, 0);
      s.mask.assign(s.source.size(), 0);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const std::size_t at = static_cast<std::size_t>(y) * width + x;
          const std::uint32_t p = colour[at];
          const unsigned alpha = p >> 24;
          // The colour is premultiplied on black and the mask is 1 where the
          // cursor is transparent; either may carry the shape.
          const bool shows = (mask[at] & 0xFFFFFF) == 0 || alpha >= 128;
          // The weights add up to 100, so the result stays within 0 to 255; pure red gives 255 *
          // 30 / 100 = 76 and counts as dark.
          const unsigned luminance = (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
          // Pixel x = 10 goes to byte 10 / 8 = 1 of its row, bit 10 & 7 = 2.
          const auto bit = static_cast<unsigned char>(1u << (x & 7));
          const std::size_t byte = static_cast<std::size_t>(y) * stride + x / 8;
          if (shows) {
            s.mask[byte] |= bit;
            if (luminance < 128)
              s.source[byte] |= bit;
          }
        }
      }
      shape = std::move(s);
    }
  }
  ReleaseDC(nullptr, dc);
  DeleteObject(icon.hbmColor);
  DeleteObject(icon.hbmMask);
  return shape;
}

} // namespace x11
