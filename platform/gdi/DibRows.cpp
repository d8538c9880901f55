/*
 * Converts between packed DIB rows and 32-bit pixels, one row at a time. Decoding looks indices up
 * in the row format's colour table; encoding below 16 bits goes the other way through a
 * NearestColour. That object carries its last answer from pixel to pixel and row to row, so
 * sharing one across an image saves table searches.
 */
#include "platform/gdi/DibRows.h"

namespace gdi {

namespace {

Pixel TableColour(const DibRowFormat& format, int index)
{
  return index < format.tableCount ? PixelFromQuad(format.table[index]) : MakePixel(0, 0, 0);
}

// 5-bit channel to 8 bits with the top bits repeated below, so 31 gives 255.
constexpr BYTE Expand5(unsigned v)
{
  // For example 16 becomes 128 | 4 = 132.
  return static_cast<BYTE>((v << 3) | (v >> 2));
}

} // namespace

bool IsDibBitCount(int bitCount)
{
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

void DecodeDibRow(const DibRowFormat& format, const BYTE* row, int x, int count, Pixel* out)
{
  switch (format.bitCount) {
  case 1:
    for (int i = 0; i < count; ++i) {
      const int px = x + i;
      // The leftmost pixel sits in the top bit: pixel 10 is bit 5 of byte 1.
      out[i] = TableColour(format, (row[px >> 3] >> (7 - (px & 7))) & 1);
    }
    break;
  case 4:
    for (int i = 0; i < count; ++i) {
      const int px = x + i;
      const BYTE b = row[px >> 1];
      // Even pixels are in the high half of the byte, odd ones in the low half.
      out[i] = TableColour(format, (px & 1) ? (b & 0x0F) : (b >> 4));
    }
    break;
  case 8:
    for (int i = 0; i < count; ++i)
      out[i] = TableColour(format, row[x + i]);
    break;
  case 16:
    for (int i = 0; i < count; ++i) {
      const unsigned v = ReadLE16(row + 2 * static_cast<std::size_t>(x + i));
      out[i] = MakePixel(Expand5(v & 0x1F), Expand5((v >> 5) & 0x1F), Expand5((v >> 10) & 0x1F));
    }
    break;
  case 24:
    for (int i = 0; i < count; ++i) {
      const BYTE* p = row + 3 * static_cast<std::size_t>(x + i);
      out[i] = MakePixel(p[0], p[1], p[2]);
    }
    break;
  case 32:
    for (int i = 0; i < count; ++i) {
      const BYTE* p = row + 4 * static_cast<std::size_t>(x + i);
      out[i] = MakePixel(p[0], p[1], p[2], p[3]);
    }
    break;
  default:
    break;
  }
}

int NearestColour::Find(Pixel pixel)
{
  // The fourth byte takes no part in matching, so pixels differing only there share the remembered
  // answer.
  pixel &= 0x00FFFFFF;
  // The index has to be checked too: lastPixel_ starts at 0, which is also black, and only -1
  // tells that nothing has been looked up yet.
  if (lastIndex_ >= 0 && pixel == lastPixel_)
    return lastIndex_;
  const int b = pixel & 0xFF;
  const int g = (pixel >> 8) & 0xFF;
  const int r = (pixel >> 16) & 0xFF;
  int best = 0;
  int bestDistance = -1;
  for (int i = 0; i < count_; ++i) {
    const int db = table_[i].rgbBlue - b;
    const int dg = table_[i].rgbGreen - g;
    const int dr = table_[i].rgbRed - r;
    const int distance = db * db + dg * dg + dr * dr;
    // A negative bestDistance lets the first entry in; after that the strict comparison keeps the
    // lower index on a tie. With an empty table the result stays 0.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0)
        break;
    }
  }
  lastPixel_ = pixel;
  lastIndex_ = best;
  return best;
}

void EncodeDibPixel(int bitCount, BYTE* row, int x, Pixel pixel, NearestColour* nearest)
{
  switch (bitCount) {
  case 1: {
    // Pixel 10 gives mask 0x20 in byte 1. Only that bit changes, since the other seven belong to
    // neighbouring pixels.
    const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
    BYTE& byte = row[x >> 3];
    byte = (nearest->Find(pixel) & 1) ? static_cast<BYTE>(byte | mask) : static_cast<BYTE>(byte & ~mask);
    break;
  }
  case 4: {
    const BYTE index = static_cast<BYTE>(nearest->Find(pixel) & 0x0F);
    BYTE& byte = row[x >> 1];
    byte = (x & 1) ? static_cast<BYTE>((byte & 0xF0) | index) : static_cast<BYTE>((byte & 0x0F) | (index << 4));
    break;
  }
  case 8:
    row[x] = static_cast<BYTE>(nearest->Find(pixel));
    break;
  case 24: {
    BYTE* p = row + 3 * static_cast<std::size_t>(x);
    p[0] = static_cast<BYTE>(pixel);
    p[1] = static_cast<BYTE>(pixel >> 8);
    p[2] = static_cast<BYTE>(pixel >> 16);
    break;
  }
  case 32:
    WriteLE32(row + 4 * static_cast<std::size_t>(x), pixel);
    break;
  default:
    break;
  }
}

void EncodeDibRow(int bitCount, BYTE* row, const Pixel* pixels, int count, NearestColour* nearest)
{
  switch (bitCount) {
  case 24:
    for (int x = 0; x < count; ++x, row += 3) {
      row[0] = static_cast<BYTE>(pixels[x]);
      row[1] = static_cast<BYTE>(pixels[x] >> 8);
      row[2] = static_cast<BYTE>(pixels[x] >> 16);
    }
    break;
  case 32:
    for (int x = 0; x < count; ++x)
      WriteLE32(row + 4 * static_cast<std::size_t>(x), pixels[x]);
    break;
  default:
    // Below 8 bits several pixels share a byte, so each is merged in singly, which also leaves the
    // spare bits at the row's end alone.
    for (int x = 0; x < count; ++x)
      EncodeDibPixel(bitCount, row, x, pixels[x], nearest);
    break;
  }
}

} // namespace gdi
