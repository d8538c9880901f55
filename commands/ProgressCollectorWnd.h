// The hidden window through which job workers report progress. Workers never
// touch windows: they post their start, end and progress here, and the
// collector, on the UI thread, keeps each worker's last percentage, turns them
// into one figure that never goes down within a run and hands begin, progress
// and end to the ProgressWorker sink of the run being made.
//
// It also holds the cancel flag that the workers poll through their progress
// contexts, and answers those queries together with the sink.
//
// Reset and SetSink may come from any thread that starts a run (the UI, or
// the preset collection's loader). Their effect on cancellation is
// immediate; their effect on the reports travels as a posted message, so it
// takes its place after whatever the previous run's workers had already
// posted: the previous sink still gets the end of its own run, and no handler
// ever sees the map or the sink change under it.
#pragma once

#include "platform/afx/Wnd.h"

#include <atomic>
#include <cstdint>
#include <map>

class ProgressContext;
class ProgressWorker;

class CProgressCollectorWnd : public CWnd {
public:
  // Creates the hidden window on the calling thread, which then runs the
  // handlers.
  CProgressCollectorWnd();
  ~CProgressCollectorWnd() override;

  // Before a run: clears the cancel flag, starts a new run generation and
  // empties the per-thread map. The last reported value stays until the first
  // thread of the next run starts.
  void Reset();
  void Cancel();
  void SetSink(ProgressWorker* sink);
  // The cancel flag, or the sink's answer. Worker threads.
  bool IsCancelled() const;

  // Workers carry the generation of the run that started them. A worker of an
  // earlier run, one that outlived the wait for it, counts as cancelled
  // whatever the flag says now, so it never goes on working beside the run
  // that replaced it.
  std::uint32_t GetRunGeneration() const { return generation_.load(); }
  bool IsCancelledFor(std::uint32_t generation) const;

  HWND GetWindow() const { return window_; }

  // Handlers; each answers 0, and PCM_THREADEND answers -1 for a worker it
  // does not know.
  LRESULT OnThreadStart(WPARAM key, LPARAM);
  LRESULT OnThreadEnd(WPARAM key, LPARAM);
  LRESULT OnProgress(WPARAM key, LPARAM percent);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  LRESULT OnResetReports(WPARAM, LPARAM);
  LRESULT OnSinkChanged(WPARAM, LPARAM sink);
  void ResetReports();

  // Fixed at construction, so workers may read it without racing the window
  // object.
  HWND window_ = nullptr;

  // The reporting side: UI thread only.
  std::map<int, int> threadProgress_;
  ProgressWorker* sink_ = nullptr;
  int lastReported_ = 0;

  // The cancelling side: any thread.
  std::atomic<int> cancel_{0};
  std::atomic<ProgressWorker*> cancelSink_{nullptr};
  std::atomic<std::uint32_t> generation_{0};
};

// Installed on every worker's root progress context, whose user words carry
// the collector's window (1), the collector (2), the worker's serial (3) and
// its run generation (4); children inherit them.
//
// Posts PCM_PROGRESS with the overall position; never cancels.
int CollectorProgressCallback(ProgressContext& context);
// 1 when the worker should stop.
int CollectorCancelCallback(ProgressContext& context);
