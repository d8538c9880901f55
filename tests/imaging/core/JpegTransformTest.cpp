#include "imaging/core/JpegTransform.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegLibrary.h"
#include "imaging/core/JpegSections.h"
#include "imaging/pixel/QuarterTurn.h"
#include "tests/TempFolder.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using imaging_test::Contents;
using imaging_test::FileBytes;
using imaging_test::Fill;

using Bytes = std::vector<std::uint8_t>;

// --- Source files ----------------------------------------------------------------

struct Layout {
  const char* name;
  int components; // 1 grey, 3 colour
  int h[3];       // sampling factors per component
  int v[3];
  bool progressive = false;
};

const Layout kGrey{"grey", 1, {1}, {1}};
const Layout k420{"4:2:0", 3, {2, 1, 1}, {2, 1, 1}};
const Layout k422{"4:2:2", 3, {2, 1, 1}, {1, 1, 1}};
const Layout k444{"4:4:4", 3, {1, 1, 1}, {1, 1, 1}};
const Layout k440{"4:4:0", 3, {1, 1, 1}, {2, 1, 1}};
const Layout k420Progressive{"4:2:0 progressive", 3, {2, 1, 1}, {2, 1, 1}, true};

// A picture with no symmetry: gradients that run differently in every
// channel, a hard edge and a pseudo-random texture, so that every kind of
// block has odd and even frequencies of both signs.
std::uint8_t Sample(int x, int y, int channel)
{
  const std::uint32_t noise = (static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u);
  int value = 0;
  switch (channel) {
  case 0:
    value = 30 + x * 3 + y;
    break;
  case 1:
    value = 200 - y * 3 + x / 2;
    break;
  default:
    value = 90 + (x * y) % 60;
    break;
  }
  if (x > 2 * y + 5)
    value += 50;
  value += static_cast<int>((noise >> 13) % 25);
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Encodes the picture with the library's defaults at quality 90, in the given
// sampling layout.
Bytes EncodeJpeg(int width, int height, const Layout& layout)
{
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * layout.components);
  {
    JpegCompressor compressor;
    jpeg_compress_struct& c = compressor.object;
    const std::uint32_t code = compressor.Run([&] {
      jpeg_create_compress(&c);
      jpeg_mem_dest(&c, &buffer, &size);
      c.image_width = static_cast<JDIMENSION>(width);
      c.image_height = static_cast<JDIMENSION>(height);
      c.input_components = layout.components;
      c.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
      jpeg_set_defaults(&c);
      jpeg_set_quality(&c, 90, TRUE);
      for (int ci = 0; ci < layout.components; ++ci) {
        c.comp_info[ci].h_samp_factor = layout.h[ci];
        c.comp_info[ci].v_samp_factor = layout.v[ci];
      }
      if (layout.progressive)
        jpeg_simple_progression(&c);
      jpeg_start_compress(&c, TRUE);
      while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < width; ++x)
          for (int ch = 0; ch < layout.components; ++ch)
            row[static_cast<std::size_t>(x) * layout.components + ch] = Sample(x, y, ch);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
      }
      jpeg_finish_compress(&c);
    });
    EXPECT_EQ(code, 0u);
  }
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Bytes operator+(Bytes a, const Bytes& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Section(std::uint8_t marker, const Bytes& payload)
{
  const std::size_t length = payload.size() + 2;
  return Bytes{0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)} +
         payload;
}

Bytes Comment(const std::string& text)
{
  return Section(0xFE, Bytes(text.begin(), text.end()));
}

// An EXIF block in Intel order with one entry, the orientation.
Bytes ExifWithOrientation(int orientation)
{
  return Section(0xE1, Bytes{'E',
                             'x',
                             'i',
                             'f',
                             0,
                             0,
                             'I',
                             'I',
                             0x2A,
                             0,
                             8,
                             0,
                             0,
                             0, // header, first directory
                             1,
                             0, // one entry
                             0x12,
                             0x01,
                             3,
                             0,
                             1,
                             0,
                             0,
                             0, // orientation, short, 1
                             static_cast<std::uint8_t>(orientation),
                             0,
                             0,
                             0, //
                             0,
                             0,
                             0,
                             0}); // no next directory
}

