// The zoomable picture preview: one picture scaled by a zoom, with a
// checkerboard under transparent pixels, panned by dragging and zoomed by
// the wheel about the cursor, its owner told of every zoom change. While a
// job that is projected to take half a second or more runs, a skinned
// progress bar is drawn over the bottom of the view.
#pragma once

#include "commands/ProgressWorker.h"
#include "platform/afx/GdiObjects.h"
#include "ui/SCView.h"
#include "ui/Zoom.h"

#include <cstdint>
#include <string>

class Image;

// Invalidates the preview; nothing sends it.
inline constexpr UINT PVM_REPAINT = 0x715;

// The zoom, the picture and the progress bar, without the mouse.
class CImageZoomView : public CSCView, public ProgressWorker {
public:
  // Anchors of a zoom change, in client coordinates: the centre of the
  // client area, or none (the scroll position stays).
  static constexpr POINT kAnchorCenter{-2, -2};
  static constexpr POINT kNoAnchor{-1, -1};
  // Zooms outside this range are refused by SetZoom.
  static constexpr double kMinZoom = 0.0001;
  static constexpr double kMaxZoom = 10000.0;

  ~CImageZoomView() override;

  // Not owned: the caller keeps the picture alive while it is shown. The
  // content becomes the zoomed size; the view is repainted.
  void SetImage(Image* image);
  Image* GetImage() const { return image_; }
  double GetZoom() const { return zoom_; }
  void SetReady(bool ready) { ready_ = ready; }
  bool IsReady() const { return ready_; }
  // A picture smaller than the client area is drawn centred.
  void SetCenterImage(bool center) { centerImage_ = center; }
  bool GetCenterImage() const { return centerImage_; }
  void SetZoomObserver(ZoomObserver* observer) { observer_ = observer; }
  // Said in the middle of the view while it shows no picture: a name on the
  // first line, cut in the middle when the view is too narrow for it, and a
  // text wrapped below it. Two empty strings say nothing; the view is
  // repainted.
  void SetNotice(const std::string& name, const std::string& text);
  const std::string& GetNoticeName() const { return noticeName_; }
  const std::string& GetNoticeText() const { return noticeText_; }
  // `text` cut in the middle, with "..." for what is left out, so that it is
  // narrower than `room` pixels in the DC's font; whole characters only.
  static std::string CutInTheMiddle(CDC* dc, const std::string& text, int room);

  // Sets the zoom and moves the picture point under `anchor` to the centre.
  // A zoom that is not a finite number in [kMinZoom, kMaxZoom] is refused;
  // without a picture the zoom is kept for the next one, with no repaint and
  // no notification. Nothing happens while the view is not ready.
  void SetZoom(double zoom, POINT anchor);
  // The next zoom step in (or out), anchored as SetZoom; nothing at the
  // last step, without a picture, or while not ready.
  void ZoomStep(bool out, POINT anchor);
  // Limited to the first and last zoom steps.
  static double ClampZoom(double zoom);
  // The zoom that fits the whole picture into the client area; 0 when there
  // is no picture, the picture has no pixels or the client area is empty
  // (SetZoom refuses 0, so a fit then does nothing).
  double GetFitZoom() const;
  // "%d%%" of the rounded percentage.
  static CString FormatZoom(double zoom);
  CString GetZoomText() const { return FormatZoom(zoom_); }

  // Between client and picture pixels, through the scroll position and the
  // zoom, each coordinate truncated toward zero and held to the int range.
  CPoint ClientToImage(POINT point) const;
  CPoint ImageToClient(POINT point) const;

  bool IsProgressShown() const { return progressShown_; }
  int GetPercent() const { return percent_; }

  // The content becomes the picture's own size; the observer is told the
  // zoom as it stands.
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;

  // The progress sink of the preview jobs, on the UI thread.
  void OnBegin() override;
  void OnProgress(int percent) override;
  // The preview never cancels a job itself.
  bool IsCancelled() override;
  void OnEnd() override;

protected:
  CImageZoomView();

  // Drags the picture with the mouse until the button is released, the
  // capture is lost or the program quits (the quit is posted again).
  void TrackPan(CPoint point);
  void DrawProgressBar(CDC* dc);
  // The notice, centred in the client area, in client coordinates.
  void DrawNotice(CDC* dc, const CRect& client);

private:
  // The zoomed size of the picture, held to the int range.
  CSize ZoomedSize(double zoom) const;
  // After the zoom changed from `oldZoom`: the content size, the picture
  // point that was under `anchor` moved to the centre, a repaint and the
  // observer told.
  void ApplyZoom(POINT anchor, double oldZoom);
  // Where the bar is drawn, one pixel larger on each side.
  CRect ProgressRect() const;
  void RepaintProgress();

  Image* image_ = nullptr;
  ZoomObserver* observer_ = nullptr;
  double zoom_ = 1.0;
  bool centerImage_ = false;
  bool ready_ = true;
  bool progressShown_ = false;
  int percent_ = 0;
  // The skin, drawn once: empty when the picture could not be loaded.
  CDC skinDC_;
  CBitmap skinBitmap_;
  // The bitmaps the memory DCs came with, kept as handles: the wrapper that
  // SelectObject answers is a temporary, gone at the next idle time.
  HGDIOBJ skinOldBitmap_ = nullptr;
  CSize skinSize_;
  // The bar, rebuilt on each paint of it.
  CDC barDC_;
  CBitmap barBitmap_;
  HGDIOBJ barOldBitmap_ = nullptr;
  std::uint64_t startTime_ = 0;
  std::string noticeName_;
  std::string noticeText_;
  CFont noticeFont_;
  CFont noticeNameFont_;
};

class CPreviewWnd : public CImageZoomView {
  DECLARE_DYNCREATE(CPreviewWnd)

public:
  // A preview over the dialog's placeholder `id`: same rectangle and id, the
  // placeholder destroyed first. Null when the window cannot be made. The
  // caller shows it and calls OnInitialUpdate.
  static CPreviewWnd* CreateOverPlaceholder(CWnd* parent, UINT id);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  CPreviewWnd();

  void OnLButtonDown(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnRepaint(WPARAM wParam, LPARAM lParam);

private:
  // The pan cursor; null when it could not be loaded.
  HCURSOR cursor_ = nullptr;
};
