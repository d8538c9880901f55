// The job runner: runs a chain of commands over the image jobs of a
// processing context on a worker thread, with progress, cancellation and the
// result cache. Every processing the user sees goes through it: the live
// preview, preset previews, batch output, e-mail and web-gallery images.
//
// How work is stopped, whoever stops it (Abort, a new run, a Save As, the
// main window's end, a signal, the program's end), is one road, Stop: the
// workers are cancelled and given kStopPatience to end; those that have not
// ended by then are let go. A worker held in the system (a read from a file
// system that stopped answering) answers no cancel, and nothing may wait for
// it for ever. A worker let go is forgotten: it no longer counts as running,
// no later start, stop or wait waits for it, its posts reach nobody and
// what it finishes later is thrown away where it would commit (a file's
// temporary is removed, never renamed over the target; see
// SetThreadCommitGate). The runner keeps its handle only to know when it has
// ended: the pictures handed over with DeleteWhenIdle go then, and the
// program's end asks HasLiveWorkers to know whether it may tear down what
// workers use.
//
// A wait on the thread that installed SetWindowWait (the window's thread)
// that lasts past kGlance keeps that thread's windows answering: it
// dispatches their messages and shows what it waits for through the
// installed notice. Other threads wait plainly. A stop asked for from inside
// such a wait (a handler it dispatched) only cancels: the wait under way
// decides.
//
// The runner's lock guards the worker lists and is never held across a
// wait: a stop waits with it released, and a start that finds a run begun
// elsewhere meanwhile stops that too before it starts, so runs started on two
// threads at once cannot both escape each other's stop. What a worker reads
// or writes it owns, or shares by reference count with whoever gave it the
// run (the context copy, its lock and cache, the pictures of a context that
// holds them so), so letting it go leaves nothing a later run reuses.
#pragma once

#include "commands/ProcessingContext.h"
#include "commands/ProgressCollectorWnd.h"
#include "platform/base/Clock.h"
#include "platform/base/CriticalSection.h"
#include "platform/base/Handles.h"
#include "platform/base/Waits.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class GenericCommand;
class JobReport;
class Image;

using CommandChain = std::vector<GenericCommand*>;

// What the runner and one worker share.
struct WorkerTie {
  WorkerTie();
  ~WorkerTie();
  WorkerTie(const WorkerTie&) = delete;
  WorkerTie& operator=(const WorkerTie&) = delete;

  // Set when the runner lets the worker go; what it does from then on counts
  // for nothing.
  std::atomic<bool> letGo{false};
  // Whoever clears it first, the worker at its end or the runner letting it
  // go, takes the worker out of the runner's count.
  std::atomic<bool> counted{true};
  // Signalled (manual reset) when the worker is let go, for a wait on the
  // worker's own handle that must end then too.
  HANDLE letGoEvent = nullptr;
  // Whoever sets it first, the worker deciding to tell its end or the
  // runner letting it go, tells the worker's end, once.
  std::atomic<bool> settled{false};
};

// What a worker thread gets; the worker owns it and deletes it as it ends.
struct JobThreadParam {
  // The worker's own copy of the context.
  ProcessingContextRef context;
  CommandChain chain;
  CProgressCollectorWnd* collector = nullptr;
  // The runner's count of workers still running, which the worker leaves
  // before it tells anyone of its end; null for a worker no runner counts.
  std::atomic<int>* running = nullptr;
  // What the runner and the worker share of its fate; never null once the
  // runner has started it.
  std::shared_ptr<WorkerTie> tie;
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
  // How long a stop gives cancelled workers before it lets them go.
  static constexpr DWORD kStopPatience = 1000;
  // How long Run with the wait flag lets the previous run finish before it
  // stops it.
  static constexpr DWORD kStopTimeout = 10000;
  // How long a wait on the window's thread may keep it from its messages.
  static constexpr DWORD kGlance = 100;

  // The process-wide runner, built on first use (the application's start-up)
  // on the UI thread, whose messages then carry the workers' progress.
  static JobRunner& GetInstance();

