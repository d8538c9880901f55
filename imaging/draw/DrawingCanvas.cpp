#include "imaging/draw/DrawingCanvas.h"

#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/SpanPainter.h"

BrushHolder::BrushHolder() = default;

BrushHolder::~BrushHolder()
{
  if (painter_)
    painter_->Release();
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
  if (painter_)
    painter_->Release();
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
