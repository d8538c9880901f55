// The progress sink of a job: the windows that start a job and wait for it
// (progress pages, the e-mail dialog, the preview) mix it in. The job
// runner's progress collector calls OnBegin, OnProgress and OnEnd on the UI
// thread; the workers' cancel callback asks IsCancelled on the worker thread.
//
// A completion event, signalled while no job runs, lets a waiting window
// learn that the run it started has ended.
#pragma once

#include "platform/base/Handles.h"

#include <atomic>

class JobRunner;

class ProgressWorker {
public:
  ProgressWorker();
  virtual ~ProgressWorker();
  ProgressWorker(const ProgressWorker&) = delete;
  ProgressWorker& operator=(const ProgressWorker&) = delete;

  // A run begins: the completion event is reset.
  virtual void OnBegin();
  // Percent 0 to 100, never lower than the previous report of the run.
  virtual void OnProgress(int percent) = 0;
  // Called on worker threads.
  virtual bool IsCancelled();
  // The run ended, cancelled or not: reports 100, then sets the completion
  // event.
  virtual void OnEnd();

  // Running, and no cancellation asked for.
  void BeginRun();
  void EndRun();
  void RequestCancel(bool cancel) { cancelRequested_.store(cancel); }
  bool IsRunning() const { return running_.load(); }
  // An auto-reset event.
  HANDLE GetCompletionEvent() const { return completion_; }

  // On the UI thread: waits for every worker of the runner (the program's
  // by default), then for OnEnd, dispatching this thread's messages
  // meanwhile, each offered to its windows' PreTranslateMessage as a modal
  // loop does, so the windows stay alive and dialog keys keep working. Returns at once when the run had
  // already ended. True when WM_QUIT ended the wait instead: the quit is
  // posted again, so the caller's own loop still sees it and the program
  // can quit during a run.
  //
  // A cancel is waited for only as long as any stop waits
  // (JobRunner::kStopPatience): workers that have not ended by then are held
  // where no cancel reaches (a read from a file system that stopped
  // answering), and the runner lets them go (JobRunner::LetGo), so that an
  // Abort ends the run for the user at once whatever they do.
  bool WaitForEnd();
  bool WaitForEnd(JobRunner& runner);

private:
  std::atomic<bool> running_{false};
  // Written on the UI thread while workers read it.
  std::atomic<bool> cancelRequested_{false};
  HANDLE completion_ = nullptr;
};
