// The drawing context: the state machine everything is drawn through. It
// holds the coordinate system (viewport, scale and the world, device,
// device-to-viewport and brush matrices), the clip, the fill and pen brushes
// with their opacities and blends, the pen, the raster parameters, the text
// settings, a mask image, a stack of saved states and a draw window, and
// turns paths and regions into requests the concrete context paints.
//
// User space is what callers draw in; the world matrix takes it to logical
// (viewport) space; logical space reaches the target's pixels by subtracting
// the viewport origin and multiplying by the scale.
//
// DrawContextInterface is what every context offers; DrawContext keeps the
// state and does what needs no pixels; ImageDrawContext paints into an
// Image. A context belongs to the thread that made it and takes no locks.
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/draw/GlyphSink.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/SpanPainter.h"
#include "imaging/draw/TextOutlineSource.h"

#include <cstdint>
#include <memory>
#include <utility>

class CoverageRegion;
class DrawContextInterface;
class ImageOperation;
class PathSource;
class RowOperation;

// What SetDrawWindow sets and reads, by flag. Setting happens first.
constexpr std::uint32_t kDrawWindowSetEnable = 0x01;
constexpr std::uint32_t kDrawWindowGetEnable = 0x02;
constexpr std::uint32_t kDrawWindowGetCounter = 0x04; // the number the next counted call gets
constexpr std::uint32_t kDrawWindowSetCounter = 0x08; // the next counted call gets this number
constexpr std::uint32_t kDrawWindowGetRange = 0x10;
constexpr std::uint32_t kDrawWindowSetRange = 0x20;

struct DrawWindowRecord {
  std::uint32_t flags = 0;
  bool enable = false;
  std::int32_t counter = 0;
  std::int32_t first = 0;
  std::int32_t last = 0;
};

// Rectangles are logical (viewport) coordinates unless a call says
// otherwise. Drawing calls report false (or 102) only when memory runs out
// or a brush cannot begin its pass; nothing to draw is success.
class DrawContextInterface {
public:
  virtual ~DrawContextInterface() = default;

  // 0 for image contexts.
  virtual int GetContextKind() const = 0;
  virtual int SetPixelFormat(int format) = 0;
  virtual int GetPixelFormat() const = 0;
  // The target's palette (count 0 and null for formats without one).
  virtual bool GetTargetPalette(int* count, const RGBQUAD** entries) = 0;

  // The logical rectangle shown in the target, at the scale; the logical
  // clip becomes the viewport. An error code.
  virtual int SetViewport(int left, int top, int right, int bottom, double scale) = 0;
  // The viewport, or the device rectangle.
  virtual RECT GetRect(bool viewport) const = 0;
  // The viewport cut to the rectangle (empty when they do not meet; null:
  // the viewport).
  virtual void SetClipRect(const RECT* rect) = 0;
  virtual RECT GetClipRect() const = 0;
  virtual const Matrix3& GetWorldMatrix() const = 0;
  // Null: the identity. The device matrices follow it.
  virtual void SetWorldMatrix(const Matrix3* matrix) = 0;
  // Painters see this matrix (after the viewport's) instead of the device
  // matrix while it is in use; setting it puts it in use.
  virtual void SetBrushMatrix(const Matrix3& matrix) = 0;
  virtual void UseBrushMatrix(bool use) = 0;

  // The state stack: everything but the target, pixel format, device
  // rectangle, viewport, mask image and draw window. Save fails only when
  // memory runs out; Restore and RestoreAll fail on an empty stack.
  virtual bool Save() = 0;
  virtual bool Restore() = 0;
  virtual bool RestoreAll() = 0;

  // Brushes: the context keeps its own reference; null removes the brush.
  // Each painter gets its slot's opacity. A blend is cloned (null: the
  // painter's over); false when the clone cannot be made.
  virtual SpanPainter* GetFillBrush() const = 0;
  virtual bool SetFillOpacity(std::uint8_t opacity) = 0;
  virtual bool SetFillBlend(const RowOperation* blend) = 0;
  virtual bool SetFillBrush(SpanPainter* painter) = 0;
  // The rectangle (null: the whole clip) cut to the clip, with the fill brush.
  virtual bool FillRect(const RECT* rect) = 0;
  virtual SpanPainter* GetPenBrush() const = 0;
  virtual bool SetPenOpacity(std::uint8_t opacity) = 0;
  virtual bool SetPenBlend(const RowOperation* blend) = 0;
  virtual bool SetPenBrush(SpanPainter* painter) = 0;

