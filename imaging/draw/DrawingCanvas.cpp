/*
 * Paints vector graphics and images by forwarding each call to one drawing context, which the
 * canvas creates and deletes. Brushes are reference-counted painters: a holder owns one reference,
 * and the canvas passes the bare pointer on to the context. If no context could be made, every
 * canvas call still works but does nothing, returning an error code, false or zero where it
 * returns a value. Paths are drawn through an iterator made for that one call.
 */
#include "imaging/draw/DrawingCanvas.h"

#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/SpanPainter.h"

#include <memory>

BrushHolder::BrushHolder() = default;

BrushHolder::~BrushHolder()
{
  Release();
}

void BrushHolder::Release()
{
  if (painter_)
    painter_->Release();
  painter_ = nullptr;
}

bool BrushHolder::Set(SpanPainter* painter)
{
  // Taken before the old reference is dropped: if the holder is given the painter it already
  // holds, releasing first could destroy it.
  if (painter)
    painter->AddRef();
  Release();
  painter_ = painter;
  return painter_ != nullptr;
}

bool BrushHolder::SetSolidColor(std::uint32_t argb)
{
  SpanPainter* painter = NewSolidPainter(argb);
  Release();
  // Adopted without AddRef, because the holder takes over the reference the new painter comes
  // with.
  painter_ = painter;
  return painter_ != nullptr;
}

bool BrushHolder::SetImage(Image& image, bool copyPixels, const Matrix3* matrix, int mode, int edgeMode,
                           std::uint32_t background)
{
  SamplingOptions options{};
  options.interpolation = mode;
  options.edgeMode = edgeMode;
  options.background = background;
  options.invert = 0;
  SpanPainter* painter = NewImagePainter(image, copyPixels, matrix, &options);
  // The old brush goes even when no new painter was made, so a failure leaves the holder empty.
  Release();
  painter_ = painter;
  return painter_ != nullptr;
}

DrawingCanvas::DrawingCanvas(int format) : context_(NewImageDrawContext(format)) {}

DrawingCanvas::~DrawingCanvas()
{
  delete context_;
}

int DrawingCanvas::AttachImage(Image& image)
{
  return context_ ? context_->AttachImage(image) : 102;
}

int DrawingCanvas::DetachImage()
{
  return context_ ? context_->DetachImage() : 101;
}

void DrawingCanvas::SetBrush(const BrushHolder& brush)
{
  if (context_)
    context_->SetFillBrush(brush.GetPainter());
}

void DrawingCanvas::SetFillOpacity(std::uint8_t opacity)
{
  if (context_)
    context_->SetFillOpacity(opacity);
}

int DrawingCanvas::FillAll()
{
  if (!context_)
    return 102;
  return context_->FillRect(nullptr) ? 0 : 102;
}

void DrawingCanvas::SetPenColor(std::uint32_t rgb)
{
  if (!context_)
    return;
  // The OR forces full alpha: 0x00112233 becomes 0xFF112233. The local reference is dropped on
  // return, so the pen lives on only through the context's own.
  std::unique_ptr<SpanPainter, SpanPainterReleaser> pen(NewSolidPainter(rgb | 0xFF000000u));
  if (pen)
    context_->SetPenBrush(pen.get());
}

double DrawingCanvas::SetPenWidth(double width, bool deviceUnits)
{
  return context_ ? context_->SetPenWidth(width, deviceUnits) : 0.0;
}

bool DrawingCanvas::FillRect(const RECT* rect)
{
  return context_ && context_->FillRect(rect);
}

namespace {

// An empty handle is a missing source: nothing drawn, success.
template <typename Draw> bool WithIterator(const PathHandle& path, Draw draw)
{
  if (!path)
    return true;
  std::unique_ptr<PathSource, PathSourceReleaser> iterator(NewPathIterator(path.Get()));
  return iterator && draw(iterator.get());
}

} // namespace

bool DrawingCanvas::FillPath(const PathHandle& path)
{
  // The context is tested first, so without one even an empty handle gives false.
  return context_ && WithIterator(path, [&](PathSource* source) { return context_->FillPath(source, nullptr); });
}

bool DrawingCanvas::StrokePath(const PathHandle& path)
{
  return context_ && WithIterator(path, [&](PathSource* source) { return context_->StrokePath(source, nullptr); });
}

bool DrawingCanvas::DrawRoundedRectangle(double left, double top, double right, double bottom, double rx, double ry)
{
  std::unique_ptr<Path, PathReleaser> made(NewRoundedRectPath(left, top, right, bottom, rx, ry));
  if (!made)
    return false;
  const PathHandle path(made.get());
  const bool filled = FillPath(path);
  // A failed fill skips the outline; a failed outline returns false with the fill already painted.
  return filled && StrokePath(path);
}

int DrawingCanvas::DrawImage(Image& image, const DRect& destination, int mode, int edgeMode, RowOperation* blend)
{
  return context_ ? context_->DrawImage(image, destination, mode, edgeMode, blend) : 102;
}
