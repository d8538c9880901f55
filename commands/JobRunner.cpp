#include "commands/JobRunner.h"

#include "commands/CommandRandom.h"
#include "commands/GenericCommand.h"
#include "commands/JobReport.h"
#include "commands/ProcessingMessages.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ProgressContext.h"
#include "platform/afx/MessagePump.h"
#include "platform/afx/WinThread.h"
#include "platform/base/Clock.h"
#include "platform/base/Events.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Waits.h"
#include "platform/win/User.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace {

class SectionLock {
public:
  explicit SectionLock(CRITICAL_SECTION* section) : section_(section)
  {
    if (section_)
      EnterCriticalSection(section_);
  }
  ~SectionLock() { Leave(); }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

  void Leave()
  {
    if (section_)
      LeaveCriticalSection(section_);
    section_ = nullptr;
  }

private:
  CRITICAL_SECTION* section_;
};

// Closes the duplicates made for a wait.
class HandleSnapshot {
public:
  explicit HandleSnapshot(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~HandleSnapshot()
  {
    for (HANDLE handle : handles_)
      CloseHandle(handle);
  }
  HandleSnapshot(const HandleSnapshot&) = delete;
  HandleSnapshot& operator=(const HandleSnapshot&) = delete;

  const std::vector<HANDLE>& Get() const { return handles_; }

private:
  std::vector<HANDLE> handles_;
};

// Waits until every handle is signalled or `deadline` passes, in chunks the
// wait functions accept: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForEvery(const std::vector<HANDLE>& handles, Deadline deadline)
{
  for (std::size_t first = 0; first < handles.size(); first += MAXIMUM_WAIT_OBJECTS) {
    const auto count = static_cast<DWORD>(std::min<std::size_t>(MAXIMUM_WAIT_OBJECTS, handles.size() - first));
    const DWORD result = WaitForMultipleObjects(count, handles.data() + first, TRUE, deadline.Left());
    if (result != WAIT_OBJECT_0)
      return result == WAIT_TIMEOUT ? WAIT_TIMEOUT : WAIT_FAILED;
  }
  return WAIT_OBJECT_0;
}

// A handle of the caller's own to the thread, or null.
HANDLE Duplicate(HANDLE thread)
{
  HANDLE copy = nullptr;
  return DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)
             ? copy
             : nullptr;
}

bool HasEnded(HANDLE thread)
{
  return WaitForSingleObject(thread, 0) != WAIT_TIMEOUT;
}

// Runs one command. True when it succeeded, false when it failed; a
// cancellation leaves as CBException 100, which ends the run.
bool ExecuteStep(const GenericCommand& command, ProcessingContext& context)
{
  int result = 0;
  try {
    result = command.Execute(&context);
  } catch (const CBException& e) {
    if (e.GetCode() == kErrCancelled)
      throw CBException(kErrCancelled);
    return false;
  } catch (...) {
    // Whatever else a command lets escape (memory running out, an exception
    // of a library it calls) costs that step, not the process.
    return false;
  }
  if (result == kErrCancelled || result == GenericCommand::kCancelled)
    throw CBException(kErrCancelled);
  return result == GenericCommand::kSucceeded;
}

// A job that starts without an image has it made by its load command, and
// nothing outside the worker can reach that image: whatever the job still
// holds when it ends is deleted here, and so is an image made by a step that
// failed (and was therefore never handed on).
class JobImages {
public:
  JobImages(ImageJob& job, ProcessingContext& context) : job_(job), context_(context), owned_(job.image == nullptr) {}
  ~JobImages()
  {
    if (!owned_)
      return;
    Image* image = job_.image;
    if (context_.image == image)
      context_.image = nullptr;
    job_.image = nullptr;
    delete image;
  }
  JobImages(const JobImages&) = delete;
  JobImages& operator=(const JobImages&) = delete;

