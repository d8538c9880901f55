// A device-independent bitmap in one block (header, palette, bottom-up rows)
// that is drawn onto a DC through a DIB section made on the first blit.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <memory>

// The largest side of any bitmap the toolkit makes, loads or draws.
constexpr int kMaxHtmlBitmapSide = 4096;

class PackedDib {
public:
  PackedDib() = default;
  virtual ~PackedDib();
  PackedDib(const PackedDib&) = delete;
  PackedDib& operator=(const PackedDib&) = delete;

  // 1, 4, 8, 24 or 32 bits; false, leaving it empty, for a side below 1 or
  // above kMaxHtmlBitmapSide.
  bool Create(int width, int height, int bitsPerPixel);
  void Release();

  int Width() const { return m_header.biWidth; }
  int Height() const { return m_header.biHeight; }
  int Stride() const { return m_stride; }
  int PaletteSize() const { return m_paletteSize; }
  RGBQUAD* Palette() { return reinterpret_cast<RGBQUAD*>(m_block.get() + sizeof(BITMAPINFOHEADER)); }
  // Row 0 is the bottom row of the picture.
  std::uint8_t* Row(int fromBottom) { return Bits() + static_cast<std::size_t>(fromBottom) * m_stride; }
  std::uint8_t* Bits() { return m_block.get() + sizeof(BITMAPINFOHEADER) + m_paletteSize * sizeof(RGBQUAD); }

  // BitBlt SRCCOPY of the whole picture with its top left at (x, y).
  bool Blit(HDC dc, int x, int y);

private:
  std::unique_ptr<std::uint8_t[]> m_block;
  BITMAPINFOHEADER m_header{};
  int m_stride = 0;
  int m_paletteSize = 0;
  HBITMAP m_section = nullptr;
  void* m_sectionBits = nullptr;
  HDC m_dc = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
};