// The file with `sections` placed right after its start of image.
Bytes WithSections(const Bytes& file, const Bytes& sections)
{
  return Bytes(file.begin(), file.begin() + 2) + sections + Bytes(file.begin() + 2, file.end());
}

// The file without the library's JFIF header.
Bytes WithoutJfif(const Bytes& file)
{
  if (file.size() > 6 && file[2] == 0xFF && file[3] == 0xE0) {
    const std::size_t length = (file[4] << 8) | file[5];
    return Bytes(file.begin(), file.begin() + 2) + Bytes(file.begin() + 4 + static_cast<long>(length), file.end());
  }
  return file;
}

struct Marker {
  std::uint8_t code;
  Bytes payload;
};

// The marker sections from the start of image up to the first scan.
std::vector<Marker> MarkersOf(const Bytes& file)
{
  std::vector<Marker> markers;
  std::size_t i = 2;
  while (i + 4 <= file.size() && file[i] == 0xFF) {
    const std::uint8_t code = file[i + 1];
    const std::size_t length = (file[i + 2] << 8) | file[i + 3];
    if (i + 2 + length > file.size())
      break;
    markers.push_back(
        {code, Bytes(file.begin() + static_cast<long>(i) + 4, file.begin() + static_cast<long>(i + 2 + length))});
    if (code == 0xDA)
      break;
    i += 2 + length;
  }
  return markers;
}

int CountMarkers(const std::vector<Marker>& markers, std::uint8_t code)
{
  return static_cast<int>(
      std::count_if(markers.begin(), markers.end(), [code](const Marker& m) { return m.code == code; }));
}

// --- Streams ----------------------------------------------------------------------

Bytes Transform(const Bytes& source, int code)
{
  MemoryStream in;
  Fill(in, source);
  MemoryStream out;
  EXPECT_TRUE(Succeeded(TransformJpegLossless(nullptr, in, out, code))) << "code " << code;
  return Contents(out);
}

std::uint32_t TransformFailure(const Bytes& source, int code)
{
  MemoryStream in;
  Fill(in, source);
  MemoryStream out;
  try {
    return TransformJpegLossless(nullptr, in, out, code).GetCode();
  } catch (const CBException& e) {
    return e.GetCode();
  }
}

// --- Reading results back -----------------------------------------------------------

struct Component {
  int h = 0;
  int v = 0;
  JDIMENSION across = 0; // blocks that show picture
  JDIMENSION down = 0;
  std::vector<JCOEF> blocks; // across x down blocks of 64, row by row
  std::vector<UINT16> quant; // natural order

  const JCOEF* Block(JDIMENSION x, JDIMENSION y) const { return &blocks[(std::size_t{y} * across + x) * DCTSIZE2]; }
};

struct Coefficients {
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  int maxH = 0;
  int maxV = 0;
  bool progressive = false;
  std::vector<Component> components;
};

// The quantised coefficients as the library reads them.
Coefficients ReadCoefficients(const Bytes& file)
{
  Coefficients result;
  JpegDecompressor decompressor;
  jpeg_decompress_struct& d = decompressor.object;
  const std::uint32_t code = decompressor.Run([&] {
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    result.width = d.image_width;
    result.height = d.image_height;
    result.maxH = d.max_h_samp_factor;
    result.maxV = d.max_v_samp_factor;
    result.progressive = d.progressive_mode != 0;
    result.components.resize(static_cast<std::size_t>(d.num_components));
    for (int ci = 0; ci < d.num_components; ++ci) {
      const jpeg_component_info& info = d.comp_info[ci];
      Component& c = result.components[static_cast<std::size_t>(ci)];
      c.h = info.h_samp_factor;
      c.v = info.v_samp_factor;
      c.across = info.width_in_blocks;
      c.down = info.height_in_blocks;
      c.quant.assign(info.quant_table->quantval, info.quant_table->quantval + DCTSIZE2);
      c.blocks.resize(std::size_t{c.across} * c.down * DCTSIZE2);
      for (JDIMENSION y = 0; y < c.down; ++y) {
        JBLOCKROW row = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d), arrays[ci], y, 1, FALSE)[0];
        for (JDIMENSION x = 0; x < c.across; ++x)
          std::copy(row[x], row[x] + DCTSIZE2,
                    c.blocks.begin() + static_cast<long>((std::size_t{y} * c.across + x) * DCTSIZE2));
      }
    }
    jpeg_finish_decompress(&d);
  });
  EXPECT_EQ(code, 0u);
  return result;
}

