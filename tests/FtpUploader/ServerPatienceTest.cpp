#include "FtpUploader/ServerPatience.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace ftp;

namespace {

constexpr std::int64_t kKB = 1024;
constexpr std::int64_t kMB = 1024 * 1024;

} // namespace

TEST(ServerPatienceTest, WhatTheServerMayHoldAtItsPaceWithHalfAgainAndAFloor)
{
  const struct {
    std::int64_t window;
    std::int64_t rate;
    int least;
    int seconds;
  } cases[] = {
      // Nothing known: the floor.
      {0, 0, 60, 60},
      {-1, 50 * kKB, 60, 60},
      {2 * kMB, 0, 60, 60},
      // A window read in well under the floor.
      {600 * kKB, 200 * kKB, 60, 60},
      {1800 * kKB, 75 * kKB, 60, 60},
      // 1.8 MB at 25 KB/s takes 72 s, 108 s with the margin.
      {1800 * kKB, 25 * kKB, 60, 108},
      // Rounded up: 40 s of reading, 60.0000x with the margin.
      {40 * 1000 + 1, 1000, 60, 61},
      // 4 MB at 25 KB/s: 164 s, 246 s with the margin.
      {4 * kMB, 25 * kKB, 60, 246},
      // Bounded, also where the product would be huge.
      {std::int64_t{1} << 30, 1, 60, kMostServerPatienceSeconds},
      // Another floor, and one above the bound.
      {0, 0, 5, 5},
      {100 * kKB, 100 * kKB, 5, 5},
      {1800 * kKB, 25 * kKB, 5, 108},
      {0, 0, 100000, kMostServerPatienceSeconds},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ServerPatienceSeconds(c.window, c.rate, c.least), c.seconds)
        << "window " << c.window << ", rate " << c.rate << ", least " << c.least;
  EXPECT_EQ(ServerPatienceSeconds(0, 0), kLeastServerPatienceSeconds);
}

