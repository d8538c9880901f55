#include "imaging/pixel/FrameEffect.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Edge coverage

namespace {

// Offsets come from geometry that is finite by construction; a value that is
// not a number still gives a byte rather than undefined behaviour.
std::uint8_t CoverageByte(double v)
{
  if (!(v > 0))
    return 0;
  return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

} // namespace

std::uint8_t CurveEdgeCoverage(double a, double b)
{
  if (a >= 0.5 && b >= 0.5)
    return 0;
  if (a <= -0.5 || b <= -0.5)
    return 255;
  return CoverageByte((0.5 - std::min(a, 0.5)) * (0.5 - std::min(b, 0.5)) * 255);
}

std::uint8_t StraightEdgeCoverage(double a, double b)
{
  if (a >= 0.5 && b >= 0.5)
    return 0;
  if (a < -0.5 && b < -0.5)
    return 255;
  return CoverageByte((0.5 - std::clamp(a, -0.5, 0.5)) * (0.5 - std::clamp(b, -0.5, 0.5)) * 128);
}

// ---------------------------------------------------------------------------
// Mask builders

namespace {

// Slightly below pi / 2, so that the profiles reach 0 exactly at their ends.
constexpr double kQuarterTurn = 1.57079632675;

// The ridge of the styled frame: 0 at both edges of the band, 255 midway.
int RidgeHeight(double t)
{
  const double u = 2 * t - 1;
  return static_cast<int>(255 * std::cos(u * u * kQuarterTurn) + 0.5);
}

// The shoulder of the bevel frame: 255 at the inner edge, 0 at the outer.
int ShoulderHeight(double t)
{
  return static_cast<int>(255 * std::cos(t * t * kQuarterTurn) + 0.5);
}

// Everything in pixel-centre coordinates folded into the quadrant right of
// and below the centre: O the outer edge, I the inner (picture) edge, M the
// band's mid-line; r the corner radii, c the corner ellipses' centres.
struct FrameGeometry {
  double centreX, centreY;
  double hwO, hhO, hwI, hhI, hwM, hhM;
  double band;
  double rxO, ryO, rxI, ryI;
  double cxO, cyO, cxI, cyI;
};

FrameGeometry MakeGeometry(int width, int height, int frameWidth, int roundness)
{
  // A band of more than half the shorter side would turn the inner rectangle
  // inside out; held there, the picture shrinks to a line or a point.
  const int a = std::clamp(frameWidth, 0, std::min(width, height) / 2);
  const double r = std::clamp(roundness, 0, 100);

  FrameGeometry g{};
  g.centreX = (width - 1) / 2.0;
  g.centreY = (height - 1) / 2.0;
  g.hwO = width / 2.0;
  g.hhO = height / 2.0;
  g.hwI = (width - 2.0 * a) / 2.0;
  g.hhI = (height - 2.0 * a) / 2.0;
  g.band = g.hwO - g.hwI;
  g.hwM = (g.hwO + g.hwI) / 2;
  g.hhM = (g.hhO + g.hhI) / 2;

  const double outer = std::max(r * g.hwO * 0.01, r * g.hhO * 0.01);
  g.rxO = std::min(g.hwO, outer);
  g.ryO = std::min(g.hhO, outer);
  const double inner = std::max(r * g.hwI * 0.01, r * g.hhI * 0.01);
  g.rxI = std::min(g.hwI, inner);
  g.ryI = std::min(g.hhI, inner);

  g.cxO = g.hwO - g.rxO;
  g.cyO = g.hhO - g.ryO;
  g.cxI = g.hwI - g.rxI;
  g.cyI = g.hhI - g.ryI;
  return g;
}

struct MaskBytes {
  std::uint8_t coverage;
  std::uint8_t height;
  std::uint8_t innerHalf;
};

std::uint8_t Byte(int v)
{
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

template <bool Styled> std::uint8_t HeightAt(double t)
{
  return Byte(Styled ? RidgeHeight(t) : ShoulderHeight(t));
}

// Height for a pixel D along a ray of length L across the band; a band of no
// width along the ray has nothing to measure and stays at 0.
template <bool Styled> std::uint8_t HeightAlong(double distance, double length)
{
  if (!(length > 0))
    return 0;
  return HeightAt<Styled>(std::min(distance, length) / length);
}

// Where the ray from the inner corner centre along (ux, uy) leaves the outer
// corner ellipse, as the distance factor along (ux, uy): the larger root.
double RayToOuterEllipse(const FrameGeometry& g, double ux, double uy)
{
  const double px = g.cxI - g.cxO;
  const double py = g.cyI - g.cyO;
  const double rx2 = g.rxO * g.rxO;
  const double ry2 = g.ryO * g.ryO;
  const double qa = ux * ux / rx2 + uy * uy / ry2;
  const double qb = 2 * (px * ux / rx2 + py * uy / ry2);
  const double qc = px * px / rx2 + py * py / ry2 - 1;
  // A ray that only grazes the ellipse (a pixel just outside it) takes the
  // nearest point rather than the root of a negative number.
  const double discriminant = std::max(qb * qb - 4 * qa * qc, 0.0);
  return (-qb + std::sqrt(discriminant)) / (2 * qa);
}

template <bool Styled> MaskBytes StraightZone(const FrameGeometry& g, double dx, double dy)
{
  MaskBytes out{};
  if (Styled) {
    const double e1 = (dy < g.hhI ? g.hwI - dx : dx - g.hwO) - 0.5;
    const double e2 = (dx < g.hwI ? g.hhI - dy : dy - g.hhO) - 0.5;
    const double a1 = std::fabs(dx - g.hwO) <= std::fabs(e1) ? dx - g.hwO : e1;
    const double a2 = std::fabs(dy - g.hhO) <= std::fabs(e2) ? dy - g.hhO : e2;
    out.coverage = StraightEdgeCoverage(a1, a2);
    out.innerHalf = dx - g.hwM < 0 && dy - g.hhM < 0 ? 255 : 0;
  } else {
    out.coverage = out.innerHalf = StraightEdgeCoverage(dx - g.hwO, dy - g.hhO);
  }
  // A square, mitred measure across the band; a band of width 0 has none.
  if (g.band > 0)
    out.height = HeightAt<Styled>(std::clamp(std::max(dx - g.hwI, dy - g.hhI), 0.0, g.band) / g.band);
  return out;
}

// A corner pixel of the band takes the coverage of the edge it lies nearer:
// the inner corner's (the styled band stops there, anti-aliased; the bevel
// plateau goes on over the picture) or the outer edge's.
template <bool Styled>
void SetCornerCoverage(MaskBytes* out, bool nearerInner, std::uint8_t innerEdge, std::uint8_t outerEdge)
{
  if (Styled) {
    out->coverage = nearerInner ? innerEdge : outerEdge;
    out->innerHalf = nearerInner ? 255 : 0;
  } else {
    out->coverage = out->innerHalf = nearerInner ? 255 : outerEdge;
  }
}

template <bool Styled> MaskBytes CornerZone(const FrameGeometry& g, double dx, double dy)
{
  // The point E of the inner corner ellipse on the ray from its centre
  // through the pixel; an ellipse of no size is its centre.
  const double ux = dx - g.cxI;
  const double uy = dy - g.cyI;
  const double innerScale = std::sqrt(g.rxI * g.rxI * uy * uy + g.ryI * g.ryI * ux * ux);
  const double ek = innerScale > 0 ? g.rxI * g.ryI / innerScale : 0;
  const double ex = ux * ek;
  const double ey = uy * ek;
  if (ux < ex || uy < ey) {
    // Inside the inner corner: the picture. Without a band there is no
    // plateau to raise, as in the straight zone.
    if (Styled)
      return {0, 0, 255};
    return {255, static_cast<std::uint8_t>(g.band > 0 ? 255 : 0), 255};
  }
  const double dI = std::hypot(ux - ex, uy - ey);

  MaskBytes out{};
  if (dx > g.cxO && dy > g.cyO) {
    const double vx = dx - g.cxO;
    const double vy = dy - g.cyO;
    const double fk = g.rxO * g.ryO / std::sqrt(g.ryO * g.ryO * vx * vx + g.rxO * g.rxO * vy * vy);
    const double fx = vx * fk;
    const double fy = vy * fk;
    if (vx > fx + 0.5 || vy > fy + 0.5)
      return {0, 0, 0};
    const double gx = vx - fx;
    const double gy = vy - fy;
    const double dO = std::hypot(gx, gy);
    SetCornerCoverage<Styled>(&out, dI < dO, CurveEdgeCoverage(ex - ux, ey - uy), CurveEdgeCoverage(gx, gy));
    const double s = RayToOuterEllipse(g, ux, uy);
    out.height = HeightAlong<Styled>(dI, std::hypot(s * ux - ex, s * uy - ey));
    return out;
  }

  const double e = std::min(std::fabs(dx - g.hwO), std::fabs(dy - g.hhO));
  SetCornerCoverage<Styled>(&out, dI < e, CurveEdgeCoverage(ex - ux, ey - uy),
                            StraightEdgeCoverage(dx - g.hwO, dy - g.hhO));
  // Follow the ray from the inner corner centre to where it leaves the band:
  // the outer horizontal edge, the outer vertical edge, or the outer corner.
  const double k = uy / ux;
  double exitX;
  double exitY;
  const double xr = (g.hhO - g.cyI) / k;
  if (xr <= g.cxO - g.cxI) {
    exitX = xr;
    exitY = g.hhO - g.cyI;
  } else {
    const double yr = k * (g.hwO - g.cxI);
    if (yr <= g.cyO - g.cyI) {
      exitX = g.hwO - g.cxI;
      exitY = yr;
    } else {
      const double s = RayToOuterEllipse(g, ux, uy);
      exitX = s * ux;
      exitY = s * uy;
    }
  }
  out.height = HeightAlong<Styled>(dI, std::hypot(exitX - ex, exitY - ey));
  return out;
}

// A mask row held for one pass, released on every way out. A failed lock is
// thrown by its unexamined result before this object holds anything.
class MaskRow {
public:
  MaskRow(Image& image, int y, int count) : image_(image), y_(y) { image.LockRow(&row_, y, 0, count); }
  MaskRow(const MaskRow&) = delete;
  MaskRow& operator=(const MaskRow&) = delete;
  ~MaskRow() { image_.ReleaseRow(y_); }
  std::uint8_t* Row() const { return row_; }

private:
  Image& image_;
  int y_;
  std::uint8_t* row_ = nullptr;
};

bool IsByteMask(const Image& mask, int width, int height)
{
  return mask.HasPixels() && mask.GetBitsPerPixel() == 8 && mask.GetWidth() >= width && mask.GetHeight() >= height;
}

template <bool Styled>
ErrorResult BuildFrameMasks(ProgressContext* progress, Image& coverage, Image& height, Image& innerHalf, int frameWidth,
                            int roundness)
{
  const int width = coverage.GetWidth();
  const int rows = coverage.GetHeight();
  if (!IsByteMask(coverage, width, rows) || !IsByteMask(height, width, rows) || !IsByteMask(innerHalf, width, rows))
    return ErrorResult(kErrInvalidArgument);

  const FrameGeometry g = MakeGeometry(width, rows, frameWidth, roundness);
  const bool square = g.rxO == 0 || g.ryO == 0;

  ProgressContext rowProgress(progress);
  rowProgress.SetRange(rows);
  for (int y = 0; y < rows; ++y) {
    if (rowProgress.SetPosition(y) != 0)
      return ErrorResult(kErrCancelled);
    const MaskRow coverageRow(coverage, y, width);
    const MaskRow heightRow(height, y, width);
    const MaskRow innerRow(innerHalf, y, width);
    const double dy = std::fabs(y - g.centreY);
    for (int x = 0; x < width; ++x) {
      const double dx = std::fabs(x - g.centreX);
      const MaskBytes m =
          square || dx <= g.cxI || dy <= g.cyI ? StraightZone<Styled>(g, dx, dy) : CornerZone<Styled>(g, dx, dy);
      coverageRow.Row()[x] = m.coverage;
      heightRow.Row()[x] = m.height;
      innerRow.Row()[x] = m.innerHalf;
    }
  }
  return ErrorResult();
}

} // namespace

ErrorResult BuildStyledFrameMasks(ProgressContext* progress, Image& coverage, Image& height, Image& innerHalf,
                                  int frameWidth, int roundness)
{
  return BuildFrameMasks<true>(progress, coverage, height, innerHalf, frameWidth, roundness);
}

ErrorResult BuildBevelFrameMasks(ProgressContext* progress, Image& coverage, Image& height, Image& innerHalf,
                                 int frameWidth, int roundness)
{
  return BuildFrameMasks<false>(progress, coverage, height, innerHalf, frameWidth, roundness);
}

// ---------------------------------------------------------------------------
// YIQ

YiqColor RgbToYiq(int r, int g, int b)
{
  return {(77 * r + 151 * g + 28 * b) >> 8, (154 * r - 69 * g - 84 * b) >> 8, (54 * r - 133 * g + 79 * b) >> 8};
}

RgbColor YiqToRgb(int y, int i, int q)
{
  return {Byte((255 * y + 240 * i + 165 * q) >> 8), Byte((256 * y - 70 * i - 165 * q) >> 8),
          Byte((257 * y - 282 * i + 438 * q) >> 8)};
}

// ---------------------------------------------------------------------------
// Texture and luminance

namespace {

// Puts an image's format view back: explicitly on the normal way out, where a
// failure is thrown like every other, and on the way out of an exception,
// where a second failure is swallowed so the first can travel.
class SavedView {
public:
  explicit SavedView(Image& image) : image_(image), format_(image.GetViewFormat()), mode_(image.GetViewMode()) {}
  SavedView(const SavedView&) = delete;
  SavedView& operator=(const SavedView&) = delete;
  ~SavedView()
  {
    if (armed_) {
      const ErrorResult result = image_.ViewAsFormat(format_, mode_);
      (void)result.GetCode();
    }
  }
  // Views the image as `format`, thrown on failure; remembers to put it back.
  void View(std::int32_t format)
  {
    image_.ViewAsFormat(format, kViewReadOnly);
    armed_ = true;
  }
  void Restore()
  {
    if (!armed_)
      return;
    armed_ = false;
    image_.ViewAsFormat(format_, mode_);
  }

private:
  Image& image_;
  std::int32_t format_;
  std::int32_t mode_;
  bool armed_ = false;
};

// How a layer's or texture's pixels are read for their luma: the byte step
// and whether the first three bytes are B, G, R (else the first is grey).
struct LumaLayout {
  int bytes;
  bool colour;
};

// The layout the image's visible format can be read in, after viewing an
// indexed image as Bgr24; false for formats whose colour cannot be read
// (premultiplied, indexed with alpha) or an image without pixels.
bool ReadableLayout(Image& image, SavedView& view, LumaLayout* layout)
{
  switch (image.GetViewFormat()) {
  case PixelFormat::Grey8:
    *layout = {1, false};
    return true;
  case PixelFormat::GreyAlpha16:
    *layout = {2, false};
    return true;
  case PixelFormat::Bgr24:
    *layout = {3, true};
    return true;
  case PixelFormat::Bgra32:
    *layout = {4, true};
    return true;
  case PixelFormat::Indexed1:
  case PixelFormat::Indexed4:
  case PixelFormat::Indexed8:
    view.View(PixelFormat::Bgr24);
    *layout = {3, true};
    return true;
  default:
    return false;
  }
}

int LumaOf(const std::uint8_t* pixel, const LumaLayout& layout)
{
  return layout.colour ? (77 * pixel[2] + 151 * pixel[1] + 28 * pixel[0]) >> 8 : pixel[0];
}

// The mean luma over the whole image, in 64 bits so that no size overflows.
int MeanLuma(Image& image, const LumaLayout& layout)
{
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  std::int64_t sum = 0;
  for (int y = 0; y < height; ++y) {
    const MaskRow row(image, y, width);
    const std::uint8_t* pixel = row.Row();
    for (int x = 0; x < width; ++x, pixel += layout.bytes)
      sum += LumaOf(pixel, layout);
  }
  return static_cast<int>(sum / (static_cast<std::int64_t>(width) * height));
}

// Copies the alpha of a texture seen in a format with alpha into a Bgra32
// image of its size.
void CopyAlpha(Image& destination, Image& texture)
{
  const int bytes = texture.GetBitsPerPixel() / 8;
  const int width = texture.GetWidth();
  for (int y = 0; y < texture.GetHeight(); ++y) {
    const MaskRow from(texture, y, width);
    const MaskRow to(destination, y, width);
    const std::uint8_t* s = from.Row() + bytes - 1;
    std::uint8_t* d = to.Row() + 3;
    for (int x = 0; x < width; ++x, s += bytes, d += 4)
      *d = *s;
  }
}

void KeepTextureColours(Image& destination, Image& texture)
{
  std::int32_t view;
  switch (texture.GetViewFormat()) {
  case PixelFormat::Bgr24:
  case PixelFormat::Bgra32:
    destination = texture;
    return;
  case PixelFormat::Grey8:
  case PixelFormat::Indexed1:
  case PixelFormat::Indexed4:
  case PixelFormat::Indexed8:
    view = PixelFormat::Bgr24;
    break;
  case PixelFormat::GreyAlpha16:
    view = PixelFormat::Bgra32;
    break;
  default:
    return;
  }
  SavedView saved(texture);
  saved.View(view);
  destination.CopyFrom(texture);
  saved.Restore();
}

void RecolourTexture(Image& destination, Image& texture, std::uint32_t frameColor)
{
  const int width = texture.GetWidth();
  const int height = texture.GetHeight();
  const bool alpha = PixelFormat::HasAlpha(texture.GetViewFormat());
  // A fresh block: creating over an image that shares the texture's pixels
  // would keep them and write the recoloured texture over its own source.
  destination.Clear();
  destination.Create(width, height, alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24, nullptr, nullptr, 0);
  if (alpha)
    CopyAlpha(destination, texture);

  SavedView saved(texture);
  LumaLayout layout;
  if (!ReadableLayout(texture, saved, &layout))
    return;

  const YiqColor frame = RgbToYiq(static_cast<int>(frameColor & 0xFF), static_cast<int>((frameColor >> 8) & 0xFF),
                                  static_cast<int>((frameColor >> 16) & 0xFF));
  const int mean = MeanLuma(texture, layout);
  const int outBytes = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    const MaskRow from(texture, y, width);
    const MaskRow to(destination, y, width);
    const std::uint8_t* s = from.Row();
    std::uint8_t* d = to.Row();
    for (int x = 0; x < width; ++x, s += layout.bytes, d += outBytes) {
      // Only the texture's brightness survives; hue and saturation are the
      // frame colour's.
      const RgbColor c = YiqToRgb(LumaOf(s, layout) + frame.y - mean, frame.i, frame.q);
      d[0] = c.b;
      d[1] = c.g;
      d[2] = c.r;
    }
  }
  saved.Restore();
}

} // namespace

void TintTexture(Image& destination, Image& texture, std::uint32_t frameColor, bool keepColors)
{
  if (!texture.HasPixels())
    return;
  if (keepColors)
    KeepTextureColours(destination, texture);
  else
    RecolourTexture(destination, texture, frameColor);
}

ErrorResult ModulateByLuminance(Image& mask, Image& layer, double strength)
{
  if (!layer.HasPixels())
    return ErrorResult();
  const std::int32_t format = layer.GetViewFormat();
  if (format == PixelFormat::PremultipliedBgra32 || format == PixelFormat::IndexedAlpha16)
    return ErrorResult();
  const int width = layer.GetWidth();
  const int height = layer.GetHeight();
  if (!IsByteMask(mask, width, height))
    return ErrorResult(kErrInvalidArgument);
  // Not a number counts as no strength.
  const int k = strength > 0 ? static_cast<int>(std::min(strength, 1.0) * 255.9) : 0;
  if (k == 0)
    return ErrorResult();

  SavedView saved(layer);
  LumaLayout layout;
  if (!ReadableLayout(layer, saved, &layout))
    return ErrorResult();
  const int mean = MeanLuma(layer, layout);
  for (int y = 0; y < height; ++y) {
    const MaskRow from(layer, y, width);
    const MaskRow to(mask, y, width);
    const std::uint8_t* s = from.Row();
    std::uint8_t* m = to.Row();
    for (int x = 0; x < width; ++x, s += layout.bytes) {
      const int v = m[x];
      m[x] = Byte(v + (((LumaOf(s, layout) - mean) * v * k) >> 16));
    }
  }
  saved.Restore();
  return ErrorResult();
}