  // The pen; each returns the previous value.
  virtual double SetPenWidth(double width, bool deviceUnits) = 0;
  virtual double SetMiterLimit(double limit) = 0;
  virtual std::int32_t SetLineJoin(std::int32_t join) = 0;
  // Index 0..3 addresses one cap entry and returns its previous value; -2
  // sets all four and returns -1 (or 0, 0); anything else changes nothing
  // and returns the same.
  virtual std::int32_t SetCapKind(std::int32_t kind, int index) = 0;
  virtual std::pair<double, double> SetCapScales(double first, double second, int index) = 0;
  virtual bool SetDashes(const double* lengths, int count, double offset) = 0;

  // The region the source would fill or stroke (after m, then the device
  // matrix), in logical coordinates, cut to the device clip when clip is
  // set, resolved for the filter type when resolve is set. The caller owns
  // the reference; null when nothing is covered or memory runs out.
  virtual CoverageRegion* GetFillRegion(PathSource* source, bool resolve, const Matrix3* m, bool clip) = 0;
  virtual CoverageRegion* GetStrokeRegion(PathSource* source, bool resolve, const Matrix3* m, bool clip) = 0;
  // Paints a region of the exports with the fill or the pen brush.
  virtual bool FillRegion(CoverageRegion* region) = 0;
  virtual bool StrokeRegion(CoverageRegion* region) = 0;

  // The mask the painters scale every pixel's alpha by: the image's pixels
  // shared, laid over the rectangle (null: the image at the origin), sampled
  // with the options (null: bilinear, background edges). A null image drops
  // the mask. 0, or 101 when the pixels cannot be shared.
  virtual int SetContextMask(Image* image, const DRect* rect, const SamplingOptions* options) = 0;
  // The image as coverage (its grey level, or its alpha) for the fill or
  // pen brush, placed at the position after the device translation. False
  // when the device matrix is more than a translation.
  virtual bool FillImageMask(Image& image, const DPoint& position) = 0;
  virtual bool StrokeImageMask(Image& image, const DPoint& position) = 0;
  // Strokes the source's outline with the pen brush, or fills its shape with
  // the fill brush in the context's fill rule (m applied before the world).
  virtual bool StrokePath(PathSource* source, const Matrix3* m) = 0;
  virtual bool FillPath(PathSource* source, const Matrix3* m) = 0;

  // Text settings.
  virtual RECT GetTextBox() const = 0;
  virtual void SetTextBox(int left, int top, int right, int bottom) = 0;
  virtual void SetTextScale(double scale) = 0;
  virtual TextLayout& GetTextLayout() = 0;
  // The font the text is drawn with; the context keeps a reference.
  virtual std::shared_ptr<FontFace> SetFont(std::shared_ptr<FontFace> font) = 0;
  virtual std::shared_ptr<FontFace> GetFont() const = 0;
  // Text follows the guide (null: a straight line); a mode other than 0 or
  // a second guide bends the glyphs along it.
  virtual void SetTextAlongPath(std::shared_ptr<const PathGuide> guide, std::int32_t mode,
                                std::shared_ptr<const PathGuide> second) = 0;
  // The font's metrics of the text's first characters (advances times the
  // text scale): the number written, or -1 without a font or a glyph.
  virtual int GetGlyphMetrics(GlyphMetrics* out, int count, TextCharIterator& text) = 0;
  // Draws the text from the text position with the fill brush and the pen;
  // the position follows the glyphs.
  virtual bool DrawText(TextCharIterator& text) = 0;

  // Raster parameters; the setters return the previous value. Oversampling
  // is held to 1..8.
  virtual std::int32_t SetOversampling(std::int32_t oversampling) = 0;
  virtual std::int32_t GetOversampling() const = 0;
  virtual std::int32_t SetFilterType(std::int32_t filterType) = 0;
  virtual std::int32_t GetFilterType() const = 0;
  virtual double SetTolerance(double tolerance) = 0;
  virtual std::int32_t SetFillRule(std::int32_t fillRule) = 0;
  virtual std::int32_t GetFillRule() const = 0;
  virtual void GetRasterLimits(bool* glyphBitmaps, std::int32_t* limit) const = 0;
  virtual void SetRasterLimits(bool glyphBitmaps, std::int32_t limit) = 0;
  virtual const RasterParams& GetRasterParams() const = 0;

