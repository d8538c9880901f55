/*
 * Fills, copies, stretches and combines rectangles of pixels, and makes bitmaps from raw bits. The
 * three blit calls end in Blit, which finishes operations without a source first and otherwise
 * opens the source and works through the destination one clipped span at a time. For each span it
 * maps columns and rows back to the source, converts between monochrome and colour, combines the
 * result with the pixels already there and writes it back. Destination pixels whose source falls
 * outside the source bitmap stay as they were. CreateBitmap makes the bitmaps that Blit treats as
 * monochrome.
 */
#include "platform/gdi/Blits.h"

#include "platform/gdi/Canvas.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using gdi::Box;
using gdi::Canvas;
using gdi::Pixel;

namespace {

using i64 = std::int64_t;

constexpr Pixel kWhite = 0x00FFFFFF;

// A 1-bit DIB section has its own colour table and does not count, so its pixels pass through
// without conversion.
bool IsMonochrome(const gdi::BitmapObject& bitmap)
{
  return !bitmap.dibSection && bitmap.surface->BitCount() == 1;
}

bool NeedsSource(DWORD rop)
{
  return rop == SRCCOPY || rop == SRCAND || rop == SRCPAINT;
}

// Turns source pixels into what the destination takes.
struct Conversion {
  enum Kind { None, MonoToColour, ColourToMono } kind = None;
  Pixel zero = 0, one = 0; // MonoToColour: the colours of 0 and 1 bits
  Pixel back = 0;          // ColourToMono: the source's background colour

