// Helpers the imaging tests share: images made and read back byte by byte,
// memory streams filled and emptied, files, thrown codes and progress
// callbacks. Each test file takes the ones it uses with using-declarations,
// so that its own helpers of the same name stay its own.
#pragma once

#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "platform/base/Allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define QUILLIX_TEST_SANITIZER_HEAP 1
#endif
#endif

#include <malloc.h>

namespace imaging_test {

// The bytes the heap holds for the program: a block that an operation loses
// stays in it.
inline std::size_t HeapInUse()
{
#ifdef QUILLIX_TEST_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// --- Images by their storage -----------------------------------------------------

// An image of the format; without a palette an indexed format gets its default.
inline Image Make(std::int32_t format, int width, int height, const std::vector<RGBQUAD>& palette = {})
{
  Image image;
  EXPECT_EQ(image
                .Create(width, height, format, nullptr, palette.empty() ? nullptr : palette.data(),
                        palette.empty() ? -1 : static_cast<int>(palette.size()))
                .GetCode(),
            0u);
  return image;
}

// Storage bytes of a row, read without any view.
inline std::uint8_t* Row(Image& image, int y)
{
  std::uint8_t* row = nullptr;
  EXPECT_EQ(image.GetRow(&row, y).GetCode(), 0u);
  return row;
}

// The first `count` storage bytes of a row.
inline std::vector<std::uint8_t> RowOf(Image& image, int y, std::size_t count)
{
  const std::uint8_t* row = Row(image, y);
  return std::vector<std::uint8_t>(row, row + count);
}

inline void SetRow(Image& image, int y, const std::vector<std::uint8_t>& bytes)
{
  std::memcpy(Row(image, y), bytes.data(), bytes.size());
}

inline RGBQUAD Quad(int r, int g, int b)
{
  return RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
}

// Packed colour: R in the low byte.
constexpr std::uint32_t Packed(int r, int g, int b, int a = 255)
{
  return static_cast<std::uint32_t>(r | g << 8 | b << 16 | a << 24);
}

// --- Images as they are seen -------------------------------------------------------

// Writers may fill four bytes; only the pixel's own bytes are kept.
using PixelWriter = std::function<void(int x, int y, std::uint8_t* pixel)>;

inline Image MakeImage(std::int32_t format, int width, int height, const PixelWriter& write,
                       const RGBQUAD* palette = nullptr, int paletteCount = 0)
{
  Image image;
  EXPECT_EQ(image.Create(width, height, format, nullptr, palette, paletteCount).GetCode(), 0u);
  const int bytes = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    EXPECT_EQ(image.LockRow(&row, y, 0, -1).GetCode(), 0u);
    for (int x = 0; x < width; ++x) {
      std::uint8_t pixel[4] = {0, 0, 0, 0};
      write(x, y, pixel);
      std::copy(pixel, pixel + bytes, row + x * bytes);
    }
    image.UnlockRow(y);
  }
  return image;
}

// Every pixel the same bytes, of which at most four count.
inline Image Uniform(std::int32_t format, int width, int height, std::vector<std::uint8_t> pixel)
{
  return MakeImage(format, width, height, [&](int, int, std::uint8_t* p) {
    std::copy(pixel.begin(), pixel.begin() + std::min<std::size_t>(pixel.size(), 4), p);
  });
}

inline std::uint8_t ByteAt(Image& image, int x, int y, int channel = 0)
{
  std::uint8_t* row = nullptr;
  EXPECT_EQ(image.LockRow(&row, y, 0, -1).GetCode(), 0u);
  const std::uint8_t value = row[x * (image.GetBitsPerPixel() / 8) + channel];
  image.UnlockRow(y);
  return value;
}

// Every pixel byte, row after row.
inline std::vector<std::uint8_t> PixelBytes(Image& image)
{
  std::vector<std::uint8_t> out;
  const int rowBytes = image.GetWidth() * (image.GetBitsPerPixel() / 8);
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    EXPECT_EQ(image.LockRow(&row, y, 0, -1).GetCode(), 0u);
    out.insert(out.end(), row, row + rowBytes);
    image.UnlockRow(y);
  }
  return out;
}

// Pixel (x, y) as one value (first byte lowest), packed formats included, also
// in images that start mid-byte.
inline std::uint32_t PixelValue(Image& image, int x, int y)
{
  std::uint8_t* row = nullptr;
  int offset = 0;
  EXPECT_EQ(image.LockRow(&row, y, 0, -1, &offset).GetCode(), 0u);
  const int bits = image.GetBitsPerPixel();
  std::uint32_t value = 0;
  if (bits < 8) {
    const int bit = (x + offset) * bits;
    value = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  } else {
    for (int i = bits / 8 - 1; i >= 0; --i)
      value = value << 8 | row[x * bits / 8 + i];
  }
  image.UnlockRow(y);
  return value;
}

