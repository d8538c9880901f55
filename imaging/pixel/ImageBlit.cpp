#include "imaging/pixel/ImageBlit.h"

#include "imaging/core/BitmapImport.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "imaging/pixel/PixelEngine.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The zoom in 1/10000 units: source pixel = zoomed pixel * kZoomUnits / step.
constexpr std::int64_t kZoomUnits = 10000;

// What one blit call samples: the zoomed rectangle it produces, the source
// columns it reads (as byte offsets from the first of them) and the rows.
struct BlitPlan {
  RECT rect{};         // zoomed pixels, inside the visible rectangle
  int firstColumn = 0; // source columns read: firstColumn .. firstColumn + columnCount - 1
  int columnCount = 0;
  std::vector<std::uint32_t> columnOffsets; // per destination column, bytes from firstColumn
  std::int64_t step = 0;
  RECT source{}; // the image rectangle held to the image
};

std::int64_t SourceIndex(std::int64_t zoomed, std::int64_t step, std::int64_t low, std::int64_t high)
{
  // Truncating the step makes a zoomed edge pixel reach one source pixel past
  // the rectangle now and then; it takes the edge pixel instead.
  return std::clamp(zoomed * kZoomUnits / step, low, high - 1);
}

// The zoomed rectangle and the sampling of one call; false when nothing is to
// be drawn or the zoom cannot be represented.
bool PlanBlit(const Image& source, const RECT& imageRect, const RECT& visibleRect, double zoom, int bytesPerPixel,
              BlitPlan& plan)
{
  if (!std::isfinite(zoom) || zoom < kMinBlitZoom)
    return false;
  plan.step = static_cast<std::int64_t>(zoom * static_cast<double>(kZoomUnits));
  if (plan.step < 1)
    return false;

  plan.source.left = std::max<LONG>(imageRect.left, 0);
  plan.source.top = std::max<LONG>(imageRect.top, 0);
  plan.source.right = std::min<LONG>(imageRect.right, source.GetWidth());
  plan.source.bottom = std::min<LONG>(imageRect.bottom, source.GetHeight());
  if (plan.source.left >= plan.source.right || plan.source.top >= plan.source.bottom)
    return false;

  // Zoomed coordinates are LONGs: a zoom that takes the image past them is refused.
  constexpr double kLongMax = static_cast<double>(std::numeric_limits<LONG>::max());
  const double zoomedRight = std::ceil(zoom * plan.source.right);
  const double zoomedBottom = std::ceil(zoom * plan.source.bottom);
  if (!(zoomedRight <= kLongMax) || !(zoomedBottom <= kLongMax))
    return false;
  plan.rect.left = std::max(static_cast<LONG>(std::floor(zoom * plan.source.left)), visibleRect.left);
  plan.rect.top = std::max(static_cast<LONG>(std::floor(zoom * plan.source.top)), visibleRect.top);
  plan.rect.right = std::min(static_cast<LONG>(zoomedRight), visibleRect.right);
  plan.rect.bottom = std::min(static_cast<LONG>(zoomedBottom), visibleRect.bottom);
  if (plan.rect.left >= plan.rect.right || plan.rect.top >= plan.rect.bottom)
    return false;

  const int width = plan.rect.right - plan.rect.left;
  plan.firstColumn = static_cast<int>(SourceIndex(plan.rect.left, plan.step, plan.source.left, plan.source.right));
  const int lastColumn =
      static_cast<int>(SourceIndex(plan.rect.right - 1LL, plan.step, plan.source.left, plan.source.right));
  plan.columnCount = lastColumn - plan.firstColumn + 1;
  plan.columnOffsets.resize(static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i) {
    const std::int64_t column =
        SourceIndex(std::int64_t{plan.rect.left} + i, plan.step, plan.source.left, plan.source.right);
    plan.columnOffsets[static_cast<std::size_t>(i)] =
        static_cast<std::uint32_t>((column - plan.firstColumn) * bytesPerPixel);
  }
  return true;
}

int SourceRow(const BlitPlan& plan, int y)
{
  return static_cast<int>(SourceIndex(y, plan.step, plan.source.top, plan.source.bottom));
}

// A share of the source seen in `format`, so the caller's view is never changed.
bool ViewSource(const Image& source, std::int32_t format, Image& view)
{
  if (view.ShareFrom(source).GetCode() != 0)
    return false;
  if (view.GetViewFormat() != format && view.ViewAsFormat(format, kViewReadOnly).GetCode() != 0)
    return false;
  return true;
}

