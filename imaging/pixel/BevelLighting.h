// Bevel lighting: shades a picture as if it were embossed by a height field.
// Each pixel's surface normal comes from the 3 x 3 neighbourhood of a Grey8
// height image; a directional light gives a diffuse term, a gloss table a
// specular term tinted by the highlight colour, and the picture's own value,
// scaled by the brightness, is what the light falls on. An optional Grey8
// mask limits and blends the effect per pixel.
//
// Grey pictures (Grey8, GreyAlpha16) take the grey model, which reads the
// intensity; colour pictures (Bgr24, Bgra32) take the colour model, which
// reads the strength and lights each channel with its byte of the highlight
// colour. Alpha is never written.
//
// The shading is integer arithmetic with 8-bit fixed-point factors; only the
// normal's length and the colour model's strength products are doubles. The
// SIMD rows give the same bytes as the plain ones.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "platform/base/WinTypes.h"

#include <cstdint>

class Image;
class ProgressContext;

struct BevelParams {
  BevelParams();
  void SetDefaults();

  // Where the light comes from, clockwise from the top of the image in
  // degrees: 0 top, 90 right, 180 bottom, 270 left.
  int azimuth;
  // Height of the light above the surface in degrees, 90 straight overhead.
  int elevation;
  // 0x00BBGGRR. The grey model uses its luma, the colour model each byte.
  std::uint32_t highlightColor;
  // Light strength of the grey model, percent 1..100 (held to that range).
  int intensity;
  // Scales the picture's own value before lighting, percent -100..100 (held
  // to that range); 0 keeps it.
  int brightness;
  // Relief scale 1..: the normal's z is 1530 / size, so a larger size tilts
  // the normals more for the same slope. Values below 1 count as 1.
  int size;
  // Specular exponent 0.8 x gloss of the gloss table, 0..100 (clamped).
  int gloss;
  // Carried for the frame command; no operation reads it.
  int reserved;
  // Relief multiplier of the colour model: scales the height gradients.
  double strength;
};

// The specular table of a gloss value clamped to 0..100: entry i is
// pow(i / 256, 0.8 x gloss) x 255.9 rounded, so gloss 0 gives 256 everywhere.
// Each table is built once, on its first request, and is safe to ask for from
// several threads at once; it lives until the process ends.
const int* GetGlossTable(int gloss);

// Lights `source` into `destination` through the height image.
// - source: Grey8 or GreyAlpha16 (grey model), Bgr24 or Bgra32 (colour model);
//   any other visible format fails with 101.
// - height: Grey8, at least two pixels wider and higher than the area's right
//   and bottom edges; source pixel (x, y) takes its height at (x + 1, y + 1),
//   the border supplying the neighbours of edge pixels. Else 101.
// - mask: null or an image without pixels for none; otherwise Grey8 covering
//   the area (else 101). A mask byte of 0 leaves the destination pixel as it
//   was, 255 writes the lit value, others blend lit and source values.
// - destination: the source's visible format and size (else 101); pixels that
//   are skipped keep what it held, so callers pass a copy of the source.
//   GreyAlpha16 and Bgra32 pixels with alpha 0 are skipped.
// - margin: pixels closer than this to the source's edges are shaded flat.
// - rect: the area, clipped to the source; null for the whole source.
// 0, 101, or 100 when the progress context cancels (rows done stay done).
ErrorResult ApplyBevel(ProgressContext* progress, const BevelParams& params, Image& source, Image& height, Image* mask,
                       Image& destination, int margin, const RECT* rect);

// The model routines behind ApplyBevel, with the same arguments and checks
// (each also fails with 101 for a source of another format). The grey pair
// answers a plain code: 0, 100 or 101.
int ApplyBevelGrey8(ProgressContext* progress, const BevelParams& params, Image& source, Image& height, Image* mask,
                    Image& destination, int margin, const RECT* rect);
int ApplyBevelGreyAlpha16(ProgressContext* progress, const BevelParams& params, Image& source, Image& height,
                          Image* mask, Image& destination, int margin, const RECT* rect);
ErrorResult ApplyBevelBgr24(ProgressContext* progress, const BevelParams& params, Image& source, Image& height,
                            Image* mask, Image& destination, int margin, const RECT* rect);
ErrorResult ApplyBevelBgra32(ProgressContext* progress, const BevelParams& params, Image& source, Image& height,
                             Image* mask, Image& destination, int margin, const RECT* rect);
