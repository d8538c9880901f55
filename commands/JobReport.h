// What became of each picture of a run that writes files (the batch, e-mail
// and gallery runs): written, or not and why. The commands fill it on the
// worker threads as they read and write; the UI thread reads it once it has
// waited for the run's end, and tells the user of every picture missing.
// A preview writes nothing: its report says whether its photo could be read,
// and whether the run went through or was cancelled.
#pragma once

#include <atomic>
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
    // The reader's refusal of a layout it does not read (ImageFile.h).
    int refusal = 0;
  };

  // A picture of the style that its step could not read during the run
  // and went on without.
  enum class StylePicture { kTexture, kMask };
  struct LeftOut {
    StylePicture picture = StylePicture::kMask;
    std::string path;
  };
  // What a written picture lacks: its own file read only in part (an
  // ImageDamage, 0 when whole), and the style's pictures left out of it.
  struct Note {
    std::size_t job = 0;
    std::string name;
    int damage = 0;
    std::vector<LeftOut> leftOut;
  };

  // One job per name, in the run's order.
  explicit JobReport(std::vector<std::string> names);

  // From then on the run stops, its workers taking no further picture and
  // those never tried counted as such, when a write fails and `folder` can
  // take no picture: the folder itself refuses new files (a read-only mount,
  // no right to write in it; a name that leads elsewhere refuses only its own
  // picture), or it has no room left for any file at all, on its disk or in
  // the user's quota there. A picture refused for room while some is left
  // stops nothing: a later, smaller one may still fit. Set before the run.
  void StopWhenTheFolderRefuses(std::string folder);

  // Both from any thread; an index past the run is ignored.
  void NoteWritten(std::size_t job);
  // The first failure of a job is its reason: what follows it (a save with
  // nothing to write after a failed read) only echoes it.
  void NoteFailure(std::size_t job, bool reading, std::uint32_t code, int error, int refusal = 0);
  // The job's photo was read, but only in part (`damage` an ImageDamage;
  // kDamageNone notes nothing).
  void NoteDamagedRead(std::size_t job, int damage);
  // A step of the job went on without the style's texture or mask at `path`.
  // A picture expected to be left out is not noted: the user agreed to go
  // on without it before the run.
  void NoteLeftOut(std::size_t job, StylePicture picture, std::string path);
  // Set before the run.
  void ExpectLeftOut(StylePicture picture, std::string path);

  // The worker that ran `count` jobs from `first` has ended, whether it
  // completed them, was cancelled or failed: whatever those jobs have not
  // noted by now they never will. `ranThrough` when it went through every
  // one of them, so that each job's picture is whole.
  void NoteEnded(std::size_t first, std::size_t count, bool ranThrough);

  // The run's workers were let go (they did not answer a stop): what they
  // still do is thrown away and told to nobody; whoever waits for the run
  // takes it as over, with what it had written by then.
  void NoteLetGo() { letGo_.store(true, std::memory_order_release); }
  bool WasLetGo() const { return letGo_.load(std::memory_order_acquire); }

  // Whether the run was stopped, checked by the workers before each picture.
  bool HasStopped() const { return stopError_.load(std::memory_order_acquire) != 0; }
  // The errno that stopped the run, 0 when it was not stopped: ENOSPC or
  // EDQUOT for a disk out of room, else the folder's own refusal.
  int GetStopError() const { return stopError_.load(std::memory_order_acquire); }
  // Pictures never tried: a stopped run's jobs that no command told of.
  std::size_t GetNotTriedCount() const;

  std::size_t GetJobCount() const { return names_.size(); }
  // One name per job, as given.
  const std::vector<std::string>& GetNames() const { return names_; }
  std::size_t GetWrittenCount() const;
  // Every job's worker has ended.
  bool HasEnded() const;
  // Every job's worker has ended and went through its jobs: no picture of
  // the run was left half made by a cancellation.
  bool HasRunThrough() const;
  // Every job that was not written, in the run's order.
  std::vector<Failure> GetFailures() const;
  // Every job that was written with something missing, in the run's order.
  std::vector<Note> GetNotes() const;

private:
  struct Outcome {
    bool written = false;
    bool failed = false;
    bool ended = false;
    bool ranThrough = false;
    bool reading = false;
    std::uint32_t code = 0;
    int error = 0;
    int refusal = 0;
    int damage = 0;
    std::vector<LeftOut> leftOut;
  };

  const std::vector<std::string> names_;
  mutable std::mutex lock_;
  std::vector<Outcome> outcomes_;
  std::vector<LeftOut> expectedLeftOut_;
  bool watching_ = false;
  std::string watchedFolder_;
  std::atomic<int> stopError_{0};
  std::atomic<bool> letGo_{false};
};
