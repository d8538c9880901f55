// DIBs built byte by byte in test code, and a reader for what a bitmap holds,
// shared by the GDI tests. Colours are written as 0xXXRRGGBB: blue in the low
// byte, as the bytes of a 32-bit DIB pixel read little-endian.
#pragma once

#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace gdi_test {

using Colour = std::uint32_t;

constexpr Colour Bgrx(int b, int g, int r, int x = 0)
{
  return static_cast<Colour>(b) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(r) << 16) |
         (static_cast<Colour>(x) << 24);
}
constexpr Colour FromQuad(const RGBQUAD& q)
{
  return Bgrx(q.rgbBlue, q.rgbGreen, q.rgbRed);
}

// A DIB in caller memory: header, colour table and bits.
class Dib {
public:
  // `height` is the row count; `bottomUp` picks the sign of biHeight.
  Dib(int bitCount, int width, int height, bool bottomUp, std::vector<RGBQUAD> table = {}, DWORD clrUsed = 0)
      : bitCount_(bitCount), width_(width), height_(height), bottomUp_(bottomUp),
        stride_(static_cast<std::size_t>((bitCount * width + 31) / 32 * 4)),
        info_((BITMAPINFOHEADER::kBytes + 4 * table.size()) / 4 + 1, 0),
        bits_(stride_ * static_cast<std::size_t>(height), 0)
  {
    BITMAPINFOHEADER& h = Info()->bmiHeader;
    h.biSize = BITMAPINFOHEADER::kBytes;
    h.biWidth = width;
    h.biHeight = bottomUp ? height : -height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(bits_.size());
    h.biClrUsed = clrUsed;
    if (!table.empty())
      std::memcpy(reinterpret_cast<BYTE*>(info_.data()) + BITMAPINFOHEADER::kBytes, table.data(), 4 * table.size());
  }

  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info_.data()); }
  const void* Bits() const { return bits_.data(); }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Row y counted from the top of the picture.
  BYTE* Row(int y) { return bits_.data() + static_cast<std::size_t>(bottomUp_ ? height_ - 1 - y : y) * stride_; }

  void SetIndex(int x, int y, int index)
  {
    BYTE* row = Row(y);
    if (bitCount_ == 1)
      row[x / 8] = static_cast<BYTE>(row[x / 8] | ((index & 1) << (7 - x % 8)));
    else if (bitCount_ == 4)
      row[x / 2] = static_cast<BYTE>(row[x / 2] | ((index & 15) << (x % 2 ? 0 : 4)));
    else
      row[x] = static_cast<BYTE>(index);
  }
  // 16 bits: the low 16 bits of `value` as they are; 24 and 32: a colour.
  void SetValue(int x, int y, std::uint32_t value)
  {
    BYTE* p = Row(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(bitCount_ / 8);
    for (int i = 0; i < bitCount_ / 8; ++i)
      p[i] = static_cast<BYTE>(value >> (8 * i));
  }

private:
  int bitCount_, width_, height_;
  bool bottomUp_;
  std::size_t stride_;
  std::vector<std::uint32_t> info_; // keeps the header's DWORDs aligned
  std::vector<BYTE> bits_;
};

// A header asking GetDIBits for `bitCount` bits at this size, with room for a
// full colour table after it.
class InfoBuffer {
public:
  InfoBuffer(int bitCount, int width, int height) : words_(10 + 256, 0)
  {
    BITMAPINFOHEADER& h = Info()->bmiHeader;
    h.biSize = BITMAPINFOHEADER::kBytes;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
  }
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(words_.data()); }
  RGBQUAD Entry(std::size_t i) const
  {
    RGBQUAD q;
    std::memcpy(&q, reinterpret_cast<const BYTE*>(words_.data()) + BITMAPINFOHEADER::kBytes + 4 * i, 4);
    return q;
  }
  void FillTable(BYTE value)
  {
    std::memset(reinterpret_cast<BYTE*>(words_.data()) + BITMAPINFOHEADER::kBytes, value, std::size_t{4} * 256);
  }

private:
  std::vector<std::uint32_t> words_;
};

// Every pixel of a bitmap, top row first, through a 32-bit top-down GetDIBits.
inline std::vector<Colour> ReadPixels(HDC dc, HBITMAP bitmap, int width, int height)
{
  InfoBuffer info(32, width, -height);
  std::vector<BYTE> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::vector<Colour> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xDEADBEEF);
  if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bytes.data(), info.Info(), DIB_RGB_COLORS) != height)
    return {};
  std::memcpy(pixels.data(), bytes.data(), bytes.size());
  return pixels;
}

// A memory DC holding a new compatible bitmap; both go when it does.
class MemoryCanvas {
public:
  MemoryCanvas(int width, int height) : width_(width), height_(height)
  {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~MemoryCanvas()
  {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;

  HDC Dc() const { return dc_; }
  HBITMAP Bitmap() const { return bitmap_; }
  std::vector<Colour> Pixels() const { return ReadPixels(dc_, bitmap_, width_, height_); }

  // Every pixel set to one colour, by stretching a 1 x 1 DIB over the bitmap.
  void Fill(Colour colour)
  {
    Dib one(32, 1, 1, true);
    one.SetValue(0, 0, colour);
    StretchDIBits(dc_, 0, 0, width_, height_, 0, 0, 1, 1, one.Bits(), one.Info(), DIB_RGB_COLORS, SRCCOPY);
  }

private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

} // namespace gdi_test

namespace gdi_test {

// The pixels of a logical rectangle as rows of characters, one per pixel:
// each colour in `key` gives its character, any other colour '?'. Makes
// expected pictures readable in the test source.
struct ColourKey {
  COLORREF colour;
  char symbol;
};
inline std::vector<std::string> PixelArt(HDC dc, const RECT& area, std::initializer_list<ColourKey> key)
{
  std::vector<std::string> rows;
  for (LONG y = area.top; y < area.bottom; ++y) {
    std::string row;
    for (LONG x = area.left; x < area.right; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      char symbol = '?';
      for (const ColourKey& k : key) {
        if (k.colour == c) {
          symbol = k.symbol;
          break;
        }
      }
      row += symbol;
    }
    rows.push_back(row);
  }
  return rows;
}

inline void FillWith(HDC dc, int width, int height, COLORREF colour)
{
  HBRUSH brush = CreateSolidBrush(colour);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
}

} // namespace gdi_test
