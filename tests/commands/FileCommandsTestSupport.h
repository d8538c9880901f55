// Helpers for the load, save and rotate command tests: a scratch folder,
// small pictures with a different colour in every pixel, whole-file reads and
// a progress context that cancels whatever polls it.
#pragma once

#include "imaging/core/Color.h"
#include "imaging/core/Image.h"
#include "imaging/core/ProgressContext.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace file_commands_test {

class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("files") {}
  // Every name in the folder, to find temporary files left behind.
  std::vector<std::string> Names() const { return Entries(); }
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Blue, green, red of pixel (x, y) of the pictures made below.
inline std::uint32_t ColourAt(int x, int y)
{
  return static_cast<std::uint32_t>((x * 37 + 11) & 0xFF) | static_cast<std::uint32_t>(((y * 53 + 29) & 0xFF) << 8) |
         static_cast<std::uint32_t>(((x * 13 + y * 71 + 5) & 0xFF) << 16);
}

// A Bgr24 or Bgra32 picture, every pixel coloured by its place.
inline void MakeColourPicture(Image& image, int width, int height, std::int32_t format = PixelFormat::Bgr24)
{
  ASSERT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  const int bytes = PixelFormat::GetBitsPerPixel(format) / 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.PixelAddress(y, x, 1);
      const std::uint32_t c = ColourAt(x, y);
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c >> 16);
      if (bytes == 4)
        p[3] = static_cast<std::uint8_t>(x * 40 + y);
    }
}

// A Grey8 picture, or an indexed one (Indexed1, Indexed4, Indexed8) whose
// palette entry i is ColourAt(i, i); pixel values run through the entries.
inline void MakeIndexedPicture(Image& image, int width, int height, std::int32_t format)
{
  const int entries = format == PixelFormat::Indexed1 ? 2 : format == PixelFormat::Indexed4 ? 16 : 256;
  std::vector<RGBQUAD> palette(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    const std::uint32_t c = ColourAt(i, i);
    palette[static_cast<std::size_t>(i)] =
        RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
  }
  if (format == PixelFormat::Grey8)
    ASSERT_EQ(image.CreateGrey8(width, height, nullptr).GetCode(), 0u);
  else
    ASSERT_EQ(image.Create(width, height, format, nullptr, palette.data(), entries).GetCode(), 0u);
  const int bits = PixelFormat::GetBitsPerPixel(format);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.PixelAddress(y, 0, width);
    for (int x = 0; x < width; ++x) {
      const int index = (x + y * width) % entries;
      if (bits == 8) {
        row[x] = static_cast<std::uint8_t>(index);
      } else {
        // Packed rows: the leftmost pixel in the highest bits.
        const int perByte = 8 / bits;
        const int shift = 8 - bits * (x % perByte + 1);
        std::uint8_t& byte = row[x / perByte];
        byte = static_cast<std::uint8_t>((byte & ~(((1 << bits) - 1) << shift)) | (index << shift));
      }
    }
  }
}

// Index of pixel (x, y) of MakeIndexedPicture's pictures.
inline int IndexAt(int x, int y, int width, std::int32_t format)
{
  const int entries = format == PixelFormat::Indexed1 ? 2 : format == PixelFormat::Indexed4 ? 16 : 256;
  return (x + y * width) % entries;
}

// The first `channels` bytes of pixel (x, y), low byte first.
inline std::uint32_t PixelValue(Image& image, int x, int y, int channels)
{
  const std::uint8_t* p = image.PixelAddress(y, x, 1);
  std::uint32_t value = 0;
  for (int i = 0; i < channels; ++i)
    value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return value;
}

// Cancels on the first question, from either callback.
inline int CancelAtOnce(ProgressContext&)
{
  return 1;
}

struct CancellingProgress {
  CancellingProgress()
  {
    root.SetProgressCallback(&CancelAtOnce);
    root.SetCancelCallback(&CancelAtOnce);
  }
  ProgressContext root;
};

} // namespace file_commands_test
