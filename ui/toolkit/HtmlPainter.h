// Paints what the HTML-like drawer decorates with: solid, gradient and
// generated backgrounds, borders, rule lines, and images with their effects
// (mask colour, grey, darker, lighter, hard and soft drop shadows).
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "ui/toolkit/PackedDib.h"

#include <cstdint>

// Image effect flags.
constexpr int kHtmlEffectGrey = 1;
constexpr int kHtmlEffectDarker = 2;
constexpr int kHtmlEffectLighter = 4;
constexpr int kHtmlEffectFill = 8;
constexpr int kHtmlEffectHardShadow = 0x100;
constexpr int kHtmlEffectSoftShadow = 0x200;
constexpr int kHtmlEffectShadows = kHtmlEffectHardShadow | kHtmlEffectSoftShadow;
constexpr int kHtmlEffectInvert = 0x8000;

class HtmlPainter {
public:
  HtmlPainter() = default;
  virtual ~HtmlPainter() = default;

  // Effects -1 paints nothing, 1 to 6 gradients, 7 to 15 generated textures,
  // anything else a solid fill of `color`. An empty rectangle paints nothing.
  void FillBackground(HDC dc, int effect, const RECT& rect, COLORREF color, COLORREF middle, COLORREF end,
                      int noiseAmplitude);
  // 64 bands from `from` to `to`, left to right or top to bottom.
  void DrawGradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to, bool horizontal);
  // Into the painter's canvas; false when the size is out of range.
  bool RenderTexture(int width, int height, int effect, int noiseAmplitude, COLORREF color, COLORREF middle,
                     COLORREF end);
  PackedDib& Canvas() { return m_canvas; }

  void DrawBorder(HDC dc, const RECT& rect, COLORREF light, COLORREF dark, int style, int width);
  void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color, int style, int width);

  void DrawBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, bool mask, COLORREF maskColor,
                  int effects, bool shadowBox, int dx, int dy, int blurWidth, int blurHeight, COLORREF shadowGrey);
  void DrawIcon(HDC dc, int x, int y, int width, int height, HICON icon, int effects, bool shadowBox, int dx, int dy,
                int blurWidth, int blurHeight, COLORREF shadowGrey);
  // A new 32-bit bitmap of the given size the caller deletes; null when the
  // size is out of range.
  HBITMAP ApplyEffects(HBITMAP bitmap, int width, int height, int flags, bool mask, COLORREF maskColor,
                       COLORREF fillColor);
  void DrawShadow(HDC dc, int x, int y, int width, int height, HBITMAP silhouette, bool soft, int blurWidth,
                  int blurHeight);
  void TileBitmap(HDC dc, int x, int y, int width, int height, HDC source, int bitmapWidth, int bitmapHeight);

  // Textures take their noise from this seed on every rendering, so that one
  // text paints the same picture each time.
  void SetNoiseSeed(std::uint32_t seed) { m_noiseSeed = seed; }

private:
  PackedDib m_canvas;
  std::uint32_t m_noiseSeed = 1;
};
