/*
 * Holds one colour as plain integer components plus an optional palette index, and funnels the
 * many pixel formats through a few central methods. The direct-colour and grey setters end in
 * SetRgba and the index setters in SetIndexAlpha; reading goes through GetRgba, GetIndexAlpha or
 * GetGreyAlpha. Two flags carry the state between them: set_ says the components are valid,
 * hasIndex_ that index_ is, and either can hold without the other. The similarity tests read the
 * stored components directly, without a palette, and are reached through a member pointer chosen
 * by mode.
 */
#include "imaging/core/Color.h"

#include "imaging/core/ColorSpace.h"
#include "imaging/core/PixelFormat.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool UsesPalette(int count, const RGBQUAD* palette)
{
  return palette && count > 0;
}

bool InPalette(int index, int count)
{
  return index >= 0 && index < count;
}

// Callers check UsesPalette first and then use the answer as a subscript without testing it, so
// the palette must have at least one entry.
int Nearest(int r, int g, int b, int count, const RGBQUAD* palette)
{
  return FindNearestPaletteColor(r, g, b, palette, count, sizeof(RGBQUAD), nullptr);
}

// Keeps the low eight bits rather than clamping: a stored 256 reads back as 0, and -1 as 255.
std::uint8_t LowByte(int v)
{
  return static_cast<std::uint8_t>(v);
}

ErrorResult Unreadable()
{
  return ErrorResult(kErrInvalidArgument);
}

// A getter that looked at the core getter's result hands on a fresh handle:
// the look must not count as the caller's, so that a failure the caller
// ignores is still thrown.
ErrorResult PassOn(const ErrorResult& result)
{
  return result;
}

// The tolerance 0..200 on the byte scale.
int ByteTolerance(int tolerance)
{
  // Multiplies before dividing to keep precision: tolerance 10 gives 2550 / 200 = 12, and 200
  // gives the full 255.
  return tolerance * 255 / 200;
}

int Grey(int r, int g, int b)
{
  // The weights add up to 256, so a grey maps to itself: 255 gives 255 * 256 >> 8 = 255. Pure red
  // gives 19635 >> 8 = 76.
  return (77 * r + 151 * g + 28 * b) >> 8;
}

} // namespace

// similar_ has no default initializer in the class, so each constructor that builds a colour from
// scratch must set it; IsSimilarFast calls through it without a null test.
Color::Color() : similar_(&Color::SimilarRgb) {}

Color::Color(COLORREF colorRef, int paletteCount, const RGBQUAD* palette) : similar_(&Color::SimilarRgb)
{
  // While the base constructor runs, the virtual SetRgba reached from here is still this class's
  // own, so an override in a derived class takes no part.
  Color::SetColorRef(colorRef, paletteCount, palette);
}

Color::Color(int r, int g, int b, int alpha, int paletteCount, const RGBQUAD* palette) : similar_(&Color::SimilarRgb)
{
  Color::SetRgba(r, g, b, alpha, paletteCount, palette);
}

Color::~Color() = default;

void Color::SetBgrBytes(const std::uint8_t* bgr, int paletteCount, const RGBQUAD* palette)
{
  SetRgba(bgr[2], bgr[1], bgr[0], 255, paletteCount, palette);
}

void Color::SetBgrPixel(const std::uint8_t* bgr, int paletteCount, const RGBQUAD* palette)
{
  SetBgrBytes(bgr, paletteCount, palette);
}

void Color::SetColorRef(COLORREF colorRef, int paletteCount, const RGBQUAD* palette)
{
  // The top byte of the colour reference is ignored; alpha becomes 255.
  SetRgba(GetRValue(colorRef), GetGValue(colorRef), GetBValue(colorRef), 255, paletteCount, palette);
}

void Color::SetRgb(int r, int g, int b, int paletteCount, const RGBQUAD* palette)
{
  SetRgba(r, g, b, 255, paletteCount, palette);
}

void Color::SetBgraBytes(const std::uint8_t* bgra, int paletteCount, const RGBQUAD* palette)
{
  SetRgba(bgra[2], bgra[1], bgra[0], bgra[3], paletteCount, palette);
}

