#include "commands/ProcessingContext.h"

#include "commands/JobReport.h"
#include "commands/LibraryFailure.h"
#include "imaging/core/ErrorResult.h"

namespace {

// `target` becomes a copy of `source` with pixels of its own. Cache copies
// are not optional work: a failure ends the run.
void CopyImageContent(Image& target, Image& source)
{
  target.Clear();
  ThrowOnFailure(target.CreateLike(source, kViewReadWrite, nullptr));
  ThrowOnFailure(CopyImagePixels(target, source));
}

// `target` shows the pixels of `source`. Memory that is no image's own (a
// caller's, which may go away) is copied instead.
void ShareImageContent(Image& target, Image& source)
{
  if (!source.HasPixelBlock()) {
    CopyImageContent(target, source);
    return;
  }
  target.Clear();
  ThrowOnFailure(target.ShareFrom(source));
}

} // namespace

void MakePixelsPrivate(Image& image)
{
  if (!image.SharesPixels())
    return;
  Image own;
  CopyImageContent(own, image);
  image.TakeOver(own);
}

ProcessingContext::ProcessingContext()
    : lock(std::make_shared<CRITICAL_SECTION>()), cache(std::make_shared<ResultCache>())
{
}

ProcessingContext::ProcessingContext(const ProcessingContext& other)
    : style(other.style), image(other.image), lock(other.lock), lockWhileRunning(other.lockWhileRunning),
      parameters(other.parameters), firstJobIndex(other.firstJobIndex), jobIndex(other.jobIndex),
      progress(other.progress), progressSink(other.progressSink), notifyWindow(other.notifyWindow), cache(other.cache),
      cacheEnabled(other.cacheEnabled), report(other.report), lastRead(other.lastRead)
{
}

void ProcessingContext::NoteWritten() const
{
  if (report)
    report->NoteWritten(jobIndex);
}

void ProcessingContext::NoteFailure(bool reading, std::uint32_t code, int error, int refusal) const
{
  if (report)
    report->NoteFailure(jobIndex, reading, code, error, refusal);
}

void ProcessingContext::NoteDamagedRead(int damage) const
{
  if (report && damage != 0)
    report->NoteDamagedRead(jobIndex, damage);
}

void ProcessingContext::NoteLeftOut(JobReport::StylePicture picture, const std::string& path) const
{
  if (report)
    report->NoteLeftOut(jobIndex, picture, path);
}

ProcessingContext::~ProcessingContext() = default;

int ProcessingContext::StoreResult(const std::string& commandName, const ParameterSet& set)
{
  if (!cacheEnabled || !image)
    return -1;
  CacheEntry& entry = (*cache)[commandName];
  try {
    ShareImageContent(entry.image, *image);
    entry.parameters = set;
  } catch (...) {
    // A half-made entry whose parameters still match would be restored
    // on every later run.
    cache->erase(commandName);
    throw;
  }
  return 0;
}

int ProcessingContext::RestoreResult(const std::string& commandName)
{
  if (!cacheEnabled || !image)
    return -1;
  auto it = cache->find(commandName);
  if (it == cache->end() || !it->second.image.HasPixels())
    return -2;
  ShareImageContent(*image, it->second.image);
  return 0;
}

bool ProcessingContext::ReleaseResult(const std::string& commandName)
{
  auto it = cache->find(commandName);
  if (it == cache->end())
    return false;
  it->second.image.Clear();
  return true;
}
