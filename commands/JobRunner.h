// The job runner: runs a chain of commands over the image jobs of a
// processing context on a worker thread, with progress, cancellation and the
// result cache. Every processing the user sees goes through it: the live
// preview, preset previews, batch output, e-mail and web-gallery images.
//
// A run first ends whatever runs, whoever started it: cancelled, or with the
// wait flag given up to 10 s to complete. Workers that outlive that wait are
// never forgotten: they stay in the handle list, count as running, are
// cancelled again by every later stop, and Shutdown waits for them without a
// time limit, so no worker is ever left running on state that is gone. A
// worker held in the system (a read from a file system that stopped
// answering) answers no cancel: whoever must not wait for it (an Abort, the
// program's end) lets it go, or stops with a limit, and leaves alone what
// it still uses.
//
// The runner's lock guards the handle list and makes "stop, then start" one
// step, so runs started on two threads at once cannot both escape each
// other's stop. It is never held while messages are dispatched or while a
// caller waits with the wait flag.
#pragma once

#include "commands/ProcessingContext.h"
#include "commands/ProgressCollectorWnd.h"
#include "platform/base/CriticalSection.h"
#include "platform/base/Handles.h"
#include "platform/base/Waits.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class GenericCommand;
class Image;

using CommandChain = std::vector<GenericCommand*>;

// What a worker thread gets; the worker owns it and deletes it as it ends.
struct JobThreadParam {
  // The worker's own copy of the context.
  ProcessingContextRef context;
  CommandChain chain;
  CProgressCollectorWnd* collector = nullptr;
  // The runner's count of workers still running, which the worker leaves
  // before it tells anyone of its end; null for a worker no runner counts.
  std::atomic<int>* running = nullptr;
  int serial = 0;
  // The worker's root progress context, which the context's progress names
  // between steps. Null for a run without progress.
  std::unique_ptr<ProgressContext> root;
};

// A chain to run at once over one existing image.
struct ImageRunRequest {
  // Updated by the run.
  Image* image = nullptr;
  CommandChain chain;
  // A command's set is looked up in the first style, else in the fallback;
  // either may be null.
  ProcessingStyle* first = nullptr;
  ProcessingStyle* fallback = nullptr;
};

// A command to run and the set to run it with.
using SelectedCommand = std::pair<GenericCommand*, const ParameterSet*>;

// For one image job: the active commands from the first changed step of the
// chain on. Leading commands whose cached parameters equal the current ones
// are skipped, and the last of them whose picture is still cached is given in
// `lastCached` (which the caller sets to null first) as the point to restart
// from; unchanged commands after it whose pictures were let go run again.
// Every cache entry after the first change is released and erased. A command
// with a set in neither the job's style nor the context's is left out.
std::vector<SelectedCommand> SelectCommandsToRun(const CommandChain& chain, const ProcessingContextRef& context,
                                                 const ProcessingStyle& jobStyle, GenericCommand** lastCached);

// The worker thread. Takes ownership of its JobThreadParam.
UINT JobThreadProc(LPVOID param);

class JobRunner {
public:
  // How long a stop or a wait gives the workers.
  static constexpr DWORD kStopTimeout = 10000;

  // The process-wide runner, built on first use (the application's start-up)
  // on the UI thread, whose messages then carry the workers' progress.
  static JobRunner& GetInstance();

