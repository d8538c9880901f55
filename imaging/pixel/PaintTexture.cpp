/*
 * Paints a texture over a target image through a canvas attached only for this call.
 */
#include "imaging/draw/DrawingCanvas.h"
#include "imaging/pixel/FrameEffect.h"

#include "imaging/core/PixelFormat.h"

#include <algorithm>

int PaintTexture(Image& target, Image& texture, const AffineMatrix* transform, int opacity)
{
  DrawingCanvas canvas(PixelFormat::Bgr24);
  if (const int code = canvas.AttachImage(target); code != 0)
    return code;
  // Returned only if SetImage fails; otherwise FillAll's result replaces it.
  int code = 102;
  BrushHolder brush;
  // Shared pixels, bilinear, wrapped edges: the texture tiles the band.
  if (brush.SetImage(texture, false, transform ? transform->GetMatrix() : nullptr, 1, 0, 0)) {
    canvas.SetBrush(brush);
    // Clamped before narrowing: the cast alone would turn 300 into 44 instead of 255.
    canvas.SetFillOpacity(static_cast<std::uint8_t>(std::clamp(opacity, 0, 255)));
    code = canvas.FillAll();
  }
  canvas.DetachImage();
  return code;
}
