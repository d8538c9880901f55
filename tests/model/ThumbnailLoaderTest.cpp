/*
 * Runs the loader thread of ImageCollection over small files in temporary folders and checks the
 * pictures it leaves and the messages it posts. A message holds an index and a result, 0 for a
 * picture published and -1 for an item removed. The usual path is to set the notify window, add
 * files, start the loader, wait in WaitForLoader and compare the messages, which the window
 * gathers across calls of Pump. The loader shares the list, so pictures are read under its lock
 * while it may still be running. Two subclasses step into a load at a chosen point, so stops,
 * removals and turns meet it reliably.
 */
#include "model/ImageCollection.h"

#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using model_test::NotifyWindow;
using Loaded = NotifyWindow::Loaded;
using test_support::TempFolder;

// Pumps the thread's messages until the loader has ended, within a bound.
void WaitForLoader(ImageCollection& list, NotifyWindow& window)
{
  // The bound turns a stuck loader into a failed check instead of a test run that hangs.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
  while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
    window.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(list.IsLoaderRunning());
  // The loop can end between its last Pump and the loader's last message, so one more Pump follows
  // once the loader has surely ended.
  list.StopLoader();
  window.Pump();
}

// The BGR bytes of a pixel, under the list's lock.
std::vector<int> PixelOf(ImageCollection& list, int i, int x, int y)
{
  // The lock is held from the lookup until the bytes are copied, since the loader could otherwise
  // remove or replace the picture in between. A missing picture gives an empty vector, which Near
  // turns down.
  list.Lock();
  Image* picture = list.GetImage(i);
  std::vector<int> bgr;
  if (picture && picture->HasPixels()) {
    // The row comes before the column here, and the row is given back with UnlockRow before the
    // list is unlocked.
    const std::uint8_t* p = picture->PixelAddress(y, x, 1);
    bgr = {p[0], p[1], p[2]};
    picture->UnlockRow(y);
  }
  list.Unlock();
  return bgr;
}

// Allows each channel to be off by 40, for the blending of scaling and the losses of JPEG: against
// 255, a value of 215 passes and 214 does not. An empty result from PixelOf fails here rather than
// being read out of range.
bool Near(const std::vector<int>& bgr, std::vector<int> expected)
{
  if (bgr.size() != 3)
    return false;
  for (int c = 0; c < 3; ++c) {
    if (std::abs(bgr[c] - expected[c]) > 40)
      return false;
  }
  return true;
}

// Small pictures under these names.
void WriteSmallPngs(const TempFolder& folder, std::initializer_list<const char*> names)
{
  for (const char* name : names)
    model_test::WritePng(folder.File(name), 8, 8, false);
}

// A list of the folder's pictures with its loader started and a notify
// window of its own.
template <class List> struct LoadingList {
  explicit LoadingList(const TempFolder& folder)
  {
    // The window has to be known before AddFolder, whose last argument starts the loader at once;
    // a message posted earlier would have nowhere to go.
    list.SetNotifyWindow(window.Handle());
    list.AddFolder(folder.Path().string(), false, true);
  }
  // Declared before the list, so it is destroyed after it and the handle the list holds stays good
  // for the list's whole life.
  NotifyWindow window;
  List list;
};

TEST(ThumbnailLoader, EmptyListEndsAtOnce)
{
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  // An empty list still gets a real loader, which ends by itself without posting anything.
  ASSERT_NE(list.StartLoader(), nullptr);
  WaitForLoader(list, window);
  EXPECT_TRUE(window.Pump().empty());
}

