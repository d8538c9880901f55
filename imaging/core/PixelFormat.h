// The vocabulary of pixels: pixel formats with their sizes and channel
// layouts, channel ids and selectors, the packed colour value, palettes with
// the nearest-colour search and its caches, and the sampling options.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/SharedGlobalHandle.h"
#include "platform/base/DibHeaders.h"

#include <cstdint>

class Image;

// Pixel formats are plain 32-bit values; anything outside 0..8 behaves as None.
struct PixelFormat {
  static constexpr std::int32_t None = -1;
  static constexpr std::int32_t Grey8 = 0;
  static constexpr std::int32_t GreyAlpha16 = 1;
  static constexpr std::int32_t Bgr24 = 2;
  static constexpr std::int32_t Bgra32 = 3;
  static constexpr std::int32_t PremultipliedBgra32 = 4;
  static constexpr std::int32_t Indexed1 = 5;
  static constexpr std::int32_t Indexed4 = 6;
  static constexpr std::int32_t Indexed8 = 7;
  static constexpr std::int32_t IndexedAlpha16 = 8;

  static int GetBitsPerPixel(std::int32_t format);
  // Channel ids in byte order; count 0 and null for None.
  static const std::int32_t* GetChannels(std::int32_t format, int* count);
  static int GetChannelCount(std::int32_t format);
  static bool HasAlpha(std::int32_t format);
  static bool IsIndexed(std::int32_t format);
  static bool IsGrey(std::int32_t format);
  static int GetChannelByte(std::int32_t format, std::int32_t channel);
  // The format a bitmap header describes; `palette` are the entries after the
  // header, of which `paletteEntries` are readable (the grey test needs 256).
  static std::int32_t FromDibHeader(const BITMAPINFOHEADER& header, const RGBQUAD* palette, std::size_t paletteEntries);
};

// Bits per pixel of formats 0..8 only.
int GetBitsPerPixel(std::int32_t format);

enum ChannelId : std::int32_t {
  kChannelB = 0,
  kChannelG = 1,
  kChannelR = 2,
  kChannelAlpha = 3,
  kChannelGrey = 4,
  kChannelIndex = 5,
};

// 0..4 the channel of that id alone, 5 every channel but alpha, 6 every
// channel, 7 the palette index.
using ChannelSelector = std::int32_t;

// Packed colour value: R bits 0-7, G 8-15, B 16-23, alpha 24-31.
std::uint8_t GetColorChannel(std::uint32_t packed, std::int32_t channel);
bool IsChannelSelectorValid(ChannelSelector selector, std::int32_t channel);
std::uint32_t SwapRB(std::uint32_t packed);
std::uint32_t PremultiplyColor(std::uint32_t packed);

// Palette entries are 4 bytes: B, G, R, reserved.
extern const RGBQUAD GreyRampPalette[256];

struct SamplingOptions {
  std::int32_t interpolation = 1; // 0 nearest, 1 bilinear, 2 bicubic
  std::int32_t edgeMode = 0;
  std::uint32_t background = 0;
  std::uint32_t invert = 0; // only the low byte is read
};
const SamplingOptions* GetSamplingOptions(const SamplingOptions* options);

bool IsGreyImage(const Image* image);

class NearestColorCache;

// Index of the entry nearest to (r, g, b); ties go to the lower index. The
// cache, when given, must be locked.
std::int16_t FindNearestPaletteColor(int r, int g, int b, const RGBQUAD* entries, int count, int stride,
                                     NearestColorCache* cache);
// 101 for a missing image or one without pixels, -1 for 24-bit formats.
int FindNearestImagePaletteIndex(const Image* image, int r, int g, int b);

class NearestColorCache {
public:
  static NearestColorCache* Create(int entryCount);
  ErrorResult Lock();
  void Unlock();
  static void Free(NearestColorCache* cache);

private:
  friend std::int16_t FindNearestPaletteColor(int, int, int, const RGBQUAD*, int, int, NearestColorCache*);
  NearestColorCache() = default;

  std::uint8_t bucketPending_[64];
  std::uint8_t firstLock_ = 1;
  std::uint8_t* indexLists_ = nullptr;
  std::int32_t entryCount_ = 0;
  std::uint32_t* distanceLists_ = nullptr;
  std::uint32_t* tags_ = nullptr;
  SharedGlobalHandle tagBlock_;
  SharedGlobalHandle resultBlock_;
  SharedGlobalHandle indexBlock_;
  SharedGlobalHandle distanceBlock_;
  std::int16_t* results_ = nullptr;
};

class PaletteTable {
public:
  static PaletteTable* Create(int count);
  static PaletteTable* CreateCopy(const RGBQUAD* entries, int count);
  virtual ~PaletteTable();

  void AddRef() { ++refCount_; }
  // Destroys the table when this was the last reference.
  void Release();
  int GetCount() const { return count_; }
  RGBQUAD* GetEntries() const { return entries_; }

private:
  PaletteTable() = default;
  std::int32_t count_ = 0;
  RGBQUAD* entries_ = nullptr;
  bool ownsEntries_ = true;
  std::int32_t refCount_ = 0;
};

class SharedPalette {
public:
  SharedPalette() = default;
  SharedPalette(const SharedPalette&) = delete;
  SharedPalette& operator=(const SharedPalette&) = delete;
  ~SharedPalette() { Clear(); }

  void Clear();
  bool Set(const RGBQUAD* entries, int count);
  const PaletteTable* GetEntries() const { return table_; }
  int FindNearestRgb(int r, int g, int b);
  int FindNearestColorRef(std::uint32_t colorRef);
  bool EnableCache(bool on);

private:
  PaletteTable* table_ = nullptr;
  NearestColorCache* cache_ = nullptr;
};
