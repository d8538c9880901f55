/*
 * Works out how long an upload bears with a silent server. ServerPatienceSeconds turns unread
 * bytes and a pace into seconds, and both the wait after a file and the pause on a full window go
 * through it. AckRateMeter measures such a pace, and CopyStillness judges a growing copy. Callers
 * pass in the times, which must not run backwards, as the differences are unsigned.
 */
#include "FtpUploader/ServerPatience.h"

#include <algorithm>

namespace ftp {

int ServerPatienceSeconds(std::int64_t largestWindow, std::int64_t bytesPerSecond, int leastSeconds)
{
  const std::int64_t least = std::clamp(leastSeconds, 0, kMostServerPatienceSeconds);
  if (largestWindow <= 0 || bytesPerSecond <= 0)
    return static_cast<int>(least);
  // Rounded up, so a window that takes 60.2 s to read gets 61. The window
  // is at most 2^30 bytes with scaling, so the product cannot overflow.
  const std::int64_t needed = (largestWindow * 3 + bytesPerSecond * 2 - 1) / (bytesPerSecond * 2);
  return static_cast<int>(std::clamp<std::int64_t>(needed, least, kMostServerPatienceSeconds));
}

int FullServerPatienceSeconds(std::int64_t largestWindow, std::int64_t bytesPerSecond, int leastSeconds)
{
  // With an 8 MiB window and no known pace, 1 MiB at 16 KiB/s takes 64 s, and half as long again
  // makes 96.
  return ServerPatienceSeconds(largestWindow / 8, bytesPerSecond > 0 ? bytesPerSecond : kSlowestAssumedBytesPerSecond,
                               leastSeconds);
}

ServerEndWait::ServerEndWait(const Upload& upload, std::uint64_t start, int leastSeconds)
    : start_(start), bound_(start + static_cast<std::uint64_t>(kMostServerPatienceSeconds) * 1000),
      extension_(static_cast<std::uint64_t>(std::clamp(leastSeconds, 0, kMostServerPatienceSeconds)) * 1000)
{
  std::int64_t held = std::max<std::int64_t>(upload.fileBytes, 0);
  if (upload.largestWindow > 0)
    held = std::min(held, upload.largestWindow);
  const std::int64_t pace =
      upload.readingBytesPerSecond > 0 ? upload.readingBytesPerSecond : kSlowestAssumedBytesPerSecond;
  // An empty file leaves nothing held, which yields the least patience alone.
  deadline_ = start + static_cast<std::uint64_t>(ServerPatienceSeconds(held, pace, leastSeconds)) * 1000;
}

void ServerEndWait::SeeWindow(std::uint64_t now, std::int64_t window)
{
  if (window <= widest_)
    return;
  // The first look only sets where the window stands.
  const bool wider = widest_ >= 0;
  widest_ = window;
  // The inner max keeps a widening window from shortening a deadline that is already later.
  if (wider)
    deadline_ = std::min(bound_, std::max(deadline_, now + extension_));
}

void AckRateMeter::Start(std::uint64_t milliseconds)
{
  samples_[0] = Sample{milliseconds, 0};
  count_ = 1;
  spacing_ = 100;
  latest_ = samples_[0];
}

void AckRateMeter::Add(std::uint64_t milliseconds, std::int64_t acknowledged)
{
  if (count_ == 0)
    Start(milliseconds);
  latest_ = Sample{milliseconds, acknowledged};
  if (milliseconds - samples_[count_ - 1].milliseconds < spacing_)
    return;
  if (count_ == kSamples) {
    // Every other sample goes, and the rest stand twice as far apart.
    for (std::size_t i = 1; i < kSamples / 2; ++i)
      samples_[i] = samples_[2 * i];
    // Sample 0 stays in place, so the start time survives. Of 64 samples 100 ms apart, 32 remain
    // 200 ms apart, and latest_ becomes the 33rd.
    count_ = kSamples / 2;
    spacing_ *= 2;
  }
  samples_[count_++] = latest_;
}

std::int64_t AckRateMeter::BytesPerSecond() const
{
  if (count_ == 0)
    return 0;
  const std::uint64_t start = samples_[0].milliseconds;
  const std::uint64_t middle = start + (latest_.milliseconds - start) / 2;
  // Stands when no stored sample lies in the later half; the span is then 0, and so is the result.
  const Sample* from = &latest_;
  for (std::size_t i = 0; i < count_; ++i) {
    if (samples_[i].milliseconds >= middle) {
      from = &samples_[i];
      break;
    }
  }
  const std::uint64_t span = latest_.milliseconds - from->milliseconds;
  if (span < kLeastSpanMilliseconds || latest_.acknowledged <= from->acknowledged)
    return 0;
  return (latest_.acknowledged - from->acknowledged) * 1000 / static_cast<std::int64_t>(span);
}

CopyStillness::CopyStillness(std::int64_t size, std::uint64_t start, std::uint64_t leastMilliseconds)
    : size_(size), least_(leastMilliseconds), lastMove_(start)
{
}

void CopyStillness::See(std::uint64_t now, std::int64_t size)
{
  if (size == size_)
    return;
  size_ = size;
  // The min turns a look dated before the last move into a gap of 0 instead of a huge unsigned
  // one.
  longestGap_ = std::max(longestGap_, now - std::min(lastMove_, now));
  lastMove_ = now;
}

} // namespace ftp