TEST(ThumbnailLoader, UnreadableFilesAreRemovedOneMessageEach)
{
  TempFolder folder("unreadable");
  for (const char* name : {"a.jpg", "b.png", "c.gif"})
    model_test::WriteText(folder.File(name), "not a picture at all, just text");
  // Opening a FIFO for reading normally blocks until a writer comes. A loader that did so would
  // never end, and the bound in WaitForLoader would report it.
  ASSERT_EQ(::mkfifo(folder.File("d.jpg").c_str(), 0600), 0);
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  for (const char* name : {"a.jpg", "b.png", "c.gif", "d.jpg", "missing.jpg"})
    list.AddFile(folder.File(name), "", 0);
  list.StartLoader();
  WaitForLoader(list, window);
  // Each removal moves the next item down to index 0, so all five messages carry the same index.
  // The file that does not exist is dropped like the unreadable ones.
  EXPECT_EQ(window.Pump(), std::vector<Loaded>(5, Loaded{0, -1}));
  EXPECT_EQ(list.Count(), 0);
}

TEST(ThumbnailLoader, LoadsFitsAndKeepsGoodFilesAmongBadOnes)
{
  TempFolder folder("mixed");
  model_test::WriteJpeg(folder.File("a.jpg"), 300, 200);
  model_test::WriteText(folder.File("b.jpg"), "broken");
  model_test::WritePng(folder.File("c.png"), 40, 120, true);
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  list.AddFolder(folder.Path().string(), false, true);
  WaitForLoader(list, window);
  // b.jpg is removed from index 1, so c.png, which stood at 2, is published at 1.
  EXPECT_EQ(window.Pump(), (std::vector<Loaded>{{0, 0}, {1, -1}, {1, 0}}));
  ASSERT_EQ(list.Count(), 2);
  list.Lock();
  // The longer side becomes 85 and the other is cut to a whole number: 200 * 85 / 300 = 56.67
  // gives 56.
  EXPECT_EQ(list.GetImage(0)->GetWidth(), 85);
  EXPECT_EQ(list.GetImage(0)->GetHeight(), 56);
  EXPECT_EQ(list.GetImage(1)->GetHeight(), 85);
  // Flattened onto white: no alpha left.
  EXPECT_EQ(list.GetImage(1)->GetBitsPerPixel(), 24);
  list.Unlock();
  // The size kept for the item is that of the file, not of the reduced picture.
  EXPECT_EQ(list.GetImageSize(0).cx, 300);
  EXPECT_EQ(list.GetImageSize(1).cy, 120);
  // The transparent half on white, the opaque half as it was.
  EXPECT_TRUE(Near(PixelOf(list, 1, 24, 42), {255, 255, 255}));
  // The 40 x 120 picture shrinks to about 28 x 85, so x = 4 lies well inside the left half and x =
  // 24 well inside the right one, away from the blended middle.
  EXPECT_TRUE(Near(PixelOf(list, 1, 4, 42), {128, 128, 128}));
}

TEST(ThumbnailLoader, RestartIndicesAreClamped)
{
  TempFolder folder("restart");
  WriteSmallPngs(folder, {"a.png", "b.png", "c.png"});
  struct Case {
    int request;
    std::vector<Loaded> order;
  };
  // A request of 100 becomes the last index, 2, and -5 becomes 0. From there the loader goes to
  // the end and wraps round to the items before, so 1 gives 1, 2, 0.
  for (const Case& c :
       {Case{100, {{2, 0}, {0, 0}, {1, 0}}}, Case{-5, {{0, 0}, {1, 0}, {2, 0}}}, Case{1, {{1, 0}, {2, 0}, {0, 0}}}}) {
    NotifyWindow window;
    ImageCollection list;
    list.SetNotifyWindow(window.Handle());
    list.AddFolder(folder.Path().string(), false, false);
    // Asked for before the loader starts, so the first item it takes is the
    // requested one.
    list.RequestLoad(c.request);
    list.StartLoader();
    WaitForLoader(list, window);
    EXPECT_EQ(window.Pump(), c.order) << c.request;
  }
}

