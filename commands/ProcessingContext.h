// What the commands of one job share: the images to process, a copy of the
// style, the image, parameter set and progress context of the step being
// executed, the progress sink and the window told when the job is done, a
// lock, and a result cache that remembers, per command name, the image that
// command produced and the parameters it ran with.
//
// The cache makes the live preview cheap: when a late step of the style
// changes, the worker restores the image cached after the last unchanged step
// instead of loading and processing the file again.
//
// Contexts travel as ProcessingContextRef. The job runner copies a context
// once per worker; copies share the lock and the cache but not the jobs. The
// current-step fields of a worker's copy are written only by that worker.
#pragma once

#include "commands/JobReport.h"
#include "commands/ParameterSet.h"
#include "commands/ProcessingStyle.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegSections.h"
#include "platform/base/CriticalSection.h"
#include "platform/win/UserTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ProgressContext;
class ProgressWorker;

// One image of a job. The image is not owned: null until a load command
// creates it; the worker writes the current image back after every
// successful step. The job's own sets take precedence over the context's
// style for the commands they name.
struct ImageJob {
  ImageJob() = default;
  ImageJob(Image* jobImage, ProcessingStyle jobStyle) : image(jobImage), style(std::move(jobStyle)) {}

  Image* image = nullptr;
  ProcessingStyle style;
};

// The image after a command (sharing the pixels of the result it was taken
// from; nobody writes into shared pixels) and the set it ran with. An entry
// whose picture was let go (an empty image) still tells that the command ran
// with that set, so the results after it stay valid; a run that needs its
// picture runs the command again.
struct CacheEntry {
  Image image;
  ParameterSet parameters;
};

using ResultCache = std::map<std::string, CacheEntry>;

// What the load step found in the file it read: the picture's size and the
// file's attributes as the read left them.
struct FileRead {
  std::string path;
  int width = 0;
  int height = 0;
  // An ImageDamage: the picture holds only what could be read.
  int damage = 0;
  // False when the attributes could not be taken.
  bool examined = false;
  FileAttributeData attributes{};
};

class ProcessingContext {
public:
  // A new lock and a new empty cache; no jobs, null pointers, flags off.
  ProcessingContext();
  // Everything but the jobs; the lock and the cache are shared.
  ProcessingContext(const ProcessingContext& other);
  ProcessingContext& operator=(const ProcessingContext&) = delete;
  ~ProcessingContext();

  // With the cache on, keeps the current image and a copy of the set under
  // the command's name, replacing what was there: 0, or -1 with the cache off
  // or without a current image. The entry shares the image's pixels (a copy
  // only of pixels that are not an image's own), so caching costs no memory
  // until a later step replaces the current image. A failed copy throws its
  // CBException.
  int StoreResult(const std::string& commandName, const ParameterSet& set);
  // With the cache on, gives the current image the content cached under the
  // name, shared with the entry; the image object stays the same, so every
  // holder of its pointer sees the result. 0, -1 with the cache off or
  // without a current image, -2 when nothing is cached under the name or
  // its picture was let go. Copy failures throw.
  int RestoreResult(const std::string& commandName);
  // Lets go of the picture cached under the name, keeping the set it ran
  // with. False when nothing is cached under the name.
  bool ReleaseResult(const std::string& commandName);

  std::vector<ImageJob> jobs;
  // The sets that apply when a job has none of its own for a command.
  ProcessingStyle style;
  // The image of the step being executed.
  Image* image = nullptr;
  // Shared by every copy; with lockWhileRunning the worker holds it for its
  // whole run, and the UI takes it while it reads the shared image.
  std::shared_ptr<CRITICAL_SECTION> lock;
  bool lockWhileRunning = false;
  // The set of the step being executed.
  const ParameterSet* parameters = nullptr;
  // Where this context's jobs start in the run they were split from, and the
  // run's index of the job being executed: what a command records per image
  // goes under that index, so a failed image leaves its own gap instead of
  // shifting every later record.
  std::size_t firstJobIndex = 0;
  std::size_t jobIndex = 0;
  // The step's progress context; between steps the worker's root.
  ProgressContext* progress = nullptr;
  // Receives averaged progress and is asked for cancellation; may be null.
  ProgressWorker* progressSink = nullptr;
  // Told JRM_JOBDONE when a worker completes its jobs; may be null. Held by
  // handle, so a window that is gone simply gets nothing.
  HWND notifyWindow = nullptr;
  // Shared by every copy, used only by the worker that holds the lock.
  std::shared_ptr<ResultCache> cache;
  bool cacheEnabled = false;
  // Where the commands tell, per job, whether its picture was read and
  // written; null for runs nobody reports on. Shared by every copy.
  std::shared_ptr<JobReport> report;
  // Where the load step tells what it read, for whoever shows its picture
  // beside what a list holds about the file; null for runs nobody asks.
  // Shared by every copy; written and read under the lock.
  std::shared_ptr<FileRead> lastRead;

  // Tell the report, when the run has one, about the job being executed.
  void NoteWritten() const;
  void NoteFailure(bool reading, std::uint32_t code, int error, int refusal = 0) const;
  void NoteDamagedRead(int damage) const;
  void NoteLeftOut(JobReport::StylePicture picture, const std::string& path) const;
};

// Gives `image` pixels of its own when another image holds them too. The
// result cache keeps the preview's results by sharing their pixels with the
// current image, so a step that writes into the current image in place calls
// this first. A failed copy throws its CBException.
void MakePixelsPrivate(Image& image);

// Copies share the context; the last one deletes it.
using ProcessingContextRef = std::shared_ptr<ProcessingContext>;
