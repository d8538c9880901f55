#include "commands/JobReport.h"

#include "platform/base/FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// A refusal that may hold for the whole folder, or only for the one name (a
// link into a read-only folder): the folder itself is asked.
bool MayBeTheFoldersRefusal(int error)
{
  return error == EROFS || error == EACCES;
}

bool OutOfRoom(int error)
{
  return error == ENOSPC || error == EDQUOT;
}

} // namespace

JobReport::JobReport(std::vector<std::string> names) : names_(std::move(names)), outcomes_(names_.size()) {}

void JobReport::StopWhenTheFolderRefuses(std::string folder)
{
  watching_ = true;
  watchedFolder_ = std::move(folder);
}

void JobReport::NoteWritten(std::size_t job)
{
  const std::lock_guard<std::mutex> hold(lock_);
  if (job < outcomes_.size())
    outcomes_[job].written = true;
}

void JobReport::NoteFailure(std::size_t job, bool reading, std::uint32_t code, int error, int refusal)
{
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (job >= outcomes_.size() || outcomes_[job].failed)
      return;
    Outcome& outcome = outcomes_[job];
    outcome.failed = true;
    outcome.reading = reading;
    outcome.code = code;
    outcome.error = error;
    outcome.refusal = refusal;
  }
  if (!watching_ || reading || HasStopped())
    return;
  int stop = 0;
  if (MayBeTheFoldersRefusal(error)) {
    const int answer = CheckFolderTakesFiles(watchedFolder_);
    if (MayBeTheFoldersRefusal(answer))
      stop = answer;
  } else if (OutOfRoom(error)) {
    // No room for this picture is no proof there is none for the next,
    // smaller one, whose size nobody knows before it is made: the run stops
    // only once the folder takes no file at all, the smallest picture's
    // first block included. The failed picture's temporary file is gone by
    // now, its room given back.
    const int answer = CheckFolderTakesData(watchedFolder_);
    if (OutOfRoom(answer))
      stop = answer;
  }
  if (stop != 0) {
    int none = 0;
    stopError_.compare_exchange_strong(none, stop, std::memory_order_acq_rel);
  }
}

void JobReport::NoteDamagedRead(std::size_t job, int damage)
{
  const std::lock_guard<std::mutex> hold(lock_);
  if (job < outcomes_.size())
    outcomes_[job].damage = std::max(outcomes_[job].damage, damage);
}

namespace {

bool Holds(const std::vector<JobReport::LeftOut>& list, JobReport::StylePicture picture, const std::string& path)
{
  return std::any_of(list.begin(), list.end(),
                     [&](const JobReport::LeftOut& known) { return known.picture == picture && known.path == path; });
}

} // namespace

void JobReport::ExpectLeftOut(StylePicture picture, std::string path)
{
  expectedLeftOut_.push_back({picture, std::move(path)});
}

void JobReport::NoteLeftOut(std::size_t job, StylePicture picture, std::string path)
{
  const std::lock_guard<std::mutex> hold(lock_);
  if (job >= outcomes_.size() || Holds(expectedLeftOut_, picture, path))
    return;
  // A step that runs again for the same picture leaves the same file out
  // once.
  std::vector<LeftOut>& leftOut = outcomes_[job].leftOut;
  if (!Holds(leftOut, picture, path))
    leftOut.push_back({picture, std::move(path)});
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
    failures.push_back({i, names_[i], outcome.failed, outcome.reading, outcome.code, outcome.error, outcome.refusal});
  }
  return failures;
}

std::vector<JobReport::Note> JobReport::GetNotes() const
{
  const std::lock_guard<std::mutex> hold(lock_);
  std::vector<Note> notes;
  for (std::size_t i = 0; i < outcomes_.size(); ++i) {
    const Outcome& outcome = outcomes_[i];
    if (outcome.written && (outcome.damage != 0 || !outcome.leftOut.empty()))
      notes.push_back({i, names_[i], outcome.damage, outcome.leftOut});
  }
  return notes;
}
