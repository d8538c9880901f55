/*
 * Scales DIBs into the bitmap behind a DC and reads bitmaps back out as DIBs. For drawing, MapAxis
 * first works out for columns and rows which destination pixel takes which source pixel;
 * StretchRows then decodes one source row at a time, picks the mapped columns and writes the runs
 * that fall inside the clip boxes. For reading, GetDIBits settles the output colour table first,
 * because that decides whether indices can be copied raw or each pixel must be matched to a table
 * entry. Running out of memory in either direction is reported as 0.
 */
#include "platform/gdi/DibTransfer.h"

#include "platform/gdi/Canvas.h"
#include "platform/gdi/DibInfo.h"
#include "platform/gdi/ObjectTable.h"
#include "platform/gdi/SystemColours.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

using gdi::Pixel;

namespace {

// The destination and source positions that one axis of a stretch touches.
struct AxisMap {
  // Both lists have the same length, and equal positions in them belong to the same destination
  // pixel.
  std::vector<int> dest;
  std::vector<int> source;
};

// Walks the destination extent pixel by pixel from its origin (backwards for
// a negative extent), keeping only pixels inside [0, destLimit), and gives
// each the source pixel under its centre. `flip` reverses the source order:
// the rows of a bottom-up DIB are numbered upwards while the destination's
// run downwards.
AxisMap MapAxis(int destOrigin, int destExtent, int srcOrigin, int srcExtent, int destLimit, int srcLimit, bool flip)
{
  // Widened before negating, because the lowest int has no positive counterpart in 32 bits.
  const std::int64_t n = destExtent < 0 ? -std::int64_t{destExtent} : destExtent;
  const std::int64_t m = srcExtent < 0 ? -std::int64_t{srcExtent} : srcExtent;
  const int destStep = destExtent < 0 ? -1 : 1;
  const int srcStep = srcExtent < 0 ? -1 : 1;

  std::int64_t first, last; // range of i whose destination pixel is inside
  if (destStep > 0) {
    // Solves 0 <= destOrigin + i < destLimit for i. Origin -3, extent 10 and limit 5 give i from 3
    // to 7, which are pixels 0 to 4. Huge extents therefore cost no more than the visible part.
    first = std::max<std::int64_t>(0, -std::int64_t{destOrigin});
    last = std::min<std::int64_t>(n, std::int64_t{destLimit} - destOrigin);
  } else {
    // The same for destOrigin - i. Origin 10, extent -3 and limit 9 leave only i = 2, which is
    // pixel 8.
    first = std::max<std::int64_t>(0, std::int64_t{destOrigin} - destLimit + 1);
    last = std::min<std::int64_t>(n, std::int64_t{destOrigin} + 1);
  }

  AxisMap map;
  if (first >= last)
    return map;
  map.dest.reserve(static_cast<std::size_t>(last - first));
  map.source.reserve(static_cast<std::size_t>(last - first));
  for (std::int64_t i = first; i < last; ++i) {
    // This is (i + 1/2) * m / n in whole numbers. Stretching 2 source pixels over 4 gives j = 0,
    // 0, 1, 1. Both extents are at most 2^31, so the product fits in 64 bits.
    std::int64_t j = static_cast<std::int64_t>((2 * static_cast<std::uint64_t>(i) + 1) * static_cast<std::uint64_t>(m) /
                                               (2 * static_cast<std::uint64_t>(n)));
    if (flip)
      j = m - 1 - j;
    const std::int64_t s = srcOrigin + srcStep * j;
    // Leaving the pair out of both lists is what keeps this destination pixel unchanged.
    if (s < 0 || s >= srcLimit)
      continue;
    map.dest.push_back(static_cast<int>(destOrigin + destStep * i));
    map.source.push_back(static_cast<int>(s));
  }
  return map;
}

// Destination pixels go where the DC's offset puts them and only inside its
// clip (a window DC's client area, its visible region, a clip region).
void StretchRows(const gdi::Canvas& canvas, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                 int srcWidth, int srcHeight, const BYTE* bits, const gdi::DibInfo& src)
{
  gdi::Surface& target = canvas.Target();
  const std::int64_t deviceX = std::int64_t{xDest} + canvas.OffsetX();
  const std::int64_t deviceY = std::int64_t{yDest} + canvas.OffsetY();
  // MapAxis takes its origin as an int, so a position that the DC offset pushes out of that range
  // must be dropped before the casts.
  if (deviceX < std::numeric_limits<int>::min() || deviceX > std::numeric_limits<int>::max() ||
      deviceY < std::numeric_limits<int>::min() || deviceY > std::numeric_limits<int>::max())
    return;
  const AxisMap columns =
      MapAxis(static_cast<int>(deviceX), destWidth, xSrc, srcWidth, target.Width(), src.width, false);
  const AxisMap rows =
      MapAxis(static_cast<int>(deviceY), destHeight, ySrc, srcHeight, target.Height(), src.height, src.bottomUp);
  if (columns.dest.empty() || rows.dest.empty())
    return;

  // Only the source columns in use get decoded. Both ends are searched for because a mirrored axis
  // lists its source columns in falling order.
  const auto [low, high] = std::minmax_element(columns.source.begin(), columns.source.end());
  const int spanStart = *low;
  const int spanCount = *high - *low + 1;
  std::vector<Pixel> decoded(static_cast<std::size_t>(spanCount));
  std::vector<Pixel> out(columns.dest.size());
  const gdi::DibRowFormat format = src.RowFormat();
  const int count = static_cast<int>(out.size());
  // Destination columns run one way, so each clip box takes one stretch of
  // them.
  const bool rightward = columns.dest.front() <= columns.dest.back();
  const auto inside = [&](int k, const gdi::Box& c) {
    const int x = columns.dest[static_cast<std::size_t>(k)];
    return x >= c.left && x < c.right;
  };

  // Row held in `out`, or -1 before the first. When the picture is enlarged, neighbouring
  // destination rows share a source row and reuse it, as do several clip boxes on one row.
  int decodedRow = -1;
  for (std::size_t r = 0; r < rows.dest.size(); ++r) {
    const int dy = rows.dest[r];
    for (const gdi::Box& c : canvas.Clip()) {
      if (dy < c.top || dy >= c.bottom)
        continue;
      // Skips the columns that come before the box in walking order: those left of it when running
      // rightward, those right of it when running leftward. The columns inside then form one
      // unbroken run k0 .. k1 - 1.
      int k0 = 0;
      while (k0 < count && (rightward ? columns.dest[static_cast<std::size_t>(k0)] < c.left
                                      : columns.dest[static_cast<std::size_t>(k0)] >= c.right))
        ++k0;
      int k1 = k0;
      while (k1 < count && inside(k1, c))
        ++k1;
      // Tested before decoding, so a source row whose destination is entirely clipped away costs
      // no conversion.
      if (k0 == k1)
        continue;
      const int sourceRow = rows.source[r];
      if (sourceRow != decodedRow) {
        gdi::DecodeDibRow(format, bits + static_cast<std::size_t>(sourceRow) * src.stride, spanStart, spanCount,
                          decoded.data());
        // The horizontal scaling happens here; spanStart is subtracted because `decoded` begins at
        // the lowest column used, not at column 0.
        for (int k = 0; k < count; ++k)
          out[static_cast<std::size_t>(k)] = decoded[static_cast<std::size_t>(columns.source[k] - spanStart)];
        decodedRow = sourceRow;
      }
      target.WritePixels(dy, columns.dest.data() + k0, out.data() + k0, k1 - k0);
    }
  }
}

// The colour table GetDIBits hands out for `bitCount` bits, and how many of
// its entries mean something.
struct OutputTable {
  std::vector<RGBQUAD> entries;
  int meaningful = 0;
  bool ownTable = false; // the bitmap's own table, indices copied as they are
};

OutputTable ChooseOutputTable(const gdi::Surface& surface, const gdi::PaletteObject& palette, int bitCount)
{
  OutputTable table;
  const std::size_t full = std::size_t{1} << bitCount;
  table.entries.assign(full, RGBQUAD{0, 0, 0, 0});
  if (surface.BitCount() == bitCount && !surface.Table().empty()) {
    // A surface table shorter than 2^bitCount leaves the remaining entries black from the assign
    // above, and those count as meaningful, so indices pointing at them still have a colour.
    std::copy_n(surface.Table().begin(), std::min(full, surface.Table().size()), table.entries.begin());
    table.meaningful = static_cast<int>(full);
    table.ownTable = true;
  } else if (bitCount == 1) {
    table.entries[1] = RGBQUAD{255, 255, 255, 0};
    table.meaningful = 2;
  } else if (bitCount == 4) {
    std::copy(gdi::SixteenColours().begin(), gdi::SixteenColours().end(), table.entries.begin());
    table.meaningful = 16;
  } else {
    // Reached for 8 bits. Only real palette entries count as meaningful, which keeps the black
    // filler behind them out of the nearest-colour search.
    const std::size_t n = std::min(full, palette.entries.size());
    for (std::size_t i = 0; i < n; ++i) {
      const PALETTEENTRY& e = palette.entries[i];
      table.entries[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
    table.meaningful = static_cast<int>(n);
  }
  return table;
}

bool IsReadableBitCount(int bitCount)
{
  // 16 bits is left out because EncodeDibPixel has no case for it and would write nothing.
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
}

} // namespace

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
  if (usage != DIB_RGB_COLORS || rop != SRCCOPY || !bits)
    return 0;
  // A zero destination extent must not get through, as MapAxis divides by it.
  if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0)
    return 0;
  gdi::DibInfo src;
  if (!gdi::ReadDibInfo(info, &src))
    return 0;
  gdi::Canvas canvas;
  if (!canvas.Open(dc))
    return 0;
  try {
    StretchRows(canvas, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight,
                static_cast<const BYTE*>(bits), src);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const std::int64_t lines = srcHeight < 0 ? -std::int64_t{srcHeight} : srcHeight;
  // A srcHeight of the lowest int has the magnitude 2^31, one more than an int holds, hence the
  // cap.
  return static_cast<int>(std::min<std::int64_t>(lines, std::numeric_limits<int>::max()));
}

int GetDIBits(HDC dc, HBITMAP bitmapHandle, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage)
{
  if (!info || usage != DIB_RGB_COLORS)
    return 0;
  const gdi::DcSelection selection = gdi::CurrentSelection(dc);
  const std::shared_ptr<gdi::BitmapObject> bitmap = gdi::Find<gdi::BitmapObject>(bitmapHandle);
  if (!selection.dc || !bitmap || !bitmap->surface)
    return 0;
  const gdi::Surface& surface = *bitmap->surface;
  BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize != BITMAPINFOHEADER::kBytes)
    return 0;