void Color::SetPacked(std::uint32_t packed, int paletteCount, const RGBQUAD* palette)
{
  // Each masked part fits a byte; the alpha needs no mask because shifting an unsigned value right
  // by 24 leaves only its top byte.
  SetRgba(static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
          static_cast<int>((packed >> 16) & 0xFF), static_cast<int>(packed >> 24), paletteCount, palette);
}

void Color::SetBgraPixel(const std::uint8_t* bgra, int paletteCount, const RGBQUAD* palette)
{
  SetBgraBytes(bgra, paletteCount, palette);
}

// With a palette the entry's colour replaces the requested one, which is then lost. Without one
// the components are kept as given, even outside 0..255. Alpha is never matched against the
// palette.
void Color::SetRgba(int r, int g, int b, int alpha, int paletteCount, const RGBQUAD* palette)
{
  if (UsesPalette(paletteCount, palette)) {
    const int index = Nearest(r, g, b, paletteCount, palette);
    r_ = palette[index].rgbRed;
    g_ = palette[index].rgbGreen;
    b_ = palette[index].rgbBlue;
    index_ = index;
    hasIndex_ = true;
  } else {
    r_ = r;
    g_ = g;
    b_ = b;
    // index_ keeps its old value here; clearing the flag is what stops the getters from using an
    // index that belongs to an earlier colour.
    hasIndex_ = false;
  }
  alpha_ = alpha;
  set_ = true;
}

void Color::SetIndex(int index, int paletteCount, const RGBQUAD* palette)
{
  SetIndexAlpha(index, 255, paletteCount, palette);
}

// An index without a matching palette entry is still useful: after SetIndex(5) alone, GetIndex
// answers 5, and GetRgba given a 16-entry palette reads entry 5, while a 4-entry palette makes it
// fail.
void Color::SetIndexAlpha(int index, int alpha, int paletteCount, const RGBQUAD* palette)
{
  index_ = index;
  hasIndex_ = true;
  if (UsesPalette(paletteCount, palette) && InPalette(index, paletteCount)) {
    r_ = palette[index].rgbRed;
    g_ = palette[index].rgbGreen;
    b_ = palette[index].rgbBlue;
    set_ = true;
  } else {
    // The components of an earlier colour stay in place, so this flag must drop or they would be
    // read as the colour of the new index.
    set_ = false;
  }
  alpha_ = alpha;
}

void Color::SetGreyByte(const std::uint8_t* grey)
{
  SetRgba(*grey, *grey, *grey, 255);
}

void Color::SetGrey(int grey)
{
  SetRgba(grey, grey, grey, 255);
}

void Color::SetGreyAlphaBytes(const std::uint8_t* greyAlpha)
{
  SetRgba(greyAlpha[0], greyAlpha[0], greyAlpha[0], greyAlpha[1]);
}

void Color::SetGreyAlphaPixel(const std::uint8_t* greyAlpha)
{
  SetGreyAlphaBytes(greyAlpha);
}

void Color::SetGreyAlpha(int grey, int alpha)
{
  SetRgba(grey, grey, grey, alpha);
}

void Color::SetAlpha(int alpha)
{
  // Leaves set_ alone, so giving an alpha to an unset colour does not make it readable.
  alpha_ = alpha;
}

void Color::Assign(const Color& other)
{
  // similar_ is the one field left out; the defaulted copy assignment copies it too.
  set_ = other.set_;
  hasIndex_ = other.hasIndex_;
  r_ = other.r_;
  g_ = other.g_;
  b_ = other.b_;
  alpha_ = other.alpha_;
  index_ = other.index_;
}

int Color::GetR(int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t r = 0;
  // Outputs that are not wanted go in as null. A byte is never negative, so -1 cannot be mistaken
  // for a component.
  return GetRgba(&r, nullptr, nullptr, nullptr, paletteCount, palette).Is(0) ? r : -1;
}

int Color::GetG(int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t g = 0;
  return GetRgba(nullptr, &g, nullptr, nullptr, paletteCount, palette).Is(0) ? g : -1;
}

int Color::GetB(int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t b = 0;
  return GetRgba(nullptr, nullptr, &b, nullptr, paletteCount, palette).Is(0) ? b : -1;
}

