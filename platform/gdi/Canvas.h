// What every drawing call works through: the surface a DC draws into, its
// logical-to-device offset and its clip as device boxes that lie inside the
// surface. Coordinates come in as 64-bit logical values and are clipped
// before any pixel is touched, so nothing is written outside a surface
// whatever the caller's numbers.
#pragma once

#include "platform/gdi/ObjectTable.h"

#include <cstdint>

namespace gdi {

inline Pixel PixelFromColour(COLORREF colour)
{
  // The high byte (a palette-relative colour) draws as its RGB value.
  return MakePixel(GetBValue(colour), GetGValue(colour), GetRValue(colour));
}
inline COLORREF ColourFromPixel(Pixel pixel)
{
  return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8), static_cast<BYTE>(pixel));
}

// Pieces of `region` that `box` does not cover.
Region Subtract(const Region& region, const Box& box);
// The overlap of two regions made of disjoint boxes.
Region Intersect(const Region& a, const Region& b);
Box Bounds(const Region& region);

// The device boxes a DC may draw into: the surface, its visible region, its
// clip. Empty when the DC has nothing to draw into.
Region EffectiveClip(const DeviceContextObject& dc, const Surface* surface);

class Canvas {
public:
  // False when the handle is no DC or the DC has no surface to draw into
  // (the screen DC, a memory DC holding its stock bitmap).
  bool Open(const void* dc);

  const DcSelection& Selection() const { return selection_; }
  DeviceContextObject& State() const { return *selection_.dc; }
  Surface& Target() const { return *selection_.bitmap->surface; }
  const Region& Clip() const { return clip_; }
  // The clip's bounds in logical coordinates.
  Box LogicalBounds() const;

  // Keeps further drawing of this call inside a logical box.
  void Restrict(const Box& logical)
  {
    clip_ = Intersect(clip_, Region{Box{logical.left + offsetX_, logical.top + offsetY_, logical.right + offsetX_,
                                        logical.bottom + offsetY_}});
  }

  std::int64_t OffsetX() const { return offsetX_; }
  std::int64_t OffsetY() const { return offsetY_; }

  // Logical [left, right) x [top, bottom).
  void Fill(const Box& logical, Pixel pixel);
  void FillSpan(std::int64_t y, std::int64_t left, std::int64_t right, Pixel pixel)
  {
    Fill(Box{left, y, right, y + 1}, pixel);
  }
  void Plot(std::int64_t x, std::int64_t y, Pixel pixel);
  // False outside the clip.
  bool Read(std::int64_t x, std::int64_t y, Pixel* pixel) const;

  // Calls f(deviceY, deviceLeft, deviceRight) for every clipped row piece of
  // a logical box.
  template <class F> void ForEachSpan(const Box& logical, F&& f) const
  {
    const Box device{logical.left + offsetX_, logical.top + offsetY_, logical.right + offsetX_,
                     logical.bottom + offsetY_};
    for (const Box& c : clip_) {
      const std::int64_t l = std::max(c.left, device.left), r = std::min(c.right, device.right);
      const std::int64_t t = std::max(c.top, device.top), b = std::min(c.bottom, device.bottom);
      if (l >= r)
        continue;
      for (std::int64_t y = t; y < b; ++y)
        f(static_cast<int>(y), static_cast<int>(l), static_cast<int>(r));
    }
  }

private:
  DcSelection selection_;
  Region clip_;
  std::int64_t offsetX_ = 0;
  std::int64_t offsetY_ = 0;
};

// Device pixels [x0, x1) of row y set to one value; the row must be inside.
void WriteRun(Surface& surface, int y, int x0, int x1, Pixel pixel);

// One row of any depth as 32-bit pixels and back, through a scratch buffer.
void ReadRun(const Surface& surface, int y, int x0, int x1, Pixel* out);
void WriteRow(Surface& surface, int y, int x0, int x1, const Pixel* pixels);

} // namespace gdi
