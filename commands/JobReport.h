// What became of each picture of a run that writes files (the batch, e-mail
// and gallery runs): written, or not and why. The commands fill it on the
// worker threads as they read and write; the UI thread reads it once it has
// waited for the run's end, and tells the user of every picture missing.
// Preview runs have none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class JobReport {
public:
  // Why a picture was not written: the step that failed, the library's code
  // and the errno the system gave for it (0 when it gave none).
  struct Failure {
    std::size_t job = 0;
    std::string name;
    // False for a job whose commands told nothing (never reached).
    bool noted = false;
    bool reading = false;
    std::uint32_t code = 0;
    int error = 0;
  };

  // One job per name, in the run's order.
  explicit JobReport(std::vector<std::string> names);

  // Both from any thread; an index past the run is ignored.
  void NoteWritten(std::size_t job);
  // The first failure of a job is its reason: what follows it (a save with
  // nothing to write after a failed read) only echoes it.
  void NoteFailure(std::size_t job, bool reading, std::uint32_t code, int error);
  // The worker that ran `count` jobs from `first` has ended, whether it
  // completed them, was cancelled or failed: whatever those jobs have not
  // noted by now they never will.
  void NoteEnded(std::size_t first, std::size_t count);

  std::size_t GetJobCount() const { return names_.size(); }
  std::size_t GetWrittenCount() const;
  // Every job's worker has ended.
  bool HasEnded() const;
  // Every job that was not written, in the run's order.
  std::vector<Failure> GetFailures() const;

private:
  struct Outcome {
    bool written = false;
    bool failed = false;
    bool ended = false;
    bool reading = false;
    std::uint32_t code = 0;
    int error = 0;
  };

  const std::vector<std::string> names_;
  mutable std::mutex lock_;
  std::vector<Outcome> outcomes_;
};
