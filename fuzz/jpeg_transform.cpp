// The lossless transformation turns JPEG files that come from anywhere.
// Whatever the bytes, every transform code must throw a code or write a JPEG
// that the library reads back whole, of the size the code promises; the
// "too small to mirror" refusal may only come where the picture is smaller
// than one MCU along an axis that the code reverses.
#include "imaging/core/ErrorResult.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegLibrary.h"
#include "imaging/core/JpegTransform.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// A tiny file may declare a huge canvas, which only slows the search down:
// inputs whose frame is larger than this are skipped.
constexpr std::uint64_t kMaxPixels = 1u << 18;

struct Header {
  bool read = false;
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  int maxH = 1;
  int maxV = 1;
};

void FillStream(MemoryStream& stream, const std::uint8_t* data, std::size_t size)
{
  stream.Open(kStreamReadWrite);
  if (size)
    stream.Write(data, size);
  stream.Close();
}

// The frame as the library reads it; with `wholeScan`, the coefficients are
// read to the end as well.
Header ReadHeader(MemoryStream& stream, bool wholeScan)
{
  Header header;
  try {
    stream.Open(kStreamRead);
    JpegStreamManager manager(stream);
    JpegDecompressor decompressor;
    jpeg_decompress_struct& d = decompressor.object;
    if (decompressor.Run([&] { jpeg_create_decompress(&d); }))
      return header;
    manager.AttachSource(&d);
    if (decompressor.Run([&] {
          jpeg_read_header(&d, TRUE);
          if (wholeScan)
            jpeg_read_coefficients(&d);
        })) {
      stream.Close();
      return header;
    }
    header.read = true;
    header.width = d.image_width;
    header.height = d.image_height;
    for (int ci = 0; ci < d.num_components; ++ci) {
      header.maxH = std::max(header.maxH, d.comp_info[ci].h_samp_factor);
      header.maxV = std::max(header.maxV, d.comp_info[ci].v_samp_factor);
    }
    stream.Close();
  } catch (const CBException&) {
  }
  return header;
}

void Check(const std::uint8_t* data, std::size_t size, const Header& source, int code)
{
  const bool reversesX = code == 1 || code == 4 || code == 6 || code == 7;
  const bool reversesY = code == 2 || code == 4 || code == 5 || code == 6;
  const bool exchanges = code == 3 || code == 4 || code == 5 || code == 7;
  const JDIMENSION mcuWidth = static_cast<JDIMENSION>(source.maxH * DCTSIZE);
  const JDIMENSION mcuHeight = static_cast<JDIMENSION>(source.maxV * DCTSIZE);
  const JDIMENSION keptWidth = reversesX ? source.width / mcuWidth * mcuWidth : source.width;
  const JDIMENSION keptHeight = reversesY ? source.height / mcuHeight * mcuHeight : source.height;

  MemoryStream in;
  FillStream(in, data, size);
  MemoryStream out;
  try {
    if (TransformJpegLossless(nullptr, in, out, code).IsNot(0))
      std::abort();
  } catch (const CBException& e) {
    if (e.GetCode() == kErrInvalidArgument && source.read && keptWidth != 0 && keptHeight != 0)
      std::abort();
    return;
  }
  // Success needs a frame; the transformation and the check read the same one.
  if (!source.read || keptWidth == 0 || keptHeight == 0)
    std::abort();
  const Header result = ReadHeader(out, true);
  if (!result.read || result.width != (exchanges ? keptHeight : keptWidth) ||
      result.height != (exchanges ? keptWidth : keptHeight))
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  MemoryStream stream;
  FillStream(stream, data, size);
  const Header source = ReadHeader(stream, false);
  if (std::uint64_t{source.width} * source.height > kMaxPixels)
    return 0;
  // 8 stands for every code outside the table: no transformation.
  for (int code = 0; code <= 8; ++code)
    Check(data, size, source, code);
  return 0;
}
