// A settings dialog that shows the effect of its settings live: a zoomable
// preview with zoom buttons and a zoom box, and a processing run (Process)
// over the caller's source picture repeated whenever a setting changes.
//
// A run dispatches the thread's messages from its cancel callback, so the
// dialog stays usable meanwhile and its handlers run re-entrantly: a setting
// changed during a run only asks for another one, and the run in progress is
// cancelled at its next check and started again with the newest settings.
// A run that fails leaves the picture shown before.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "platform/afx/Dialog.h"
#include "platform/base/WinTypes.h"
#include "ui/Zoom.h"
#include "ui/toolkit/ImageButton.h"
#include "ui/toolkit/ZoomComboBox.h"

class CPreviewWnd;
class ProgressContext;

class CPreviewDlg : public CDialog, public ZoomObserver {
public:
  CPreviewDlg(UINT templateId, UINT previewId, UINT zoomTextId, UINT zoomInId, UINT zoomOutId, UINT zoomBoxId,
              CWnd* parent = nullptr);

  // Not owned: the caller keeps the picture alive while the dialog runs.
  void SetSourceImage(Image* image) { m_source = image; }
  Image* GetSourceImage() const { return m_source; }

  // Runs Process over the source until no newer request came in meanwhile,
  // then shows what it made. While a run is going it only asks for another
  // one and answers false.
  bool RequestProcessing();
  bool IsProcessing() const { return m_busy != 0; }

  // The preview window while it exists, else null.
  CPreviewWnd* GetPreview() const;
  // What the preview shows: the last successful run's picture.
  const Image& GetDisplayedImage() const { return m_displayed; }

  void OnZoomChanged(double zoom, double oldZoom) override;

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // The processing of the settings: fills `destination` from `source`,
  // reporting through `progress`, whose cancellation must be honoured. The
  // default makes nothing.
  virtual ErrorResult Process(ProgressContext& progress, Image& source, Image& destination);

  CImageButton m_zoomIn;
  CImageButton m_zoomOut;
  CZoomComboBox m_zoomBox;
  // The template's controls; the zoom text is there for the subclasses.
  UINT m_previewId;
  UINT m_zoomTextId;
  UINT m_zoomInId;
  UINT m_zoomOutId;
  UINT m_zoomBoxId;

private:
  void OnZoomSelChange();
  void OnZoomEditChange();
  void OnZoomKillFocus();
  void OnZoomDropDown();

  // The run must stop without another pass: the program is quitting, the
  // dialog was ended or its window is gone.
  bool RunStopped();

  static int OnRunProgress(ProgressContext& progress);
  static int OnRunCancel(ProgressContext& progress);

  // The window is a child that deletes its own object; the handle tells
  // whether the object is still there.
  CPreviewWnd* m_preview = nullptr;
  HWND m_previewWindow = nullptr;
  bool m_typing = false;
  Image* m_source = nullptr;
  Image m_displayed;
  LONG volatile m_requestAgain = 0;
  LONG volatile m_busy = 0;
  // A run's cancel callback took WM_QUIT (and posted it again).
  bool m_quitTaken = false;
};
