#include "commands/JobReport.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Failures of a write that hold for the folder, not for the one picture:
// every picture after it would meet the same.
bool RefusedByTheFolder(int error)
{
  return error == EROFS || error == EACCES || error == ENOSPC || error == EDQUOT;
}

} // namespace

JobReport::JobReport(std::vector<std::string> names) : names_(std::move(names)), outcomes_(names_.size()) {}

void JobReport::NoteWritten(std::size_t job)
{
  const std::lock_guard<std::mutex> hold(lock_);
  if (job < outcomes_.size()) {
    outcomes_[job].written = true;
    anyWritten_ = true;
  }
}

void JobReport::NoteFailure(std::size_t job, bool reading, std::uint32_t code, int error)
{
  const std::lock_guard<std::mutex> hold(lock_);
  if (job >= outcomes_.size() || outcomes_[job].failed)
    return;
  Outcome& outcome = outcomes_[job];
  outcome.failed = true;
  outcome.reading = reading;
  outcome.code = code;
  outcome.error = error;
  // Once a picture went in, the folder takes pictures: a later refusal (a
  // disk that has just filled) may still leave room for a smaller one.
  if (stopWhenTheFolderRefuses_ && !reading && !anyWritten_ && RefusedByTheFolder(error)) {
    int none = 0;
    stopError_.compare_exchange_strong(none, error, std::memory_order_acq_rel);
  }
}

void JobReport::NoteEnded(std::size_t first, std::size_t count, bool ranThrough)
{
  const std::lock_guard<std::mutex> hold(lock_);
  for (std::size_t i = first; i < outcomes_.size() && i - first < count; ++i) {
    outcomes_[i].ended = true;
    outcomes_[i].ranThrough = ranThrough;
  }
}

bool JobReport::HasEnded() const
{
  const std::lock_guard<std::mutex> hold(lock_);
  return std::all_of(outcomes_.begin(), outcomes_.end(), [](const Outcome& outcome) { return outcome.ended; });
}

bool JobReport::HasRunThrough() const
{
  const std::lock_guard<std::mutex> hold(lock_);
  return std::all_of(outcomes_.begin(), outcomes_.end(), [](const Outcome& outcome) { return outcome.ranThrough; });
}

std::size_t JobReport::GetWrittenCount() const
{
  const std::lock_guard<std::mutex> hold(lock_);
  return static_cast<std::size_t>(
      std::count_if(outcomes_.begin(), outcomes_.end(), [](const Outcome& outcome) { return outcome.written; }));
}

std::size_t JobReport::GetNotTriedCount() const
{
  if (!HasStopped())
    return 0;
  const std::lock_guard<std::mutex> hold(lock_);
  return static_cast<std::size_t>(std::count_if(
      outcomes_.begin(), outcomes_.end(), [](const Outcome& outcome) { return !outcome.written && !outcome.failed; }));
}

std::vector<JobReport::Failure> JobReport::GetFailures() const
{
  const std::lock_guard<std::mutex> hold(lock_);
  std::vector<Failure> failures;
  for (std::size_t i = 0; i < outcomes_.size(); ++i) {
    const Outcome& outcome = outcomes_[i];
    if (outcome.written)
      continue;
    failures.push_back({i, names_[i], outcome.failed, outcome.reading, outcome.code, outcome.error});
  }
  return failures;
}