  // Images and other contexts (the pixel side).
  virtual bool PrepareOffscreen(DrawContextInterface& other, const RECT* rect, double scale) = 0;
  virtual bool DrawOtherContext(DrawContextInterface& other, const RECT* rect, RowOperation* operation) = 0;
  virtual int ApplyImageOperation(ImageOperation& operation, const RECT* rect, Image* image) = 0;
  virtual bool BlitImage(RowOperation& operation, const RECT* destination, Image& image, const RECT* source,
                         const SamplingOptions* options, int reserved) = 0;
  virtual bool BlitImageRows(RowOperation& operation, const RECT* destination, Image& image, const RECT* source) = 0;
  virtual bool DrawImageTransformed(RowOperation& operation, const RECT* destination, Image& image, const Matrix3& m,
                                    const SamplingOptions* options) = 0;
  virtual int DrawImage(Image& image, const DRect& destination, int mode, int edgeMode, RowOperation* blend) = 0;
  virtual int CopyToImage(Image& out, const RECT* rect) = 0;
  virtual int CopyFromImage(Image& image, const RECT* rect) = 0;
  virtual int AttachImage(Image& image) = 0;
  virtual int DetachImage() = 0;

  // Drawing calls are counted; while the window is enabled only those whose
  // number lies in first .. last paint. False where a context has none.
  virtual bool SetDrawWindow(DrawWindowRecord& record)
  {
    (void)record;
    return false;
  }
  virtual Image* GetTargetImage() { return nullptr; }
};

class DrawContext : public DrawContextInterface, public GlyphSink {
public:
  // Starts with opaque white fill and pen brushes, a pen of width 1 in user
  // units and the thread's default raster parameters; the pixel format is -1
  // when `format` is not one.
  explicit DrawContext(int format);
  ~DrawContext() override;
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  int SetPixelFormat(int format) override;
  int GetPixelFormat() const override { return format_; }

  int SetViewport(int left, int top, int right, int bottom, double scale) override;
  RECT GetRect(bool viewport) const override { return viewport ? viewport_ : deviceRect_; }
  void SetClipRect(const RECT* rect) override;
  RECT GetClipRect() const override { return logicalClip_; }
  const Matrix3& GetWorldMatrix() const override { return world_; }
  void SetWorldMatrix(const Matrix3* matrix) override;
  void SetBrushMatrix(const Matrix3& matrix) override;
  void UseBrushMatrix(bool use) override { brushMatrixInUse_ = use; }
  const Matrix3& GetDeviceMatrix() const { return device_; }
  const Matrix3& GetDeviceToViewportMatrix() const { return deviceToViewport_; }
  double GetScale() const { return scale_; }

  bool Save() override;
  bool Restore() override;
  bool RestoreAll() override;

  SpanPainter* GetFillBrush() const override { return fillBrush_; }
  bool SetFillOpacity(std::uint8_t opacity) override;
  std::uint8_t GetFillOpacity() const { return fillOpacity_; }
  bool SetFillBlend(const RowOperation* blend) override;
  bool SetFillBrush(SpanPainter* painter) override;
  SpanPainter* GetPenBrush() const override { return penBrush_; }
  bool SetPenOpacity(std::uint8_t opacity) override;
  bool SetPenBlend(const RowOperation* blend) override;
  bool SetPenBrush(SpanPainter* painter) override;

  double SetPenWidth(double width, bool deviceUnits) override;
  double SetMiterLimit(double limit) override;
  std::int32_t SetLineJoin(std::int32_t join) override;
  std::int32_t SetCapKind(std::int32_t kind, int index) override;
  std::pair<double, double> SetCapScales(double first, double second, int index) override;
  bool SetDashes(const double* lengths, int count, double offset) override;
  const PenState& GetPen() const { return pen_; }

  CoverageRegion* GetFillRegion(PathSource* source, bool resolve, const Matrix3* m, bool clip) override;
  CoverageRegion* GetStrokeRegion(PathSource* source, bool resolve, const Matrix3* m, bool clip) override;
  bool FillRegion(CoverageRegion* region) override;
  bool StrokeRegion(CoverageRegion* region) override;

  int SetContextMask(Image* image, const DRect* rect, const SamplingOptions* options) override;
  bool StrokePath(PathSource* source, const Matrix3* m) override;
  bool FillPath(PathSource* source, const Matrix3* m) override;

