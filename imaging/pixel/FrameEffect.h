// The pixel kernels of the frame effect: a band of a given width around a
// picture, its outer and inner corners rounded by a roundness percentage.
//
// - The styled frame is a band of the frame colour (optionally textured) with
//   a hole for the picture and a ridge as its height: highest in the middle of
//   the band, zero at both edges.
// - The bevel frame has no band of its own: the whole picture becomes a
//   plateau whose border slopes from full height at the band's inner edge to
//   zero at its outer edge.
//
// The mask builders write three 8-bit masks in one pass: the frame coverage
// (255 where the band covers a pixel, anti-aliased at its edges), the height
// profile that the bevel lighting raises, and the inner half (styled: the
// picture and the band's inner half; bevel: the coverage again). The texture
// helpers recolour a texture with the frame colour and let the band's
// brightness shape its height.
#pragma once

#include "imaging/core/ErrorResult.h"

#include <cstdint>

class AffineMatrix;
class Image;
class ProgressContext;

// Masks are images whose visible format has 8 bits per pixel (Grey8 storage
// or a one-channel view, such as a Bgra32 image's alpha). All three are
// addressed with the first mask's size W x H; the other two must be at least
// as large, else 101. The frame width is held to 0..min(W, H) / 2, so a band
// never overlaps itself; roundness (percent) to 0..100. A width of 0 makes
// the whole height mask 0: there is no band to raise.
// Success, 101, or 100 when the progress context cancels: rows already
// written stay written, the rest keep what they held.
ErrorResult BuildStyledFrameMasks(ProgressContext* progress, Image& coverage, Image& height, Image& innerHalf,
                                  int frameWidth, int roundness);
ErrorResult BuildBevelFrameMasks(ProgressContext* progress, Image& coverage, Image& height, Image& innerHalf,
                                 int frameWidth, int roundness);

// The coverage of a pixel whose centre lies at offsets a and b from a curved
// or from two straight edges, positive outside the band. A straight edge
// gives at most 128 unless both offsets are beyond -0.5, so the outermost
// ring of a band is half covered.
std::uint8_t CurveEdgeCoverage(double a, double b);
std::uint8_t StraightEdgeCoverage(double a, double b);

// YIQ in 8.8 fixed point from R, G, B bytes, and back with each byte clamped.
struct YiqColor {
  int y;
  int i;
  int q;
};
struct RgbColor {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
};
YiqColor RgbToYiq(int r, int g, int b);
RgbColor YiqToRgb(int y, int i, int q);

// Prepares a texture for the band. With keepColors the destination shares a
// Bgr24 or Bgra32 texture's pixels, or becomes a Bgr24 (Bgra32 for grey with
// alpha) copy of a grey or indexed one; other formats leave it as it was.
// Without it the destination becomes a new Bgr24 image (Bgra32 with the
// texture's alpha when the texture has alpha) that keeps the texture's relief
// (brightness about its mean) and takes hue, saturation and mean brightness
// from frameColor (0x00BBGGRR); a premultiplied or indexed-with-alpha texture
// gets its alpha copied and its colour left unwritten. A texture without
// pixels changes nothing. The texture's view is put back before returning.
// Failures (no memory, a view the texture cannot take) are thrown as
// CBException.
void TintTexture(Image& destination, Image& texture, std::uint32_t frameColor, bool keepColors);

// Makes the height mask follow the brightness of the band layer: each byte m
// becomes m + (l - M) x m x k / 65536, clamped, where l is the layer pixel's
// luma, M the layer's mean luma and k the strength (held to 0..1) x 255.9.
// Brighter parts rise, darker parts sink, in proportion to the height. A
// premultiplied or indexed-with-alpha layer (or one without pixels) changes
// nothing. The mask must have 8 bits per pixel and cover the layer, else 101.
// The layer's view is put back before returning.
ErrorResult ModulateByLuminance(Image& mask, Image& layer, double strength);

// Paints the texture over the whole target through the drawing canvas with an
// image brush: bilinear, repeating in every direction, through the transform
// when one is given, at opacity 0..255 (held to that range). 0, or the code of
// a canvas step that failed (102 when no brush could be made).
int PaintTexture(Image& target, Image& texture, const AffineMatrix* transform, int opacity);