TEST(ThumbnailLoader, TurnedPicturesHaveTheirSizesAndCorners)
{
  TempFolder folder("turns");
  model_test::WritePng(folder.File("land.png"), 200, 100, false);
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  // 450 is a full turn and 90 more, so it has to give the same picture as 90.
  for (int rotation : {0, 90, 180, 270, 450}) {
    const std::string link = folder.File("r" + std::to_string(rotation) + ".png");
    fs::copy_file(folder.File("land.png"), link);
    list.AddFile(link, "", rotation);
  }
  list.StartLoader();
  WaitForLoader(list, window);
  ASSERT_EQ(list.Count(), 5);
  // Corners of the source: top-left red, top-right green, bottom-left
  // blue, bottom-right white. Turns are clockwise.
  struct Case {
    int index;
    int width;
    int height;
    std::vector<int> topLeft;
    std::vector<int> topRight;
  };
  // In the byte order of PixelOf, blue first, so red is {0, 0, 255}.
  const std::vector<int> red = {0, 0, 255}, green = {0, 255, 0}, blue = {255, 0, 0}, white = {255, 255, 255};
  // 200 x 100 fits as 85 x 42, and a quarter turn swaps the sides. Turned 90 clockwise, the
  // bottom-left corner comes to the top left, hence blue there and red at the top right.
  for (const Case& c : {Case{0, 85, 42, red, green}, Case{1, 42, 85, blue, red}, Case{2, 85, 42, white, blue},
                        Case{3, 42, 85, green, white}, Case{4, 42, 85, blue, red}}) {
    list.Lock();
    Image* picture = list.GetImage(c.index);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), c.width) << c.index;
    EXPECT_EQ(picture->GetHeight(), c.height) << c.index;
    list.Unlock();
    // Corners are sampled one pixel in from the edge. PixelOf takes the lock itself, so it is
    // called after the block above has released it.
    EXPECT_TRUE(Near(PixelOf(list, c.index, 1, 1), c.topLeft)) << c.index;
    EXPECT_TRUE(Near(PixelOf(list, c.index, c.width - 2, 1), c.topRight)) << c.index;
  }
}

TEST(ThumbnailLoader, DestroyedNotifyWindowGetsNothing)
{
  TempFolder folder("gone");
  model_test::WritePng(folder.File("a.png"), 8, 8, false);
  model_test::WriteText(folder.File("b.png"), "broken");
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  list.AddFolder(folder.Path().string(), false, false);
  // The list still holds the old handle, so the loader has to cope with a window that is gone. Its
  // work goes on regardless: a.png stays and the broken b.png is removed, which leaves one item.
  window.Destroy();
  list.StartLoader();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
  while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  list.StopLoader();
  EXPECT_TRUE(window.Pump().empty());
  EXPECT_EQ(list.Count(), 1);
}

// Holds the first load until the test lets it go, and tells when the stop
// request has arrived.
class HeldList : public ImageCollection {
public:
  int LoadItem(int i) override
  {
    // Only the first load is held; later ones pass straight through. The flag is touched nowhere
    // but here, so it needs no mutex, unlike started_ and released_, which the test's thread
    // shares.
    if (!held_) {
      held_ = true;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        started_ = true;
        changed_.notify_all();
        // The wait tests released_ itself, so a Release that comes before the wait is not lost.
        // WaitUntilStarted relies on started_ in the same way.
        changed_.wait(hold, [this] { return released_; });
      }
    }
    return ImageCollection::LoadItem(i);
  }
  void WaitUntilStarted()
  {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return started_; });
  }
  void Release()
  {
    std::lock_guard<std::mutex> hold(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool StopRequested() const { return IsStopRequested(); }

private:
  bool held_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool released_ = false;
};

TEST(ThumbnailLoader, StopDuringALoadEndsAfterItAndItsMessageIsPosted)
{
  win_test::Watchdog watchdog("stop during a load");
  TempFolder folder("stop");
  WriteSmallPngs(folder, {"a.png", "b.png", "c.png"});
  LoadingList<HeldList> loading(folder);
  HeldList& list = loading.list;
  NotifyWindow& window = loading.window;
  list.WaitUntilStarted();
  // StopLoader waits for the load in hand, and that load waits for Release below. Called on this
  // thread, it would never return.
  std::thread stopper([&list] { list.StopLoader(); });
  // The request must have arrived before the load is let go, or the loader could go on to b.png
  // and post a second message.
  while (!list.StopRequested())
    std::this_thread::yield();
  // Readers and writers are not held up by the load in progress.
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetCaption(2), "c.png");
  list.Release();
  stopper.join();
  EXPECT_FALSE(list.IsLoaderRunning());
  EXPECT_EQ(window.Pump(), (std::vector<Loaded>{{0, 0}}));
  EXPECT_NE(list.GetImage(0), nullptr);
  EXPECT_EQ(list.GetImage(1), nullptr);
}