// Decoded without colour conversion and with plain sample replication, so
// that the only difference a turn can make is the rounding of the inverse DCT:
// Y, Cb, Cr in the three bytes of a Bgr24 image, or grey.
Image DecodeSamples(const Bytes& file)
{
  Image image;
  JpegDecompressor decompressor;
  jpeg_decompress_struct& d = decompressor.object;
  std::vector<JSAMPLE> row;
  const std::uint32_t code = decompressor.Run([&] {
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = d.num_components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
  });
  EXPECT_EQ(code, 0u);
  if (code)
    return image;
  const int width = static_cast<int>(d.output_width);
  const int height = static_cast<int>(d.output_height);
  EXPECT_TRUE(Succeeded(d.output_components == 1 ? image.CreateGrey8(width, height, nullptr)
                                                 : image.CreateBgr24(width, height, nullptr)));
  row.resize(static_cast<std::size_t>(width) * d.output_components);
  for (int y = 0; y < height; ++y) {
    JSAMPROW rows[1] = {row.data()};
    EXPECT_EQ(decompressor.Run([&] { jpeg_read_scanlines(&d, rows, 1); }), 0u);
    std::uint8_t* target = nullptr;
    EXPECT_TRUE(Succeeded(image.LockRow(&target, y, 0, -1)));
    std::copy(row.begin(), row.end(), target);
    image.UnlockRow(y);
  }
  EXPECT_EQ(decompressor.Run([&] { jpeg_finish_decompress(&d); }), 0u);
  return image;
}

Image Crop(Image& image, int width, int height)
{
  Image out;
  const int bytes = image.GetBitsPerPixel() / 8;
  EXPECT_TRUE(Succeeded(out.Create(width, height, image.GetViewFormat(), nullptr, nullptr, 0)));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* from = nullptr;
    std::uint8_t* to = nullptr;
    EXPECT_TRUE(Succeeded(image.LockRow(&from, y, 0, -1)));
    EXPECT_TRUE(Succeeded(out.LockRow(&to, y, 0, -1)));
    std::copy(from, from + static_cast<std::ptrdiff_t>(width) * bytes, to);
    out.UnlockRow(y);
    image.UnlockRow(y);
  }
  return out;
}

int MaxDifference(Image& a, Image& b)
{
  EXPECT_EQ(a.GetWidth(), b.GetWidth());
  EXPECT_EQ(a.GetHeight(), b.GetHeight());
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
    return 255;
  const int count = a.GetWidth() * a.GetBitsPerPixel() / 8;
  int worst = 0;
  for (int y = 0; y < a.GetHeight(); ++y) {
    std::uint8_t* p = nullptr;
    std::uint8_t* q = nullptr;
    EXPECT_TRUE(Succeeded(a.LockRow(&p, y, 0, -1)));
    EXPECT_TRUE(Succeeded(b.LockRow(&q, y, 0, -1)));
    for (int i = 0; i < count; ++i)
      worst = std::max(worst, std::abs(p[i] - q[i]));
    a.UnlockRow(y);
    b.UnlockRow(y);
  }
  return worst;
}

// --- What each code should do ---------------------------------------------------------

// The output sizes as the callers are promised them: which source axis loses
// its partial MCU, and whether width and height are exchanged.
struct Expectation {
  int code;
  bool trimsSourceWidth;
  bool trimsSourceHeight;
  bool exchanges;
};

const Expectation kCodes[] = {
    {kJpegFlipHorizontal, true, false, false}, {kJpegFlipVertical, false, true, false},
    {kJpegTranspose, false, false, true},      {kJpegTransverse, true, true, true},
    {kJpegRotate90, false, true, true},        {kJpegRotate180, true, true, false},
    {kJpegRotate270, true, false, true},
};

// The same turn done on pixels, by the library's own quarter turns.
void SetPixelTurn(QuarterTurnOperation& turn, int code)
{
  switch (code) {
  case kJpegFlipHorizontal:
    turn.SetFlipHorizontal();
    break;
  case kJpegFlipVertical:
    turn.SetFlipVertical();
    break;
  case kJpegTranspose:
    turn.SetMatrix(0, 0, 0, 1, 1, 0); // row i is column i, read downwards
    break;
  case kJpegTransverse:
    turn.SetMatrix(1, 1, 0, -1, -1, 0); // row i is column W-1-i, read upwards
    break;
  case kJpegRotate90:
    turn.SetAngleReversed(90);
    break;
  case kJpegRotate180:
    turn.SetAngle(180);
    break;
  case kJpegRotate270:
    turn.SetAngleReversed(270);
    break;
  default:
    break;
  }
}

