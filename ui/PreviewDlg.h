// A settings dialog that shows the effect of its settings live: a zoomable
// preview with zoom buttons and a zoom box, and a processing run (Process)
// over the caller's source picture repeated whenever a setting changes.
//
// A run goes on a thread of its own, so the dialog shows at once and answers
// however large the picture: for a photograph of many megapixels a run takes
// seconds. A setting changed during a run only asks for another one: the run
// in progress is cancelled at its next check and, however it ends, started
// again with the newest settings. A run that fails leaves the picture shown
// before, or, past the point where that picture gave way to the one being
// made, the source in its place. Ending the dialog stops the run and lets go
// of every picture it made.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "platform/afx/Dialog.h"
#include "platform/base/WinTypes.h"
#include "ui/Zoom.h"
#include "ui/toolkit/ImageButton.h"
#include "ui/toolkit/ZoomComboBox.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CPreviewWnd;
class ProgressContext;

class CPreviewDlg : public CDialog, public ZoomObserver {
public:
  CPreviewDlg(UINT templateId, UINT previewId, UINT zoomTextId, UINT zoomInId, UINT zoomOutId, UINT zoomBoxId,
              CWnd* parent = nullptr);
  ~CPreviewDlg() override;

  // Not owned: the caller keeps the picture alive, its pixels unchanged,
  // while the dialog runs.
  void SetSourceImage(Image* image) { m_source = image; }
  Image* GetSourceImage() const { return m_source; }

  // Starts a run over the source with the settings of the moment and
  // answers true (also when there is nothing to run); while a run is going,
  // only asks for another one and answers false.
  bool RequestProcessing();
  // A run is going, or about to be started again.
  bool IsProcessing() const { return m_busy; }

  // The preview window while it exists, else null.
  CPreviewWnd* GetPreview() const;
  // What the preview shows: the last successful run's picture.
  const Image& GetDisplayedImage() const { return m_displayed; }

  void OnZoomChanged(double zoom, double oldZoom) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // On the UI thread as each run starts: keeps what Process is to read of
  // the settings, which may change while the run goes on.
  virtual void TakeSettings() {}
  // On the run's thread: fills `destination` from `source`, reporting
  // through `progress`, whose cancellation must be honoured. It reads
  // nothing of the dialog but what TakeSettings kept. The default makes
  // nothing.
  virtual ErrorResult Process(ProgressContext& progress, Image& source, Image& destination);
  // On the UI thread once a run's picture is the one shown.
  virtual void ShowProcessed() {}
  // On the UI thread: whether the user is to be shown that a picture is
  // being made. At once while nothing is shown yet; for a later run, once
  // it is projected to take half a second or more, as the preview's bar.
  virtual void ShowMaking(bool) {}

  // On the run's thread, from Process, just before it makes the picture
  // itself: the picture shown goes, the source standing in for it, so that
  // the dialog never holds two pictures as large as the source. Waits for
  // the window's thread to let go of it; false when the run is to stop
  // instead.
  bool LetGoOfShownPicture();

  // Cancels the run still going and waits for its thread. The dialog does it
  // as its window goes; a subclass whose Process reads members of its own
  // calls it in its destructor too, before they go.
  void StopProcessing();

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
  void OnDestroy();
  LRESULT OnRunProgressMessage(WPARAM position, LPARAM serial);
  LRESULT OnRunEndedMessage(WPARAM serial, LPARAM);
  LRESULT OnRunNeedsRoomMessage(WPARAM serial, LPARAM);

  // Takes the settings and starts the thread; false when none could start.
  bool StartRun();
  // The run's thread.
  void Run(std::uint32_t serial);
  static int OnRunProgress(ProgressContext& progress);
  static int OnRunCancel(ProgressContext& progress);

  // The window is a child that deletes its own object; the handle tells
  // whether the object is still there.
  CPreviewWnd* m_preview = nullptr;
  HWND m_previewWindow = nullptr;
  bool m_typing = false;
  Image* m_source = nullptr;
  Image m_displayed;
  bool m_busy = false;
  bool m_makingShown = false;

  // What the UI thread shares with the run's thread: the thread joined
  // before any of it is read on this side or changed for the next run.
  std::thread m_thread;
  // Counts the runs, so that news of an ended run is told from a newer one.
  std::uint32_t m_serial = 0;
  HWND m_runWindow = nullptr;
  Image m_runSource;
  Image m_runDestination;
  std::uint32_t m_runCode = 0;
  std::uint32_t m_runSerial = 0;
  std::atomic<bool> m_requestAgain{false};
  std::atomic<bool> m_stop{false};
  // Set once the picture shown has gone for the run's picture (or there was
  // none); the run waits for it under the lock.
  std::mutex m_roomLock;
  std::condition_variable m_roomChanged;
  bool m_roomMade = false;
};