  // Handled ahead of the format checks below, which would refuse a bit count of 0.
  if (!bits && header.biBitCount == 0) {
    header.biWidth = surface.Width();
    header.biHeight = surface.Height();
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(surface.BitCount());
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(surface.Stride() * static_cast<std::size_t>(surface.Height()));
    header.biXPelsPerMeter = 0;
    header.biYPelsPerMeter = 0;
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    return surface.Height();
  }

  const int bitCount = header.biBitCount;
  if (!IsReadableBitCount(bitCount) || header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == std::numeric_limits<LONG>::min())
    return 0;
  const bool bottomUp = header.biHeight > 0;
  const int height = bottomUp ? header.biHeight : -header.biHeight;
  const std::uint64_t stride = gdi::DibStride(bitCount, header.biWidth);
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(height);
  // The size is reported in biSizeImage, a DWORD, so a larger image could not be described.
  if (imageBytes > std::numeric_limits<DWORD>::max())
    return 0;
  // Rows are copied at the surface's full width without scaling, while the stride comes from the
  // caller's width, so the two have to agree once there is a buffer.
  if (bits && (header.biWidth != surface.Width() || height != surface.Height()))
    return 0;

  try {
    OutputTable table;
    int written = 0;
    if (bitCount <= 8) {
      table = ChooseOutputTable(surface, *selection.palette, bitCount);
      const DWORD full = DWORD{1} << bitCount;
      // Number of table entries handed back. At 8 bits a biClrUsed of 16 gives 16, while 0 or 300
      // gives 256. Above 8 bits it stays 0 and the caller's memory behind the header is not
      // touched.
      written = static_cast<int>(header.biClrUsed != 0 && header.biClrUsed < full ? header.biClrUsed : full);
    }

    int copied = 0;
    if (bits) {
      const int rowCount = surface.Height();
      // A start beyond the last row copies nothing, and the test also keeps the subtraction from
      // wrapping. With 100 rows, start 90 and 20 lines, 10 are copied.
      if (start < static_cast<UINT>(rowCount))
        copied = static_cast<int>(std::min<std::uint64_t>(lines, static_cast<std::uint64_t>(rowCount) - start));
      // Raw indices are only right when the caller receives the complete table; with a shortened
      // one an index could point past its end, so the pixels are matched to the remaining entries
      // instead.
      const bool rawIndices = table.ownTable && written == static_cast<int>(table.entries.size());
      // A 1-bit row 10 pixels wide has 10 payload bits in 2 bytes, and the mask 0xC0 keeps the two
      // that count in the second byte.
      const std::size_t payloadBits = static_cast<std::size_t>(bitCount) * static_cast<std::size_t>(surface.Width());
      const std::size_t payload = (payloadBits + 7) / 8;
      // Whatever the owner of a DIB section left in the spare bits of a row's
      // last byte is not handed on.
      const BYTE lastByteMask = static_cast<BYTE>(0xFF00 >> (payloadBits % 8 ? payloadBits % 8 : 8));
      // The search stops at whichever is smaller, the meaningful entries or those handed back, so
      // no pixel gets an index the caller has no colour for.
      gdi::NearestColour nearest(table.entries.data(), std::min(table.meaningful, written));
      std::vector<Pixel> row(rawIndices ? 0 : static_cast<std::size_t>(surface.Width()));
      for (int k = 0; k < copied; ++k) {
        const int scan = static_cast<int>(start) + k;
        // In a bottom-up DIB of 100 rows scan 0 is surface row 99.
        const int y = bottomUp ? rowCount - 1 - scan : scan;
        BYTE* out = static_cast<BYTE*>(bits) + static_cast<std::size_t>(k) * stride;
        // Has to come first: neither branch below writes the padding, and EncodeDibRow keeps the
        // spare bits of the last byte as it finds them.
        std::memset(out, 0, static_cast<std::size_t>(stride));
        if (rawIndices) {
          std::memcpy(out, surface.Row(y), payload);
          out[payload - 1] &= lastByteMask;
        } else {
          surface.ReadRow(y, 0, surface.Width(), row.data());
          gdi::EncodeDibRow(bitCount, out, row.data(), surface.Width(), &nearest);
        }
      }
    } else {
      copied = surface.Height();
    }

    // The caller's header and table are changed only here, after the allocations, so a failure
    // above leaves them as they were.
    std::copy_n(table.entries.begin(), written, gdi::ColourTable(info));
    header.biSizeImage = static_cast<DWORD>(imageBytes);
    return copied;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