TEST(ServerPatienceTest, AFullServerSideMayStandStillWhileItReadsAnEighthOfItsWindow)
{
  const struct {
    std::int64_t window;
    std::int64_t rate;
    int least;
    int seconds;
  } cases[] = {
      // 3.6 MB: 450 KB to read before it takes more, at 16 KB/s when its pace
      // is not known yet (42.2 s, with the margin), at its own pace else.
      {3600 * kKB, 0, 10, 43},
      {3600 * kKB, 25 * kKB, 10, 27},
      {3600 * kKB, 75 * kKB, 10, 10},
      // A small window pauses for less than the time-out.
      {512 * kKB, 0, 10, 10},
      {512 * kKB, 0, 1, 6},
      {0, 0, 10, 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FullServerPatienceSeconds(c.window, c.rate, c.least), c.seconds)
        << "window " << c.window << ", rate " << c.rate << ", least " << c.least;
}

namespace {

// The acknowledgements of a server that takes `burst` bytes in at once and
// then reads `rate` bytes a second in gulps every `gulp` ms, sampled every
// `every` ms until `size` bytes are acknowledged.
std::int64_t MeasuredRate(std::int64_t size, std::int64_t burst, std::int64_t rate, std::uint64_t every,
                          std::uint64_t gulp = 1)
{
  AckRateMeter meter;
  const std::uint64_t start = 5000;
  meter.Start(start);
  std::uint64_t t = start;
  std::int64_t acknowledged = 0;
  while (acknowledged < size) {
    t += every;
    const std::uint64_t reading = (t - start) / gulp * gulp;
    const std::int64_t read = static_cast<std::int64_t>(reading * static_cast<std::uint64_t>(rate) / 1000);
    acknowledged = std::min(size, burst + read);
    meter.Add(t, acknowledged);
  }
  return meter.BytesPerSecond();
}

} // namespace

TEST(ServerPatienceTest, ThePaceIsTheServersReadingNotTheBurstIntoItsBuffer)
{
  // 4 MB of which 1.8 MB were taken in at once, then 50 KB/s: over the whole
  // file that is 93 KB/s, but the server reads 50.
  EXPECT_NEAR(MeasuredRate(4 * kMB, 1800 * kKB, 50 * kKB, 100), 50 * kKB, kKB);
  // The same at 25 KB/s, sampled as a busy client samples, every few ms.
  EXPECT_NEAR(MeasuredRate(4 * kMB, 1800 * kKB, 25 * kKB, 3), 25 * kKB, kKB);
  // A file of hours, sampled often: the stored samples are thinned and the
  // pace still holds.
  EXPECT_NEAR(MeasuredRate(200 * kMB, 2 * kMB, 20 * kKB, 7), 20 * kKB, kKB);
  // A server that reads in gulps of two seconds' worth.
  EXPECT_NEAR(MeasuredRate(4 * kMB, 1 * kMB, 40 * kKB, 100, 2000), 40 * kKB, 4 * kKB);
  // Too quick to tell: no pace.
  EXPECT_EQ(MeasuredRate(1 * kMB, 1 * kMB, 1, 10), 0);
  EXPECT_EQ(MeasuredRate(4 * kMB, 0, 4 * kMB, 10), 0);
  // A meter never started or fed knows nothing.
  AckRateMeter empty;
  EXPECT_EQ(empty.BytesPerSecond(), 0);
}

// The wait for a server that has acknowledged the whole file, driven on a
// clock of its own: the file's bytes (or its window where smaller) at the
// pace it read while its side was full, else at the slowest pace assumed,
// half as long again, between the floor and the hour.
TEST(ServerPatienceTest, TheWaitForTheEndCoversWhatTheServerMayHoldUnread)
{
  const struct {
    const char* what;
    std::int64_t file;
    std::int64_t window;
    std::int64_t reading;
    int seconds;
  } cases[] = {
      // 4 MB taken in at once by a side with a window of 29.6 MB: 4 MB at
      // 16 KB/s is 256 s, 384 with the margin.
      {"whole file in a wide window", 4 * kMB, 29600 * kKB, 0, 384},
      {"window not known", 4 * kMB, -1, 0, 384},
      // What the side can hold bounds it.
      {"window smaller than the file", 40 * kMB, 2 * kMB, 0, 192},
      // A server seen reading while its side was full: at its own pace.
      {"its own pace", 40 * kMB, 3 * kMB, 50 * kKB, 93},
      {"a pace slower than assumed", 40 * kMB, 1 * kMB, 8 * kKB, 192},
      {"a small file", 200 * kKB, 29600 * kKB, 0, kLeastServerPatienceSeconds},
      {"nothing sent", 0, 0, 0, kLeastServerPatienceSeconds},
      {"up to the hour", std::int64_t{1} << 30, std::int64_t{1} << 30, 0, kMostServerPatienceSeconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t start = 7000;
    ServerEndWait wait({c.file, c.window, c.reading}, start);
    EXPECT_EQ(wait.PatienceSeconds(), c.seconds);
    // A window that stands still, at its ceiling or not, neither shortens
    // nor ends the wait.
    for (std::uint64_t second = 0; second < static_cast<std::uint64_t>(c.seconds); ++second) {
      wait.SeeWindow(start + second * 1000, c.window);
      ASSERT_FALSE(wait.Expired(start + second * 1000 + 999)) << second;
    }
    EXPECT_TRUE(wait.Expired(start + static_cast<std::uint64_t>(c.seconds) * 1000));
  }
}

// The 4.2 MB photo of a server reading 25 KB/s behind a 32 MB buffer: its
// window widens from 29.1 to 29.6 MB in the first 25 s, then stands at its
// ceiling while the server reads on for two minutes more. The wait outlasts
// the reading; a window that widens for ever extends it only up to the hour.
TEST(ServerPatienceTest, AWindowAtItsCeilingEndsNothingAndWideningExtendsUpToTheHour)
{
  const std::uint64_t start = 1000;
  ServerEndWait photo({4197886, 29100 * kKB, 0}, start);
  for (std::uint64_t second = 0; second <= 25; ++second)
    photo.SeeWindow(start + second * 1000, 29100 * kKB + static_cast<std::int64_t>(second) * 20 * kKB);
  const std::uint64_t read = start + 4197886 / (25 * kKB) * 1000 + 1000;
  for (std::uint64_t now = start + 26000; now <= read; now += 1000) {
    photo.SeeWindow(now, 29600 * kKB);
    ASSERT_FALSE(photo.Expired(now)) << (now - start) / 1000 << " s";
  }
  EXPECT_EQ(photo.PatienceSeconds(), 385);

  // Widening a little every half minute: each widening gives the floor from
  // then on, never beyond the hour from the start.
  ServerEndWait endless({100 * kKB, 1 * kMB, 0}, start);
  std::int64_t window = 0;
  std::uint64_t now = start;
  for (; now < start + 2 * 3600 * 1000 && !endless.Expired(now); now += 30 * 1000)
    endless.SeeWindow(now, window += 1000);
  EXPECT_EQ(now - start, std::uint64_t{3600} * 1000);
  EXPECT_EQ(endless.PatienceSeconds(), kMostServerPatienceSeconds);

  // The window's first look is where it stands, not a widening.
  ServerEndWait still({100 * kKB, 1 * kMB, 0}, start);
  still.SeeWindow(start + 59 * 1000, 900 * kKB);
  EXPECT_TRUE(still.Expired(start + kLeastServerPatienceSeconds * 1000));
  ServerEndWait reading({100 * kKB, 1 * kMB, 0}, start);
  reading.SeeWindow(start, 800 * kKB);
  reading.SeeWindow(start + 59 * 1000, 900 * kKB);
  EXPECT_FALSE(reading.Expired(start + 118 * 1000));
  EXPECT_TRUE(reading.Expired(start + 119 * 1000));
}

// Looks every two seconds at a copy an earlier transfer writes: it counts as
// still once it stood for twice the longest stretch seen between two of its
// moves, and for the least wait where it never moved.
TEST(CopyStillnessTest, TheCopyMustOutlastThePausesItShowed)
{
  const struct {
    const char* what;
    // The copy's size at the looks, one every 2 s from the start.
    std::vector<std::int64_t> sizes;
    // The look (1 = the first after the start) that finds it still.
    int stillAt;
  } cases[] = {
      {"never moved", {1000, 1000}, 1},
      // Moved by the first look: it must stand for 4 s, not 2.
      {"moved once", {2000, 2000, 2000, 2000}, 3},
      // Bursts 4 s apart: a stand of 2 s between them is no end.
      {"bursts four seconds apart", {2000, 2000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}, 7},
      // The longer pause sets the stand for the quicker moves after it.
      {"a longer pause then a quick move", {2000, 2000, 3000, 4000, 4000, 4000, 4000, 4000}, 8},
      {"moving at every look", {2000, 3000, 4000, 5000, 5000, 5000}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t start = 1'000'000;
    CopyStillness copy(1000, start, 2000);
    int stillAt = 0;
    for (std::size_t look = 0; look < c.sizes.size() && stillAt == 0; ++look) {
      const std::uint64_t now = start + 2000 * (look + 1);
      copy.See(now, c.sizes[look]);
      EXPECT_EQ(copy.Size(), c.sizes[look]);
      if (copy.Still(now))
        stillAt = static_cast<int>(look + 1);
    }
    EXPECT_EQ(stillAt, c.stillAt);
  }
}