TEST(ThumbnailLoader, ItemsRemovedWhileTheirPictureLoadsAreLeftAlone)
{
  win_test::Watchdog watchdog("removal during a load");
  TempFolder folder("removed");
  WriteSmallPngs(folder, {"a.png", "b.png"});
  LoadingList<HeldList> loading(folder);
  HeldList& list = loading.list;
  NotifyWindow& window = loading.window;
  list.WaitUntilStarted();
  // The loader is held before the base LoadItem has run, with the index it was given. Removing
  // a.png now moves b.png to index 0 under it, and b.png must still be loaded once and reported
  // once.
  list.RemoveAt(0);
  list.Release();
  WaitForLoader(list, window);
  // Only b.png, now at index 0, was published.
  EXPECT_EQ(window.Pump(), (std::vector<Loaded>{{0, 0}}));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetCaption(0), "b.png");
  EXPECT_NE(list.GetImage(0), nullptr);
}

// Turns an item, as the main window's rotate command does, while its picture
// is being decoded.
class TurnedDuringDecode : public ImageCollection {
protected:
  // Decodes with the rotation the loader asked for, then changes the item's rotation before
  // returning. The decoded picture and the item therefore disagree at the moment of publishing. A
  // further decode of the same item turns it by 0, so the rotation settles at turnTo.
  int DecodeItem(const std::string& path, int rotation, Image& picture, ImageFileInfo& info) override
  {
    const int code = ImageCollection::DecodeItem(path, rotation, picture, info);
    Lock();
    ImageItem* item = GetItem(FindByPath(path));
    item->Turn(turnTo - item->rotation);
    Unlock();
    return code;
  }

public:
  int turnTo = 0;
};

TEST(ThumbnailLoader, TheTurnAnItemHasWhenPublishedWins)
{
  TempFolder folder("turned");
  model_test::WritePng(folder.File("land.png"), 200, 100, false);
  const std::vector<int> red = {0, 0, 255}, green = {0, 255, 0}, blue = {255, 0, 0};
  struct Case {
    int from;
    int to;
    int width;
    std::vector<int> topLeft;
  };
  // 90 and 270 give the same width of 42, so only the corner tells them apart: green, the source's
  // top right, comes to the top left at 270.
  for (const Case& c : {Case{0, 90, 42, blue}, Case{90, 0, 85, red}, Case{90, 270, 42, green}}) {
    NotifyWindow window;
    TurnedDuringDecode list;
    list.turnTo = c.to;
    list.SetNotifyWindow(window.Handle());
    list.AddFile(folder.File("land.png"), "", c.from);
    list.StartLoader();
    WaitForLoader(list, window);
    list.Lock();
    ASSERT_NE(list.GetImage(0), nullptr);
    EXPECT_EQ(list.GetImage(0)->GetWidth(), c.width) << c.from << " to " << c.to;
    list.Unlock();
    EXPECT_TRUE(Near(PixelOf(list, 0, 1, 1), c.topLeft)) << c.from << " to " << c.to;
  }
}