inline void SetPixelValue(Image& image, int x, int y, std::uint32_t value)
{
  std::uint8_t* row = nullptr;
  int offset = 0;
  ASSERT_EQ(image.LockRow(&row, y, 0, -1, &offset).GetCode(), 0u);
  const int bits = image.GetBitsPerPixel();
  if (bits < 8) {
    const int bit = (x + offset) * bits;
    const int shift = 8 - bits - bit % 8;
    const unsigned mask = ((1u << bits) - 1) << shift;
    row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
  } else {
    for (int i = 0; i < bits / 8; ++i)
      row[x * bits / 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  image.UnlockRow(y);
}

// The first `count` bytes of row y as the image shows it; empty when the row
// cannot be locked.
inline std::vector<std::uint8_t> ViewRow(Image& image, int y, std::size_t count)
{
  std::uint8_t* row = nullptr;
  if (image.LockRow(&row, y, 0, -1).GetCode() != 0)
    return {};
  std::vector<std::uint8_t> bytes(row, row + count);
  image.UnlockRow(y);
  return bytes;
}

// B, G, R of a palette entry; the reserved byte is no colour.
inline std::vector<std::uint8_t> PaletteEntry(const Image& image, int i)
{
  const RGBQUAD& e = image.GetPalette()[i];
  return {e.rgbBlue, e.rgbGreen, e.rgbRed};
}

// An image of the format with every pixel byte from a simple pattern, the bits
// past the last pixel clear, as the readers deliver them.
inline Image PatternImage(std::int32_t format, int width, int height)
{
  Image image;
  image.Create(width, height, format, nullptr, nullptr, 0).GetCode();
  const std::size_t bits = static_cast<std::size_t>(PixelFormat::GetBitsPerPixel(format)) * width;
  const std::size_t bytes = (bits + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    image.LockRow(&row, y, 0, -1).GetCode();
    for (std::size_t i = 0; i < bytes; ++i)
      row[i] = static_cast<std::uint8_t>(i * 53 + y * 17 + 3);
    if (const int tail = static_cast<int>(bits % 8))
      row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - tail));
    image.UnlockRow(y);
  }
  return image;
}

// A Grey8 image of fine grain: each pixel its half's base (`leftBase` left of
// the middle, `rightBase` from there) plus noise of 0 to 95. Compressed, it
// runs to several of the readers' blocks, and a blank row shows against it.
inline Image GrainyGrey8(int width, int height, std::uint8_t leftBase, std::uint8_t rightBase)
{
  Image grain;
  EXPECT_EQ(grain.CreateGrey8(width, height, nullptr).GetCode(), 0u);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      *grain.PixelAddress(y, x, 1) =
          static_cast<std::uint8_t>((x < width / 2 ? leftBase : rightBase) + (noise >> 16) % 96);
    }
  return grain;
}

// --- Streams and files -------------------------------------------------------------

// Leaves the stream closed, holding exactly the bytes.
inline void Fill(MemoryStream& stream, const std::vector<std::uint8_t>& bytes)
{
  stream.Open(kStreamReadWrite);
  if (!bytes.empty())
    stream.Write(bytes.data(), bytes.size());
  stream.Close();
}

inline std::vector<std::uint8_t> Contents(MemoryStream& stream)
{
  stream.Open(kStreamRead);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.GetSize()));
  if (!bytes.empty())
    stream.Read(bytes.data(), bytes.size(), true);
  stream.Close();
  return bytes;
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// --- Thrown codes and progress -------------------------------------------------------

// The code `f` threw, 0 when it did not throw. Anything but a CBException
// escapes and fails the test.
template <typename F> std::uint32_t ThrownCode(F&& f)
{
  try {
    f();
  } catch (const CBException& e) {
    return e.GetCode();
  }
  return 0;
}

inline int CancelAtOnce(ProgressContext&)
{
  return 1;
}

// Counts the calls in the int the context's first user word points at.
inline int CancelOnThird(ProgressContext& context)
{
  return ++*static_cast<int*>(context.GetUserWord1()) >= 3;
}

// The first user word points at {calls so far, calls allowed}.
inline int CancelAtCall(ProgressContext& context)
{
  int* calls = static_cast<int*>(context.GetUserWord1());
  return ++calls[0] > calls[1] ? 1 : 0;
}

// Counts the progress and cancel callbacks of a root context and answers
// "stop" at one chosen call. SetPosition calls exactly one of the two, so
// call i belongs to row i.
struct ProgressProbe {
  int calls = 0;
  int cancelAt = -1;

  static int Callback(ProgressContext& context)
  {
    auto* probe = static_cast<ProgressProbe*>(context.GetUserWord1());
    return probe->calls++ == probe->cancelAt ? 1 : 0;
  }

  void Attach(ProgressContext& root)
  {
    root.SetUserWord1(this);
    root.SetProgressCallback(&Callback);
    root.SetCancelCallback(&Callback);
  }
};

// How many allocations through the library's allocator (image blocks, row
// buffers) `run` makes: the first count at which making the next one fail
// does not fire. -1 when it makes more than `limit`.
inline int CountAllocations(const std::function<void()>& run, int limit = 200)
{
  for (int after = 0; after <= limit; ++after) {
    testing_hooks::FailAllocationAfter(after);
    try {
      run();
    } catch (const CBException&) {
    }
    if (!testing_hooks::ResetAllocationFailure())
      return after;
  }
  return -1;
}

} // namespace imaging_test
