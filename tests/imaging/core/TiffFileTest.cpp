/*
 * Checks the TIFF reader and writer against libtiff itself. For reading, a TiffSpec is turned into
 * file bytes by EncodeTiff, copied into a MemoryStream and decoded, and the view format, rows and
 * palette of the Image are compared with values worked out by hand. For writing, the bytes from
 * WriteTiffStream are opened with libtiff to inspect their tags and then decoded again to compare
 * pixels. Failure tests use hand-built or patched files and a stream that throws on demand, and
 * expect a return code rather than an exception: 318 for unreadable input, 203 for a failed write,
 * 100 for a cancel and 101 for a refused format. Code 0 is success throughout.
 */
#include "imaging/core/TiffFile.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "tests/TempFolder.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include <atomic>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using imaging_test::CancelAtOnce;
using imaging_test::CancelOnThird;
using imaging_test::FileBytes;
using imaging_test::PatternImage;
using imaging_test::WriteFile;

using Bytes = std::vector<std::uint8_t>;

class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("tiff") {}
};

// --- Fixtures written with libtiff itself -------------------------------------

struct TiffSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint16_t samples = 1;
  std::uint16_t bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t orientation = 1;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint32_t rowsPerStrip = 0; // 0: libtiff's default
  std::uint32_t tileWidth = 0;    // 0: stripped
  std::uint32_t tileLength = 0;
  // Left empty, the ExtraSamples tag is not written at all, which is a different file from one
  // holding EXTRASAMPLE_UNSPECIFIED.
  std::vector<std::uint16_t> extraSamples;
  // When used, each of the three needs 2^bits entries, because libtiff copies that many from every
  // array whatever the vectors hold.
  std::vector<std::uint16_t> red, green, blue; // colour map
  bool bigTiff = false;
  // Needs one entry per row of height, each with at least (width * samples * bits + 7) / 8 bytes,
  // since EncodeTiff indexes them without a check.
  std::vector<Bytes> rows; // the file's rows, packed, samples in host order
};

// Writes the spec to a real file in a folder of its own and returns that file's bytes. If libtiff
// cannot open the file, the test is marked failed and an empty vector comes back, so the caller
// goes on with zero bytes.
Bytes EncodeTiff(const TiffSpec& s)
{
  TempFolder folder;
  const std::string path = folder.File("fixture.tif");
  // "w8" makes a BigTIFF and "w" a classic file. Neither mode names a byte order, so libtiff uses
  // the host's, which is why the rows are given in host order.
  TIFF* tif = TIFFOpen(path.c_str(), s.bigTiff ? "w8" : "w");
  if (!tif) {
    ADD_FAILURE() << "libtiff refused the fixture file";
    return {};
  }
  // The layout tags have to be set before the first strip or tile is written, because libtiff
  // sizes its buffers from them and refuses to change them afterwards.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  if (!s.extraSamples.empty())
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(s.extraSamples.size()), s.extraSamples.data());
  // Must come after BitsPerSample: libtiff takes the length of the three arrays from it, 16
  // entries for 4 bits and 256 for 8.
  if (!s.red.empty())
    TIFFSetField(tif, TIFFTAG_COLORMAP, s.red.data(), s.green.data(), s.blue.data());
  if (s.photometric == PHOTOMETRIC_SEPARATED)
    TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  // Rows are padded to whole bytes: ten 1-bit pixels give (10 + 7) / 8 = 2 bytes.
  const std::size_t rowBytes = (std::size_t{s.width} * s.samples * s.bits + 7) / 8;
  if (s.tileWidth) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tileLength);
    // Bytes in one row of a tile, padding included: a tile 16 wide has 2 bytes at 1 bit, 16 at 8
    // bits and 32 at 16 bits.
    const std::size_t tileRow = static_cast<std::size_t>(TIFFTileRowSize(tif));
    Bytes tile(static_cast<std::size_t>(TIFFTileSize(tif)));
    for (std::uint32_t ty = 0; ty < s.height; ty += s.tileLength)
      for (std::uint32_t tx = 0; tx < s.width; tx += s.tileWidth) {
        // The buffer is reused, so it is cleared first. Otherwise a tile reaching over the right
        // or bottom edge would carry pixels of the previous tile in its padding.
        std::fill(tile.begin(), tile.end(), std::uint8_t{0});
        // Byte position of this tile's column in the full row. For 37 pixels of 1 bit, the tile at
        // tx 32 starts at byte 32 / 16 * 2 = 4 and takes only that byte, as the row is 5 bytes
        // long.
        const std::size_t offset = tx / s.tileWidth * tileRow;
        for (std::uint32_t r = 0; r < s.tileLength && ty + r < s.height; ++r)
          for (std::size_t b = 0; b < tileRow && offset + b < rowBytes; ++b)
            tile[r * tileRow + b] = s.rows[ty + r][offset + b];
        // libtiff wants the pixel position of the tile here, not its index in the grid.
        TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
      }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : TIFFDefaultStripSize(tif, 0));
    for (std::uint32_t y = 0; y < s.height; ++y) {
      // A copy is passed because TIFFWriteScanline takes a non-const buffer and a codec may change
      // it while encoding.
      Bytes row = s.rows[y];
      if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
        ADD_FAILURE() << "libtiff refused a fixture row";
    }
  }
  // Closing writes out the directory, so the file is complete, and may be read back, only after
  // this call.
  TIFFClose(tif);
  return FileBytes(path);
}

// Leaves the stream closed with its content in place, so that the code under test can open it for
// itself.
void Fill(ImageStream& stream, const Bytes& bytes)
{
  stream.Open(kStreamWrite);
  stream.Write(bytes.data(), bytes.size());
  stream.Close();
}

// Decodes file bytes held in memory and returns the numeric result code. The image may be one that
// already holds a picture; several tests decode into the same one repeatedly.
std::uint32_t ReadInto(const Bytes& file, Image& image, ProgressContext* progress = nullptr)
{
  MemoryStream stream;
  Fill(stream, file);
  return ReadTiffStream(progress, stream, image).GetCode();
}

// The bytes are copied out while the row is locked, so the caller never holds a pointer into the
// image after UnlockRow.
Bytes Row(Image& image, int y, std::size_t bytes)
{
  std::uint8_t* row = nullptr;
  EXPECT_EQ(image.LockRow(&row, y, 0, -1).GetCode(), 0u);
  Bytes copy(row, row + bytes);
  image.UnlockRow(y);
  return copy;
}

// Takes the row length from the image's own depth and width, rounded up to whole bytes. For 1-bit
// and 4-bit images the last byte can therefore include padding bits, and these are compared too.
Bytes RowOf(Image& image, int y = 0)
{
  return Row(image, y, (static_cast<std::size_t>(image.GetBitsPerPixel()) * image.GetWidth() + 7) / 8);
}

std::vector<Bytes> AllRows(Image& image)
{
  std::vector<Bytes> rows;
  for (int y = 0; y < image.GetHeight(); ++y)
    rows.push_back(RowOf(image, y));
  return rows;
}

