#include "commands/ProgressWorker.h"

#include "commands/JobRunner.h"
#include "platform/afx/MessagePump.h"
#include "platform/base/Clock.h"
#include "platform/base/Events.h"
#include "platform/base/Waits.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Messages.h"

#include <cstdint>

ProgressWorker::ProgressWorker() : completion_(CreateEvent(nullptr, FALSE, FALSE, nullptr))
{
  // Signalled while no job runs, so a wait that starts after the job ended
  // returns at once.
  SetEvent(completion_);
}

ProgressWorker::~ProgressWorker()
{
  if (completion_)
    CloseHandle(completion_);
}

void ProgressWorker::OnBegin()
{
  ResetEvent(completion_);
}

bool ProgressWorker::IsCancelled()
{
  return cancelRequested_.load();
}

void ProgressWorker::OnEnd()
{
  OnProgress(100);
  SetEvent(completion_);
}

void ProgressWorker::BeginRun()
{
  running_.store(true);
  cancelRequested_.store(false);
}

void ProgressWorker::EndRun()
{
  running_.store(false);
}

bool ProgressWorker::WaitForEnd()
{
  return WaitForEnd(JobRunner::GetInstance());
}

bool ProgressWorker::WaitForEnd(JobRunner& runner)
{
  MSG msg;
  bool cancelSeen = false;
  std::uint64_t cancelledAt = 0;
  bool gaveUp = false;
  const auto giveUp = [&] {
    if (!IsCancelled())
      return false;
    const std::uint64_t now = ClockMilliseconds();
    if (!cancelSeen) {
      cancelSeen = true;
      cancelledAt = now;
    }
    return gaveUp = now - cancelledAt >= JobRunner::kStopPatience;
  };
  runner.WaitAll(giveUp);
  // The runner's wait posts a quit it took again; it is ours to report.
  if (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) && msg.message == WM_QUIT)
    return true;
  if (gaveUp) {
    runner.LetGo();
    // The collector's reports of the run, the end it now gives the sink
    // among them, are handled before the wait is over.
    if (HWND collector = runner.GetCollector().GetWindow()) {
      while (PeekMessage(&msg, collector, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    }
    SetEvent(completion_);
    return false;
  }
  // OnEnd runs on this thread inside the dispatching, so the event is found
  // set before the wait would take it again. A look takes the auto-reset
  // event, so what it saw is remembered.
  bool ended = false;
  const auto over = [&] { return ended = ended || WaitForSingleObject(completion_, 0) != WAIT_TIMEOUT; };
  while (!over()) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &completion_, FALSE, 200, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0)
      break;
    if (woke == WAIT_OBJECT_0 + 1 && !DispatchMessagesUntil(over))
      return true;
  }
  // The wait took the auto-reset event; no job runs now, so it is signalled
  // again and a later wait returns at once instead of hanging.
  SetEvent(completion_);
  return false;
}
