// How long an upload waits for a server that has acknowledged the whole file
// but has not ended the transfer. Its side of the connection takes in up to
// its advertised window before its program reads any of it, and once the end
// of the data has reached it, it no longer says how far it has read: the only
// guide left is how fast it acknowledged while its window was full.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace ftp {

// The least an upload waits for the server to finish a file it has taken in
// whole; command-line clients wait as long for the reply to an upload.
constexpr int kLeastServerPatienceSeconds = 60;
// A bound on the wait, for a window and a rate that would make it absurd.
constexpr int kMostServerPatienceSeconds = 3600;

// Seconds to wait for a server that may still hold `largestWindow` bytes it
// has not read, reading them about as fast as it acknowledged
// (`bytesPerSecond`, 0 when unknown): what that takes with half as long again
// for a server whose pace wavers, never less than `leastSeconds` and never
// more than kMostServerPatienceSeconds.
int ServerPatienceSeconds(std::int64_t largestWindow, std::int64_t bytesPerSecond,
                          int leastSeconds = kLeastServerPatienceSeconds);

// The pace assumed of a server that has not shown its own yet.
constexpr std::int64_t kSlowestAssumedBytesPerSecond = 16 * 1024;

// The wait, after the last byte of a file was acknowledged, for the server
// to end the transfer. What its side may still hold unread is the file, or
// its largest window where that is smaller; it reads that at the pace it
// acknowledged while its side was full, or, where the file was acknowledged
// without its side ever filling (faster than a server can be expected to
// read), at kSlowestAssumedBytesPerSecond. Its window, which widens as the
// server reads, extends the wait while it does; a window that stands still
// at its ceiling says nothing, as it stands there whatever the server holds.
// No wait outlasts kMostServerPatienceSeconds from its start. All times in
// milliseconds on the caller's clock.
class ServerEndWait {
public:
  struct Upload {
    // Bytes of the file the server acknowledged.
    std::int64_t fileBytes = 0;
    // The largest window it advertised, 0 or less when unknown.
    std::int64_t largestWindow = 0;
    // The pace it acknowledged at while its side was full; 0 when its side
    // never filled or the pace could not be told.
    std::int64_t readingBytesPerSecond = 0;
  };

  ServerEndWait(const Upload& upload, std::uint64_t start, int leastSeconds = kLeastServerPatienceSeconds);

  // The wait as it stands now, in whole seconds from its start.
  int PatienceSeconds() const { return static_cast<int>((deadline_ - start_ + 999) / 1000); }
  // The server's window at `now`: a wider one than any before extends the
  // wait to the least patience from now, within the bound.
  void SeeWindow(std::uint64_t now, std::int64_t window);
  bool Expired(std::uint64_t now) const { return now >= deadline_; }
  std::uint64_t Deadline() const { return deadline_; }

private:
  std::uint64_t start_;
  std::uint64_t deadline_;
  std::uint64_t bound_;
  std::uint64_t extension_;
  std::int64_t widest_ = -1;
};

// Seconds a server whose side is full (it advertises no window) may stand
// still: it takes more only once it has read a good part of what it holds
// (Linux servers, up to an eighth of their window), so a slow server with a
// large buffer pauses for longer than the time-out while it reads. The time
// that part takes at its pace (kSlowestAssumedBytesPerSecond when not known
// yet), with half as long again, never less than `leastSeconds`.
int FullServerPatienceSeconds(std::int64_t largestWindow, std::int64_t bytesPerSecond, int leastSeconds);

// The pace at which a server acknowledges one file. At the start its side
// takes in a window's worth at once, far faster than it reads; so the pace is
// taken over the later half of the time the file took, when what it
// acknowledges is what it has read. Fixed storage: samples are thinned out as
// they come, however long the file takes.
class AckRateMeter {
public:
  void Start(std::uint64_t milliseconds);
  // `acknowledged`: bytes of the file acknowledged by `milliseconds`.
  void Add(std::uint64_t milliseconds, std::int64_t acknowledged);
  // Bytes a second over the later half of the time since Start, 0 when that
  // half is too short to tell.
  std::int64_t BytesPerSecond() const;

private:
  struct Sample {
    std::uint64_t milliseconds = 0;
    std::int64_t acknowledged = 0;
  };
  static constexpr std::size_t kSamples = 64;
  // The shortest half that gives a pace.
  static constexpr std::uint64_t kLeastSpanMilliseconds = 1000;

  std::array<Sample, kSamples> samples_{};
  std::size_t count_ = 0;
  std::uint64_t spacing_ = 100;
  Sample latest_;
};

// Whether the server's copy of a file, written by an earlier transfer that
// may still be going on, has stopped growing. Such a transfer writes in
// bursts as its server empties its buffers, and a copy that stood still for
// one look may only be between two of them: it counts as still once it has
// stood for twice the longest stretch the looks have seen between two of its
// moves (from the first look for the first move), and never for less than
// `leastMilliseconds`. A writer whose pauses outlast every one it showed
// before is not caught here; the check of the copy's size after the append
// is what tells of it. All times in milliseconds on the caller's clock.
class CopyStillness {
public:
  CopyStillness(std::int64_t size, std::uint64_t start, std::uint64_t leastMilliseconds);

  // A look at `now` found the copy at `size`.
  void See(std::uint64_t now, std::int64_t size);
  std::int64_t Size() const { return size_; }
  // How long the copy must stand still, as the looks have shown it so far.
  std::uint64_t NeededMilliseconds() const { return std::max(least_, 2 * longestGap_); }
  bool Still(std::uint64_t now) const { return now - lastMove_ >= NeededMilliseconds(); }

private:
  std::int64_t size_;
  std::uint64_t least_;
  std::uint64_t lastMove_;
  std::uint64_t longestGap_ = 0;
};

} // namespace ftp