// Where output sample (x, y) of a component lies in the kept part of the
// source component, w x h samples large.
std::pair<long, long> SourceSample(int code, long x, long y, long w, long h)
{
  switch (code) {
  case kJpegFlipHorizontal:
    return {w - 1 - x, y};
  case kJpegFlipVertical:
    return {x, h - 1 - y};
  case kJpegTranspose:
    return {y, x};
  case kJpegTransverse:
    return {w - 1 - y, h - 1 - x};
  case kJpegRotate90:
    return {y, h - 1 - x};
  case kJpegRotate180:
    return {w - 1 - x, h - 1 - y};
  case kJpegRotate270:
    return {w - 1 - y, x};
  default:
    return {x, y};
  }
}

// Checks that every picture block of `result` holds the quantised
// coefficients of the source block that the sample mapping says it shows,
// with the sign changes a mirrored cosine takes: the result's frequency u
// runs along the source axis its x runs along, and an odd frequency changes
// sign where that axis is reversed.
void ExpectCoefficientsRearranged(const Coefficients& source, const Coefficients& result, int code,
                                  JDIMENSION keptWidth, JDIMENSION keptHeight)
{
  ASSERT_EQ(result.components.size(), source.components.size());
  const bool exchanges = code >= kJpegTranspose && code <= kJpegRotate270 && code != kJpegRotate180;
  for (std::size_t ci = 0; ci < source.components.size(); ++ci) {
    SCOPED_TRACE("component " + std::to_string(ci));
    const Component& s = source.components[ci];
    const Component& r = result.components[ci];
    EXPECT_EQ(r.h, exchanges ? s.v : s.h);
    EXPECT_EQ(r.v, exchanges ? s.h : s.v);
    for (int v = 0; v < DCTSIZE; ++v)
      for (int u = 0; u < DCTSIZE; ++u)
        EXPECT_EQ(r.quant[v * DCTSIZE + u], exchanges ? s.quant[u * DCTSIZE + v] : s.quant[v * DCTSIZE + u]);

    const long w = static_cast<long>(keptWidth) * s.h / source.maxH;
    const long h = static_cast<long>(keptHeight) * s.v / source.maxV;
    int mismatches = 0;
    for (JDIMENSION by = 0; by < r.down; ++by) {
      for (JDIMENSION bx = 0; bx < r.across; ++bx) {
        const long x0 = static_cast<long>(bx) * DCTSIZE;
        const long y0 = static_cast<long>(by) * DCTSIZE;
        const auto origin = SourceSample(code, x0, y0, w, h);
        const auto right = SourceSample(code, x0 + 1, y0, w, h);
        const auto below = SourceSample(code, x0, y0 + 1, w, h);
        const auto far = SourceSample(code, x0 + 7, y0 + 7, w, h);
        const long sx = std::min(origin.first, far.first) / DCTSIZE;
        const long sy = std::min(origin.second, far.second) / DCTSIZE;
        ASSERT_TRUE(std::min(origin.first, far.first) >= 0 && sx < static_cast<long>(s.across));
        ASSERT_TRUE(std::min(origin.second, far.second) >= 0 && sy < static_cast<long>(s.down));
        const JCOEF* in = s.Block(static_cast<JDIMENSION>(sx), static_cast<JDIMENSION>(sy));
        const JCOEF* out = r.Block(bx, by);
        // Along the result's x: which source axis, which way.
        const bool xAlongSourceX = right.first != origin.first;
        const bool xReversed = xAlongSourceX ? right.first < origin.first : right.second < origin.second;
        const bool yReversed = xAlongSourceX ? below.second < origin.second : below.first < origin.first;
        for (int v = 0; v < DCTSIZE; ++v) {
          for (int u = 0; u < DCTSIZE; ++u) {
            const int row = xAlongSourceX ? v : u;
            const int column = xAlongSourceX ? u : v;
            int expected = in[row * DCTSIZE + column];
            if ((xReversed && (u & 1)) != (yReversed && (v & 1)))
              expected = -expected;
            if (out[v * DCTSIZE + u] != expected && mismatches++ < 5)
              ADD_FAILURE() << "block " << bx << "," << by << " coefficient " << v << "," << u << ": "
                            << out[v * DCTSIZE + u] << " instead of " << expected;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

JDIMENSION Trimmed(JDIMENSION size, int mcu)
{
  return size / static_cast<JDIMENSION>(mcu) * static_cast<JDIMENSION>(mcu);
}

// Transforms `source` with every code and checks sizes, coefficients and
// decoded samples against decoding first and turning the pixels.
void CheckAllCodes(const Bytes& source)
{
  const Coefficients before = ReadCoefficients(source);
  Image decoded = DecodeSamples(source);
  for (const Expectation& e : kCodes) {
    SCOPED_TRACE("code " + std::to_string(e.code));
    const Bytes result = Transform(source, e.code);
    const Coefficients after = ReadCoefficients(result);
    const JDIMENSION keptWidth = e.trimsSourceWidth ? Trimmed(before.width, before.maxH * DCTSIZE) : before.width;
    const JDIMENSION keptHeight = e.trimsSourceHeight ? Trimmed(before.height, before.maxV * DCTSIZE) : before.height;
    EXPECT_EQ(after.width, e.exchanges ? keptHeight : keptWidth);
    EXPECT_EQ(after.height, e.exchanges ? keptWidth : keptHeight);
    EXPECT_FALSE(after.progressive);
    ExpectCoefficientsRearranged(before, after, e.code, keptWidth, keptHeight);

    Image kept = Crop(decoded, static_cast<int>(keptWidth), static_cast<int>(keptHeight));
    Image turned;
    QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
    SetPixelTurn(turn, e.code);
    ASSERT_TRUE(Succeeded(turn.Run(turned, kept)));
    Image transformed = DecodeSamples(result);
    EXPECT_LE(MaxDifference(transformed, turned), 1);
  }
}

// --- Coefficients and pixels ------------------------------------------------------------

TEST(JpegTransform, EveryCodeRearrangesTheCoefficientsOfMcuAlignedPictures)
{
  struct Case {
    Layout layout;
    int width;
    int height;
  };
  const Case cases[] = {
      {k420, 64, 48}, {k422, 48, 40}, {k444, 40, 24}, {kGrey, 40, 24}, {k420Progressive, 64, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.name);
    CheckAllCodes(EncodeJpeg(c.width, c.height, c.layout));
  }
}

TEST(JpegTransform, PartialMcusAreDroppedOnlyWhereTheTurnMovesThem)
{
  struct Case {
    Layout layout;
    int width;
    int height;
  };
  // 4:2:0 has 16 x 16 MCUs, 4:2:2 16 x 8, 4:4:0 8 x 16, grey 8 x 8.
  const Case cases[] = {{k420, 37, 23}, {k422, 37, 23}, {k440, 37, 23}, {kGrey, 21, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.name);
    CheckAllCodes(EncodeJpeg(c.width, c.height, c.layout));
  }

  // The sizes spelled out for the 37 x 23 4:2:0 picture.
  const Bytes source = EncodeJpeg(37, 23, k420);
  const std::pair<int, std::pair<JDIMENSION, JDIMENSION>> sizes[] = {
      {kJpegTransformNone, {37, 23}}, {kJpegFlipHorizontal, {32, 23}}, {kJpegFlipVertical, {37, 16}},
      {kJpegTranspose, {23, 37}},     {kJpegTransverse, {16, 32}},     {kJpegRotate90, {16, 37}},
      {kJpegRotate180, {32, 16}},     {kJpegRotate270, {23, 32}},      {99, {37, 23}},
  };
  for (const auto& [code, size] : sizes) {
    const Coefficients result = ReadCoefficients(Transform(source, code));
    EXPECT_EQ(result.width, size.first) << "code " << code;
    EXPECT_EQ(result.height, size.second) << "code " << code;
  }
}

TEST(JpegTransform, PhotographSizesTrimToWholeMcus)
{
  struct Case {
    int width;
    int height;
    int code;
    JDIMENSION width2;
    JDIMENSION height2;
  };
  const Case cases[] = {
      {640, 480, kJpegRotate180, 640, 480},
      {650, 485, kJpegRotate180, 640, 480},
      {480, 650, kJpegRotate90, 640, 480},
      {650, 480, kJpegFlipHorizontal, 640, 480},
  };
  for (const Case& c : cases) {
    const Coefficients result = ReadCoefficients(Transform(EncodeJpeg(c.width, c.height, k420), c.code));
    EXPECT_EQ(result.width, c.width2) << c.width << "x" << c.height << " code " << c.code;
    EXPECT_EQ(result.height, c.height2) << c.width << "x" << c.height << " code " << c.code;
  }
}

TEST(JpegTransform, NoTransformationKeepsTheCoefficients)
{
  const Bytes source = EncodeJpeg(37, 23, k420Progressive);
  const Coefficients before = ReadCoefficients(source);
  const Coefficients after = ReadCoefficients(Transform(source, kJpegTransformNone));
  EXPECT_FALSE(after.progressive);
  ASSERT_EQ(after.components.size(), before.components.size());
  for (std::size_t ci = 0; ci < before.components.size(); ++ci) {
    EXPECT_EQ(after.components[ci].blocks, before.components[ci].blocks);
    EXPECT_EQ(after.components[ci].quant, before.components[ci].quant);
  }
}

TEST(JpegTransform, APictureNarrowerThanOneMcuCannotBeMirroredAcrossIt)
{
  const Bytes narrow = EncodeJpeg(10, 40, k420);
  EXPECT_EQ(TransformFailure(narrow, kJpegFlipHorizontal), 101u);
  EXPECT_EQ(TransformFailure(narrow, kJpegRotate270), 101u);
  EXPECT_EQ(TransformFailure(narrow, kJpegRotate180), 101u);
  // Axes that are not reversed need no whole MCU.
  const Coefficients flipped = ReadCoefficients(Transform(narrow, kJpegFlipVertical));
  EXPECT_EQ(flipped.width, 10u);
  EXPECT_EQ(flipped.height, 32u);
  const Coefficients turned = ReadCoefficients(Transform(narrow, kJpegRotate90));
  EXPECT_EQ(turned.width, 32u);
  EXPECT_EQ(turned.height, 10u);
}

// --- Sections ---------------------------------------------------------------------------

TEST(JpegTransform, ExifBlockAndFirstCommentAreCarriedWithTheOrientationUpright)
{
  const Bytes exif = ExifWithOrientation(6);
  const Bytes source =
      WithSections(WithoutJfif(EncodeJpeg(48, 64, k420)), exif + Comment("first comment") + Comment("second"));
  const Bytes result = Transform(source, kJpegRotate90);

  // SOI, then the EXIF block byte for byte but for the orientation, which
  // says the turned picture is upright, then the first comment only.
  const Bytes upright = ExifWithOrientation(1);
  ASSERT_GT(result.size(), 2 + upright.size());
  EXPECT_TRUE(std::equal(upright.begin(), upright.end(), result.begin() + 2));
  const std::vector<Marker> markers = MarkersOf(result);
  ASSERT_GE(markers.size(), 2u);
  EXPECT_EQ(markers[0].code, 0xE1);
  EXPECT_EQ(markers[1].code, 0xFE);
  EXPECT_EQ(std::string(markers[1].payload.begin(), markers[1].payload.end()), "first comment");
  EXPECT_EQ(CountMarkers(markers, 0xFE), 1);
  EXPECT_EQ(CountMarkers(markers, 0xE0), 0); // the EXIF block stands in for JFIF

  MemoryStream stream;
  Fill(stream, result);
  stream.Open(kStreamRead);
  JpegSections sections;
  EXPECT_TRUE(ReadJpegSections(stream, sections));
  EXPECT_EQ(sections.GetInfo().orientation, 1);
  EXPECT_EQ(sections.GetInfo().width, 64);
  EXPECT_EQ(sections.GetInfo().height, 48);
  stream.Close();

  // And the picture is the turned one.
  const Coefficients plain = ReadCoefficients(Transform(EncodeJpeg(48, 64, k420), kJpegRotate90));
  const Coefficients carried = ReadCoefficients(result);
  for (std::size_t ci = 0; ci < plain.components.size(); ++ci)
    EXPECT_EQ(carried.components[ci].blocks, plain.components[ci].blocks);
}

// Every code that moves the picture makes the orientation upright; no
// transformation leaves the block as it was.
TEST(JpegTransform, OnlyATransformationThatMovesThePictureRewritesTheOrientation)
{
  const Bytes exif = ExifWithOrientation(8);
  const Bytes source = WithSections(WithoutJfif(EncodeJpeg(32, 32, k420)), exif);
  for (int code = kJpegTransformNone; code <= kJpegRotate270 + 1; ++code) {
    const Bytes expected = code >= kJpegFlipHorizontal && code <= kJpegRotate270 ? ExifWithOrientation(1) : exif;
    const Bytes result = Transform(source, code);
    ASSERT_GT(result.size(), 2 + expected.size()) << code;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), result.begin() + 2)) << code;
  }
}

TEST(JpegTransform, SourceWithoutSectionsGetsTheDefaultJfifHeader)
{
  const Bytes result = Transform(WithoutJfif(EncodeJpeg(32, 32, k420)), kJpegRotate180);
  const Bytes jfif{0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                   0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
  ASSERT_GT(result.size(), 2 + jfif.size() + 2);
  EXPECT_TRUE(std::equal(jfif.begin(), jfif.end(), result.begin() + 2));
  EXPECT_EQ(result[20], 0xFF);
  EXPECT_EQ(result[21], 0xDB); // the library's tables follow
  EXPECT_EQ(CountMarkers(MarkersOf(result), 0xFE), 0);
}

TEST(JpegTransform, ResultEndsAtItsEndOfImageWhenCommentsAreDropped)
{
  // The library copies all three comments; only the first stays, so the file
  // is shorter than the library's output and must not keep that output's tail.
  const std::string longText(3000, 'c');
  const Bytes source = WithSections(EncodeJpeg(32, 32, k420), Comment("kept") + Comment(longText) + Comment(longText));
  const Bytes result = Transform(source, kJpegRotate90);
  ASSERT_GE(result.size(), 4u);
  EXPECT_EQ(result[result.size() - 2], 0xFF);
  EXPECT_EQ(result[result.size() - 1], 0xD9);
  EXPECT_LT(result.size(), source.size() - 2 * longText.size());
  const std::vector<Marker> markers = MarkersOf(result);
  EXPECT_EQ(CountMarkers(markers, 0xFE), 1);
}

TEST(JpegTransform, SourceWhoseSectionsCannotBeHeldKeepsTheLibrarysHeadersAndComments)
{
  // More sections before the scan than the store holds: the picture is still
  // turned, with the library's JFIF header and every comment it copied.
  Bytes sections = Comment("one") + Comment("two");
  for (int i = 0; i < 21; ++i)
    sections = sections + Section(0xE2, Bytes{'x', static_cast<std::uint8_t>(i)});
  const Bytes result = Transform(WithSections(EncodeJpeg(32, 32, k420), sections), kJpegRotate90);
  const std::vector<Marker> markers = MarkersOf(result);
  ASSERT_FALSE(markers.empty());
  EXPECT_EQ(markers[0].code, 0xE0);
  EXPECT_EQ(CountMarkers(markers, 0xFE), 2);
  EXPECT_EQ(CountMarkers(markers, 0xE2), 0);
  EXPECT_EQ(ReadCoefficients(result).width, 32u);
}

// --- Failures and files ------------------------------------------------------------------

TEST(JpegTransform, LibraryErrorsAreThrown)
{
  EXPECT_EQ(TransformFailure(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}, kJpegRotate90), 512u);
  EXPECT_EQ(TransformFailure(Bytes{0xFF, 0xD8}, kJpegRotate90), 512u);

  // A tiny file that declares a huge canvas is refused before its coefficient
  // arrays are made.
  Bytes huge = EncodeJpeg(16, 16, kGrey);
  const std::uint8_t frame[] = {0xFF, 0xC0};
  const auto sof = std::search(huge.begin(), huge.end(), std::begin(frame), std::end(frame));
  ASSERT_NE(sof, huge.end());
  const std::size_t at = static_cast<std::size_t>(sof - huge.begin());
  huge[at + 5] = 0xFD; // height 65000
  huge[at + 6] = 0xE8;
  huge[at + 7] = 0xFD; // width 65000
  huge[at + 8] = 0xE8;
  EXPECT_EQ(TransformFailure(huge, kJpegRotate90), 512u);
}

class JpegTransformFiles : public ::testing::Test {
protected:
  std::string PathOf(const char* name) const { return folder_.File(name); }
  std::string WriteFile(const char* name, const Bytes& bytes) const { return folder_.Put(name, bytes); }

  std::vector<std::string> Files() const
  {
    std::vector<std::string> names = folder_.Entries();
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::TempFolder folder_{"jpegtransform"};
};

TEST_F(JpegTransformFiles, FileResultMatchesTheStreamResultAndReplacesALongerFileExactly)
{
  const Bytes source = WithSections(EncodeJpeg(48, 32, k420), ExifWithOrientation(1) + Comment("c"));
  const std::string from = WriteFile("in.jpg", source);
  const std::string to = WriteFile("out.jpg", Bytes(200000, 0xAB));
  EXPECT_EQ(TransformJpegFile(nullptr, from, to, kJpegRotate270).GetCode(), 0u);
  EXPECT_EQ(FileBytes(to), Transform(source, kJpegRotate270));
  EXPECT_EQ(FileBytes(from), source);
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.jpg", "out.jpg"}));
}

TEST_F(JpegTransformFiles, FailuresLeaveTheDestinationAsItWas)
{
  const Bytes previous{1, 2, 3, 4};
  const std::string to = WriteFile("out.jpg", previous);

  // Missing source: nothing is created, an existing file keeps its bytes.
  EXPECT_EQ(TransformJpegFile(nullptr, PathOf("missing.jpg"), PathOf("new.jpg"), kJpegRotate90).GetCode(), 201u);
  EXPECT_EQ(TransformJpegFile(nullptr, PathOf("missing.jpg"), to, kJpegRotate90).GetCode(), 201u);

  // A source that breaks in the middle of its header.
  Bytes broken = EncodeJpeg(32, 32, k420);
  broken.resize(broken.size() / 8);
  const std::string bad = WriteFile("bad.jpg", broken);
  EXPECT_EQ(TransformJpegFile(nullptr, bad, to, kJpegRotate90).GetCode(), 512u);

  // A picture too narrow to mirror.
  const std::string narrow = WriteFile("narrow.jpg", EncodeJpeg(10, 10, k420));
  EXPECT_EQ(TransformJpegFile(nullptr, narrow, to, kJpegFlipHorizontal).GetCode(), 101u);

  EXPECT_EQ(FileBytes(to), previous);
  EXPECT_EQ(Files(), (std::vector<std::string>{"bad.jpg", "narrow.jpg", "out.jpg"}));

  // A destination that cannot be created.
  const std::string good = WriteFile("good.jpg", EncodeJpeg(32, 32, k420));
  EXPECT_EQ(TransformJpegFile(nullptr, good, PathOf("no/such/folder.jpg"), kJpegRotate90).GetCode(), 200u);
}

TEST_F(JpegTransformFiles, SourceAndDestinationMayBeTheSameFile)
{
  // The source is read whole before the destination is written beside it and
  // renamed over it, so a file may be turned in place, under any of its names.
  const Bytes source = WithSections(EncodeJpeg(48, 32, k420), ExifWithOrientation(1));
  const std::string path = WriteFile("photo.jpg", source);
  EXPECT_EQ(TransformJpegFile(nullptr, path, path, kJpegRotate90).GetCode(), 0u);
  const Bytes once = FileBytes(path);
  EXPECT_EQ(once, Transform(source, kJpegRotate90));

  fs::create_directory(folder_.Path() / "sub");
  const std::string alias = (folder_.Path() / "sub" / ".." / "photo.jpg").string();
  EXPECT_EQ(TransformJpegFile(nullptr, alias, path, kJpegRotate90).GetCode(), 0u);
  EXPECT_EQ(FileBytes(path), Transform(once, kJpegRotate90));

  // A failing transformation in place leaves the file alone.
  const Bytes narrow = EncodeJpeg(10, 10, k420);
  const std::string small = WriteFile("small.jpg", narrow);
  EXPECT_EQ(TransformJpegFile(nullptr, small, small, kJpegRotate180).GetCode(), 101u);
  EXPECT_EQ(FileBytes(small), narrow);
  EXPECT_EQ(Files(), (std::vector<std::string>{"photo.jpg", "small.jpg", "sub"}));
}

} // namespace