int Color::GetA(int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t a = 0;
  return GetRgba(nullptr, nullptr, nullptr, &a, paletteCount, palette).Is(0) ? a : -1;
}

ErrorResult Color::StoreBgr(std::uint8_t* bgr, int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t r = 0, g = 0, b = 0;
  ErrorResult result = GetRgba(&r, &g, &b, nullptr, paletteCount, palette);
  if (result.Is(0)) {
    bgr[0] = b;
    bgr[1] = g;
    bgr[2] = r;
  }
  return PassOn(result);
}

ErrorResult Color::GetColorRef(COLORREF* colorRef, int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t r = 0, g = 0, b = 0;
  ErrorResult result = GetRgba(&r, &g, &b, nullptr, paletteCount, palette);
  if (result.Is(0))
    *colorRef = RGB(r, g, b);
  return PassOn(result);
}

ErrorResult Color::GetRgbBytes(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, int paletteCount,
                               const RGBQUAD* palette) const
{
  // The result is returned without being looked at, so it needs no PassOn.
  return GetRgba(r, g, b, nullptr, paletteCount, palette);
}

ErrorResult Color::GetRgbInts(int* r, int* g, int* b, int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t rb = 0, gb = 0, bb = 0;
  ErrorResult result = GetRgba(&rb, &gb, &bb, nullptr, paletteCount, palette);
  if (result.Is(0)) {
    *r = rb;
    *g = gb;
    *b = bb;
  }
  return PassOn(result);
}

ErrorResult Color::GetPacked(std::uint32_t* packed, int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  ErrorResult result = GetRgba(&r, &g, &b, &a, paletteCount, palette);
  if (result.Is(0))
    *packed = RGB(r, g, b) | (static_cast<std::uint32_t>(a) << 24);
  // The alpha is widened to unsigned before the shift, so values of 128 and above do not run into
  // a sign bit.
  return PassOn(result);
}

ErrorResult Color::StoreBgra(std::uint8_t* bgra, int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  ErrorResult result = GetRgba(&r, &g, &b, &a, paletteCount, palette);
  if (result.Is(0)) {
    bgra[0] = b;
    bgra[1] = g;
    bgra[2] = r;
    bgra[3] = a;
  }
  return PassOn(result);
}

// A set colour is matched to the palette again on every call, since the palette may differ from
// the one it was set with; the remembered index serves only when there are no valid components.
// The outputs are written after the last failure exit, which is why a failure leaves them
// untouched.
ErrorResult Color::GetRgba(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::uint8_t* alpha, int paletteCount,
                           const RGBQUAD* palette) const
{
  int cr, cg, cb;
  if (UsesPalette(paletteCount, palette)) {
    int index;
    if (set_)
      index = Nearest(r_, g_, b_, paletteCount, palette);
    else if (hasIndex_ && InPalette(index_, paletteCount))
      index = index_;
    else
      return Unreadable();
    cr = palette[index].rgbRed;
    cg = palette[index].rgbGreen;
    cb = palette[index].rgbBlue;
  } else if (set_) {
    cr = r_;
    cg = g_;
    cb = b_;
  } else {
    return Unreadable();
  }
  if (r)
    *r = LowByte(cr);
  if (g)
    *g = LowByte(cg);
  if (b)
    *b = LowByte(cb);
  if (alpha)
    *alpha = LowByte(alpha_);
  return ErrorResult();
}

ErrorResult Color::GetRgbaInts(int* r, int* g, int* b, int* alpha, int paletteCount, const RGBQUAD* palette) const
{
  std::uint8_t rb = 0, gb = 0, bb = 0, ab = 0;
  ErrorResult result = GetRgba(&rb, &gb, &bb, &ab, paletteCount, palette);
  if (result.Is(0)) {
    *r = rb;
    *g = gb;
    *b = bb;
    *alpha = ab;
  }
  return PassOn(result);
}

ErrorResult Color::StoreIndex(std::uint8_t* index, int paletteCount, const RGBQUAD* palette) const
{
  int i = 0, a = 0;
  ErrorResult result = GetIndexAlpha(&i, &a, paletteCount, palette);
  // Indexes above 255 wrap: 300 is stored as 44.
  if (result.Is(0))
    *index = LowByte(i);
  return PassOn(result);
}