// The bytes come out in the order the host keeps them, whatever the name suggests: on a
// little-endian machine 0x1234 becomes 0x34, 0x12.
Bytes Be16(std::initializer_list<std::uint16_t> values)
{
  Bytes out;
  for (std::uint16_t v : values) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + 2); // host order, as libtiff takes it
  }
  return out;
}

// Gives an empty vector for an image without a palette, so that a size check fails cleanly instead
// of a null pointer being read.
std::vector<RGBQUAD> PaletteOf(const Image& image)
{
  const RGBQUAD* p = image.GetPalette();
  return p ? std::vector<RGBQUAD>(p, p + image.GetPaletteCount()) : std::vector<RGBQUAD>{};
}

// Compares colour only; the fourth byte of the entry is not looked at.
bool Same(const RGBQUAD& e, int r, int g, int b)
{
  return e.rgbRed == r && e.rgbGreen == g && e.rgbBlue == b;
}

// --- Reading: the own route ----------------------------------------------------

TEST(ReadTiffStream, GreyAndBilevelLayoutsKeepTheirDepth)
{
  struct Case {
    const char* name;
    TiffSpec spec;
    std::int32_t format;
    std::vector<Bytes> rows;        // expected image rows
    std::vector<int> paletteLevels; // expected grey entries, when indexed
  };
  // Takes the height from the number of rows, and declares straight alpha whenever there are two
  // samples, so the alpha cases in the table need no field of their own.
  auto spec = [](std::uint32_t w, std::uint16_t samples, std::uint16_t bits, std::uint16_t photometric,
                 std::vector<Bytes> rows) {
    TiffSpec s;
    s.width = w;
    s.height = static_cast<std::uint32_t>(rows.size());
    s.samples = samples;
    s.bits = bits;
    s.photometric = photometric;
    if (samples == 2)
      s.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    s.rows = std::move(rows);
    return s;
  };
  // Min-is-white is handled in two ways. Grey8 has no palette, so the pixels are inverted: 100
  // becomes 255 - 100 = 155. Indexed images keep their bits and get a reversed grey palette
  // instead. Alpha is never inverted: the 16-bit pair 0x1011, 0x2022 becomes 255 - 0x10 = 0xEF
  // with alpha 0x20. Four-bit levels step by 17, so that entry 15 lands on 255.
  const std::vector<Case> cases = {
      {"8-bit min-is-black",
       spec(3, 1, 8, 1, {{0, 100, 255}, {7, 8, 9}}),
       PixelFormat::Grey8,
       {{0, 100, 255}, {7, 8, 9}},
       {}},
      {"8-bit min-is-white",
       spec(3, 1, 8, 0, {{0, 100, 255}, {7, 8, 9}}),
       PixelFormat::Grey8,
       {{255, 155, 0}, {248, 247, 246}},
       {}},
      {"1-bit min-is-white", spec(10, 1, 1, 0, {{0xA5, 0xC0}}), PixelFormat::Indexed1, {{0xA5, 0xC0}}, {255, 0}},
      {"1-bit min-is-black", spec(10, 1, 1, 1, {{0xA5, 0xC0}}), PixelFormat::Indexed1, {{0xA5, 0xC0}}, {0, 255}},
      {"4-bit min-is-black",
       spec(3, 1, 4, 1, {{0x1F, 0x80}}),
       PixelFormat::Indexed4,
       {{0x1F, 0x80}},
       {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
      {"4-bit min-is-white",
       spec(3, 1, 4, 0, {{0x1F, 0x80}}),
       PixelFormat::Indexed4,
       {{0x1F, 0x80}},
       {255, 238, 221, 204, 187, 170, 153, 136, 119, 102, 85, 68, 51, 34, 17, 0}},
      {"16-bit grey keeps high bytes",
       spec(3, 1, 16, 1, {Be16({0x1234, 0xFF01, 0x00FF})}),
       PixelFormat::Grey8,
       {{0x12, 0xFF, 0x00}},
       {}},
      {"8-bit grey with alpha", spec(2, 2, 8, 1, {{10, 20, 30, 40}}), PixelFormat::GreyAlpha16, {{10, 20, 30, 40}}, {}},
      // Every sample of the row is reduced, not only the first width of them.
      {"16-bit grey with alpha",
       spec(3, 2, 16, 1, {Be16({0x1011, 0x2022, 0x3033, 0x4044, 0x5055, 0x6066})}),
       PixelFormat::GreyAlpha16,
       {{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},
       {}},
      {"16-bit min-is-white with alpha",
       spec(1, 2, 16, 0, {Be16({0x1011, 0x2022})}),
       PixelFormat::GreyAlpha16,
       {{0xEF, 0x20}},
       {}},
  };
  for (const Case& c : cases) {
    Image image;
    ASSERT_EQ(ReadInto(EncodeTiff(c.spec), image), 0u) << c.name;
    EXPECT_EQ(image.GetViewFormat(), c.format) << c.name;
    EXPECT_EQ(AllRows(image), c.rows) << c.name;
    if (!c.paletteLevels.empty()) {
      const std::vector<RGBQUAD> palette = PaletteOf(image);
      // The sizes must match before the loop, which uses the palette's index on both vectors.
      ASSERT_EQ(palette.size(), c.paletteLevels.size()) << c.name;
      for (std::size_t i = 0; i < palette.size(); ++i)
        EXPECT_TRUE(Same(palette[i], c.paletteLevels[i], c.paletteLevels[i], c.paletteLevels[i]))
            << c.name << " entry " << i;
    }
  }
}

// Four pixels wide at every depth, so a row is 1 byte at 1 bit, 2 bytes at 4 bits and 4 bytes at 8
// bits. The colour map starts all black with 2^bits entries, and a test then sets only the entries
// it cares about.
TiffSpec PaletteSpec(std::uint16_t bits, std::vector<Bytes> rows)
{
  TiffSpec s;
  s.width = 4;
  s.height = static_cast<std::uint32_t>(rows.size());
  s.bits = bits;
  s.photometric = PHOTOMETRIC_PALETTE;
  s.rows = std::move(rows);
  const std::size_t n = std::size_t{1} << bits;
  s.red.assign(n, 0);
  s.green.assign(n, 0);
  s.blue.assign(n, 0);
  return s;
}

// The file does not say whether its map holds 8-bit or 16-bit levels, so the values decide. A map
// with large values is scaled by 255 / 65535, while one with nothing above 255 is taken as it
// stands.
TEST(ReadTiffStream, ColourMapsAreScaledOnlyWhenTheyAreSixteenBit)
{
  TiffSpec wide = PaletteSpec(4, {{0x01, 0x23}});
  wide.red[1] = 65535;
  wide.green[1] = 32768;
  wide.blue[1] = 257;
  wide.red[15] = 1000;
  Image image;
  ASSERT_EQ(ReadInto(EncodeTiff(wide), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Indexed4);
  EXPECT_EQ(RowOf(image), Bytes({0x01, 0x23}));
  std::vector<RGBQUAD> palette = PaletteOf(image);
  ASSERT_EQ(palette.size(), 16u);
  // The division truncates: 32768 * 255 / 65535 is 127.5 and gives 127, and 257 gives exactly 1.
  // In entry 15, 1000 comes to 3.89 and gives 3.
  EXPECT_TRUE(Same(palette[1], 255, 32768 * 255 / 65535, 1));
  EXPECT_TRUE(Same(palette[15], 1000 * 255 / 65535, 0, 0));

  // The largest value here is 255. Scaling this map like the one above would turn every entry
  // black, since even 255 * 255 / 65535 truncates to 0.
  TiffSpec narrow = PaletteSpec(4, {{0x01, 0x23}});
  narrow.red[1] = 200;
  narrow.green[1] = 255;
  narrow.blue[1] = 3;
  ASSERT_EQ(ReadInto(EncodeTiff(narrow), image), 0u);
  palette = PaletteOf(image);
  ASSERT_EQ(palette.size(), 16u);
  EXPECT_TRUE(Same(palette[1], 200, 255, 3));

  TiffSpec eight = PaletteSpec(8, {{0, 1, 254, 255}});
  // Multiplying by 257 spreads 0..255 evenly over 0..65535, and scaling down undoes it without
  // loss: 254 * 257 = 65278 comes back as 254.
  for (int i = 0; i < 256; ++i)
    eight.red[i] = static_cast<std::uint16_t>(i * 257);
  ASSERT_EQ(ReadInto(EncodeTiff(eight), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Indexed8);
  EXPECT_EQ(RowOf(image), Bytes({0, 1, 254, 255}));
  palette = PaletteOf(image);
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_TRUE(Same(palette[254], 254, 0, 0));

  // A two-colour map stays 1 bit deep with its colours.
  TiffSpec bilevel = PaletteSpec(1, {{0x90}});
  bilevel.red = {65535, 0};
  bilevel.green = {0, 0};
  bilevel.blue = {0, 65535};
  ASSERT_EQ(ReadInto(EncodeTiff(bilevel), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Indexed1);
  // Only the top four bits belong to the four pixels (1, 0, 0, 1); the mask keeps the padding bits
  // out of the comparison.
  EXPECT_EQ(Row(image, 0, 1)[0] & 0xF0, 0x90);
  palette = PaletteOf(image);
  ASSERT_EQ(palette.size(), 2u);
  EXPECT_TRUE(Same(palette[0], 255, 0, 0));
  EXPECT_TRUE(Same(palette[1], 0, 0, 255));
}

// The value depends on the byte's place in the row and not on the pixel, so neighbouring samples,
// pixels and rows all differ and a swap or shift shows up. Byte 2 of row 1 is 2 * 37 + 11 + 5 =
// 90; larger sums wrap at 256.
std::vector<Bytes> PatternRows(std::uint32_t width, std::uint32_t height, std::size_t rowBytes)
{
  std::vector<Bytes> rows(height, Bytes(rowBytes));
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::size_t i = 0; i < rowBytes; ++i)
      rows[y][i] = static_cast<std::uint8_t>(i * 37 + y * 11 + 5);
  (void)width;
  return rows;
}

// Encodes the same pixels once in strips and once in tiles and expects identical images. The sizes
// cover tiles cut off at the right and bottom edges (37 x 21 needs 3 x 2 tiles, the last column 5
// pixels wide and the last row 5 high) and a picture of exactly one tile.
TEST(ReadTiffStream, TiledFilesReadLikeTheirStrippedTwins)
{
  struct Case {
    std::uint16_t bits;
    std::uint32_t width, height;
  };
  for (const Case& c : {Case{8, 37, 21}, Case{1, 37, 20}, Case{16, 19, 17}, Case{8, 16, 16}}) {
    TiffSpec stripped;
    stripped.width = c.width;
    stripped.height = c.height;
    stripped.bits = c.bits;
    // Strips of five rows do not divide 21, 17 or 16 evenly, so the stripped files with those
    // heights also end in a short strip.
    stripped.rowsPerStrip = 5;
    stripped.rows = PatternRows(c.width, c.height, (std::size_t{c.width} * c.bits + 7) / 8);
    if (c.bits == 1) // clean tail bits, which the tiles do not carry
      for (Bytes& row : stripped.rows)
        row.back() &= static_cast<std::uint8_t>(0xFF << (8 - c.width % 8));
    TiffSpec tiled = stripped;
    // TIFF requires tile sizes to be multiples of 16, so this is the smallest one possible.
    tiled.tileWidth = 16;
    tiled.tileLength = 16;
    Image a;
    Image b;
    ASSERT_EQ(ReadInto(EncodeTiff(stripped), a), 0u) << c.bits;
    ASSERT_EQ(ReadInto(EncodeTiff(tiled), b), 0u) << c.bits;
    EXPECT_EQ(b.GetViewFormat(), a.GetViewFormat());
    EXPECT_EQ(b.GetWidth(), static_cast<int>(c.width));
    EXPECT_EQ(AllRows(b), AllRows(a)) << c.bits << " bits, " << c.width << " wide";
    // Comparing the two images alone would pass if both were wrong in the same way, so one row is
    // also held against the source bytes.
    if (c.bits == 8) {
      EXPECT_EQ(RowOf(a, 3), stripped.rows[3]);
    }
  }
}

// Pixels are L, a, b with a and b at 0, so the results are near neutral. L 0 comes back as 8 and
// not 0, because the cube is used even for dark values: (16 / 116)^3 is about 0.0026, which at
// sRGB's slope of 12.92 is about 8.6 in 255. The linear segment of the CIE formula would give 0
// there.
TEST(ReadTiffStream, CieLabPixelsConvertWithTheCubeOverTheWholeRange)
{
  TiffSpec lab;
  lab.width = 3;
  lab.height = 1;
  lab.samples = 3;
  lab.photometric = PHOTOMETRIC_CIELAB;
  lab.rows = {{255, 0, 0, 0, 0, 0, 128, 0, 0}};
  Image image;
  ASSERT_EQ(ReadInto(EncodeTiff(lab), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Bgr24);
  EXPECT_EQ(RowOf(image, 0), Bytes({254, 254, 255, 8, 8, 8, 119, 119, 119}));

  // The same spec is turned into a file with a fourth sample. That sample must come through as
  // alpha, unchanged at 77, beside the same converted colour as before.
  lab.samples = 4;
  lab.extraSamples = {EXTRASAMPLE_UNASSALPHA};
  lab.width = 1;
  lab.rows = {{255, 0, 0, 77}};
  ASSERT_EQ(ReadInto(EncodeTiff(lab), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Bgra32);
  EXPECT_EQ(RowOf(image, 0), Bytes({254, 254, 255, 77}));
}

// --- Reading: libtiff's RGBA decoding ------------------------------------------

TEST(ReadTiffStream, ColourLayoutsGoThroughTheRgbaDecoding)
{
  TiffSpec rgb;
  rgb.width = 2;
  rgb.height = 2;
  rgb.samples = 3;
  rgb.photometric = PHOTOMETRIC_RGB;
  rgb.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  Image image;
  ASSERT_EQ(ReadInto(EncodeTiff(rgb), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Bgr24);
  EXPECT_EQ(AllRows(image), std::vector<Bytes>({{3, 2, 1, 6, 5, 4}, {9, 8, 7, 12, 11, 10}}));

  TiffSpec rgba = rgb;
  rgba.samples = 4;
  rgba.extraSamples = {EXTRASAMPLE_UNASSALPHA};
  rgba.rows = {{200, 100, 50, 128, 4, 5, 6, 255}, {7, 8, 9, 0, 240, 120, 60, 255}};
  ASSERT_EQ(ReadInto(EncodeTiff(rgba), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Bgra32);
  // Straight alpha keeps the colour under it, even where nothing shows.
  EXPECT_EQ(AllRows(image), std::vector<Bytes>({{50, 100, 200, 128, 6, 5, 4, 255}, {9, 8, 7, 0, 60, 120, 240, 255}}));

  // Four samples here are inks, not colour with alpha, so the image comes out fully opaque. Full
  // cyan ink (255, 0, 0, 0) leaves no red and gives B 255, G 255, R 0; full black ink gives 0, 0,
  // 0.
  TiffSpec cmyk;
  cmyk.width = 3;
  cmyk.samples = 4;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  cmyk.rows = {{0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255}};
  ASSERT_EQ(ReadInto(EncodeTiff(cmyk), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Bgra32);
  EXPECT_EQ(RowOf(image, 0), Bytes({255, 255, 255, 255, 255, 255, 0, 255, 0, 0, 0, 255}));

  // A 2-bit grey file has no format of its own; its levels come through
  // the RGBA decoding instead of packed rows copied as they are.
  TiffSpec grey2;
  grey2.width = 4;
  grey2.bits = 2;
  // 0x1B is 00 01 10 11 in binary, the levels 0 to 3, and each step is worth 255 / 3 = 85.
  grey2.rows = {{0x1B}};
  ASSERT_EQ(ReadInto(EncodeTiff(grey2), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Bgr24);
  EXPECT_EQ(RowOf(image, 0), Bytes({0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
}

TEST(ReadTiffStream, ColoursAreMadeStraightOnlyWhenTheAlphaIsDeclaredAssociated)
{
  // (33, 33, 255) at alpha 7 is what premultiplying readers lose: taken for
  // premultiplied colour it would come back white.
  struct Case {
    const char* name;
    std::vector<std::uint16_t> extraSamples;
    std::uint16_t bits;
    Bytes expected; // B, G, R, alpha of the two pixels
  };
  // Both pixels in B, G, R, alpha order, just as the file has them. The second has alpha 0 and
  // must still keep its 10, 20, 30. Dividing the first by its alpha would give 33 * 255 / 7, far
  // over 255, which is how it would turn white.
  const Bytes asStored = {255, 33, 33, 7, 10, 20, 30, 0};
  const std::vector<Case> cases = {
      {"no extra-samples tag", {}, 8, asStored},
      {"unspecified", {EXTRASAMPLE_UNSPECIFIED}, 8, asStored},
      {"unassociated", {EXTRASAMPLE_UNASSALPHA}, 8, asStored},
      {"unassociated, 16 bits", {EXTRASAMPLE_UNASSALPHA}, 16, asStored},
      // Premultiplied 5, 5, 7 at alpha 7 is straight 182, 182, 255; colour
      // under alpha 0 is nothing.
      {"associated", {EXTRASAMPLE_ASSOCALPHA}, 8, {255, 182, 182, 7, 0, 0, 0, 0}},
      {"associated, 16 bits", {EXTRASAMPLE_ASSOCALPHA}, 16, {255, 182, 182, 7, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Chooses the stored samples: the associated cases need colours no larger than their alpha,
    // here 5, 5, 7 at alpha 7, and 5 * 255 / 7 = 182.1 gives the expected 182.
    const bool associated = !c.extraSamples.empty() && c.extraSamples[0] == EXTRASAMPLE_ASSOCALPHA;
    TiffSpec rgba;
    rgba.width = 2;
    rgba.samples = 4;
    rgba.bits = c.bits;
    rgba.photometric = PHOTOMETRIC_RGB;
    rgba.extraSamples = c.extraSamples;
    const std::vector<std::uint16_t> samples = associated ? std::vector<std::uint16_t>{5, 5, 7, 7, 30, 20, 10, 0}
                                                          : std::vector<std::uint16_t>{33, 33, 255, 7, 30, 20, 10, 0};
    if (c.bits == 8) {
      rgba.rows = {Bytes(samples.begin(), samples.end())};
    } else {
      std::vector<std::uint16_t> wide;
      for (std::uint16_t v : samples)
        wide.push_back(static_cast<std::uint16_t>(v * 257));
      Bytes row;
      for (std::uint16_t v : wide) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        row.insert(row.end(), p, p + 2);
      }
      rgba.rows = {row};
    }
    Image image;
    ASSERT_EQ(ReadInto(EncodeTiff(rgba), image), 0u);
    EXPECT_EQ(image.GetViewFormat(), PixelFormat::Bgra32);
    EXPECT_EQ(RowOf(image, 0), c.expected);
  }

  // Grey with alpha takes the same rule on its own route.
  for (std::uint16_t kind : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
    TiffSpec grey;
    grey.width = 3;
    grey.samples = 2;
    grey.extraSamples = {kind};
    grey.rows = {{20, 40, 100, 255, 9, 0}};
    Image image;
    ASSERT_EQ(ReadInto(EncodeTiff(grey), image), 0u);
    EXPECT_EQ(image.GetViewFormat(), PixelFormat::GreyAlpha16);
    EXPECT_EQ(RowOf(image, 0),
              kind == EXTRASAMPLE_ASSOCALPHA ? Bytes({128, 40, 100, 255, 0, 0}) : Bytes({20, 40, 100, 255, 9, 0}))
        << kind;
  }
}

// --- Orientation -----------------------------------------------------------------

struct Place {
  int x, y;
};

// Where stored pixel (x, y) of a w x h image shows for each orientation.
Place Landing(int orientation, int x, int y, int w, int h)
{
  // Values 5 to 8 exchange the axes, so the result is h wide and w tall. For a 3 x 2 image with
  // orientation 6, stored pixel (0, 0) lands at (1, 0), the top right corner. Any unknown value
  // counts as upright.
  switch (orientation) {
  case 2:
    return {w - 1 - x, y};
  case 3:
    return {w - 1 - x, h - 1 - y};
  case 4:
    return {x, h - 1 - y};
  case 5:
    return {y, x};
  case 6:
    return {h - 1 - y, x};
  case 7:
    return {h - 1 - y, w - 1 - x};
  case 8:
    return {y, w - 1 - x};
  default:
    return {x, y};
  }
}

// One sample takes the reader's own route and three take libtiff's RGBA decoding. Each of the
// eight orientations is checked pixel by pixel on both, which catches a turn that is left out as
// well as one done twice, by libtiff and again by the reader.
TEST(ReadTiffStream, TheOrientationTagIsAppliedOnceOnBothRoutes)
{
  const int w = 3;
  const int h = 2;
  for (int samples : {1, 3}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      TiffSpec s;
      s.width = w;
      s.height = h;
      s.samples = static_cast<std::uint16_t>(samples);
      s.photometric = samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
      s.orientation = static_cast<std::uint16_t>(orientation);
      s.rows = PatternRows(w, h, static_cast<std::size_t>(w * samples));
      Image image;
      ASSERT_EQ(ReadInto(EncodeTiff(s), image), 0u);
      const bool sideways = orientation >= 5;
      // These are assertions because the loops below index the rows with positions worked out for
      // exactly this size.
      ASSERT_EQ(image.GetWidth(), sideways ? h : w) << orientation;
      ASSERT_EQ(image.GetHeight(), sideways ? w : h) << orientation;
      const std::vector<Bytes> rows = AllRows(image);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const Place p = Landing(orientation, x, y, w, h);
          for (int c = 0; c < samples; ++c) {
            // The RGBA route stores B, G, R.
            const int stored = samples == 1 ? 0 : 2 - c;
            // The image is addressed by the landing position and the file by the stored one, with
            // the sample index mirrored for three samples: red, c = 0, is found at offset 2.
            EXPECT_EQ(rows[p.y][p.x * samples + stored], s.rows[y][x * samples + c])
                << "orientation " << orientation << " samples " << samples << " pixel " << x << "," << y;
          }
        }
    }
  }
}

// --- Failures ------------------------------------------------------------------

// A memory stream whose calls can be made to throw, counting opens and ends.
class FailingStream : public MemoryStream {
public:
  // The default is the largest size_t, which in practice means no limit.
  std::size_t writeBudget = static_cast<std::size_t>(-1);
  bool failSeek = false;
  bool failSize = false;
  // These also count the open and close made by Fill. Tests that compare opens with closes are not
  // affected, because Fill adds one to each.
  int opens = 0;
  int closes = 0;
  int deletes = 0;

  void Open(int mode) override
  {
    ++opens;
    MemoryStream::Open(mode);
  }
  void Close() override
  {
    ++closes;
    MemoryStream::Close();
  }
  void Delete() override
  {
    ++deletes;
    MemoryStream::Delete();
  }
  void Write(const void* data, std::size_t count) override
  {
    // A write that does not fit throws before any of its bytes are stored and leaves the budget as
    // it was, so a later, smaller write could still succeed.
    if (count > writeBudget)
      throw CBException(kErrFileWrite);
    writeBudget -= count;
    MemoryStream::Write(data, count);
  }
  std::int64_t Seek(std::int64_t offset, int origin) override
  {
    if (failSeek)
      throw CBException(kErrFileSeek);
    return MemoryStream::Seek(offset, origin);
  }
  std::int64_t GetSize() override
  {
    if (failSize)
      throw CBException(kErrFileSeek);
    return MemoryStream::GetSize();
  }
};

// One byte per pixel and two rows per strip, so the default 8 x 8 picture is spread over four
// strips and needs several reads.
TiffSpec SmallGrey(std::uint32_t width = 8, std::uint32_t height = 8)
{
  TiffSpec s;
  s.width = width;
  s.height = height;
  s.rowsPerStrip = 2;
  s.rows = PatternRows(width, height, width);
  return s;
}

// Every damaged file must end in code 318. The inputs are an empty file, a header cut short, a
// file cut inside its pixels and a block of bytes that is no TIFF at all.
TEST(ReadTiffStream, DamagedFilesAndStreamFailuresGive318)
{
  const Bytes good = EncodeTiff(SmallGrey());
  std::vector<Bytes> damaged = {
      {},
      {'I', 'I', 42, 0},
      Bytes(good.begin(), good.begin() + 40), // the pixels are there, the directory is not
      Bytes(100, 0xFF),
  };
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    Image image;
    EXPECT_EQ(ReadInto(damaged[i], image), 318u) << i;
  }
  // Seek and size failures of the stream stay inside the client procedures.
  for (int which = 0; which < 2; ++which) {
    FailingStream stream;
    Fill(stream, good);
    // The flags are set only after Fill, so that the failure falls in the reader and not in
    // preparing the stream.
    stream.failSeek = which == 0;
    stream.failSize = which == 1;
    Image image;
    std::uint32_t code = 0;
    // libtiff is C code that calls back into the stream, and an exception must not travel through
    // it, so the failure has to arrive as a code.
    EXPECT_NO_THROW(code = ReadTiffStream(nullptr, stream, image).GetCode()) << which;
    // libtiff needs no size for a sound file; a seek it cannot make fails.
    if (which == 0) {
      EXPECT_EQ(code, 318u);
    }
    // The stream must be closed again even when reading fails.
    EXPECT_EQ(stream.opens, stream.closes) << which;
  }
}

// A little-endian classic TIFF of a few hundred bytes whose directory asks
// for `samples` 8-bit samples a pixel, RGB, uncompressed, one strip of
// `rowsPerStrip` rows, over a tiny strip of data.
Bytes HugeSampleTiff(std::uint32_t width, std::uint32_t length, std::uint16_t samples, std::uint32_t rowsPerStrip)
{
  // The byte-order mark, the version 42 and the offset of the directory, which follows directly at
  // byte 8.
  Bytes out{'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const std::uint32_t entries = 9;
  // The pixel data starts behind the header, the entry count, nine entries of 12 bytes and the
  // link to the next directory: 8 + 2 + 108 + 4 = 122.
  const std::uint32_t data = 8 + 2 + 12 * entries + 4;
  // Listed by ascending tag number, as TIFF requires of a directory; a new entry has to go in its
  // place, and `entries` must grow with it.
  const std::uint32_t tags[entries][3] = {
      {TIFFTAG_IMAGEWIDTH, TIFF_LONG, width},
      {TIFFTAG_IMAGELENGTH, TIFF_LONG, length},
      {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8},
      {TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_NONE},
      {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_RGB},
      {TIFFTAG_STRIPOFFSETS, TIFF_LONG, data},
      {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, samples},
      {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, rowsPerStrip},
      {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 64},
  };
  put16(entries);
  for (const auto& t : tags) {
    put16(t[0]);
    put16(t[1]);
    put32(1);
    // A SHORT sits in the first two bytes of the four-byte value field, and the rest is filled
    // with zeros so that each entry stays 12 bytes long.
    if (t[1] == TIFF_SHORT) {
      put16(t[2]);
      put16(0);
    } else {
      put32(t[2]);
    }
  }
  // Zero ends the chain of directories. The 64 bytes after it are the strip, matching the byte
  // count declared above, and make the file 186 bytes long.
  put32(0);
  out.resize(out.size() + 64, 0x55);
  return out;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLIX_TEST_WATCHES_ALLOCATIONS 1
#endif
#endif

#ifdef QUILLIX_TEST_WATCHES_ALLOCATIONS
// The largest allocation made while `watching` is set, seen through the
// sanitizer's allocation hook (which cannot be removed once installed).
std::atomic<bool> watching{false};
std::atomic<std::size_t> largestAllocation{0};
// Runs inside every allocation of the process, so it must not allocate anything itself; it touches
// nothing but the two atomics.
void WatchAllocation(const volatile void*, std::size_t size)
{
  if (!watching.load(std::memory_order_relaxed))
    return;
  std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
  // Raises the maximum without a lock. When another thread gets in first, the failed exchange
  // loads the newer value into `seen`, and the loop ends once that value is at least as large as
  // this size.
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
}
void IgnoreFree(const volatile void*) {}
#endif

// A small file may declare so many samples a pixel that decoding one strip
// would take hundreds of gigabytes. It is refused with 318 before anything
// large is made, the destination included; under AddressSanitizer such an
// allocation would end the process.
TEST(ReadTiffStream, FilesDeclaringHugeStripsAreRefusedBeforeAnythingLargeIsMade)
{
#ifdef QUILLIX_TEST_WATCHES_ALLOCATIONS
  // The static makes the installation happen once per process, even if the test is repeated. Since
  // the hook then stays for good, `watching` limits what it records.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(WatchAllocation, IgnoreFree) != 0;
  ASSERT_TRUE(installed);
#endif
  struct Case {
    std::uint16_t samples;
    std::uint32_t rowsPerStrip;
  } const cases[] = {
      {60000, 4096}, // one strip: about a terabyte
      {60000, 1},    // a strip a row: 245 MB, over the picture's own 150 MB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rowsPerStrip);
    const Bytes file = HugeSampleTiff(4096, 4096, c.samples, c.rowsPerStrip);
    Image image;
#ifdef QUILLIX_TEST_WATCHES_ALLOCATIONS
    largestAllocation = 0;
    // Set only after the file is built and reset right after the read, so that only allocations
    // made while reading count.
    watching = true;
#endif
    const std::uint32_t code = ReadInto(file, image);
#ifdef QUILLIX_TEST_WATCHES_ALLOCATIONS
    watching = false;
    // The destination alone would be 64 MiB.
    EXPECT_LT(largestAllocation.load(), std::size_t{32} << 20);
#endif
    EXPECT_EQ(code, 318u);
    EXPECT_FALSE(image.HasPixels());
  }
  // The same layout at three samples a pixel is an ordinary picture.
  TiffSpec rgb;
  rgb.width = 3;
  rgb.height = 2;
  rgb.samples = 3;
  rgb.photometric = PHOTOMETRIC_RGB;
  rgb.rows = {Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, Bytes(9, 200)};
  Image image;
  ASSERT_EQ(ReadInto(EncodeTiff(rgb), image), 0u);
  EXPECT_EQ(RowOf(image, 0), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));
}

// Big-endian classic or BigTIFF bytes with the value of tag 273 (the strip
// offsets, one strip) replaced.
void SetStripOffset(Bytes& file, std::uint64_t value, bool big)
{
  // Reads an n-byte number with the highest byte first, which is why only big-endian files are
  // accepted here.
  auto get = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v = v << 8 | file[at + i];
    return v;
  };
  ASSERT_EQ(file[0], 'M');
  // A classic file keeps its directory offset in 4 bytes at position 4, a BigTIFF in 8 bytes at
  // position 8. The entry count is likewise 2 or 8 bytes, and the entries 12 or 20.
  const std::size_t ifd = static_cast<std::size_t>(big ? get(8, 8) : get(4, 4));
  const std::size_t count = static_cast<std::size_t>(big ? get(ifd, 8) : get(ifd, 2));
  const std::size_t first = ifd + (big ? 8 : 2);
  const std::size_t entry = big ? 20 : 12;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = first + i * entry;
    if (get(at, 2) != TIFFTAG_STRIPOFFSETS)
      continue;
    const std::uint16_t type = static_cast<std::uint16_t>(get(at + 2, 2));
    // The value follows the tag (2 bytes), the type (2) and the count, which has 4 bytes in a
    // classic file and 8 in a BigTIFF. With a single strip the offset is stored here itself and
    // not somewhere else in the file.
    const std::size_t valueAt = at + (big ? 12 : 8);
    // The field keeps its type, so only the low bytes of the new value that fit its width are
    // written.
    const int width = type == TIFF_LONG8 ? 8 : type == TIFF_LONG ? 4 : 2;
    for (int b = 0; b < width; ++b)
      file[valueAt + b] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - b)));
    return;
  }
  FAIL() << "no strip offsets";
}

Bytes BigEndianFixture(bool big)
{
  // libtiff writes the fixture in the host's order; our writer makes
  // big-endian files, so a grey image saved by it serves as the classic one.
  if (!big) {
    Image image;
    image.Create(4, 1, PixelFormat::Grey8, nullptr, nullptr, 0).GetCode();
    MemoryStream stream;
    // Saved uncompressed, so the strip is plain pixel data.
    const TiffOptions none{COMPRESSION_NONE, 85};
    EXPECT_EQ(WriteTiffStream(nullptr, stream, image, &none).GetCode(), 0u);
    stream.Open(kStreamRead);
    Bytes bytes(static_cast<std::size_t>(stream.GetSize()));
    stream.Read(bytes.data(), bytes.size(), true);
    stream.Close();
    return bytes;
  }
  TempFolder folder;
  const std::string path = folder.File("big.tif");
  // The "b" forces big-endian order whatever the host, and the "8" makes it a BigTIFF.
  TIFF* tif = TIFFOpen(path.c_str(), "w8b");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
  std::uint8_t row[4] = {1, 2, 3, 4};
  TIFFWriteScanline(tif, row, 0, 0);
  TIFFClose(tif);
  return FileBytes(path);
}

TEST(ReadTiffStream, OffsetsBeyondWhatTheStreamAddressesFailWithACode)
{
  Image image;
  // The fixtures read well as they are.
  ASSERT_EQ(ReadInto(BigEndianFixture(false), image), 0u);
  ASSERT_EQ(ReadInto(BigEndianFixture(true), image), 0u);
  EXPECT_EQ(RowOf(image, 0), Bytes({1, 2, 3, 4}));

  struct Case {
    bool big;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {false, 0xFFFFFF00u},        // past what a memory stream may hold
      {true, 0x7FFFFFFFFFFFFFF0u}, // the last positions a stream could name
      {true, 0x8000000000000000u}, // would wrap to a negative position
      {true, 0xFFFFFFFFFFFFFF00u}, // would wrap to just before the start
  };
  for (const Case& c : cases) {
    // Made afresh for each case, because SetStripOffset changes the bytes in place.
    Bytes file = BigEndianFixture(c.big);
    SetStripOffset(file, c.offset, c.big);
    std::uint32_t code = 0;
    EXPECT_NO_THROW(code = ReadInto(file, image)) << std::hex << c.offset;
    EXPECT_EQ(code, 318u) << std::hex << c.offset;
  }
  // A directory beyond the signed range cannot be reached either.
  Bytes header = {'M', 'M', 0, 43, 0, 8, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0x10};
  // These sixteen bytes are a complete BigTIFF header whose directory offset is
  // 0x8000000000000010, which would be negative as a signed 64-bit position.
  EXPECT_EQ(ReadInto(header, image), 318u);
}

TEST(ReadTiffStream, CancelGives100AndClosesTheStream)
{
  for (std::uint16_t samples : {1, 3}) {
    TiffSpec s = SmallGrey();
    s.samples = samples;
    s.photometric = samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    // The rows from SmallGrey are 8 bytes long, and three samples need 24, so they are replaced to
    // match.
    s.rows = PatternRows(8, 8, 8u * samples);
    FailingStream stream;
    Fill(stream, EncodeTiff(s));
    ProgressContext root;
    int calls = 0;
    // Only the counter's address is handed over, so it has to stay alive until the read is done.
    root.SetUserWord1(&calls);
    root.SetProgressCallback(CancelOnThird);
    root.SetCancelCallback(CancelOnThird);
    Image image;
    EXPECT_EQ(ReadTiffStream(&root, stream, image).GetCode(), 100u) << samples;
    EXPECT_EQ(stream.opens, stream.closes) << samples;
  }
}

// --- Writing -------------------------------------------------------------------

struct WrittenTags {
  // TIFFGetField leaves its target alone when a tag is missing, so each default stands for "not in
  // the file". The resolutions start at -1 and firstExtra at 0xFFFF because 0 is a real value for
  // those tags.
  bool bigEndian = false;
  std::uint16_t samples = 0, bits = 0, photometric = 0, compression = 0, predictor = 0, unit = 0;
  std::uint16_t extraCount = 0;
  std::uint16_t firstExtra = 0xFFFF;
  std::uint32_t rowsPerStrip = 0;
  float xres = -1, yres = -1;
  std::vector<std::uint16_t> red, green, blue;
};

// Opens the bytes with libtiff, independently of the reader under test, so an error shared by the
// writer and that reader cannot hide. If the file will not open, the test is marked failed and the
// defaults are returned.
WrittenTags TagsOf(const Bytes& file)
{
  TempFolder folder;
  const std::string path = folder.File("written.tif");
  WriteFile(path, file);
  WrittenTags t;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) {
    ADD_FAILURE() << "libtiff cannot open the written file";
    return t;
  }
  t.bigEndian = TIFFIsBigEndian(tif) != 0;
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
  TIFFGetField(tif, TIFFTAG_PREDICTOR, &t.predictor);
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &t.unit);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &t.xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &t.yres);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
  std::uint16_t* extra = nullptr;
  TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &t.extraCount, &extra);
  if (t.extraCount > 0 && extra)
    t.firstExtra = extra[0];
  std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
    // The map's length comes from the bit depth, which must have been read by now. The arrays
    // belong to libtiff and go away with TIFFClose, hence the copies.
    const std::size_t n = std::size_t{1} << t.bits;
    t.red.assign(r, r + n);
    t.green.assign(g, g + n);
    t.blue.assign(b, b + n);
  }
  TIFFClose(tif);
  return t;
}

// Saves to memory and returns the file. The writer closes the stream when it succeeds, so it is
// opened again here to be read.
Bytes Written(Image& image, const TiffOptions* options = nullptr)
{
  MemoryStream stream;
  EXPECT_EQ(WriteTiffStream(nullptr, stream, image, options).GetCode(), 0u);
  stream.Open(kStreamRead);
  Bytes bytes(static_cast<std::size_t>(stream.GetSize()));
  stream.Read(bytes.data(), bytes.size(), true);
  stream.Close();
  return bytes;
}

void SetPaletteOf(Image& image, std::vector<RGBQUAD> entries)
{
  image.SetPalette(entries.data(), static_cast<int>(entries.size()));
}

TEST(WriteTiffStream, TagsAndCompressionFollowTheFormat)
{
  struct Case {
    std::int32_t format;
    std::uint16_t samples, bits, photometric, compression, predictor;
  };
  // Formats with 8-bit samples use LZW with the horizontal predictor. Four-bit indices go without
  // it, since libtiff's predictor does not work on samples that small, and bilevel images use
  // Group 4 fax compression.
  const Case cases[] = {
      {PixelFormat::Grey8, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {PixelFormat::GreyAlpha16, 2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {PixelFormat::Bgr24, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {PixelFormat::Bgra32, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {PixelFormat::Indexed1, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, PREDICTOR_NONE},
      {PixelFormat::Indexed4, 1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, PREDICTOR_NONE},
      {PixelFormat::Indexed8, 1, 8, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
  };
  for (const Case& c : cases) {
    // The odd width leaves 1-bit and 4-bit rows ending in a partly used byte: 13 pixels take 2 and
    // 7 bytes.
    Image image = PatternImage(c.format, 13, 9);
    // The expected MINISBLACK holds for black as entry 0 and white as entry 1, so the palette is
    // set rather than left to the pattern.
    if (c.format == PixelFormat::Indexed1)
      SetPaletteOf(image, {{0, 0, 0, 0}, {255, 255, 255, 0}});
    const Bytes file = Written(image);
    const WrittenTags t = TagsOf(file);
    EXPECT_TRUE(t.bigEndian) << c.format;
    EXPECT_EQ(t.samples, c.samples) << c.format;
    EXPECT_EQ(t.bits, c.bits) << c.format;
    EXPECT_EQ(t.photometric, c.photometric) << c.format;
    EXPECT_EQ(t.compression, c.compression) << c.format;
    // Without a predictor the tag must be missing altogether, which TagsOf shows as 0, and not
    // written as PREDICTOR_NONE.
    EXPECT_EQ(t.predictor, c.predictor == PREDICTOR_NONE ? 0 : c.predictor) << c.format;
    EXPECT_EQ(t.unit, RESUNIT_NONE) << c.format;
    // An absent tag would show as -1, so 0 proves that the resolution is really written.
    EXPECT_EQ(t.xres, 0.0f) << c.format;
    EXPECT_EQ(t.yres, 0.0f) << c.format;
    // Alpha is declared straight, so that no reader takes it for
    // premultiplied colour or drops it.
    if (PixelFormat::HasAlpha(c.format)) {
      EXPECT_EQ(t.extraCount, 1) << c.format;
      EXPECT_EQ(t.firstExtra, EXTRASAMPLE_UNASSALPHA) << c.format;
    } else {
      EXPECT_EQ(t.extraCount, 0) << c.format;
    }

    // What was written reads back as it was, alpha and the colour under it
    // included.
    Image back;
    ASSERT_EQ(ReadInto(file, back), 0u) << c.format;
    EXPECT_EQ(back.GetViewFormat(), c.format);
    EXPECT_EQ(AllRows(back), AllRows(image)) << c.format;
  }
}

TEST(WriteTiffStream, ColourMapsAndBilevelPalettesAreKept)
{
  Image indexed = PatternImage(PixelFormat::Indexed8, 5, 3);
  std::vector<RGBQUAD> entries(256);
  // RGBQUAD starts with blue, so this is blue i, green 255 - i and red i / 2. Three different
  // ramps reveal any exchange of channels.
  for (int i = 0; i < 256; ++i)
    entries[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
  SetPaletteOf(indexed, entries);
  WrittenTags t = TagsOf(Written(indexed));
  ASSERT_EQ(t.red.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    // Levels are widened by 257, so that 255 becomes 65535. For entry 3 the file holds red 257,
    // green 64764 and blue 771.
    EXPECT_EQ(t.red[i], (i / 2) * 257) << i;
    EXPECT_EQ(t.green[i], (255 - i) * 257) << i;
    EXPECT_EQ(t.blue[i], i * 257) << i;
  }

  // A bilevel image whose entry 0 is white is not saved inverted, and one
  // with two colours keeps them.
  struct Case {
    std::vector<RGBQUAD> palette;
    std::uint16_t photometric;
  };
  // In the entries' blue-first order, the second palette is red followed by blue. White before
  // black can be expressed by the photometric tag alone, but two colours need a map.
  const Case cases[] = {
      {{{255, 255, 255, 0}, {0, 0, 0, 0}}, PHOTOMETRIC_MINISWHITE},
      {{{0, 0, 255, 0}, {255, 0, 0, 0}}, PHOTOMETRIC_PALETTE},
  };
  for (const Case& c : cases) {
    Image bilevel = PatternImage(PixelFormat::Indexed1, 21, 4);
    SetPaletteOf(bilevel, c.palette);
    const Bytes file = Written(bilevel);
    t = TagsOf(file);
    EXPECT_EQ(t.photometric, c.photometric);
    Image back;
    ASSERT_EQ(ReadInto(file, back), 0u);
    EXPECT_EQ(back.GetViewFormat(), PixelFormat::Indexed1);
    // The bits must come back as they were and the palette must match as well; inverting both
    // would show the same picture and still fail here.
    EXPECT_EQ(AllRows(back), AllRows(bilevel));
    const std::vector<RGBQUAD> palette = PaletteOf(back);
    ASSERT_EQ(palette.size(), 2u);
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(Same(palette[i], c.palette[i].rgbRed, c.palette[i].rgbGreen, c.palette[i].rgbBlue)) << i;
  }
}

TEST(WriteTiffStream, OptionsChooseTheCompression)
{
  Image image = PatternImage(PixelFormat::Bgr24, 20, 30);
  const TiffOptions none{COMPRESSION_NONE, 85};
  WrittenTags t = TagsOf(Written(image, &none));
  EXPECT_EQ(t.compression, COMPRESSION_NONE);
  EXPECT_EQ(t.predictor, 0);

  const TiffOptions jpeg{COMPRESSION_JPEG, 90};
  const Bytes file = Written(image, &jpeg);
  t = TagsOf(file);
  EXPECT_EQ(t.compression, COMPRESSION_JPEG);
  // JPEG works in blocks of eight rows, so a strip may end only on a block boundary; only the last
  // strip of the 30-row image can be shorter.
  EXPECT_EQ(t.rowsPerStrip % 8, 0u);
  Image back;
  ASSERT_EQ(ReadInto(file, back), 0u);
  // JPEG is lossy, so only the size is compared and not the pixels.
  EXPECT_EQ(back.GetWidth(), 20);
  EXPECT_EQ(back.GetHeight(), 30);
}

// One file with known bytes serves as the target of every save. Each save that does not succeed
// must leave it byte for byte as it was, and only the last one may replace it.
TEST(SaveTiffFile, RefusedFailedAndCancelledSavesLeaveThePreviousFile)
{
  TempFolder folder;
  const std::string path = folder.File("kept.tif");
  const Bytes previous = {'o', 'l', 'd'};
  WriteFile(path, previous);

  for (std::int32_t format : {PixelFormat::PremultipliedBgra32, PixelFormat::IndexedAlpha16}) {
    Image image = PatternImage(format, 3, 3);
    EXPECT_EQ(SaveTiffFile(nullptr, path.c_str(), image, nullptr).GetCode(), 101u) << format;
    EXPECT_EQ(FileBytes(path), previous);
  }

  Image image = PatternImage(PixelFormat::Bgr24, 40, 40);
  ProgressContext root;
  root.SetProgressCallback(CancelAtOnce);
  root.SetCancelCallback(CancelAtOnce);
  EXPECT_EQ(SaveTiffFile(&root, path.c_str(), image, nullptr).GetCode(), 100u);
  EXPECT_EQ(FileBytes(path), previous);
  // The old file must be the only one in the folder, so an abandoned save leaves no partial or
  // temporary file beside it.
  EXPECT_EQ(folder.Count(), 1u);

  // libtiff cannot JPEG-compress 4-bit rows: the scanline write fails, and
  // that is a failure, not a success with a broken file.
  Image indexed = PatternImage(PixelFormat::Indexed4, 16, 16);
  const TiffOptions jpeg{COMPRESSION_JPEG, 85};
  EXPECT_EQ(SaveTiffFile(nullptr, path.c_str(), indexed, &jpeg).GetCode(), 203u);
  EXPECT_EQ(FileBytes(path), previous);
  EXPECT_EQ(folder.Count(), 1u);

  // The same image that was cancelled above now saves to the same path, so the earlier failures
  // did not block the target.
  ASSERT_EQ(SaveTiffFile(nullptr, path.c_str(), image, nullptr).GetCode(), 0u);
  Image back;
  ASSERT_EQ(LoadTiffFile(nullptr, path.c_str(), back).GetCode(), 0u);
  EXPECT_EQ(AllRows(back), AllRows(image));
  EXPECT_EQ(folder.Count(), 1u);
}

TEST(WriteTiffStream, AStreamFailureIsACodeAndTheWriteDropped)
{
  Image image = PatternImage(PixelFormat::Bgr24, 64, 64);
  // A budget of 0 fails on the first write of any data, while 20 and 200 let some bytes through
  // first, so the failure comes at different stages of the save.
  for (std::size_t budget : {std::size_t{0}, std::size_t{20}, std::size_t{200}}) {
    FailingStream stream;
    stream.writeBudget = budget;
    std::uint32_t code = 0;
    EXPECT_NO_THROW(code = WriteTiffStream(nullptr, stream, image, nullptr).GetCode()) << budget;
    EXPECT_EQ(code, 203u) << budget;
    // A failed write ends in exactly one Delete and no Close, so the partial content is dropped
    // and never completed as if it were a file.
    EXPECT_EQ(stream.deletes, 1) << budget;
    EXPECT_EQ(stream.closes, 0) << budget;
  }
  // The counterpart with no limit: success closes the stream once and deletes nothing.
  FailingStream stream;
  EXPECT_EQ(WriteTiffStream(nullptr, stream, image, nullptr).GetCode(), 0u);
  EXPECT_EQ(stream.deletes, 0);
  EXPECT_EQ(stream.closes, 1);
  stream.Open(kStreamRead);
  EXPECT_GT(stream.GetSize(), 200); // so each budget above ran out mid-write
  stream.Close();
}

// Copies two rows of two bytes. The destination then skips 2 bytes and the source 1, so the second
// row goes from source index 3 to destination index 4. The skipped destination bytes keep their
// zeros, and 3 and 6 are never copied.
TEST(CopyTileRows, AdvancesEachSideByItsSkip)
{
  const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Bytes destination(8, 0);
  CopyTileRows(destination.data(), source.data(), 2, 2, 2, 1);
  EXPECT_EQ(destination, Bytes({1, 2, 0, 0, 4, 5, 0, 0}));
}

} // namespace
