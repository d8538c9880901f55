#include "imaging/draw/ImageDrawContext.h"

#include <cmath>
#include <new>

ImageDrawContext::ImageDrawContext(int format)
{
  if (format >= 0)
    format_ = format;
  MatrixSetIdentity(&deviceMatrix_);
  fillBrush_ = NewSolidPainter(0xFFFFFFFFu);
}

ImageDrawContext::~ImageDrawContext()
{
  target_.ReleasePixels();
  if (fillBrush_)
    fillBrush_->Release();
}

int ImageDrawContext::AttachImage(Image& image)
{
  target_.ReleasePixels();
  if (!image.HasPixels() || target_.ShareFrom(image).GetCode() != 0) {
    target_.ReleasePixels();
    return 101;
  }
  format_ = target_.GetViewFormat();
  scale_ = 1.0;
  deviceRect_ = RECT{0, 0, target_.GetWidth(), target_.GetHeight()};
  viewport_ = deviceRect_;
  deviceClip_ = deviceRect_;
  MatrixSetIdentity(&deviceMatrix_);
  return 0;
}

int ImageDrawContext::DetachImage()
{
  if (!target_.HasPixels())
    return 101;
  target_.ReleasePixels();
  return 0;
}

void ImageDrawContext::SetFillBrush(SpanPainter* painter)
{
  if (painter) {
    painter->AddRef();
    painter->SetOpacity(fillOpacity_);
  }
  if (fillBrush_)
    fillBrush_->Release();
  fillBrush_ = painter;
}

void ImageDrawContext::SetFillOpacity(std::uint8_t opacity)
{
  fillOpacity_ = opacity;
  if (fillBrush_)
    fillBrush_->SetOpacity(opacity);
}

RECT ImageDrawContext::MapToDevice(const RECT& rect) const
{
  RECT device{rect.left - viewport_.left, rect.top - viewport_.top, rect.right - viewport_.left,
              rect.bottom - viewport_.top};
  if (std::fabs(scale_ - 1.0) >= 1e-6)
    ScaleRect(&device, scale_);
  return device;
}

PainterParams ImageDrawContext::MakePainterParams() const
{
  PainterParams params;
  params.brushMatrix = deviceMatrix_;
  params.deviceRect = deviceRect_;
  params.deviceClip = deviceClip_;
  params.viewport = viewport_;
  params.target = const_cast<Image*>(&target_);
  return params;
}

bool ImageDrawContext::FillRect(const RECT* rect)
{
  if (!fillBrush_ || !target_.HasPixels())
    return true;
  RECT area = deviceClip_;
  if (rect) {
    RECT device = MapToDevice(*rect);
    device.left -= deviceRect_.left;
    device.right -= deviceRect_.left;
    device.top -= deviceRect_.top;
    device.bottom -= deviceRect_.top;
    if (!IntersectRects(&area, &device, &deviceClip_))
      return true;
  }
  if (area.right <= area.left || area.bottom <= area.top)
    return true;
  if (!fillBrush_->Begin(MakePainterParams()))
    return false;
  const int width = area.right - area.left;
  for (int y = area.top; y < area.bottom; ++y)
    fillBrush_->PaintSolidSpan(area.left, y, 255, width);
  return fillBrush_->End();
}

ImageDrawContext* NewImageDrawContext(int format)
{
  return new (std::nothrow) ImageDrawContext(format);
}