ErrorResult Color::GetIndex(int* index, int paletteCount, const RGBQUAD* palette) const
{
  int a = 0;
  return GetIndexAlpha(index, &a, paletteCount, palette);
}

ErrorResult Color::GetIndexAlphaBytes(std::uint8_t* index, std::uint8_t* alpha, int paletteCount,
                                      const RGBQUAD* palette) const
{
  int i = 0, a = 0;
  ErrorResult result = GetIndexAlpha(&i, &a, paletteCount, palette);
  if (result.Is(0)) {
    *index = LowByte(i);
    *alpha = LowByte(a);
  }
  return PassOn(result);
}

// Without a palette, or with only an index held, the remembered index is returned as it is, with
// no range check against the palette. A colour set from components without a palette has no index,
// so it needs a palette here.
ErrorResult Color::GetIndexAlpha(int* index, int* alpha, int paletteCount, const RGBQUAD* palette) const
{
  int found;
  if (UsesPalette(paletteCount, palette) && set_) {
    // Keeping the remembered index matters where a palette repeats a colour:
    // the search would always answer the first of the equal entries.
    const bool indexStillFits = hasIndex_ && InPalette(index_, paletteCount) && palette[index_].rgbRed == r_ &&
                                palette[index_].rgbGreen == g_ && palette[index_].rgbBlue == b_;
    found = indexStillFits ? index_ : Nearest(r_, g_, b_, paletteCount, palette);
  } else if (hasIndex_) {
    found = index_;
  } else {
    return Unreadable();
  }
  if (index)
    *index = found;
  if (alpha)
    *alpha = alpha_;
  return ErrorResult();
}

ErrorResult Color::StoreGrey(std::uint8_t* grey) const
{
  std::uint8_t g = 0, a = 0;
  ErrorResult result = GetGreyAlpha(&g, &a);
  if (result.Is(0))
    *grey = g;
  return PassOn(result);
}

ErrorResult Color::GetGrey(int* grey) const
{
  std::uint8_t g = 0, a = 0;
  ErrorResult result = GetGreyAlpha(&g, &a);
  if (result.Is(0))
    *grey = g;
  return PassOn(result);
}

ErrorResult Color::StoreGreyAlpha(std::uint8_t* greyAlpha) const
{
  return GetGreyAlpha(&greyAlpha[0], &greyAlpha[1]);
}

// Works from the stored components alone, so a colour that holds just an index fails even though
// GetRgba could read it through a palette.
ErrorResult Color::GetGreyAlpha(std::uint8_t* grey, std::uint8_t* alpha) const
{
  if (!set_)
    return Unreadable();
  if (grey)
    *grey = LowByte(Grey(r_, g_, b_));
  if (alpha)
    *alpha = LowByte(alpha_);
  return ErrorResult();
}

ErrorResult Color::GetGreyAlphaInts(int* grey, int* alpha) const
{
  std::uint8_t g = 0, a = 0;
  ErrorResult result = GetGreyAlpha(&g, &a);
  if (result.Is(0)) {
    *grey = g;
    *alpha = a;
  }
  return PassOn(result);
}

bool Color::IsSimilar(int mode, int tolerance, const Color& other) const
{
  // Comes before the check for unset colours, so these cases answer true even when neither colour
  // is set.
  if (mode == 0 || (tolerance >= 200 && mode != 4))
    return true;
  if (!set_ || !other.set_)
    return false;
  // Two fully transparent colours match whatever their components are. If just one is transparent
  // they differ, except in mode 5, which compares the alphas by tolerance.
  if (alpha_ == 0 && other.alpha_ == 0)
    return true;
  if (mode != 5 && (alpha_ == 0 || other.alpha_ == 0))
    return false;
  // TestForMode answers null for unknown modes, and calling through a null member pointer is
  // undefined, so they must be turned away first.
  if (mode < 1 || mode > 6)
    return false;
  return (this->*TestForMode(mode))(tolerance, other);
}

void Color::SetSimilarityMode(int mode)
{
  // An unknown mode yields null and is dropped, which keeps similar_ callable at all times.
  if (SimilarityTest test = TestForMode(mode))
    similar_ = test;
}