  RECT GetTextBox() const override { return text_.GetTextBox(); }
  void SetTextBox(int left, int top, int right, int bottom) override;
  void SetTextScale(double scale) override { text_.textScale = scale; }
  TextLayout& GetTextLayout() override { return text_; }
  std::shared_ptr<FontFace> SetFont(std::shared_ptr<FontFace> font) override;
  std::shared_ptr<FontFace> GetFont() const override { return text_.font; }
  void SetTextAlongPath(std::shared_ptr<const PathGuide> guide, std::int32_t mode,
                        std::shared_ptr<const PathGuide> second) override;
  int GetGlyphMetrics(GlyphMetrics* out, int count, TextCharIterator& text) override;
  bool DrawText(TextCharIterator& text) override;

  std::int32_t SetOversampling(std::int32_t oversampling) override;
  std::int32_t GetOversampling() const override { return raster_.oversampling; }
  std::int32_t SetFilterType(std::int32_t filterType) override;
  std::int32_t GetFilterType() const override { return raster_.filterType; }
  double SetTolerance(double tolerance) override;
  std::int32_t SetFillRule(std::int32_t fillRule) override;
  std::int32_t GetFillRule() const override { return raster_.fillRule; }
  void GetRasterLimits(bool* glyphBitmaps, std::int32_t* limit) const override;
  void SetRasterLimits(bool glyphBitmaps, std::int32_t limit) override;
  const RasterParams& GetRasterParams() const override { return raster_; }

  bool SetDrawWindow(DrawWindowRecord& record) override;

  bool DrawGlyphOutline(PathSource* source, const Matrix3* matrix, double tolerance) override;

  // The source's region in the region mode (after m, then the device
  // matrix), painted with the painter in the fill rule.
  bool PaintPathSource(PathSource* source, std::int32_t mode, SpanPainter* painter, std::int32_t fillRule,
                       const Matrix3* m);
  // Paints a region in device pixels with the painter; the fill rule (-1:
  // unchanged) is the thread's default while it renders.
  virtual bool PaintRegion(SpanPainter* painter, const CoverageRegion* region, std::int32_t fillRule) = 0;

  // Logical coordinates to device pixels and back.
  RECT MapToDevice(const RECT& rect) const;
  RECT MapToLogical(const RECT& rect) const;

protected:
  // The region of the source through M (null: none) to device pixels,
  // painted; not counted.
  virtual bool PaintSourceThrough(PathSource* source, std::int32_t mode, SpanPainter* painter, std::int32_t fillRule,
                                  const Matrix3* M) = 0;
  // Counts a drawing call; false when the draw window leaves it out.
  bool CountDrawCall();
  // What a painter is handed for one pass: the blend is the fill blend for
  // the current fill brush, the pen blend for any other.
  PainterParams MakePainterParams(const SpanPainter* painter, Image* target) const;
  // The device matrix after m (null m: the device matrix alone).
  Matrix3 DeviceMatrixAfter(const Matrix3* m) const;
  // The region mode and source (a new stage the caller releases) a stroke
  // with the current pen is built from, after the matrix M to device pixels;
  // *regionMatrix says what matrix is still to be applied. Null when memory
  // runs out.
  PathSource* MakeStrokeSource(PathSource* source, const Matrix3& M, std::int32_t* mode,
                               const Matrix3** regionMatrix) const;
  bool ClipIsEmpty() const { return deviceClip_.right <= deviceClip_.left || deviceClip_.bottom <= deviceClip_.top; }

  int format_ = -1;
  RECT deviceRect_{};
  RECT viewport_{};
  RECT deviceClip_{};
  RECT logicalClip_{};
  double scale_ = 1.0;
  Image mask_;
  DRect maskRect_{};
  SamplingOptions maskOptions_{};
  Matrix3 world_{};
  Matrix3 device_{};
  Matrix3 deviceToViewport_{};
  Matrix3 brush_{};
  bool brushMatrixInUse_ = false;
  SpanPainter* fillBrush_ = nullptr;
  SpanPainter* penBrush_ = nullptr;
  std::uint8_t fillOpacity_ = 255;
  std::uint8_t penOpacity_ = 255;
  std::unique_ptr<RowOperation> fillBlend_;
  std::unique_ptr<RowOperation> penBlend_;
  PenState pen_;
  RasterParams raster_;
  TextLayout text_;

private:
  struct SavedState;
  // Builds the region of an already prepared source in logical coordinates.
  CoverageRegion* ExportRegion(PathSource* source, std::int32_t mode, bool resolve, const Matrix3* M, bool clip);
  bool PaintExportedRegion(CoverageRegion* region, SpanPainter* painter);

  std::unique_ptr<SavedState> saved_;
  bool windowEnabled_ = false;
  std::int32_t windowCounter_ = 0;
  std::int32_t windowFirst_ = 0;
  std::int32_t windowLast_ = 0;
};