  // Creates the collector window on the calling thread.
  JobRunner();
  // Shutdown.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Ends the previous run (with `wait`, lets it finish for up to 10 s
  // first), then starts the workers over the context's jobs and returns, or
  // with `wait` returns when they have ended (or 10 s have passed). The caller
  // may drop its reference to the context at once. Always 0.
  int Run(ProcessingContextRef context, const CommandChain& chain, bool wait);
  // Cancels the previous run and waits for it as Run without the wait flag,
  // starts the workers over the context's jobs, then returns only when they
  // have ended, however long that takes. For a caller on a thread of its own
  // that has let the previous run finish itself and ends its own run through
  // the context's progress sink (the preset previews). Always 0.
  int RunToEnd(ProcessingContextRef context, const CommandChain& chain);
  // Cancels and waits up to 10 s: 0 when every worker ended, -1 when some
  // still run (they stay tracked).
  int Stop();
  void RequestCancel();
  // Waits, dispatching this thread's messages (offered to their windows'
  // PreTranslateMessage first), until every worker has ended:
  // 0 then, or when WM_QUIT arrives (which is posted again for the caller's
  // own loop); the wait's failure value otherwise.
  int WaitAll();
  // The same, but also ends (with 0) as soon as `giveUp` answers true; it is
  // asked between messages and at least every 200 ms of the clock.
  int WaitAll(const std::function<bool()>& giveUp);
  // Gives up on the workers still running: they are cancelled and stay
  // tracked, but nothing of them reaches the run's sink any more, which hears
  // of the run's end now, and they count as cancelled whatever runs next.
  void LetGo();
  // Waits up to 10 s without cancelling and forgets the workers that ended;
  // those still running stay tracked. Always 0.
  int WaitAndClose();
  // Whether a worker has still to finish its run. A worker leaves the count
  // before it posts its end, so whoever handles that end finds the runner
  // idle; only the thread's last steps may still be under way, which a stop
  // or a wait still waits for.
  bool IsRunning();
  // Runs the chain over the request's image on the calling thread: no
  // activity test, cache or progress; a command's CBException reaches the
  // caller. 0, or -4 when a command has a set in neither style (the commands
  // before it have run).
  int RunOnImage(ImageRunRequest* request);
  // Cancels every worker and waits for all of them, however long that takes,
  // then refuses further runs. Call it before the commands or the sinks of
  // the runs go away; the destructor calls it too.
  void Shutdown();
  // As Shutdown, but later runs are still accepted: for an owner of the
  // commands that goes away while the runner stays (the model).
  void StopAll();
  // As StopAll, but waits only up to `milliseconds`: true when every worker
  // ended; those still running stay tracked.
  bool StopAllWithin(DWORD milliseconds);
  // Takes `image` and deletes it once no worker runs: for a picture that a
  // worker which would not stop may still write into.
  void DeleteWhenIdle(Image* image);

  // Copies of the context (no jobs of their own, sharing lock and cache),
  // each given an even share of the jobs in order; the last takes what
  // remains.
  static std::vector<ProcessingContextRef> SplitContext(const ProcessingContextRef& context, int count);
  // Starts the worker suspended, keeps a handle of its own to it, then lets it
  // run. 0, or -1 when no thread could be started.
  int StartThread(std::unique_ptr<JobThreadParam> param);

  CProgressCollectorWnd& GetCollector() { return collector_; }

private:
  // Stops the previous run and starts the workers over the context's jobs;
  // duplicates of the new workers' handles go into `started` when given,
  // for the caller to wait on and close.
  void StartRun(const ProcessingContextRef& context, const CommandChain& chain, std::vector<HANDLE>* started);
  // Closes and forgets the handles of the workers that have ended. With the
  // lock held.
  void CloseEndedThreads();
  // Cancels every worker and waits for all of them, up to `milliseconds`:
  // true when none runs any more. With the lock held.
  bool EndEveryRun(DWORD milliseconds = INFINITE);
  // Duplicates of the current handles, for waits made without the lock.
  std::vector<HANDLE> SnapshotThreads();

  std::vector<HANDLE> threads_;
  // DeleteWhenIdle's pictures, with the lock held.
  std::vector<std::unique_ptr<Image>> orphans_;
  std::atomic<int> running_{0};
  int workerCount_ = 1;
  CProgressCollectorWnd collector_;
  int threadSerial_ = 0;
  bool shutDown_ = false;
  CRITICAL_SECTION lock_;
};