  void Apply(Pixel* pixels, int count) const
  {
    if (kind == MonoToColour) {
      for (int i = 0; i < count; ++i)
        pixels[i] = (pixels[i] & kWhite) == kWhite ? one : zero;
    } else if (kind == ColourToMono) {
      for (int i = 0; i < count; ++i)
        pixels[i] = (pixels[i] & kWhite) == back ? kWhite : 0;
    }
  }
};

// The default case is SRCCOPY: Blit calls this only for the three operations NeedsSource accepts.
void Combine(DWORD rop, const Pixel* source, Pixel* dest, int count)
{
  switch (rop) {
  case SRCAND:
    for (int i = 0; i < count; ++i)
      dest[i] &= source[i];
    break;
  case SRCPAINT:
    for (int i = 0; i < count; ++i)
      dest[i] |= source[i];
    break;
  default:
    std::memcpy(dest, source, sizeof(Pixel) * static_cast<std::size_t>(count));
    break;
  }
}

// Where each destination pixel of one axis reads: origin + (2i + 1) * m / 2n,
// mirrored for a negative source or destination extent.
i64 SourceIndex(i64 i, i64 n, i64 m)
{
  // Sampling at pixel centres keeps the result within 0 .. m - 1. Stretching 2 pixels to 4 reads
  // 0, 0, 1, 1; shrinking 4 to 2 reads 1 and 3.
  return static_cast<i64>((static_cast<unsigned __int128>(2 * i + 1) * static_cast<unsigned __int128>(m)) /
                          static_cast<unsigned __int128>(2 * n));
}

BOOL Blit(HDC destDc, int x, int y, int width, int height, HDC sourceDc, int xSrc, int ySrc, int srcWidth,
          int srcHeight, DWORD rop)
{
  Canvas dest;
  // A real DC whose canvas does not open counts as success with nothing drawn; only a handle that
  // is no DC fails.
  if (!dest.Open(destDc))
    return gdi::Find<gdi::DeviceContextObject>(destDc) ? TRUE : FALSE;
  if (width == 0 || height == 0)
    return TRUE;

  if (!NeedsSource(rop)) {
    // Widened to 64 bits before adding, since x + width can pass the range of int.
    i64 l = x, t = y, r = i64{x} + width, b = i64{y} + height;
    if (l > r)
      std::swap(l, r);
    if (t > b)
      std::swap(t, b);
    gdi::Surface& surface = dest.Target();
    Pixel fill = 0;
    if (rop == PATCOPY) {
      const gdi::BrushObject& brush = *dest.Selection().brush;
      // A hollow brush paints nothing, which is still a success.
      if (brush.hollow)
        return TRUE;
      fill = gdi::PixelFromColour(brush.colour);
    } else if (rop == WHITENESS) {
      fill = kWhite;
    } else if (rop == DSTINVERT) {
      std::vector<Pixel> row;
      // The result depends on the pixels already there, so each span is read, inverted and written
      // back instead of using Fill. The mask keeps the inversion to the 24 colour bits.
      dest.ForEachSpan(Box{l, t, r, b}, [&](int dy, int dl, int dr) {
        row.resize(static_cast<std::size_t>(dr - dl));
        gdi::ReadRun(surface, dy, dl, dr, row.data());
        for (Pixel& p : row)
          p = ~p & kWhite;
        gdi::WriteRow(surface, dy, dl, dr, row.data());
      });
      return TRUE;
    } else if (rop != BLACKNESS) {
      return FALSE;
    }
    dest.Fill(Box{l, t, r, b}, fill);
    return TRUE;
  }

  if (rop != SRCCOPY && rop != SRCAND && rop != SRCPAINT)
    return FALSE;
  Canvas source;
  // Unlike the destination, a source that does not open is a failure.
  if (!source.Open(sourceDc))
    return FALSE;
  if (srcWidth == 0 || srcHeight == 0)
    return TRUE;

  const gdi::BitmapObject& sourceBitmap = *source.Selection().bitmap;
  const gdi::BitmapObject& destBitmap = *dest.Selection().bitmap;
  const gdi::Surface& from = *sourceBitmap.surface;
  gdi::Surface& to = dest.Target();

  Conversion conversion;
  const bool monoIn = IsMonochrome(sourceBitmap), monoOut = IsMonochrome(destBitmap);
  // The colours come from different DCs: a monochrome source takes the destination's text colour
  // for 0 bits and its background for 1 bits, while a colour source turns white where it equals
  // the source DC's own background and black elsewhere. Two bitmaps of the same kind need no
  // conversion.
  if (monoIn && !monoOut) {
    conversion.kind = Conversion::MonoToColour;
    conversion.zero = gdi::PixelFromColour(dest.State().textColour);
    conversion.one = gdi::PixelFromColour(dest.State().backColour);
  } else if (!monoIn && monoOut) {
    conversion.kind = Conversion::ColourToMono;
    conversion.back = gdi::PixelFromColour(source.State().backColour);
  }

  // Normalise the destination to positive extents; a sign difference between
  // the two extents of an axis mirrors it.
  const bool mirrorX = (width < 0) != (srcWidth < 0), mirrorY = (height < 0) != (srcHeight < 0);
  // Widened before the sign is changed, because the lowest int has no positive counterpart in 32
  // bits.
  const i64 n = width < 0 ? -i64{width} : width, nh = height < 0 ? -i64{height} : height;
  const i64 m = srcWidth < 0 ? -i64{srcWidth} : srcWidth, mh = srcHeight < 0 ? -i64{srcHeight} : srcHeight;
  // With a negative extent the starting pixel is the last one covered: x = 20 and width = -10 give
  // dl = 11, so columns 11 to 20.
  const i64 dl = width < 0 ? i64{x} + width + 1 : x, dt = height < 0 ? i64{y} + height + 1 : y;
  const i64 sl = srcWidth < 0 ? i64{xSrc} + srcWidth + 1 : xSrc, st = srcHeight < 0 ? i64{ySrc} + srcHeight + 1 : ySrc;
  const i64 sox = source.OffsetX(), soy = source.OffsetY();
  // Extents negative on both sides cancel out, so BitBlt, which passes the same size twice, always
  // has equal scale.
  const bool sameScale = n == m && nh == mh && !mirrorX && !mirrorY;
  const bool sameSurface = &from == &to;

  try {
    // A blit within one bitmap reads from a copy of the source rows, so that
    // overlapping rectangles move whole.
    std::vector<Pixel> snapshot;
    i64 snapTop = 0, snapLeft = 0, snapWidth = 0;
    if (sameSurface) {
      // The copy is limited to what exists in the bitmap. A source starting at -3 and 10 wide, in
      // a bitmap 100 wide, gives snapLeft 0 and snapWidth 7.
      snapLeft = std::clamp<i64>(sl + sox, 0, from.Width());
      const i64 snapRight = std::clamp<i64>(sl + m + sox, 0, from.Width());
      snapTop = std::clamp<i64>(st + soy, 0, from.Height());
      const i64 snapBottom = std::clamp<i64>(st + mh + soy, 0, from.Height());
      snapWidth = snapRight - snapLeft;
      if (snapWidth > 0 && snapBottom > snapTop) {
        snapshot.resize(static_cast<std::size_t>(snapWidth * (snapBottom - snapTop)));
        for (i64 r = snapTop; r < snapBottom; ++r)
          gdi::ReadRun(from, static_cast<int>(r), static_cast<int>(snapLeft), static_cast<int>(snapLeft + snapWidth),
                       snapshot.data() + (r - snapTop) * snapWidth);
      } else {
        // A width of 0 makes sourceInside refuse every column, so the empty snapshot is never
        // indexed.
        snapWidth = 0;
      }
    }
    auto readSource = [&](i64 sy, i64 sx, Pixel* out) {
      if (sameSurface)
        *out = snapshot[static_cast<std::size_t>((sy - snapTop) * snapWidth + (sx - snapLeft))];
      else
        from.ReadRow(static_cast<int>(sy), static_cast<int>(sx), 1, out);
    };
    auto sourceInside = [&](i64 sx, i64 sy) {
      if (sx < 0 || sy < 0 || sx >= from.Width() || sy >= from.Height())
        return false;
      // Rows need no test against the snapshot: sy comes from the source rectangle and has just
      // been found inside the bitmap, which is exactly the range of rows copied.
      return !sameSurface || (sx >= snapLeft && sx < snapLeft + snapWidth);
    };

    std::vector<Pixel> in, out, original;
    std::vector<i64> columns;
    dest.ForEachSpan(Box{dl, dt, dl + n, dt + nh}, [&](int dy, int dx0, int dx1) {
      const i64 row = dy - dest.OffsetY() - dt; // 0 .. nh - 1
      // Mirroring flips the destination index before scaling, so with nh = 4 row 0 samples as row
      // 3 would.
      const i64 srcRow = sameScale ? row : SourceIndex(mirrorY ? nh - 1 - row : row, nh, mh);
      const i64 sy = st + srcRow + soy;
      // Leaves only this span undrawn; the others go on.
      if (sy < 0 || sy >= from.Height())
        return;
      const int count = dx1 - dx0;
      // The fast path: a plain copy between 32-bit bitmaps at the same scale.
      if (sameScale && !sameSurface && rop == SRCCOPY && conversion.kind == Conversion::None &&
          from.BitCount() == 32 && to.BitCount() == 32) {
        const i64 sx0 = dx0 - dest.OffsetX() - dl + sl + sox;
        // Trims the run to the source's width. For sx0 = -2 and count = 5, a is 0 and b is 3, so 3
        // pixels land starting at dx0 + 2. memcpy is allowed because the surfaces differ.
        const i64 a = std::max<i64>(sx0, 0), b = std::min<i64>(sx0 + count, from.Width());
        if (a < b)
          std::memcpy(to.Row(dy) + 4 * (dx0 + (a - sx0)), from.Row(static_cast<int>(sy)) + 4 * a,
                      static_cast<std::size_t>(4 * (b - a)));
        return;
      }
      in.resize(static_cast<std::size_t>(count));
      out.resize(static_cast<std::size_t>(count));
      columns.resize(static_cast<std::size_t>(count));
      // Starts as an empty range, so last < first afterwards means that no column of the span has
      // a source pixel.
      int first = count, last = -1;
      for (int k = 0; k < count; ++k) {
        const i64 col = dx0 + k - dest.OffsetX() - dl;
        const i64 srcCol = sameScale ? col : SourceIndex(mirrorX ? n - 1 - col : col, n, m);
        const i64 sx = sl + srcCol + sox;
        columns[static_cast<std::size_t>(k)] = sx;
        if (sourceInside(sx, sy)) {
          first = std::min(first, k);
          last = k;
        }
      }
      if (last < first)
        return;
      const int span = last - first + 1;
      // SRCAND and SRCPAINT work on the present destination pixels, so these are loaded before
      // combining.
      gdi::ReadRun(to, dy, dx0 + first, dx0 + last + 1, out.data());
      original.assign(out.begin(), out.begin() + span);
      for (int k = 0; k < span; ++k) {
        const i64 sx = columns[static_cast<std::size_t>(first + k)];
        if (sourceInside(sx, sy))
          readSource(sy, sx, &in[static_cast<std::size_t>(k)]);
      }
      // Conversion has to come before Combine, so that the raster operation works on the colours
      // the destination is to receive.
      conversion.Apply(in.data(), span);
      Combine(rop, in.data(), out.data(), span);
      for (int k = 0; k < span; ++k) {
        if (!sourceInside(columns[static_cast<std::size_t>(first + k)], sy))
          out[static_cast<std::size_t>(k)] = original[static_cast<std::size_t>(k)];
      }
      gdi::WriteRow(to, dy, dx0 + first, dx0 + last + 1, out.data());
    });
  } catch (const std::bad_alloc&) {
    // Buffers grow span by span, so earlier spans may already be drawn when memory runs out.
    return FALSE;
  }
  return TRUE;
}

} // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop)
{
  return Blit(dest, x, y, width, height, source, xSrc, ySrc, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop)
{
  return Blit(dest, x, y, width, height, source, xSrc, ySrc, srcWidth, srcHeight, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
  // There is no source DC to pass on, so operations that read one are refused here.
  if (NeedsSource(rop))
    return FALSE;
  return Blit(dc, x, y, width, height, nullptr, 0, 0, width, height, rop);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits)
{
  if (planes != 1 || (bitCount != 1 && bitCount != 32))
    return nullptr;
  std::vector<RGBQUAD> table;
  // Bit 0 reads as black and bit 1 as white, the value Conversion::Apply tests for when it picks
  // the colour of a 1 bit.
  if (bitCount == 1)
    table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  std::unique_ptr<gdi::Surface> surface;
  try {
    surface = gdi::Surface::Create(width, height, static_cast<int>(bitCount), false, std::move(table));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!surface)
    return nullptr;
  if (bits) {
    // Input rows are padded to 16 bits. A 1-bit row 17 pixels wide takes 4 bytes, of which 3 hold
    // pixels; only those are copied, so the surface's own row length may differ.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bitCount + 15) / 16 * 2;
    const std::size_t used = (static_cast<std::size_t>(width) * bitCount + 7) / 8;
    for (int y = 0; y < height; ++y)
      std::memcpy(surface->Row(y), static_cast<const BYTE*>(bits) + rowBytes * static_cast<std::size_t>(y), used);
  }
  std::shared_ptr<gdi::BitmapObject> bitmap;
  try {
    // Passing false for the DIB section flag is what lets IsMonochrome recognise a 1-bit bitmap
    // made here.
    bitmap = std::make_shared<gdi::BitmapObject>(std::move(surface), false);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return static_cast<HBITMAP>(gdi::Register(std::move(bitmap)));
}