bool Color::IsSimilarFast(int mode, int tolerance, const Color& other) const
{
  if (mode == 0 || (tolerance >= 200 && mode != 4))
    return true;
  if (alpha_ == 0 && other.alpha_ == 0)
    return true;
  if (mode != 5 && (alpha_ == 0 || other.alpha_ == 0))
    return false;
  return (this->*similar_)(tolerance, other);
}

Color::SimilarityTest Color::TestForMode(int mode)
{
  switch (mode) {
  case 0:
    return &Color::SimilarAlways;
  case 1:
    return &Color::SimilarRgb;
  case 2:
    return &Color::SimilarHueSaturation;
  case 3:
    return &Color::SimilarLuminance;
  case 4:
    return &Color::SimilarTransparency;
  case 5:
    return &Color::SimilarAlpha;
  case 6:
    return &Color::SimilarHue;
  default:
    return nullptr;
  }
}

void Color::GetHueSaturation(int* hue, int* saturation) const
{
  // Components are stored unclamped; the model is only defined on bytes.
  int lightness;
  // The lightness is required by the call but not used. Because of the clamping, a red of 300
  // counts as 255 here, while SimilarRgb still sees the two as 45 apart.
  RgbToHls(std::clamp(r_, 0, 255), std::clamp(g_, 0, 255), std::clamp(b_, 0, 255), *hue, *saturation, lightness);
}

bool Color::SimilarAlways(int, const Color&) const
{
  return true;
}

bool Color::SimilarRgb(int tolerance, const Color& other) const
{
  const int e = ByteTolerance(tolerance);
  return std::abs(r_ - other.r_) <= e && std::abs(g_ - other.g_) <= e && std::abs(b_ - other.b_) <= e;
}

bool Color::SimilarHueSaturation(int tolerance, const Color& other) const
{
  int hue, saturation, otherHue, otherSaturation;
  GetHueSaturation(&hue, &saturation);
  other.GetHueSaturation(&otherHue, &otherSaturation);
  // Hue bytes lie on a circle of 255 steps (0 and 255 are both red); measure
  // the shorter way round, and let the full tolerance reach half the circle.
  const int apart = std::abs(hue - otherHue) % 255;
  // Hues 5 and 250 are 245 apart one way and 10 the other, so 10 counts. Tolerance 16 allows 16 *
  // 255 / 400 = 10 and accepts them; tolerance 10 allows 6 and does not.
  const int hueDistance = std::min(apart, 255 - apart);
  return hueDistance <= tolerance * 255 / 400 && std::abs(saturation - otherSaturation) <= ByteTolerance(tolerance);
}

bool Color::SimilarLuminance(int tolerance, const Color& other) const
{
  const int luminance = 30 * r_ + 59 * g_ + 11 * b_;
  const int otherLuminance = 30 * other.r_ + 59 * other.g_ + 11 * other.b_;
  // The weights add up to 100, so both sides are on a scale of 100 per grey level. Tolerance 10
  // allows 1275, or 12.75 levels, finer than the 12 ByteTolerance would give.
  return std::abs(luminance - otherLuminance) <= tolerance * 255 / 2;
}

bool Color::SimilarTransparency(int, const Color&) const
{
  // The callers have already answered when either alpha is 0, provided their mode is not 5, so
  // looking at this colour's alpha is enough.
  return alpha_ > 0;
}

bool Color::SimilarAlpha(int tolerance, const Color& other) const
{
  return std::abs(alpha_ - other.alpha_) <= ByteTolerance(tolerance);
}

bool Color::SimilarHue(int tolerance, const Color& other) const
{
  int hue, saturation, otherHue, otherSaturation;
  GetHueSaturation(&hue, &saturation);
  other.GetHueSaturation(&otherHue, &otherSaturation);
  const int e = ByteTolerance(tolerance);
  // Measured along a straight line, so hues 5 and 250 are 245 apart here although
  // SimilarHueSaturation puts them at 10. Saturation is ignored, and a grey, whose hue is 0,
  // compares like a red.
  const int difference = otherHue - hue;
  return difference >= -e && difference <= e;
}
