#include "commands/ProgressWorker.h"

#include "platform/base/Events.h"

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
