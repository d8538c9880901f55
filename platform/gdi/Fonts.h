// Fonts through FreeType and fontconfig. Every face name maps onto one of the
// three DejaVu families of Debian's fonts-dejavu-core; the rendering settings
// are fixed here whatever the user's fontconfig preferences say: the font's
// own hinting, 8-bit grey coverage, advances rounded to whole pixels, no
// kerning. Rendered glyphs live in one cache shared by all threads.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gdi {

// The DejaVu family a face name stands for ("DejaVu Sans", "DejaVu Serif" or
// "DejaVu Sans Mono"), matched without regard to case.
const char* MappedFamily(const char* faceName);

// The font file fontconfig gives for a family and weight; empty, with a
// message naming the missing package in *error, when it is not one of the
// fonts-dejavu-core files.
std::string FindFaceFile(const std::string& family, bool bold, std::string* error);

// One rendered glyph: coverage rows of `width` bytes, placed `left` pixels
// right of the pen and `top` pixels above the baseline.
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;
};

// The largest character height a LOGFONT may ask for, in pixels.
constexpr int kMaxFontPixels = 1000;

// A face at one pixel size and style, with its metrics. Shared by every font
// object that asks for the same thing; never destroyed.
class FontFace {
public:
  // Null with *error set when the face file cannot be found or read.
  static std::shared_ptr<const FontFace> Get(const LOGFONT& logFont, std::string* error);

  // The glyph of a code point (U+FFFD's, or an empty box, for characters the
  // face lacks); stays valid while the caller holds it.
  std::shared_ptr<const Glyph> GlyphFor(char32_t code) const;
  int Advance(char32_t code) const;

  const TEXTMETRIC& Metrics() const { return metrics_; }
  bool Underline() const { return underline_; }
  bool StrikeOut() const { return strikeOut_; }
  // Rows of the underline and strike-out bars, relative to the baseline
  // (positive below it).
  int UnderlineTop() const { return underlineTop_; }
  int UnderlineThickness() const { return underlineThickness_; }
  int StrikeTop() const { return strikeTop_; }
  int StrikeThickness() const { return strikeThickness_; }
  const std::string& File() const { return file_; }
  int PixelSize() const { return pixelSize_; }

  FontFace()
  {
    for (auto& a : asciiAdvance_)
      a.store(-1, std::memory_order_relaxed);
  }

private:
  friend class FaceRegistry;
  std::string file_;
  void* fileHandle_ = nullptr;
  int pixelSize_ = 0;
  bool italic_ = false;
  bool underline_ = false;
  bool strikeOut_ = false;
  int underlineTop_ = 0;
  int underlineThickness_ = 1;
  int strikeTop_ = 0;
  int strikeThickness_ = 1;
  TEXTMETRIC metrics_{};
  // Advances of the first 128 code points once measured (-1 before).
  mutable std::atomic<int> asciiAdvance_[128];
};

// How many glyphs the shared cache holds now, and the most bytes it may.
std::size_t CachedGlyphCount();
std::size_t GlyphCacheByteLimit();

// The versions golden pictures were made with, and what this machine has:
// "FreeType 2.12.1" and the DejaVu Sans version string ("2.37").
std::string FreeTypeVersion();
std::string DejaVuVersion();

} // namespace gdi
