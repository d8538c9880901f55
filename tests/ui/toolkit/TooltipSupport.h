// What the tooltip, hover-help and HTML look tests share: the 1024 x 768
// screen they run on, a memory page to draw on, and pixel words as the
// window layer renders them.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/win/SystemMetrics.h"

#include <cstdint>
#include <vector>

namespace tooltip_test {

// The headless screen is 1024 x 768 while the object lives.
struct SmallScreen {
  SmallScreen() { win::SetScreenSize(1024, 768); }
  ~SmallScreen() { win::SetScreenSize(1280, 1024); }
  SmallScreen(const SmallScreen&) = delete;
  SmallScreen& operator=(const SmallScreen&) = delete;
};

// A colour as the window layer's pictures hold it (0x00RRGGBB).
inline std::uint32_t Word(COLORREF c)
{
  return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 |
         GetBValue(c);
}

// A 32-bit memory DC filled with one colour.
struct Canvas {
  Canvas(int w, int h, COLORREF ground) : width(w), height(h)
  {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    const RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(ground);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas()
  {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  std::vector<std::uint32_t> Pixels() const
  {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(Word(GetPixel(dc, x, y)));
    return pixels;
  }

  int width;
  int height;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

} // namespace tooltip_test
