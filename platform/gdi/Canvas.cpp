/*
 * Box arithmetic on clip regions, and the pixel writing that rests on it. Canvas::Open looks up
 * what a DC has selected and fixes the clip and offset once; later calls add the offset to logical
 * coordinates, cut them against the clip boxes and only then touch rows of the surface. Open must
 * therefore succeed before anything is drawn or read, because Target dereferences the bitmap it
 * found. The free row functions do no clipping themselves.
 */
#include "platform/gdi/Canvas.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace gdi {

// Each box that meets the cut is replaced by up to four pieces that do not overlap: full-width
// bands above and below, then sides only as tall as the overlap. Taking {2, 3, 5, 6} out of {0, 0,
// 10, 10} leaves {0, 0, 10, 3}, {0, 6, 10, 10}, {0, 3, 2, 6} and {5, 3, 10, 6}. A box that merely
// touches the cut's edge stays whole.
Region Subtract(const Region& region, const Box& cut)
{
  Region out;
  out.reserve(region.size() + 4);
  for (const Box& b : region) {
    const std::int64_t l = std::max(b.left, cut.left), r = std::min(b.right, cut.right);
    const std::int64_t t = std::max(b.top, cut.top), bo = std::min(b.bottom, cut.bottom);
    if (l >= r || t >= bo) {
      out.push_back(b);
      continue;
    }
    // Band above, band below, then what lies left and right of the cut.
    if (b.top < t)
      out.push_back(Box{b.left, b.top, b.right, t});
    if (bo < b.bottom)
      out.push_back(Box{b.left, bo, b.right, b.bottom});
    if (b.left < l)
      out.push_back(Box{b.left, t, l, bo});
    if (r < b.right)
      out.push_back(Box{r, t, b.right, bo});
  }
  return out;
}

// Tests each pair of boxes, so the work grows with the product of the two sizes; disjoint boxes in
// both inputs give disjoint boxes out.
Region Intersect(const Region& a, const Region& b)
{
  Region out;
  for (const Box& x : a) {
    for (const Box& y : b) {
      const Box o{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right),
                  std::min(x.bottom, y.bottom)};
      if (!o.Empty())
        out.push_back(o);
    }
  }
  return out;
}

Box Bounds(const Region& region)
{
  if (region.empty())
    return Box{0, 0, 0, 0};
  Box out = region.front();
  for (const Box& b : region) {
    out.left = std::min(out.left, b.left);
    out.top = std::min(out.top, b.top);
    out.right = std::max(out.right, b.right);
    out.bottom = std::max(out.bottom, b.bottom);
  }
  return out;
}

// An unset visible region or clip sets no limit, while one that is set but empty leaves nothing to
// draw on.
Region EffectiveClip(const DeviceContextObject& dc, const Surface* surface)
{
  if (!surface)
    return {};
  Region region{Box{0, 0, surface->Width(), surface->Height()}};
  if (dc.visible)
    region = Intersect(region, *dc.visible);
  if (dc.clip)
    region = Intersect(region, *dc.clip);
  return region;
}

bool Canvas::Open(const void* dc)
{
  selection_ = CurrentSelection(dc);
  if (!selection_.dc || !selection_.bitmap || !selection_.bitmap->surface)
    return false;
  // A stock bitmap is refused for a DC without a target, so a memory DC can draw only after
  // another bitmap has been selected into it.
  if (selection_.bitmap->stock && !selection_.dc->target)
    return false;
  const DeviceContextObject& state = *selection_.dc;
  clip_ = EffectiveClip(state, selection_.bitmap->surface.get());
  // Widened before adding, so two large 32-bit origins cannot overflow.
  offsetX_ = std::int64_t{state.viewportOrigin.x} + state.deviceOrigin.x;
  offsetY_ = std::int64_t{state.viewportOrigin.y} + state.deviceOrigin.y;
  return true;
}

Box Canvas::LogicalBounds() const
{
  const Box b = Bounds(clip_);
  return Box{b.left - offsetX_, b.top - offsetY_, b.right - offsetX_, b.bottom - offsetY_};
}

void Canvas::Fill(const Box& logical, Pixel pixel)
{
  Surface& surface = Target();
  ForEachSpan(logical, [&](int y, int l, int r) { WriteRun(surface, y, l, r, pixel); });
}

void Canvas::Plot(std::int64_t x, std::int64_t y, Pixel pixel)
{
  const std::int64_t dx = x + offsetX_, dy = y + offsetY_;
  for (const Box& c : clip_) {
    if (dx >= c.left && dx < c.right && dy >= c.top && dy < c.bottom) {
      WriteRun(Target(), static_cast<int>(dy), static_cast<int>(dx), static_cast<int>(dx) + 1, pixel);
      return;
    }
  }
}

bool Canvas::Read(std::int64_t x, std::int64_t y, Pixel* pixel) const
{
  const std::int64_t dx = x + offsetX_, dy = y + offsetY_;
  for (const Box& c : clip_) {
    if (dx >= c.left && dx < c.right && dy >= c.top && dy < c.bottom) {
      Target().ReadRow(static_cast<int>(dy), static_cast<int>(dx), 1, pixel);
      return true;
    }
  }
  return false;
}

void WriteRun(Surface& surface, int y, int x0, int x1, Pixel pixel)
{
  if (x0 >= x1)
    return;
  BYTE* row = surface.Row(y);
  if (surface.BitCount() == 32) {
    BYTE* p = row + 4 * static_cast<std::size_t>(x0);
    for (int x = x0; x < x1; ++x, p += 4)
      std::memcpy(p, &pixel, 4);
    return;
  }
  // Other depths go through a matcher built from the surface's colour table, made once for the
  // whole run.
  NearestColour nearest(surface.Table().data(), static_cast<int>(surface.Table().size()));
  for (int x = x0; x < x1; ++x)
    EncodeDibPixel(surface.BitCount(), row, x, pixel, &nearest);
}

void ReadRun(const Surface& surface, int y, int x0, int x1, Pixel* out)
{
  if (x0 < x1)
    surface.ReadRow(y, x0, x1 - x0, out);
}

void WriteRow(Surface& surface, int y, int x0, int x1, const Pixel* pixels)
{
  if (x0 >= x1)
    return;
  BYTE* row = surface.Row(y);
  if (surface.BitCount() == 32) {
    std::memcpy(row + 4 * static_cast<std::size_t>(x0), pixels, 4 * static_cast<std::size_t>(x1 - x0));
    return;
  }
  NearestColour nearest(surface.Table().data(), static_cast<int>(surface.Table().size()));
  for (int x = x0; x < x1; ++x)
    EncodeDibPixel(surface.BitCount(), row, x, pixels[x - x0], &nearest);
}

} // namespace gdi
