#include "commands/JobReport.h"

#include <algorithm>
#include <utility>

JobReport::JobReport(std::vector<std::string> names) : names_(std::move(names)), outcomes_(names_.size()) {}

void JobReport::NoteWritten(std::size_t job)
{
  const std::lock_guard<std::mutex> hold(lock_);
  if (job < outcomes_.size())
    outcomes_[job].written = true;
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
}

void JobReport::NoteEnded(std::size_t first, std::size_t count)
{
  const std::lock_guard<std::mutex> hold(lock_);
  for (std::size_t i = first; i < outcomes_.size() && i - first < count; ++i)
    outcomes_[i].ended = true;
}

bool JobReport::HasEnded() const
{
  const std::lock_guard<std::mutex> hold(lock_);
  return std::all_of(outcomes_.begin(), outcomes_.end(), [](const Outcome& outcome) { return outcome.ended; });
}

std::size_t JobReport::GetWrittenCount() const
{
  const std::lock_guard<std::mutex> hold(lock_);
  return static_cast<std::size_t>(
      std::count_if(outcomes_.begin(), outcomes_.end(), [](const Outcome& outcome) { return outcome.written; }));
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
