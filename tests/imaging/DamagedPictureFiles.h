// One Grey8 picture written in each format the readers take, whole and cut
// or damaged as users' files are (a copy broken off half way, bytes flipped
// in the middle), with the damage the reader should note for each.
#pragma once

#include "imaging/core/BmpFile.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/PngFile.h"
#include "tests/imaging/GifTestWriter.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging_test {

struct PictureFile {
  std::string path;
  // The ImageDamage its read notes.
  int damage = kDamageNone;
};

// Writes the files into `folder` (a path ending without a separator) under
// names that say what they are, e.g. "jpeg-half.jpg"; whole ones first.
inline std::vector<PictureFile> WritePictureFiles(const std::string& folder, Image& grey)
{
  using Bytes = std::vector<std::uint8_t>;
  const auto file = [&](const char* name) { return folder + "/" + name; };
  JpegOptions best;
  best.quality = 100;
  EXPECT_EQ(SaveJpegFile(nullptr, file("jpeg.jpg").c_str(), grey, &best).GetCode(), 0u);
  EXPECT_EQ(SaveBmpFile(nullptr, file("bmp.bmp").c_str(), grey, kBmpCompressionNone, kBmpTypeWindows).GetCode(), 0u);
  EXPECT_EQ(SaveBmpFile(nullptr, file("rle.bmp").c_str(), grey, 1, kBmpTypeWindows).GetCode(), 0u);
  EXPECT_EQ(SavePngFile(nullptr, file("png.png").c_str(), grey, false).GetCode(), 0u);
  std::vector<gif_test::Rgb> greys;
  for (int i = 0; i < 256; ++i)
    greys.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)});
  gif_test::Frame frame;
  frame.width = grey.GetWidth();
  frame.height = grey.GetHeight();
  for (int y = 0; y < grey.GetHeight(); ++y)
    frame.rows.push_back(RowOf(grey, y, static_cast<std::size_t>(grey.GetWidth())));
  WriteFile(file("gif.gif"), gif_test::SimpleGif(greys, frame));

  const auto half = [](Bytes bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
  };
  // 64 bytes from `from` on, or from the middle.
  const auto flipped = [](Bytes bytes, std::size_t from = 0) {
    if (from == 0)
      from = bytes.size() / 2;
    for (std::size_t i = from; i < from + 64 && i < bytes.size(); ++i)
      bytes[i] ^= 0x5A;
    return bytes;
  };
  // The GIF's image data: sub-blocks of 255 bytes after the header, the
  // table, the descriptor and the code size. Its damage spares their size
  // bytes, so that the data still runs to its end.
  const Bytes gif = FileBytes(file("gif.gif"));
  const std::size_t gifData = 13 + 3 * 256 + 10 + 1;
  const std::size_t gifFlip = gifData + (gif.size() / 2 - gifData) / 256 * 256 + 1;
  const Bytes jpeg = FileBytes(file("jpeg.jpg"));
  Bytes noEndMarker = jpeg;
  noEndMarker.resize(noEndMarker.size() - 2);
  const struct {
    const char* name;
    Bytes bytes;
    int damage;
  } damaged[] = {
      {"jpeg-no-end-marker.jpg", noEndMarker, kDamageNone},
      {"jpeg-half.jpg", half(jpeg), kDamageTruncated},
      {"jpeg-flipped.jpg", flipped(jpeg), kDamageCorrupt},
      {"bmp-half.bmp", half(FileBytes(file("bmp.bmp"))), kDamageTruncated},
      {"rle-half.bmp", half(FileBytes(file("rle.bmp"))), kDamageTruncated},
      {"gif-half.gif", half(gif), kDamageTruncated},
      {"gif-flipped.gif", flipped(gif, gifFlip), kDamageCorrupt},
  };
  std::vector<PictureFile> files = {
      {file("jpeg.jpg"), kDamageNone}, {file("bmp.bmp"), kDamageNone}, {file("rle.bmp"), kDamageNone},
      {file("png.png"), kDamageNone},  {file("gif.gif"), kDamageNone},
  };
  for (const auto& d : damaged) {
    WriteFile(file(d.name), d.bytes);
    files.push_back({file(d.name), d.damage});
  }
  return files;
}

} // namespace imaging_test
