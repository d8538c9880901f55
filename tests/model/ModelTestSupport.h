// Helpers for the model tests: a private settings store and program folder
// per test, generated picture files, and a notify window that collects what
// the loaders post.
#pragma once

#include "commands/ProgressWorker.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/PngFile.h"
#include "model/ThumbnailListModel.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace model_test {

// A settings store and a program folder of the test's own; the program's
// resources registered.
class ModelEnvironment {
public:
  ModelEnvironment() : config_("model-config"), program_("model-program")
  {
    RegisterProgramResources();
    ::setenv("QUILLIX_CONFIG_DIR", config_.Path().c_str(), 1);
    ReloadSettingsStore();
    SetModuleFilePathForTesting(program_.File("quillix"));
  }
  ~ModelEnvironment()
  {
    SetModuleFilePathForTesting("");
    ReloadSettingsStore();
    ::unsetenv("QUILLIX_CONFIG_DIR");
  }
  ModelEnvironment(const ModelEnvironment&) = delete;
  ModelEnvironment& operator=(const ModelEnvironment&) = delete;

  std::string ProgramFolder() const { return program_.Path().string(); }
  std::string ConfigFolder() const { return config_.Path().string(); }

private:
  test_support::TempFolder config_;
  test_support::TempFolder program_;
};

// A picture whose four corners are told apart: top-left red, top-right
// green, bottom-left blue, bottom-right white, the rest grey.
inline Image CornerPicture(int width, int height, bool alpha = false)
{
  Image image;
  if (alpha)
    image.CreateBgra32(width, height, nullptr).GetCode();
  else
    image.CreateBgr24(width, height, nullptr).GetCode();
  const int bytes = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.PixelAddress(y, 0, width);
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = row + x * bytes;
      const bool left = x < width / 4, right = x >= width - width / 4;
      const bool top = y < height / 4, bottom = y >= height - height / 4;
      std::uint8_t b = 128, g = 128, r = 128;
      if (top && left)
        b = 0, g = 0, r = 255;
      else if (top && right)
        b = 0, g = 255, r = 0;
      else if (bottom && left)
        b = 255, g = 0, r = 0;
      else if (bottom && right)
        b = 255, g = 255, r = 255;
      p[0] = b, p[1] = g, p[2] = r;
      if (alpha)
        p[3] = static_cast<std::uint8_t>(x < width / 2 ? 255 : 0);
    }
    image.UnlockRow(y);
  }
  return image;
}

inline void WriteJpeg(const std::string& path, int width, int height)
{
  Image image = CornerPicture(width, height);
  JpegOptions options;
  options.quality = 95;
  ASSERT_EQ(SaveJpegFile(nullptr, path.c_str(), image, &options).GetCode(), 0u) << path;
}

inline void WritePng(const std::string& path, int width, int height, bool alpha)
{
  Image image = CornerPicture(width, height, alpha);
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), image, false).GetCode(), 0u) << path;
}

// A transparent RGBA PNG of 16 bits per sample, as image tools write by
// default for a canvas with alpha. Built byte by byte (one stored deflate
// block), so that no encoder decides what the file holds.
inline void WritePng16(const std::string& path, int width, int height)
{
  const auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
      c ^= static_cast<unsigned char>(byte);
      for (int k = 0; k < 8; ++k)
        c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  // A filter byte of 0, then 8 zero bytes a pixel: transparent black.
  const std::string raw(static_cast<std::size_t>(height) * (1 + static_cast<std::size_t>(width) * 8), '\0');
  ASSERT_LE(raw.size(), 0xFFFFu) << "one stored block holds at most 65535 bytes";
  std::uint32_t a = 1, b = 0;
  for (const char byte : raw) {
    a = (a + static_cast<unsigned char>(byte)) % 65521u;
    b = (b + a) % 65521u;
  }
  const auto length = static_cast<std::uint16_t>(raw.size());
  const auto notLength = static_cast<std::uint16_t>(~length);
  const std::string zlib = std::string{'\x78', '\x01', '\x01', static_cast<char>(length & 0xFF),
                                       static_cast<char>(length >> 8), static_cast<char>(notLength & 0xFF),
                                       static_cast<char>(notLength >> 8)} +
                           raw + be32((b << 16) | a);
  const std::string header = be32(static_cast<std::uint32_t>(width)) + be32(static_cast<std::uint32_t>(height)) +
                             std::string{'\x10', '\x06', '\0', '\0', '\0'};
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                                               chunk("IDAT", zlib) + chunk("IEND", "");
}

