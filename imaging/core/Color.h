// One colour value, settable from and readable as every pixel layout of the
// library (BGR and BGRA bytes, grey and grey-plus-alpha, palette index and
// index-plus-alpha, colour reference, packed value, separate components),
// converting through a palette when one is given, plus similarity tests.
//
// A palette is always passed as the pair (entry count, entries); null entries
// or a count below 1 mean "no palette". Nothing keeps the palette, so every
// call that should use it must be given it again.
//
// The getters that return an ErrorResult fail with 101 when no colour can be
// read (not set and no usable index), and then leave their outputs untouched.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "platform/base/DibHeaders.h"

#include <cstdint>

class Color {
public:
  // Similarity is judged by mode 1 (per-component tolerance) until
  // SetSimilarityMode chooses another.
  Color();
  // 0x00BBGGRR, alpha 255.
  explicit Color(COLORREF colorRef, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  Color(int r, int g, int b, int alpha, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  Color(const Color&) = default;
  Color& operator=(const Color&) = default;
  virtual ~Color();

  // Setters. With a palette, a colour snaps to the nearest entry and remembers
  // its index.
  virtual void SetBgrBytes(const std::uint8_t* bgr, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetBgrPixel(const std::uint8_t* bgr, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetColorRef(COLORREF colorRef, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetRgb(int r, int g, int b, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetBgraBytes(const std::uint8_t* bgra, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  // R bits 0-7, G 8-15, B 16-23, alpha 24-31.
  virtual void SetPacked(std::uint32_t packed, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetBgraPixel(const std::uint8_t* bgra, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetRgba(int r, int g, int b, int alpha, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetIndex(int index, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  // Holds a colour only when the index names an entry of the palette given;
  // the index is kept either way.
  virtual void SetIndexAlpha(int index, int alpha, int paletteCount = 0, const RGBQUAD* palette = nullptr);
  virtual void SetGreyByte(const std::uint8_t* grey);
  virtual void SetGrey(int grey);
  // Byte 0 grey, byte 1 alpha.
  virtual void SetGreyAlphaBytes(const std::uint8_t* greyAlpha);
  virtual void SetGreyAlphaPixel(const std::uint8_t* greyAlpha);
  virtual void SetGreyAlpha(int grey, int alpha);
  virtual void SetAlpha(int alpha);
  // Copies the colour but keeps this colour's similarity mode.
  virtual void Assign(const Color& other);

  // One byte of the colour, or -1 when it cannot be read.
  virtual int GetR(int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual int GetG(int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual int GetB(int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual int GetA(int paletteCount = 0, const RGBQUAD* palette = nullptr) const;

  // Bytes B, G, R.
  virtual ErrorResult StoreBgr(std::uint8_t* bgr, int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual ErrorResult GetColorRef(COLORREF* colorRef, int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual ErrorResult GetRgbBytes(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, int paletteCount = 0,
                                  const RGBQUAD* palette = nullptr) const;
  virtual ErrorResult GetRgbInts(int* r, int* g, int* b, int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual ErrorResult GetPacked(std::uint32_t* packed, int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  // Bytes B, G, R, alpha.
  virtual ErrorResult StoreBgra(std::uint8_t* bgra, int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual ErrorResult GetRgba(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* alpha,
                              int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual ErrorResult GetRgbaInts(int* r, int* g, int* b, int* alpha, int paletteCount = 0,
                                  const RGBQUAD* palette = nullptr) const;
  // The low byte of the index.
  virtual ErrorResult StoreIndex(std::uint8_t* index, int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual ErrorResult GetIndex(int* index, int paletteCount = 0, const RGBQUAD* palette = nullptr) const;
  virtual ErrorResult GetIndexAlphaBytes(std::uint8_t* index, std::uint8_t* alpha, int paletteCount = 0,
                                         const RGBQUAD* palette = nullptr) const;
  // The remembered index while it still names an entry of exactly this
  // colour, else the nearest entry's.
  virtual ErrorResult GetIndexAlpha(int* index, int* alpha, int paletteCount = 0,
                                    const RGBQUAD* palette = nullptr) const;
  // Grey is (77 R + 151 G + 28 B) >> 8; no palette is involved.
  virtual ErrorResult StoreGrey(std::uint8_t* grey) const;
  virtual ErrorResult GetGrey(int* grey) const;
  // Byte 0 grey, byte 1 alpha.
  virtual ErrorResult StoreGreyAlpha(std::uint8_t* greyAlpha) const;
  virtual ErrorResult GetGreyAlpha(std::uint8_t* grey, std::uint8_t* alpha) const;
  virtual ErrorResult GetGreyAlphaInts(int* grey, int* alpha) const;

  // Tolerance 0..200 (200 accepts everything but in mode 4). Modes: 0 always,
  // 1 each of R, G, B, 2 hue and saturation, 3 luminance, 4 both transparent
  // or both not, 5 alpha, 6 hue (without wrap-around).
  virtual bool IsSimilar(int mode, int tolerance, const Color& other) const;
  // Modes 0..6; any other value keeps the current one.
  virtual void SetSimilarityMode(int mode);
  // As IsSimilar, but judged by the mode chosen with SetSimilarityMode
  // (`mode` only decides the early answers) and without looking at whether
  // the colours are set.
  virtual bool IsSimilarFast(int mode, int tolerance, const Color& other) const;

private:
  using SimilarityTest = bool (Color::*)(int tolerance, const Color& other) const;

  bool SimilarAlways(int tolerance, const Color& other) const;
  bool SimilarRgb(int tolerance, const Color& other) const;
  bool SimilarHueSaturation(int tolerance, const Color& other) const;
  bool SimilarLuminance(int tolerance, const Color& other) const;
  bool SimilarTransparency(int tolerance, const Color& other) const;
  bool SimilarAlpha(int tolerance, const Color& other) const;
  bool SimilarHue(int tolerance, const Color& other) const;
  static SimilarityTest TestForMode(int mode);
  // Hue and saturation bytes of the stored colour.
  void GetHueSaturation(int* hue, int* saturation) const;

  bool set_ = false;
  bool hasIndex_ = false;
  std::int32_t r_ = 0;
  std::int32_t g_ = 0;
  std::int32_t b_ = 0;
  std::int32_t alpha_ = 0;
  std::int32_t index_ = 0;
  SimilarityTest similar_;
};