void SampleRow3(const std::uint8_t* source, const std::uint32_t* offsets, int width, std::uint8_t* out)
{
  for (int i = 0; i < width; ++i, out += 3) {
    const std::uint8_t* pixel = source + offsets[i];
    out[0] = pixel[0];
    out[1] = pixel[1];
    out[2] = pixel[2];
  }
}

void SampleRow1(const std::uint8_t* source, const std::uint32_t* offsets, int width, std::uint8_t* out)
{
  for (int i = 0; i < width; ++i)
    out[i] = source[offsets[i]];
}

// One channel of a pixel over the checker colour: the larger of the two is
// reached from the smaller by the weighted difference, through the product
// table, so the result never leaves 0..255.
inline std::uint8_t OverChecker(const std::uint8_t* product, int s, int c, int a)
{
  return s > c ? static_cast<std::uint8_t>(c + product[(s - c) * a])
               : static_cast<std::uint8_t>(s + product[(c - s) * (255 - a)]);
}

void CheckerRow(const std::uint8_t* product, const std::uint8_t* source, const std::uint32_t* offsets,
                const std::uint8_t* columnOdd, int width, const std::uint8_t* colors[2], int rowOdd, std::uint8_t* out)
{
  for (int i = 0; i < width; ++i, out += 3) {
    const std::uint8_t* pixel = source + offsets[i];
    const std::uint8_t* c = colors[columnOdd[i] ^ rowOdd];
    const int a = pixel[3];
    if (a == 255) {
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
    } else if (a == 0) {
      out[0] = c[0];
      out[1] = c[1];
      out[2] = c[2];
    } else {
      out[0] = OverChecker(product, pixel[0], c[0], a);
      out[1] = OverChecker(product, pixel[1], c[1], a);
      out[2] = OverChecker(product, pixel[2], c[2], a);
    }
  }
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

bool BlitImageZoomed(const Image& source, const RECT& imageRect, const RECT& visibleRect, double zoom,
                     Image& destination, POINT* origin)
{
  std::int32_t work = PixelFormat::None;
  switch (source.GetViewFormat()) {
  case PixelFormat::Grey8:
  case PixelFormat::Indexed1:
    work = PixelFormat::Grey8;
    break;
  case PixelFormat::Bgr24:
  case PixelFormat::Indexed4:
  case PixelFormat::Indexed8:
    work = PixelFormat::Bgr24;
    break;
  default:
    return false;
  }
  const int bytesPerPixel = work == PixelFormat::Grey8 ? 1 : 3;
  BlitPlan plan;
  if (!PlanBlit(source, imageRect, visibleRect, zoom, bytesPerPixel, plan))
    return false;
  Image view;
  if (!ViewSource(source, work, view))
    return false;

  const int width = plan.rect.right - plan.rect.left;
  const int height = plan.rect.bottom - plan.rect.top;
  Image out;
  if (out.CreateForOverwrite(width, height, work).GetCode() != 0)
    return false;
  // At zoom 1 the columns are consecutive, unless the edge was held to the
  // image, and each row is one copy.
  const bool consecutive = plan.step == kZoomUnits && plan.columnCount == width;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
  std::uint8_t* previous = nullptr;
  int previousSource = -1;
  for (int y = plan.rect.top; y < plan.rect.bottom; ++y) {
    std::uint8_t* target = nullptr;
    if (out.GetRow(&target, y - plan.rect.top).GetCode() != 0)
      return false;
    const int sourceY = SourceRow(plan, y);
    if (sourceY == previousSource) {
      std::memcpy(target, previous, rowBytes);
    } else {
      std::uint8_t* row = nullptr;
      if (view.LockRow(&row, sourceY, plan.firstColumn, plan.columnCount).GetCode() != 0)
        return false;
      if (consecutive)
        std::memcpy(target, row + plan.columnOffsets[0], rowBytes);
      else if (bytesPerPixel == 3)
        SampleRow3(row, plan.columnOffsets.data(), width, target);
      else
        SampleRow1(row, plan.columnOffsets.data(), width, target);
      view.ReleaseRow(sourceY);
    }
    out.ReleaseRow(y - plan.rect.top);
    previous = target;
    previousSource = sourceY;
  }
  destination.TakeOver(out);
  if (origin)
    *origin = POINT{plan.rect.left, plan.rect.top};
  return true;
}

bool BlitImageOnChecker(const Image& source, const RECT& imageRect, const RECT& visibleRect, double zoom,
                        Image& destination, POINT* origin, int cellSize, COLORREF color1, COLORREF color2)
{
  const std::int32_t format = source.GetViewFormat();
  if ((format != PixelFormat::Bgra32 && format != PixelFormat::GreyAlpha16) || cellSize < 1)
    return false;
  const std::uint8_t* product = GetProductTable();
  if (!product)
    return false;
  BlitPlan plan;
  if (!PlanBlit(source, imageRect, visibleRect, zoom, 4, plan))
    return false;
  Image view;
  if (!ViewSource(source, PixelFormat::Bgra32, view))
    return false;

  const int width = plan.rect.right - plan.rect.left;
  const int height = plan.rect.bottom - plan.rect.top;
  Image out;
  if (out.CreateForOverwrite(width, height, PixelFormat::Bgr24).GetCode() != 0)
    return false;

  // Square colours as B, G, R bytes; index 0 is the colour of an even square.
  const std::uint8_t even[3] = {GetBValue(color2), GetGValue(color2), GetRValue(color2)};
  const std::uint8_t odd[3] = {GetBValue(color1), GetGValue(color1), GetRValue(color1)};
  const std::uint8_t* colors[2] = {even, odd};
  std::vector<std::uint8_t> columnOdd(static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i)
    columnOdd[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(FloorDiv(std::int64_t{plan.rect.left} + i, cellSize) & 1);

  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  std::uint8_t* previous = nullptr;
  int previousSource = -1;
  std::int64_t previousBand = std::numeric_limits<std::int64_t>::min();
  for (int y = plan.rect.top; y < plan.rect.bottom; ++y) {
    std::uint8_t* target = nullptr;
    if (out.GetRow(&target, y - plan.rect.top).GetCode() != 0)
      return false;
    const int sourceY = SourceRow(plan, y);
    const std::int64_t band = FloorDiv(y, cellSize);
    if (sourceY == previousSource && band == previousBand) {
      std::memcpy(target, previous, rowBytes);
    } else {
      std::uint8_t* row = nullptr;
      if (view.LockRow(&row, sourceY, plan.firstColumn, plan.columnCount).GetCode() != 0)
        return false;
      CheckerRow(product, row, plan.columnOffsets.data(), columnOdd.data(), width, colors, static_cast<int>(band & 1),
                 target);
      view.ReleaseRow(sourceY);
    }
    out.ReleaseRow(y - plan.rect.top);
    previous = target;
    previousSource = sourceY;
    previousBand = band;
  }
  destination.TakeOver(out);
  if (origin)
    *origin = POINT{plan.rect.left, plan.rect.top};
  return true;
}

bool DrawImageAlpha(HDC dc, HBITMAP bitmap, const Image& image, int opacity, std::int32_t blendMode, int x, int y,
                    int destX, int destY)
{
  Image canvas;
  if (ImageFromBitmap(bitmap, nullptr, canvas).GetCode() != 0)
    return false;

  // Only the part of the image that lies on the bitmap is blended.
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + image.GetWidth(), canvas.GetWidth());
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + image.GetHeight(), canvas.GetHeight());
  if (left < right && top < bottom) {
    Image region;
    if (region
            .ShareRect(canvas, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                       static_cast<int>(bottom), false)
            .GetCode() != 0)
      return false;
    const std::int32_t format = region.GetViewFormat();
    if (format == PixelFormat::Bgr24 && region.ViewAsFormat(PixelFormat::Bgra32, kViewReadWrite).GetCode() != 0)
      return false;
    if (format == PixelFormat::Grey8 && region.ViewAsFormat(PixelFormat::GreyAlpha16, kViewReadWrite).GetCode() != 0)
      return false;
    Image layer;
    if (layer.ShareFrom(image).GetCode() != 0)
      return false;
    LayerBlend blend(blendMode);
    blend.opacity = opacity;
    const RECT layerRect = {static_cast<LONG>(left - x), static_cast<LONG>(top - y), static_cast<LONG>(right - x),
                            static_cast<LONG>(bottom - y)};
    ApplyRowOperation(blend, region, layer, nullptr, &layerRect, nullptr);
    // The view writes its rows back into the canvas when it goes.
    region.Clear();
  }
  return canvas.Draw(dc, destX, destY).GetCode() == 0;
}