inline void WriteText(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

// The whole file, or empty when it cannot be read.
inline std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `write` with files limited to `bytes` (SIGXFSZ ignored, so a write
// past the limit fails with EFBIG instead of ending the test), then lifts the
// limit again.
template <typename Write> auto WithFileSizeLimit(rlim_t bytes, Write write)
{
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto result = write();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, SIG_DFL);
  return result;
}

// A progress sink for jobs whose progress the test does not follow.
class QuietSink : public ProgressWorker {
public:
  void OnProgress(int) override {}
};

// --- JPEG files with EXIF data and chosen file times ---

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v)
{
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, unsigned v)
{
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An APP1 segment with the camera model in the first directory and the date
// taken in the EXIF directory, little-endian.
inline Bytes ExifSegment(const std::string& model, const std::string& date)
{
  Bytes tiff = {'I', 'I', 0x2A, 0};
  Put32(tiff, 8);
  const unsigned modelAt = 8 + 30 + 18;
  const unsigned dateAt = modelAt + static_cast<unsigned>(model.size()) + 1;
  Put16(tiff, 2);
  Put16(tiff, 0x0110), Put16(tiff, 2), Put32(tiff, static_cast<unsigned>(model.size() + 1)), Put32(tiff, modelAt);
  Put16(tiff, 0x8769), Put16(tiff, 4), Put32(tiff, 1), Put32(tiff, 38);
  Put32(tiff, 0);
  Put16(tiff, 1);
  Put16(tiff, 0x9003), Put16(tiff, 2), Put32(tiff, static_cast<unsigned>(date.size() + 1)), Put32(tiff, dateAt);
  Put32(tiff, 0);
  tiff.insert(tiff.end(), model.begin(), model.end());
  tiff.push_back(0);
  tiff.insert(tiff.end(), date.begin(), date.end());
  tiff.push_back(0);
  // Sized first and filled in place: the optimiser misreads an insert after
  // a short initialiser list as an overflow.
  static const char exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  const std::size_t length = sizeof exifHeader + tiff.size() + 2;
  Bytes segment(2 + length);
  segment[0] = 0xFF, segment[1] = 0xE1;
  segment[2] = static_cast<std::uint8_t>(length >> 8), segment[3] = static_cast<std::uint8_t>(length);
  std::copy(std::begin(exifHeader), std::end(exifHeader), segment.begin() + 4);
  std::copy(tiff.begin(), tiff.end(), segment.begin() + 4 + sizeof exifHeader);
  return segment;
}

// A photograph as a camera stores it: the upright CornerPicture of
// `uprightWidth` x `uprightHeight`, stored the way EXIF `orientation` says
// (6: stored a quarter turn counter-clockwise, so that a clockwise quarter
// shows it upright; 2: stored mirrored ...), with an APP1 block holding that
// orientation. Orientation 0 writes no EXIF block.
inline void WriteCameraJpeg(const std::string& path, int uprightWidth, int uprightHeight, int orientation)
{
  Image upright = CornerPicture(uprightWidth, uprightHeight);
  const bool exchanged = orientation >= 5 && orientation <= 8;
  const int width = exchanged ? uprightHeight : uprightWidth;
  const int height = exchanged ? uprightWidth : uprightHeight;
  Image stored;
  ASSERT_EQ(stored.CreateBgr24(width, height, nullptr).GetCode(), 0u);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = stored.PixelAddress(y, 0, width);
    for (int x = 0; x < width; ++x) {
      // Where the stored pixel is shown.
      int ux = x, uy = y;
      switch (orientation) {
      case 2:
        ux = width - 1 - x;
        break;
      case 3:
        ux = width - 1 - x, uy = height - 1 - y;
        break;
      case 6:
        ux = height - 1 - y, uy = x;
        break;
      case 8:
        ux = y, uy = width - 1 - x;
        break;
      default:
        break;
      }
      const std::uint8_t* from = upright.PixelAddress(uy, ux, 1);
      std::copy(from, from + 3, row + x * 3);
      upright.UnlockRow(uy);
    }
    stored.UnlockRow(y);
  }
  JpegOptions options;
  options.quality = 95;
  ASSERT_EQ(SaveJpegFile(nullptr, path.c_str(), stored, &options).GetCode(), 0u) << path;
  if (orientation == 0)
    return;

  Bytes tiff = {'I', 'I', 0x2A, 0};
  Put32(tiff, 8);
  Put16(tiff, 1);
  Put16(tiff, 0x0112), Put16(tiff, 3), Put32(tiff, 1), Put16(tiff, static_cast<unsigned>(orientation)), Put16(tiff, 0);
  Put32(tiff, 0);
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  const std::size_t length = payload.size() + 2;
  Bytes file = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  file.insert(file.end(), payload.begin(), payload.end());
  const std::string written = ReadText(path);
  file.insert(file.end(), written.begin() + 2, written.end());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

inline void SetModified(const std::string& path, std::time_t when)
{
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Collects the TVM_ITEMLOADED messages posted to it (pump the thread's queue
// to receive them).
class NotifyWindow {
public:
  NotifyWindow();
  ~NotifyWindow();
  NotifyWindow(const NotifyWindow&) = delete;
  NotifyWindow& operator=(const NotifyWindow&) = delete;

  HWND Handle() const { return window_; }
  struct Loaded {
    int index;
    LPARAM result;
    bool operator==(const Loaded&) const = default;
  };
  // Takes every queued message; returns what has arrived so far.
  const std::vector<Loaded>& Pump();
  void Destroy();
  // Called for each message as it is handled.
  std::function<void(const Loaded&)> onLoaded;

private:
  HWND window_ = nullptr;
  std::vector<Loaded> loaded_;
};

} // namespace model_test