  // After a step that did not succeed, begun with `stepImage`.
  void DiscardMadeBy(Image* stepImage)
  {
    if (stepImage || !context_.image || context_.image == job_.image)
      return;
    delete context_.image;
    context_.image = nullptr;
  }

private:
  ImageJob& job_;
  ProcessingContext& context_;
  bool owned_;
};

// The cached pictures of the commands ahead of `command` in the chain go;
// what they ran with stays, so the results from `command` on still count.
void ReleaseResultsBefore(const GenericCommand& command, const CommandChain& chain, ProcessingContext& context)
{
  for (GenericCommand* earlier : chain) {
    if (earlier == &command)
      return;
    if (earlier)
      context.ReleaseResult(earlier->GetName());
  }
}

void RunImageJob(ImageJob& job, const CommandChain& chain, const ProcessingContextRef& context, ProgressContext* root)
{
  JobImages images(job, *context);
  GenericCommand* lastCached = nullptr;
  const std::vector<SelectedCommand> selected = SelectCommandsToRun(chain, context, job.style, &lastCached);
  if (context->cacheEnabled && lastCached)
    context->RestoreResult(lastCached->GetName());

  std::unique_ptr<ProgressContext> imageProgress;
  if (root) {
    imageProgress = std::make_unique<ProgressContext>(root);
    imageProgress->SetStepCount(static_cast<int>(selected.size()));
  }
  for (const auto& [command, set] : selected) {
    context->parameters = set;
    std::unique_ptr<ProgressContext> stepProgress;
    if (imageProgress)
      stepProgress = std::make_unique<ProgressContext>(imageProgress.get());
    context->progress = stepProgress.get();
    Image* const stepImage = job.image;
    context->image = stepImage;
    const int step = stepProgress ? stepProgress->GetCurrentStep() : 0;

    bool succeeded = false;
    try {
      succeeded = ExecuteStep(*command, *context);
    } catch (...) {
      images.DiscardMadeBy(stepImage);
      context->progress = root;
      throw;
    }
    if (succeeded) {
      if (context->cacheEnabled) {
        context->StoreResult(command->GetName(), *set);
        if (command->SupersedesEarlierResults())
          ReleaseResultsBefore(*command, chain, *context);
      }
      // Completes the step for a command that reported less; a cancellation
      // answered here is left to the next poll.
      if (stepProgress && stepProgress->GetCurrentStep() == step)
        stepProgress->SetPosition(stepProgress->GetRange());
      job.image = context->image;
    } else {
      images.DiscardMadeBy(stepImage);
    }
    stepProgress.reset();
    context->progress = root;
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Selecting the commands of a job

std::vector<SelectedCommand> SelectCommandsToRun(const CommandChain& chain, const ProcessingContextRef& context,
                                                 const ProcessingStyle& jobStyle, GenericCommand** lastCached)
{
  std::vector<SelectedCommand> selected;
  ResultCache& cache = *context->cache;
  bool prefixOpen = true;
  // Unchanged commands since the last picture the run could restart from:
  // their own pictures were let go, so they run again.
  std::vector<SelectedCommand> redone;
  for (GenericCommand* command : chain) {
    if (!command)
      continue;
    const std::string name = command->GetName();
    const ParameterSet* set = jobStyle.Find(name);
    if (!set)
      set = context->style.Find(name);
    if (!set)
      continue;
    const bool active = command->IsActive(set);
    auto entry = cache.find(name);
    const bool cached = entry != cache.end();

    if (prefixOpen && cached && command->ParametersEqual(set, &entry->second.parameters)) {
      if (entry->second.image.HasPixels()) {
        redone.clear();
        if (lastCached)
          *lastCached = command;
      } else if (active) {
        redone.emplace_back(command, set);
      }
      continue;
    }
    if (cached) {
      entry->second.image.Clear();
      cache.erase(entry);
    }
    // A command that neither runs nor was cached changes nothing, so the
    // cached results after it may still hold.
    if (prefixOpen && (active || cached)) {
      prefixOpen = false;
      selected = std::move(redone);
    }
    if (active)
      selected.emplace_back(command, set);
  }
  // Nothing changed, but the last results were let go.
  if (prefixOpen)
    selected = std::move(redone);
  return selected;
}

// ---------------------------------------------------------------------------
// The worker

UINT JobThreadProc(LPVOID raw)
{
  std::unique_ptr<JobThreadParam> param(static_cast<JobThreadParam*>(raw));
  SeedCommandRandom(static_cast<unsigned>(std::time(nullptr)) + static_cast<unsigned>(param->serial));
  // Once let go, nothing this thread writes replaces a file any more.
  const std::shared_ptr<WorkerTie> tie = param->tie;
  const auto letGo = [&tie] { return tie && tie->letGo.load(std::memory_order_acquire); };
  SetThreadCommitGate(tie ? &tie->letGo : nullptr);

  ProcessingContextRef context = param->context;
  SectionLock contextLock(context->lockWhileRunning ? context->lock.get() : nullptr);

  ProgressContext* root = param->root.get();
  HWND collector = root ? static_cast<HWND>(root->GetUserWord1()) : nullptr;
  const auto serial = static_cast<WPARAM>(param->serial);
  if (root) {
    if (collector)
      PostMessage(collector, PCM_THREADSTART, serial, 0);
    root->SetStepCount(static_cast<int>(context->jobs.size()));
  }

  bool completed = false;
  try {
    for (std::size_t i = 0; i < context->jobs.size(); ++i) {
      // A run its report has stopped ends as one that went through.
      if (context->report && context->report->HasStopped())
        break;
      if (letGo())
        throw CBException(kErrCancelled);
      context->jobIndex = context->firstJobIndex + i;
      RunImageJob(context->jobs[i], param->chain, context, root);
    }
    completed = true;
  } catch (...) {
    // Cancellation, or a result that could not be cached: the run ends here.
  }
  // A worker let go tells nobody anything: whoever waited for it has taken
  // its run as over, and newer work may stand where it would report. The
  // worker and a runner letting it go settle which of them tells its end
  // once: a worker that has claimed it finishes telling it, let go or not.
  const bool heard = tie ? !tie->settled.exchange(true) : true;
  if (context->report && heard)
    context->report->NoteEnded(context->firstJobIndex, context->jobs.size(), completed);
  // The lock goes first: whoever hears of the end may take it at once
  // without waiting, and a lock still held then means a newer job. So does
  // the runner's count: a window that updates itself as the end arrives
  // (the main window's Mail button) finds no job running, and no later
  // message may come to make it look again. A run without a report (a
  // preview) is heard of only when it completed; one with a report is
  // heard of however it ended, for the report says what became of each
  // picture.
  contextLock.Leave();
  if (param->running && (!tie || tie->counted.exchange(false)))
    param->running->fetch_sub(1);
  if (heard && context->notifyWindow && (completed || context->report))
    PostMessage(context->notifyWindow, JRM_JOBDONE, 0, 0);

  context->progress = nullptr;
  if (root) {
    if (collector && heard)
      PostMessage(collector, PCM_THREADEND, serial, 0);
    param->root.reset();
  }
  contextLock.Leave();
  SetThreadCommitGate(nullptr);
  return 0;
}

// ---------------------------------------------------------------------------
// JobRunner

WorkerTie::WorkerTie() : letGoEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

WorkerTie::~WorkerTie()
{
  if (letGoEvent)
    CloseHandle(letGoEvent);
}

JobRunner& JobRunner::GetInstance()
{
  static JobRunner runner;
  return runner;
}

JobRunner::JobRunner() = default;

JobRunner::~JobRunner()
{
  Shutdown();
}

int JobRunner::Run(ProcessingContextRef context, const CommandChain& chain, bool wait)
{
  // Outside the lock, so that a run started elsewhere meanwhile can still
  // cancel the job being waited for.
  if (wait)
    WaitAndClose();
  StartRun(context, chain);
  if (wait)
    WaitAndClose();
  return 0;
}

int JobRunner::RunToEnd(ProcessingContextRef context, const CommandChain& chain, HANDLE giveUp)
{
  std::vector<HANDLE> started;
  std::vector<std::shared_ptr<WorkerTie>> ties;
  if (!StartBehind(context, chain, giveUp, started, ties))
    return 1;
  HandleSnapshot own(std::move(started));
  // Without the lock: a run started meanwhile cancels these workers, and
  // the wait then ends with them, or as they are let go.
  bool gaveUp = false;
  for (std::size_t i = 0; i < own.Get().size() && i < ties.size() && !gaveUp; ++i) {
    HANDLE reasons[] = {own.Get()[i], ties[i]->letGoEvent, giveUp};
    const DWORD count = giveUp ? 3 : 2;
    gaveUp = WaitForMultipleObjects(count, reasons, FALSE, INFINITE) == WAIT_OBJECT_0 + 2;
  }
  if (gaveUp) {
    // The caller has gone on without the result: its workers are cancelled
    // and given the stop's patience, then let go, so nothing waits on one
    // held where no cancel reaches.
    {
      SectionLock lock(&lock_);
      if (std::any_of(workers_.begin(), workers_.end(), [&ties](const Worker& worker) {
            return std::find(ties.begin(), ties.end(), worker.tie) != ties.end();
          }))
        RequestCancel();
    }
    WaitForEvery(own.Get(), Deadline::After(kStopPatience));
    SectionLock lock(&lock_);
    CloseEndedThreads();
    LetGoLocked(&ties);
  }
  SectionLock lock(&lock_);
  CloseEndedThreads();
  return std::all_of(own.Get().begin(), own.Get().end(), HasEnded) ? 0 : -1;
}

bool JobRunner::StartBehind(const ProcessingContextRef& context, const CommandChain& chain, HANDLE giveUp,
                            std::vector<HANDLE>& started, std::vector<std::shared_ptr<WorkerTie>>& ties)
{
  for (;;) {
    if (giveUp && WaitForSingleObject(giveUp, 0) == WAIT_OBJECT_0)
      return false;
    std::vector<std::shared_ptr<WorkerTie>> ahead;
    std::vector<HANDLE> threads;
    {
      SectionLock lock(&lock_);
      CloseEndedThreads();
      if (shutDown_)
        return false;
      if (workers_.empty()) {
        StartLocked(context, chain, &started, &ties);
        return true;
      }
      threads = SnapshotLocked(&ahead);
    }
    HandleSnapshot snapshot(std::move(threads));
    // A worker ahead ends, or is let go (and no longer counts), or the
    // caller gives up; two objects per worker and the caller's within what
    // one wait takes, so a look at the whole list is taken again now and
    // then for workers past those.
    std::vector<HANDLE> reasons;
    for (std::size_t i = 0; i < snapshot.Get().size() && reasons.size() + 3 <= MAXIMUM_WAIT_OBJECTS; ++i) {
      reasons.push_back(snapshot.Get()[i]);
      reasons.push_back(ahead[i]->letGoEvent);
    }
    if (giveUp)
      reasons.push_back(giveUp);
    if (WaitForMultipleObjects(static_cast<DWORD>(reasons.size()), reasons.data(), FALSE, kStopTimeout) ==
        WAIT_FAILED)
      return false;
  }
}

void JobRunner::StartRun(const ProcessingContextRef& context, const CommandChain& chain)
{
  for (;;) {
    std::vector<std::shared_ptr<WorkerTie>> left;
    StopWorkers(kStopPatience, &left);
    SectionLock lock(&lock_);
    CloseEndedThreads();
    // The stop waited without the lock: a run started elsewhere meanwhile
    // is stopped in turn, so that of two runs started at once one ends the
    // other. Only those a wait under way on this thread still decides about
    // may stay beside the new run.
    const bool startedMeanwhile =
        std::any_of(workers_.begin(), workers_.end(), [&left](const Worker& worker) {
          return std::find(left.begin(), left.end(), worker.tie) == left.end();
        });
    if (startedMeanwhile && !shutDown_)
      continue;
    StartLocked(context, chain, nullptr, nullptr);
    return;
  }
}

void JobRunner::StartLocked(const ProcessingContextRef& context, const CommandChain& chain,
                            std::vector<HANDLE>* started, std::vector<std::shared_ptr<WorkerTie>>* ties)
{
  if (shutDown_ || !context || context->jobs.empty())
    return;
  std::vector<ProcessingContextRef> copies = SplitContext(context, workerCount_);
  collector_.Reset();
  collector_.SetSink(context->progressSink);
  const std::uint32_t generation = collector_.GetRunGeneration();
  const std::size_t before = workers_.size();
  for (ProcessingContextRef& copy : copies) {
    auto param = std::make_unique<JobThreadParam>();
    param->root = std::make_unique<ProgressContext>();
    ProgressContext& root = *param->root;
    root.Reset();
    root.SetProgressCallback(CollectorProgressCallback);
    root.SetCancelCallback(CollectorCancelCallback);
    root.SetUserWord1(collector_.GetWindow());
    root.SetUserWord2(&collector_);
    root.SetUserWord3(static_cast<std::uint32_t>(threadSerial_));
    root.SetUserWord4(generation);
    copy->progress = &root;
    param->context = std::move(copy);
    param->chain = chain;
    param->collector = &collector_;
    param->serial = threadSerial_++;
    StartThread(std::move(param));
  }
  if (!started)
    return;
  // The lock is held, so every worker past `before` is one of this run's.
  for (std::size_t i = before; i < workers_.size(); ++i) {
    if (HANDLE copy = Duplicate(workers_[i].thread)) {
      started->push_back(copy);
      if (ties)
        ties->push_back(workers_[i].tie);
    }
  }
}

int JobRunner::Stop(DWORD patience)
{
  return StopWorkers(patience, nullptr);
}

int JobRunner::StopWorkers(DWORD patience, std::vector<std::shared_ptr<WorkerTie>>* left)
{
  std::vector<std::shared_ptr<WorkerTie>> stopping;
  std::vector<HANDLE> threads;
  {
    SectionLock lock(&lock_);
    CloseEndedThreads();
    if (workers_.empty())
      return 0;
    RequestCancel();
    // A handler dispatched by a wait under way on this thread: that wait
    // decides, and a second one inside it would only stack up.
    if (windowWaits_ > 0 && GetCurrentThreadId() == windowThread_) {
      if (left)
        for (const Worker& worker : workers_)
          left->push_back(worker.tie);
      return -1;
    }
    threads = SnapshotLocked(&stopping);
  }
  // The lock is not held while the wait may dispatch messages: a handler,
  // or a thread the window's thread waits for (a list's loader), may start
  // or stop a run meanwhile.
  {
    HandleSnapshot snapshot(std::move(threads));
    WaitForThreads(snapshot.Get(), Deadline::After(patience));
  }
  SectionLock lock(&lock_);
  CloseEndedThreads();
  LetGoLocked(&stopping);
  const bool anyLetGo = std::any_of(stopping.begin(), stopping.end(), [](const std::shared_ptr<WorkerTie>& tie) {
    return tie->letGo.load(std::memory_order_acquire);
  });
  return anyLetGo ? -1 : 0;
}

void JobRunner::RequestCancel()
{
  collector_.Cancel();
}

int JobRunner::WaitAll()
{
  return WaitAll(nullptr);
}

int JobRunner::WaitAll(const std::function<bool()>& giveUp)
{
  const auto givenUp = [&giveUp] { return giveUp && giveUp(); };
  for (;;) {
    if (givenUp())
      return 0;
    // The lock is not held while messages are dispatched: a handler may wait
    // for a thread that is itself about to start or stop a run.
    HandleSnapshot snapshot(SnapshotThreads());
    // One look at each worker decides both whether to wait and for whom. A
    // worker that ended between two looks would leave a wait for input
    // alone, which ends only with a message or the wait's time-out: a
    // stall in the program, for ever on a clock that only a test moves.
    std::vector<HANDLE> running;
    for (HANDLE handle : snapshot.Get()) {
      const DWORD state = WaitForSingleObject(handle, 0);
      if (state == WAIT_FAILED)
        return static_cast<int>(WAIT_FAILED);
      if (state == WAIT_TIMEOUT && running.size() + 1 < MAXIMUM_WAIT_OBJECTS)
        running.push_back(handle);
    }
    if (running.empty())
      return 0;
    // Wake for any worker still running, or for input.
    const auto count = static_cast<DWORD>(running.size());
    const DWORD woke = MsgWaitForMultipleObjects(count, running.data(), FALSE, 200, QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + count)
      continue;
    // Once these have ended (or were let go by a handler), a fresh look
    // decides whether anyone started meanwhile is to be waited for too. The
    // quit is for the caller's own loop, which still sees it.
    const std::size_t lettings = LetGoCount();
    const auto ended = [&] {
      return std::all_of(running.begin(), running.end(), HasEnded) || givenUp() || LetGoCount() != lettings;
    };
    if (!DispatchMessagesUntil(ended))
      return 0;
  }
}

int JobRunner::WaitAndClose()
{
  {
    HandleSnapshot snapshot(SnapshotThreads());
    if (snapshot.Get().empty())
      return 0;
    WaitForThreads(snapshot.Get(), Deadline::After(kStopTimeout));
  }
  Stop();
  return 0;
}

bool JobRunner::IsRunning()
{
  return running_.load() > 0;
}

bool JobRunner::HasLiveWorkers()
{
  SectionLock lock(&lock_);
  CloseEndedThreads();
  return !workers_.empty() || !letGo_.empty();
}

int JobRunner::RunOnImage(ImageRunRequest* request)
{
  if (!request)
    return 0;
  ProcessingContext local;
  for (GenericCommand* command : request->chain) {
    if (!command)
      continue;
    const std::string name = command->GetName();
    const ParameterSet* set = request->first ? request->first->Find(name) : nullptr;
    if (!set && request->fallback)
      set = request->fallback->Find(name);
    if (!set)
      return -4;
    local.progress = nullptr;
    local.image = request->image;
    local.parameters = set;
    command->Execute(&local);
    request->image = local.image;
  }
  return 0;
}

void JobRunner::LetGo()
{
  SectionLock lock(&lock_);
  CloseEndedThreads();
  LetGoLocked(nullptr);
}

void JobRunner::LetGoLocked(const std::vector<std::shared_ptr<WorkerTie>>* only)
{
  std::vector<Worker> staying;
  bool any = false;
  for (Worker& worker : workers_) {
    if (only && std::find(only->begin(), only->end(), worker.tie) == only->end()) {
      staying.push_back(std::move(worker));
      continue;
    }
    any = true;
    worker.tie->letGo.store(true, std::memory_order_release);
    if (worker.tie->counted.exchange(false))
      running_.fetch_sub(1);
    SetEvent(worker.tie->letGoEvent);
    // A run with a report is heard of however it ends: this one ends now,
    // for whoever waits to hear of it, and nothing more comes from it;
    // unless the worker has already claimed the telling of its own end.
    const bool tellsTheEnd = !worker.tie->settled.exchange(true);
    if (tellsTheEnd && worker.report) {
      worker.report->NoteLetGo();
      if (worker.notify)
        PostMessage(worker.notify, JRM_JOBDONE, 0, 0);
    }
    letGo_.push_back(std::move(worker));
  }
  workers_ = std::move(staying);
  if (!any)
    return;
  ++lettings_;
  // A worker still listed belongs to a newer run, whose start has already
  // counted the old ones as cancelled. Otherwise a new generation counts
  // the workers as cancelled without asking the sink, and the reports'
  // reset gives the sink the end of its run; then the sink goes, so a
  // worker that wakes much later reaches nothing of it.
  if (!workers_.empty())
    return;
  collector_.Reset();
  collector_.SetSink(nullptr);
}

std::size_t JobRunner::LetGoCount()
{
  SectionLock lock(&lock_);
  return lettings_;
}

void JobRunner::DeleteWhenIdle(Image* image)
{
  if (!image)
    return;
  SectionLock lock(&lock_);
  orphans_.emplace_back(image);
  CloseEndedThreads();
}

void JobRunner::SetWindowWait(std::function<std::shared_ptr<void>()> notice)
{
  SectionLock lock(&lock_);
  windowThread_ = notice ? GetCurrentThreadId() : 0;
  waitNotice_ = std::move(notice);
}

void JobRunner::Shutdown()
{
  {
    SectionLock lock(&lock_);
    shutDown_ = true;
    RequestCancel();
  }
  // Every thread, let go or not: what they use goes after this.
  WaitUntilIdle();
}

void JobRunner::WaitUntilIdle()
{
  WaitUntilIdle(Deadline::Never());
}

bool JobRunner::WaitUntilIdle(Deadline deadline)
{
  std::vector<HANDLE> all;
  {
    SectionLock lock(&lock_);
    all = SnapshotLocked(nullptr);
    for (const Worker& worker : letGo_)
      if (HANDLE copy = Duplicate(worker.thread))
        all.push_back(copy);
  }
  {
    HandleSnapshot snapshot(std::move(all));
    WaitForEvery(snapshot.Get(), deadline);
  }
  SectionLock lock(&lock_);
  CloseEndedThreads();
  return workers_.empty() && letGo_.empty();
}

void JobRunner::StopAll()
{
  std::vector<HANDLE> current;
  {
    SectionLock lock(&lock_);
    if (workers_.empty())
      return;
    RequestCancel();
    current = SnapshotLocked(nullptr);
  }
  {
    HandleSnapshot snapshot(std::move(current));
    WaitForEvery(snapshot.Get(), Deadline::Never());
  }
  SectionLock lock(&lock_);
  CloseEndedThreads();
}

bool JobRunner::WaitForThreads(const std::vector<HANDLE>& handles, Deadline deadline)
{
  std::function<std::shared_ptr<void>()> showWait;
  {
    SectionLock lock(&lock_);
    if (GetCurrentThreadId() == windowThread_)
      showWait = waitNotice_;
  }
  if (!showWait)
    return WaitForEvery(handles, deadline) == WAIT_OBJECT_0;
  // A glance is taken quietly: most stops end within it, and a wait that
  // dispatches messages lets handlers run in the middle of the caller's work.
  const Deadline glance = Deadline::After(std::min<DWORD>(kGlance, deadline.Left()));
  if (WaitForEvery(handles, glance) == WAIT_OBJECT_0)
    return true;
  const auto allEnded = [&handles] { return std::all_of(handles.begin(), handles.end(), HasEnded); };
  ++windowWaits_;
  std::shared_ptr<void> notice = showWait();
  bool pumping = true;
  while (!allEnded() && !deadline.HasPassed()) {
    if (!pumping) {
      WaitForEvery(handles, deadline);
      break;
    }
    std::vector<HANDLE> running;
    for (HANDLE handle : handles)
      if (!HasEnded(handle) && running.size() + 1 < MAXIMUM_WAIT_OBJECTS)
        running.push_back(handle);
    const auto count = static_cast<DWORD>(running.size());
    const DWORD woke = MsgWaitForMultipleObjects(count, running.data(), FALSE, deadline.Left(), QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + count)
      continue;
    // A quit is for the loops outside, posted again: the rest of the wait
    // goes without messages, which would only bring it back at once.
    pumping = DispatchMessagesUntil([&] { return allEnded() || deadline.HasPassed(); });
  }
  notice.reset();
  --windowWaits_;
  return allEnded();
}

std::vector<ProcessingContextRef> JobRunner::SplitContext(const ProcessingContextRef& context, int count)
{
  std::vector<ProcessingContextRef> chunks;
  if (!context)
    return chunks;
  count = std::max(count, 1);
  const std::vector<ImageJob>& jobs = context->jobs;
  const std::size_t chunk = std::max<std::size_t>(jobs.size() / static_cast<std::size_t>(count), 1);
  std::size_t next = 0;
  for (int i = 0; i < count && next < jobs.size(); ++i) {
    const std::size_t end = i == count - 1 ? jobs.size() : std::min(jobs.size(), next + chunk);
    auto copy = std::make_shared<ProcessingContext>(*context);
    copy->firstJobIndex = context->firstJobIndex + next;
    copy->jobs.assign(jobs.begin() + static_cast<std::ptrdiff_t>(next),
                      jobs.begin() + static_cast<std::ptrdiff_t>(end));
    chunks.push_back(std::move(copy));
    next = end;
  }
  return chunks;
}

int JobRunner::StartThread(std::unique_ptr<JobThreadParam> param)
{
  param->running = &running_;
  if (!param->tie)
    param->tie = std::make_shared<WorkerTie>();
  std::shared_ptr<WorkerTie> tie = param->tie;
  std::shared_ptr<JobReport> report = param->context ? param->context->report : nullptr;
  HWND notify = param->context ? param->context->notifyWindow : nullptr;
  CWinThread* thread = AfxBeginThread(JobThreadProc, param.get(), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!thread)
    return -1;
  running_.fetch_add(1);
  // The thread object deletes itself, closing its handle, when the thread
  // ends; the runner waits on a handle of its own.
  HANDLE handle = nullptr;
  const BOOL duplicated = DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle, 0,
                                          FALSE, DUPLICATE_SAME_ACCESS);
  if (duplicated) {
    SectionLock lock(&lock_);
    workers_.push_back({handle, std::move(tie), std::move(report), notify});
  } else {
    // A worker nobody could wait for must not touch anything that may go
    // away: it starts and ends with nothing to do.
    param->context->jobs.clear();
    param->chain.clear();
  }
  [[maybe_unused]] JobThreadParam* handedOver = param.release(); // the worker owns it now
  thread->ResumeThread();
  return 0;
}

void JobRunner::CloseEndedThreads()
{
  for (std::vector<Worker>* list : {&workers_, &letGo_}) {
    auto ended =
        std::partition(list->begin(), list->end(), [](const Worker& worker) { return !HasEnded(worker.thread); });
    for (auto it = ended; it != list->end(); ++it)
      CloseHandle(it->thread);
    list->erase(ended, list->end());
  }
  if (workers_.empty() && letGo_.empty())
    orphans_.clear();
}

std::vector<HANDLE> JobRunner::SnapshotThreads()
{
  SectionLock lock(&lock_);
  return SnapshotLocked(nullptr);
}

std::vector<HANDLE> JobRunner::SnapshotLocked(std::vector<std::shared_ptr<WorkerTie>>* ties)
{
  std::vector<HANDLE> copies;
  copies.reserve(workers_.size());
  for (const Worker& worker : workers_) {
    if (HANDLE copy = Duplicate(worker.thread)) {
      copies.push_back(copy);
      if (ties)
        ties->push_back(worker.tie);
    }
  }
  return copies;
}