// An item added just as the loader finishes its last pass must not be left behind: StartLoader has
// to see to it whether the old loader is still running, ending or gone.
TEST(ThumbnailLoader, StartAfterTheLastPassStillLoadsNewItems)
{
  TempFolder folder("late");
  for (int i = 0; i < 40; ++i)
    model_test::WritePng(folder.File("p" + std::to_string(i) + ".png"), 8, 8, false);
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  // Each add starts the loader, often while the last one is ending.
  for (int i = 0; i < 40; ++i) {
    list.AddFile(folder.File("p" + std::to_string(i) + ".png"), "", 0);
    list.StartLoader();
  }
  WaitForLoader(list, window);
  for (int i = 0; i < 40; ++i)
    EXPECT_NE(list.GetImage(i), nullptr) << i;
}

// The UI side reads while the loader loads and removes the broken files of a
// long list: counts, captions, hover texts and pictures (under the lock),
// handling the posted messages under the lock as the grid will.
TEST(ThumbnailLoader, ReadersAndTheLoaderShareTheListSafely)
{
  win_test::Watchdog watchdog("readers and loader");
  TempFolder folder("race");
  model_test::WritePng(folder.File("good.png"), 24, 16, true);
  for (int i = 0; i < 500; ++i) {
    // Counting from 1000 keeps the names equally long, so sorting by name and by number agree.
    // Every third file is broken.
    const std::string name = folder.File("i" + std::to_string(1000 + i) + (i % 3 == 0 ? ".jpg" : ".png"));
    if (i % 3 == 0)
      model_test::WriteText(name, "broken");
    else
      fs::copy_file(folder.File("good.png"), name);
  }
  // The pattern lies in the same folder and would otherwise be added as one more picture.
  fs::remove(folder.File("good.png"));
  NotifyWindow window;
  ImageCollection list;
  list.SetNotifyWindow(window.Handle());
  int mirror = 0;
  // The count as the messages tell it, in order: every index reported must
  // lie inside it.
  window.onLoaded = [&mirror](const Loaded& loaded) {
    EXPECT_LT(loaded.index, mirror);
    if (loaded.result == -1)
      --mirror;
  };
  list.AddFolder(folder.Path().string(), false, false);
  // Taken before the loader starts, so no removal is missing from the count or taken off twice.
  mirror = list.Count();
  list.StartLoader();
  std::size_t readBytes = 0;
  // A fixed number of rounds at most, however the loader fares: the reads
  // share the list with it, they do not wait for it.
  for (int round = 0; round < 2000 && list.IsLoaderRunning(); ++round) {
    const int count = list.Count();
    // The loader may shorten the list right after the count is taken, so the calls below can get
    // an index past the end and must bear it. An empty list falls back to index 0, which also
    // avoids a division by zero.
    const int i = count > 0 ? round % count : 0;
    readBytes += list.GetCaption(i).size() + list.GetInfoText(i).size() + list.GetPath(i).size();
    list.Lock();
    if (Image* picture = list.GetImage(i))
      readBytes += static_cast<std::size_t>(picture->GetWidth());
    list.Unlock();
    if (round % 64 == 0) {
      list.Lock();
      window.Pump();
      list.Unlock();
    }
    // Moves the loader about the list, so removals do not simply run from front to back. The index
    // may lie past the end by now and is then clamped.
    if (round % 97 == 0)
      list.RequestLoad(round % 500);
    std::this_thread::yield();
  }
  WaitForLoader(list, window);
  EXPECT_GT(readBytes, 0u);
  // Of the numbers 0 to 499, 167 are multiples of 3, which leaves 333 good files. The mirror
  // reaches the same figure only if each removal was reported exactly once.
  EXPECT_EQ(list.Count(), 333);
  EXPECT_EQ(mirror, 333);
  for (int i = 0; i < list.Count(); ++i)
    EXPECT_NE(list.GetImage(i), nullptr);
}

} // namespace