  // Creates the collector window on the calling thread.
  JobRunner();
  // Shutdown.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Ends the previous run (with `wait`, lets it finish for up to
  // kStopTimeout first), then starts the workers over the context's jobs and
  // returns, or with `wait` returns when they have ended (or were stopped
  // after kStopTimeout). The caller may drop its reference to the context at
  // once. Always 0.
  int Run(ProcessingContextRef context, const CommandChain& chain, bool wait);
  // For work nobody asked for now (the preset previews), on a thread of its
  // own: waits behind whatever runs, stopping nothing, until no worker of
  // another run is left (ended or let go), then starts the workers over the
  // context's jobs and returns only when they have ended or been let go,
  // however long that takes. `giveUp`, an event (or null), ends either wait:
  // before the start nothing is started; after it the workers are
  // cancelled, given kStopPatience and let go. 0 when the workers ended
  // (none started for a context without jobs); 1 when nothing was started;
  // -1 when some were let go and may still run, with whatever the context
  // handed them.
  int RunToEnd(ProcessingContextRef context, const CommandChain& chain, HANDLE giveUp = nullptr);
  // Cancels every worker and waits for them up to `patience`: 0 when every
  // one ended, -1 when some were let go (or, asked from inside a wait on
  // the window's thread, are still waited for by that wait).
  int Stop(DWORD patience = kStopPatience);
  void RequestCancel();
  // Waits, dispatching this thread's messages (offered to their windows'
  // PreTranslateMessage first), until every worker has ended or been let go:
  // 0 then, or when WM_QUIT arrives (which is posted again for the caller's
  // own loop); the wait's failure value otherwise.
  int WaitAll();
  // The same, but also ends (with 0) as soon as `giveUp` answers true; it is
  // asked between messages and at least every 200 ms of the clock.
  int WaitAll(const std::function<bool()>& giveUp);
  // Lets every worker go at once, cancelled: see the header. The run's sink
  // hears of the run's end now, and its report is marked let go.
  void LetGo();
  // Waits up to kStopTimeout without cancelling, then stops what still runs.
  // Always 0.
  int WaitAndClose();
  // Whether a worker has still to finish its run; a worker let go does not
  // count. A worker leaves the count before it posts its end, so whoever
  // handles that end finds the runner idle.
  bool IsRunning();
  // Whether any thread the runner started, let go or not, has still not
  // ended: while one has not, what the commands use must stay.
  bool HasLiveWorkers();
  // Runs the chain over the request's image on the calling thread: no
  // activity test, cache or progress; a command's CBException reaches the
  // caller. 0, or -4 when a command has a set in neither style (the commands
  // before it have run).
  int RunOnImage(ImageRunRequest* request);
  // Cancels every worker and waits for every thread it ever started, let go
  // or not, however long that takes, then refuses further runs. Only for
  // the end of a program that has found HasLiveWorkers false, or of a test;
  // the destructor calls it too.
  void Shutdown();
  // Waits for every thread the runner started, let go or not, however long
  // that takes, without cancelling any: for tests, which let their held
  // workers go on when they choose.
  void WaitUntilIdle();
  // The same until `deadline`, for the program's end, which has nothing
  // left to wait for but the threads it must not tear down under: true when
  // none is left.
  bool WaitUntilIdle(Deadline deadline);
  // Cancels the current workers and waits for them however long that takes;
  // later runs are still accepted. For tests and benchmarks, which hold
  // their workers only as long as they choose.
  void StopAll();
  // Takes `image` and deletes it once no thread the runner started is left
  // running: for a picture that a worker which was let go may still write
  // into.
  void DeleteWhenIdle(Image* image);

  // Makes the calling thread the window's thread: a wait of the runner on
  // it that lasts past kGlance dispatches its messages, and holds what
  // `notice` returns (it shows what the wait is for, and stops showing it
  // when released) while it does. An empty function undoes it.
  void SetWindowWait(std::function<std::shared_ptr<void>()> notice);

  // Copies of the context (no jobs of their own, sharing lock and cache),
  // each given an even share of the jobs in order; the last takes what
  // remains.
  static std::vector<ProcessingContextRef> SplitContext(const ProcessingContextRef& context, int count);
  // Starts the worker suspended, keeps a handle of its own to it, then lets it
  // run. 0, or -1 when no thread could be started.
  int StartThread(std::unique_ptr<JobThreadParam> param);

  CProgressCollectorWnd& GetCollector() { return collector_; }

private:
  struct Worker {
    HANDLE thread = nullptr;
    std::shared_ptr<WorkerTie> tie;
    std::shared_ptr<JobReport> report;
    HWND notify = nullptr;
  };

  // Stops the previous run and starts the workers over the context's jobs.
  void StartRun(const ProcessingContextRef& context, const CommandChain& chain);
  // Waits, without stopping anyone, until no worker is listed, then starts
  // the run; false when `giveUp` was signalled first or the runner is shut
  // down. Duplicates of the new workers' handles go into `started`, for the
  // caller to wait on and close, with their ties.
  bool StartBehind(const ProcessingContextRef& context, const CommandChain& chain, HANDLE giveUp,
                   std::vector<HANDLE>& started, std::vector<std::shared_ptr<WorkerTie>>& ties);
  // Starts the workers; with the lock held. `started` and `ties` as above
  // when given.
  void StartLocked(const ProcessingContextRef& context, const CommandChain& chain, std::vector<HANDLE>* started,
                   std::vector<std::shared_ptr<WorkerTie>>* ties);
  // Stop; the workers a wait under way on this thread is left to decide
  // about go into `left` when given.
  int StopWorkers(DWORD patience, std::vector<std::shared_ptr<WorkerTie>>* left);
  // Closes and forgets the handles of the threads that have ended, let go
  // or not. With the lock held.
  void CloseEndedThreads();
  // Waits until every handle is signalled or `deadline` passes, dispatching
  // messages past kGlance on the window's thread. True when all ended.
  bool WaitForThreads(const std::vector<HANDLE>& handles, Deadline deadline);
  // Lets every current worker go, or only those of `only` when given. With
  // the lock held.
  void LetGoLocked(const std::vector<std::shared_ptr<WorkerTie>>* only);
  // How many times workers were let go, for a wait that must end then.
  std::size_t LetGoCount();
  // Duplicates of the current workers' handles, for waits made without the
  // lock.
  std::vector<HANDLE> SnapshotThreads();
  // The same with the lock held, and the workers' ties into `ties` when
  // given, one per handle.
  std::vector<HANDLE> SnapshotLocked(std::vector<std::shared_ptr<WorkerTie>>* ties);

  std::vector<Worker> workers_;
  // Let go and not known to have ended.
  std::vector<Worker> letGo_;
  // DeleteWhenIdle's pictures, with the lock held.
  std::vector<std::unique_ptr<Image>> orphans_;
  std::atomic<int> running_{0};
  int workerCount_ = 1;
  CProgressCollectorWnd collector_;
  int threadSerial_ = 0;
  bool shutDown_ = false;
  // The window's thread and what its long waits show; a wait under way there.
  DWORD windowThread_ = 0;
  std::function<std::shared_ptr<void>()> waitNotice_;
  std::atomic<int> windowWaits_{0};
  std::size_t lettings_ = 0;
  CRITICAL_SECTION lock_;
};
