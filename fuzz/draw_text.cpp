// Arbitrary bytes as text, with arbitrary DrawText flags, rectangles, origins
// and LOGFONT heights, weights and styles, into a small DC. Nothing may read
// or write outside the bitmap, hang, or grow without bound.
//
// The same bytes then go through the drawing engine's text: narrow text in
// each code page or wide text, device matrices turned and scaled, text
// positions and scales up to the absurd, glyph bitmaps and their limit,
// oversampling, guides straight and round (a circle of radius 0 among them),
// rigid and bent, into a 64 x 64 image under a clip: no pixel outside the
// clip may change.
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/SpanPainter.h"
#include "imaging/draw/StrokeStages.h"
#include "imaging/draw/TextCharIterator.h"
#include "imaging/draw/TextOutlineSource.h"
#include "platform/gdi/Gdi.h"

#include "../tests/imaging/draw/FreeTypeFontFace.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::int32_t Read32(const std::uint8_t* p)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::int16_t Read16(const std::uint8_t* p)
{
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

class Line final : public PathGuide {
public:
  void PointAndNormal(double distance, DPoint* point, DPoint* normal) const override
  {
    *point = DPoint{distance, 40};
    *normal = DPoint{0, 1};
  }
};

class Circle final : public PathGuide {
public:
  explicit Circle(double radius) : radius_(radius) {}
  void PointAndNormal(double distance, DPoint* point, DPoint* normal) const override
  {
    const double angle = distance / radius_;
    *point = DPoint{32 + radius_ * std::cos(angle), 32 + radius_ * std::sin(angle)};
    *normal = DPoint{-std::cos(angle), -std::sin(angle)};
  }

private:
  double radius_;
};

void DrawEngineText(const std::uint8_t* data, const std::uint8_t* text, std::size_t length)
{
  static const std::shared_ptr<draw_test::FreeTypeFontFace> face =
      draw_test::FreeTypeFontFace::Open(draw_test::kDejaVuSansPath, 16);
  if (!face)
    return;
  static const std::uint32_t codePages[] = {0, 1, 932, 936, 949, 950, 1361, 1251};
  const std::uint8_t choice = data[23];

  Image target;
  if (target.CreateBgr24(64, 64, nullptr).GetCode() != 0)
    return;
  ImageDrawContext context(PixelFormat::Bgr24);
  if (context.AttachImage(target) != 0)
    return;
  SpanPainter* ink = NewSolidPainter(0xFF102030 | std::uint32_t{data[3]} << 8);
  if (!ink)
    return;
  context.SetFillBrush(ink);
  ink->Release();
  if (data[22] & 4)
    context.SetPenBrush(nullptr);
  else
    context.SetPenWidth(data[4] / 64.0, false);
  const RECT clip{Read16(data + 9) % 80, Read16(data + 11) % 80, Read16(data + 13) % 80, Read16(data + 15) % 80};
  context.SetClipRect(&clip);
  Image before;
  if (before.CopyFrom(target).GetCode() != 0)
    return;

  context.SetOversampling(choice & 0x80 ? 1 : 3);
  context.SetRasterLimits(choice & 0x40, static_cast<std::int32_t>(Read32(data + 5)));
  TextLayout& layout = context.GetTextLayout();
  layout.font = face;
  face->SetCharSet(data[4]);
  const int originX = Read32(data + 17);
  layout.position = data[22] & 2 ? DPoint{double(originX), double(originX) * 1e290}
                                 : DPoint{double(originX % 200) - 50, double(data[21] % 80)};
  layout.textScale = (static_cast<int>(data[4]) - 128) / 16.0;
  switch (choice >> 4 & 3) {
  case 1:
    layout.guide = std::make_shared<Line>();
    break;
  case 2:
  case 3:
    layout.guide = std::make_shared<Circle>(data[21] % 40);
    layout.alongPathMode = (choice >> 4 & 3) == 3;
    break;
  default:
    break;
  }

  // Turned by the weight byte, scaled by the height (a zero scale among them).
  const double angle = data[2] * (2 * M_PI / 256);
  const double scale = (Read16(data) % 300) / 16.0;
  const Matrix3 device{{scale * std::cos(angle), -scale * std::sin(angle), double(data[21] % 16),
                        scale * std::sin(angle), scale * std::cos(angle), double(data[22] % 16), 0, 0, 1}};

  context.SetWorldMatrix(&device);
  std::string narrow(reinterpret_cast<const char*>(text), length);
  std::vector<char16_t> wide(length / 2 + 1, 0);
  for (std::size_t i = 0; i + 1 < length; i += 2)
    wide[i / 2] = static_cast<char16_t>(text[i] | text[i + 1] << 8);
  TextCharIterator chars = choice & 8 ? TextCharIterator(wide.data()) : TextCharIterator(narrow.c_str());
  chars.SetCodePage(codePages[choice & 7]);
  context.DrawText(chars);
  GlyphMetrics metrics[4];
  context.GetGlyphMetrics(metrics, 4, chars);

  const RECT inside = context.MapToDevice(context.GetClipRect());
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom)
        continue;
      if (std::memcmp(target.PixelAddress(y, x, 1), before.PixelAddress(y, x, 1), 3) != 0) {
        std::fprintf(stderr, "pixel %d,%d outside the clip changed\n", x, y);
        std::abort();
      }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  constexpr std::size_t kHeader = 24;
  if (size < kHeader)
    return 0;
  static const char* const faces[] = {"MS Shell Dlg", "Times New Roman", "Courier New", "Georgia", "", "Nonsense"};
  LOGFONT lf{};
  // Heights beyond a few hundred pixels only slow the search; the bound on
  // them has its own test.
  lf.lfHeight = Read16(data) % 300;
  lf.lfWeight = data[2] * 4;
  lf.lfItalic = data[3] & 1;
  lf.lfUnderline = (data[3] >> 1) & 1;
  lf.lfStrikeOut = (data[3] >> 2) & 1;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", faces[data[4] % 6]);
  const UINT flags = static_cast<UINT>(Read32(data + 5));
  RECT r{Read16(data + 9), Read16(data + 11), Read16(data + 13), Read16(data + 15)};
  const int originX = Read32(data + 17);
  const int mode = data[21] % 2 ? OPAQUE : TRANSPARENT;
  const char* text = reinterpret_cast<const char*>(data + kHeader);
  const int length = static_cast<int>(size - kHeader);

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 64, 32);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, mode);
  SetViewportOrgEx(dc, data[22] % 2 ? originX : 0, 0, nullptr);

  RECT calc = r;
  DrawText(dc, text, length, &calc, flags | DT_CALCRECT);
  DrawText(dc, text, length, &r, flags);
  SIZE extent{};
  GetTextExtentPoint32(dc, text, length, &extent);
  TextOut(dc, r.left, r.top, text, length);

  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);

  DrawEngineText(data, data + kHeader, size - kHeader);
  return 0;
}
