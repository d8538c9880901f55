#include "model/PresetCollection.h"

#include "commands/FlattenCommand.h"
#include "imaging/core/BmpFile.h"
#include "imaging/core/Color.h"
#include "imaging/core/PngFile.h"
#include "model/ApplicationModel.h"
#include "platform/base/GlobalMemory.h"
#include "tests/HangCeiling.h"
#include "tests/model/HeldRenderStep.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using model_test::ModelEnvironment;
using model_test::NotifyWindow;
using model_test::ReadText;
using model_test::WriteText;
using Loaded = NotifyWindow::Loaded;

constexpr auto kBound = test_support::kHangCeiling;

// A preset that fits the sample into a box of its own.
std::string FitPreset(int width, int height)
{
  return "ResizeCommand\r\n\tThumbnailWidth : " + std::to_string(width) +
         "\r\n\tThumbnailHeight : " + std::to_string(height) + "\r\n\tResizeMode : 0\r\n\tEnableResize : True\r\n";
}

class PresetCollectionTest : public ::testing::Test {
protected:
  PresetCollectionTest()
  {
    styles_ = model_.GetStylesFolder();
    fs::create_directories(styles_);
    sample_ = environment_.ProgramFolder() + "/sample.jpg";
    model_test::WriteJpeg(sample_, 300, 200);
    presets_.SetNotifyWindow(window_.Handle());
  }
  ~PresetCollectionTest() override { presets_.StopLoader(); }

  std::vector<std::string> Captions()
  {
    std::vector<std::string> captions;
    for (int i = 0; i < presets_.Count(); ++i)
      captions.push_back(presets_.GetCaption(i));
    return captions;
  }

  // Pumps this thread's messages until the loader has ended.
  void WaitForLoader()
  {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (presets_.IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
      window_.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(presets_.IsLoaderRunning());
    presets_.StopLoader();
    window_.Pump();
  }

  bool IsLoaded(int i)
  {
    presets_.Lock();
    const bool loaded = presets_.GetItem(i) && presets_.GetItem(i)->loaded;
    presets_.Unlock();
    return loaded;
  }

  // Presets A (150 x 100) and B (60 x 40), and a step of the preset chain
  // held as `hold` says.
  model_test::HeldRenderStep& HoldTheMarker(model_test::HeldRenderStep::Hold hold)
  {
    auto step = std::make_unique<model_test::HeldRenderStep>(hold);
    model_test::HeldRenderStep& held = *step;
    model_.RegisterCommand(std::move(step), false);
    WriteText(styles_ + "A.qxst", FitPreset(150, 100));
    WriteText(styles_ + "B.qxst", FitPreset(60, 40));
    return held;
  }

  SIZE PictureSize(int i)
  {
    presets_.Lock();
    Image* picture = presets_.GetImage(i);
    const SIZE size = picture && picture->HasPixels() ? picture->GetSize() : SIZE{0, 0};
    presets_.Unlock();
    return size;
  }

  ModelEnvironment environment_;
  ApplicationModel model_;
  PresetCollection& presets_ = model_.GetPresetCollection();
  NotifyWindow window_;
  std::string styles_;
  std::string sample_;
};

TEST_F(PresetCollectionTest, FolderEntriesListedAndKeptInPlace)
{
  for (const char* name : {"b.qxst", "Soft.QXST", "Soft.qxst.bak", "a.qxst", "A.qxst", "qxst"})
    WriteText(styles_ + name, FitPreset(50, 50));
  fs::create_directory(styles_ + "folder.qxst");
  presets_.Synchronize(sample_, 0, false);
  // Case-blind extension, byte order: upper case first.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"A.qxst", "Soft.QXST", "a.qxst", "b.qxst"}));
  EXPECT_EQ(presets_.GetPath(0), styles_ + "A.qxst");

  // Same sample: a deleted preset goes, a new one is appended.
  fs::remove(styles_ + "Soft.QXST");
  WriteText(styles_ + "0.qxst", FitPreset(50, 50));
  presets_.Synchronize(sample_, 0, false);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"A.qxst", "a.qxst", "b.qxst", "0.qxst"}));

  // A new rotation or sample starts again in byte order.
  presets_.Synchronize(sample_, 90, false);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"0.qxst", "A.qxst", "a.qxst", "b.qxst"}));
  presets_.Synchronize(sample_ + "x", 90, false);
  EXPECT_EQ(presets_.Count(), 4);
  EXPECT_FALSE(presets_.CanReorder());
  EXPECT_EQ(presets_.GetThumbnailSize().cx, 120);
  EXPECT_EQ(presets_.GetThumbnailSize().cy, 120);
}

TEST_F(PresetCollectionTest, HoverTextsQuotePresetNames)
{
  WriteText(styles_ + "<i>W.qxst", FitPreset(200, 100));
  presets_.Synchronize(sample_, 0, false);
  // "<<" is the markup's one escape: the name shows with its angle brackets.
  EXPECT_EQ(presets_.GetInfoText(0), "<<i>W.qxst");
  presets_.StartLoader();
  WaitForLoader();
  EXPECT_EQ(window_.Pump(), (std::vector<Loaded>{{0, 0}}));
  ASSERT_TRUE(IsLoaded(0));
  EXPECT_EQ(presets_.GetInfoText(0), "<b><<i>W.qxst</b>\nResult Size: 150x100");
}

TEST_F(PresetCollectionTest, PreviewsRenderedSizedAndCached)
{
  WriteText(styles_ + "Wide.qxst", FitPreset(200, 100));
  WriteText(styles_ + "Small.qxst", FitPreset(50, 50));
  presets_.Synchronize(sample_, 0, false);
  EXPECT_EQ(presets_.GetInfoText(1), "Wide.qxst");
  presets_.StartLoader();
  WaitForLoader();
  EXPECT_EQ(window_.Pump(), (std::vector<Loaded>{{0, 0}, {1, 0}}));

  // The 300 x 200 sample fitted into each preset's box, then into the cell.
  ASSERT_TRUE(IsLoaded(0) && IsLoaded(1));
  EXPECT_EQ(presets_.GetInfoText(0), "<b>Small.qxst</b>\nResult Size: 50x33");
  EXPECT_EQ(presets_.GetInfoText(1), "<b>Wide.qxst</b>\nResult Size: 150x100");
  // The fit enlarges a small result to the cell as well.
  EXPECT_EQ(PictureSize(0).cx, 120);
  EXPECT_NEAR(PictureSize(0).cy, 79, 1);
  EXPECT_EQ(PictureSize(1).cx, 120);
  EXPECT_EQ(PictureSize(1).cy, 80);

  const std::string preset = styles_ + "Wide.qxst";
  EXPECT_EQ(PresetCollection::GetCacheImagePath(preset), styles_ + "Cache/Wide.qxst.cache");
  EXPECT_EQ(ReadText(PresetCollection::GetCacheDataPath(preset)),
            std::string("\x96\0\0\0\x64\0\0\0", 8)); // 150, 100 little-endian
  Image cached;
  ASSERT_EQ(LoadBmpFile(nullptr, PresetCollection::GetCacheImagePath(preset).c_str(), cached).GetCode(), 0u);
  EXPECT_EQ(cached.GetWidth(), 120);
  EXPECT_EQ(cached.GetHeight(), 80);
  EXPECT_EQ(cached.GetViewFormat(), PixelFormat::Bgr24);

  // A list that starts again (a new sample) shows the cached pictures and
  // sizes at once, not loaded until rendered.
  presets_.Synchronize(sample_ + "-other", 0, false);
  presets_.Lock();
  ASSERT_NE(presets_.GetCachedImage(1), nullptr);
  EXPECT_EQ(presets_.GetCachedImage(1)->GetWidth(), 120);
  EXPECT_EQ(presets_.GetImage(1), nullptr);
  presets_.Unlock();
  EXPECT_EQ(presets_.GetImageSize(1).cx, 150);
  EXPECT_EQ(presets_.GetImageSize(1).cy, 100);
  EXPECT_EQ(presets_.GetInfoText(1), "Wide.qxst");
}

TEST_F(PresetCollectionTest, UnchangedSampleAndFolderRenderNothingAgain)
{
  WriteText(styles_ + "One.qxst", FitPreset(60, 60));
  presets_.Synchronize(sample_, 0, true);
  WaitForLoader();
  ASSERT_TRUE(IsLoaded(0));
  fs::remove_all(styles_ + "Cache");
  WriteText(styles_ + "Two.qxst", FitPreset(70, 70));

  presets_.Synchronize(sample_, 0, true);
  WaitForLoader();
  // Only the new preset was rendered, so only its cache was written.
  EXPECT_TRUE(IsLoaded(0) && IsLoaded(1));
  EXPECT_FALSE(fs::exists(PresetCollection::GetCacheImagePath(styles_ + "One.qxst")));
  EXPECT_TRUE(fs::exists(PresetCollection::GetCacheImagePath(styles_ + "Two.qxst")));
}

// What the renders kept for one another, as large as the sample, goes when
// the list's loader is stopped (the popup closing): only the presets' small
// pictures stay, and nothing is kept for reuse.
TEST_F(PresetCollectionTest, StoppedListKeepsNothingOfTheSample)
{
  const std::string sample = environment_.ProgramFolder() + "/large.jpg";
  model_test::WriteJpeg(sample, 1000, 800);
  const std::size_t sampleBytes = 1000 * 800 * 3;
  WriteText(styles_ + "Same.qxst", FitPreset(1000, 800));
  WriteText(styles_ + "Half.qxst", FitPreset(500, 400));
  const std::size_t before = GlobalMemoryInUse();
  presets_.Synchronize(sample, 0, true);
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (presets_.IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
    window_.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(presets_.IsLoaderRunning());
  ASSERT_TRUE(IsLoaded(0) && IsLoaded(1));
  EXPECT_GT(GlobalMemoryInUse(), before + sampleBytes) << "the renders hold the sample while the list is open";
  presets_.StopLoader();
  EXPECT_LT(GlobalMemoryInUse(), before + sampleBytes / 4);
  EXPECT_EQ(SpareGlobalMemorySize(), 0u);
  EXPECT_EQ(PictureSize(0).cx, 120);
  EXPECT_EQ(PictureSize(1).cx, 120);

  // The list renders again once asked, the sample read anew.
  fs::remove_all(styles_ + "Cache");
  const std::string again = environment_.ProgramFolder() + "/again.jpg";
  fs::copy_file(sample, again);
  presets_.Synchronize(again, 0, false);
  presets_.StartLoader();
  WaitForLoader();
  EXPECT_TRUE(IsLoaded(0) && IsLoaded(1));
}

TEST_F(PresetCollectionTest, TransparentResultShownOverTheChecker)
{
  const std::string sample = environment_.ProgramFolder() + "/clear.png";
  // Left half opaque, right half clear.
  model_test::WritePng(sample, 100, 100, true);
  model_.GetStyle().Find("FlattenCommand")->GetParameter(FlattenCommand::kTransparent)->SetBool(true, false);
  WriteText(styles_ + "Clear.qxst", FitPreset(100, 100));
  presets_.Synchronize(sample, 0, true);
  WaitForLoader();
  ASSERT_TRUE(IsLoaded(0));

  presets_.Lock();
  Image* picture = presets_.GetImage(0);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetViewFormat(), PixelFormat::Bgr24);
  std::uint8_t* row = nullptr;
  ASSERT_EQ(picture->LockRow(&row, 50, 0, -1).GetCode(), 0u);
  // (95, 50) lies in checker square (9, 5): even, the darker colour; (85,
  // 50) in the odd square (8, 5), white.
  EXPECT_EQ((std::vector<int>{row[95 * 3], row[95 * 3 + 1], row[95 * 3 + 2]}), (std::vector<int>{0xC3, 0xCD, 0xD0}));
  EXPECT_EQ((std::vector<int>{row[85 * 3], row[85 * 3 + 1], row[85 * 3 + 2]}), (std::vector<int>{255, 255, 255}));
  picture->UnlockRow(50);
  presets_.Unlock();

  Image cached;
  ASSERT_EQ(LoadBmpFile(nullptr, PresetCollection::GetCacheImagePath(styles_ + "Clear.qxst").c_str(), cached).GetCode(),
            0u);
  EXPECT_EQ(cached.GetViewFormat(), PixelFormat::Bgr24);
}

TEST_F(PresetCollectionTest, CacheFilesAsTheyAreFound)
{
  const std::string preset = styles_ + "P.qxst";
  fs::create_directories(styles_ + "Cache");
  Image preview = model_test::CornerPicture(40, 30);
  ASSERT_EQ(SaveBmpFile(nullptr, PresetCollection::GetCacheImagePath(preset).c_str(), preview, 0, 0).GetCode(), 0u);
  struct Case {
    const char* what;
    const char* record; // null: no record
    std::size_t bytes;
    int width, height;
  };
  const Case cases[] = {
      {"8-byte record", "\x10\x27\0\0\x01\0\0\0", 8, 10000, 1},
      {"longer record", "\x05\0\0\0\x06\0\0\0\x07", 9, 5, 6},
      {"short record", "\x05\0\0\0\x06\0\0", 7, 40, 30},
      {"empty record", "", 0, 40, 30},
      {"no record", nullptr, 0, 40, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(PresetCollection::GetCacheDataPath(preset));
    if (c.record)
      WriteText(PresetCollection::GetCacheDataPath(preset), std::string(c.record, c.bytes));
    Image read;
    int width = 0, height = 0;
    ASSERT_TRUE(PresetCollection::ReadCacheFiles(preset, read, width, height));
    EXPECT_EQ(read.GetWidth(), 40);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  // A preview larger than the cell is not one of ours.
  Image large = model_test::CornerPicture(121, 30);
  ASSERT_EQ(SaveBmpFile(nullptr, PresetCollection::GetCacheImagePath(preset).c_str(), large, 0, 0).GetCode(), 0u);
  Image read;
  int width = 0, height = 0;
  EXPECT_FALSE(PresetCollection::ReadCacheFiles(preset, read, width, height));
  EXPECT_FALSE(read.HasPixels());

  // A preview that is no bitmap: nothing cached, the item shows its icon.
  WriteText(PresetCollection::GetCacheImagePath(preset), "BM not really");
  WriteText(preset, FitPreset(10, 10));
  presets_.Synchronize(sample_, 0, false);
  presets_.Lock();
  EXPECT_EQ(presets_.GetCachedImage(0), nullptr);
  presets_.Unlock();
}

TEST_F(PresetCollectionTest, SaveCacheCodes)
{
  WriteText(styles_ + "Cache", "a file where the folder belongs");
  const std::string longName(300, 'n');
  struct Case {
    const char* what;
    std::string preset;
    int code;
    bool written;
  };
  const Case cases[] = {
      {"cache folder missing, created", environment_.ProgramFolder() + "/Other/x.qxst", 0, true},
      {"parent missing, cannot be created", environment_.ProgramFolder() + "/Gone/Deeper/x.qxst", 200, false},
      {"name refused", environment_.ProgramFolder() + "/" + longName + "/x.qxst", 200, false},
      {"a file in the folder's place", styles_ + "x.qxst", 118, false},
  };
  fs::create_directories(environment_.ProgramFolder() + "/Other");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    presets_.RemoveAll();
    ASSERT_NE(presets_.AddFile(c.preset, "", 0), nullptr);
    presets_.Lock();
    presets_.GetItem(0)->picture = model_test::CornerPicture(12, 8);
    presets_.GetItem(0)->fileInfo.width = 1200;
    presets_.GetItem(0)->fileInfo.height = 800;
    presets_.Unlock();
    EXPECT_EQ(presets_.SaveCache(0), c.code);
    std::error_code error;
    EXPECT_EQ(fs::exists(PresetCollection::GetCacheImagePath(c.preset), error), c.written);
    if (c.written) {
      EXPECT_EQ(ReadText(PresetCollection::GetCacheDataPath(c.preset)), std::string("\xB0\x04\0\0\x20\x03\0\0", 8));
    }
  }
}

TEST_F(PresetCollectionTest, UnreadablePresetDropped)
{
  WriteText(styles_ + "Gone.qxst", FitPreset(50, 50));
  WriteText(styles_ + "Kept.qxst", FitPreset(50, 50));
  presets_.Synchronize(sample_, 0, false);
  fs::remove(styles_ + "Gone.qxst");
  presets_.StartLoader();
  WaitForLoader();
  EXPECT_EQ(window_.Pump(), (std::vector<Loaded>{{0, -1}, {0, 0}}));
  EXPECT_EQ(Captions(), std::vector<std::string>{"Kept.qxst"});
}

TEST_F(PresetCollectionTest, StyleChangedWhilePreviewsRender)
{
  for (int i = 0; i < 6; ++i)
    WriteText(styles_ + "P" + std::to_string(i) + ".qxst", FitPreset(40 + 10 * i, 40));
  presets_.Synchronize(sample_, 0, true);
  ParameterSet& resize = *model_.GetStyle().Find("ResizeCommand");
  // The UI edits the style and opens the popup again while the loader runs.
  for (int round = 0; round < 200 && presets_.IsLoaderRunning(); ++round) {
    resize.GetParameter(0)->SetInt(100 + round);
    if (round % 20 == 0)
      presets_.Synchronize(sample_, 0, true);
    window_.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  WaitForLoader();
  for (int i = 0; i < presets_.Count(); ++i)
    EXPECT_TRUE(IsLoaded(i)) << i;
}

TEST_F(PresetCollectionTest, StopDuringARenderCancelsIt)
{
  const std::string big = environment_.ProgramFolder() + "/big.jpg";
  model_test::WriteJpeg(big, 4000, 3000);
  WriteText(styles_ + "Big.qxst", FitPreset(4000, 3000));
  presets_.Synchronize(big, 0, true);
  // The render's worker is running: the loader is inside the render.
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (!model_.GetJobRunner().IsRunning() && presets_.IsLoaderRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_TRUE(model_.GetJobRunner().IsRunning()) << "the render ended before it could be stopped";
  presets_.StopLoader();
  EXPECT_FALSE(presets_.IsLoaderRunning());
  EXPECT_EQ(presets_.Count(), 1);
  EXPECT_FALSE(IsLoaded(0));
  EXPECT_FALSE(fs::exists(PresetCollection::GetCacheImagePath(styles_ + "Big.qxst")));
  EXPECT_TRUE(window_.Pump().empty());
}

// A render that outlasts the job runner's 10 s wait (a large sample, a style
// that keeps it large) is waited for: its preset is shown and cached once
// its job ends, and the next preset is rendered after it, not beside it.
TEST_F(PresetCollectionTest, RenderHeldPastTheRunnersWaitIsShown)
{
  win_test::Watchdog watchdog("a held preset render");
  model_test::HeldRenderStep& held = HoldTheMarker(model_test::HeldRenderStep::Hold::kUntilReleased);
  {
    win_test::TestClock clock;
    presets_.Synchronize(sample_, 0, true);
    ASSERT_TRUE(held.WaitUntilHeld(kBound));
    // Twice, so that a wait begun just after the first move has run out too.
    AdvanceTestClock(JobRunner::kStopTimeout + 1000);
    AdvanceTestClock(JobRunner::kStopTimeout + 1000);
    held.Release();
    WaitForLoader();
  }
  EXPECT_EQ(window_.Pump(), (std::vector<Loaded>{{0, 0}, {1, 0}}));
  ASSERT_TRUE(IsLoaded(0) && IsLoaded(1));
  EXPECT_EQ(presets_.GetInfoText(0), "<b>A.qxst</b>\nResult Size: 150x100");
  EXPECT_EQ(PictureSize(0).cx, 120);
  EXPECT_EQ(PictureSize(0).cy, 80);
  EXPECT_EQ(ReadText(PresetCollection::GetCacheDataPath(styles_ + "A.qxst")), std::string("\x96\0\0\0\x64\0\0\0", 8));
  EXPECT_EQ(presets_.GetInfoText(1), "<b>B.qxst</b>\nResult Size: 60x40");
  EXPECT_EQ(held.Runs(), 2);
  EXPECT_EQ(held.MostAtOnce(), 1) << "the next preset rendered beside the held one";
  EXPECT_FALSE(held.SawCancel());
}

// However long the render waits for its job, a stop of the list (the popup
// closing) ends it at once, with nothing shown, cached or posted.
TEST_F(PresetCollectionTest, StopDuringAHeldRenderEndsIt)
{
  win_test::Watchdog watchdog("a stop during a held preset render");
  model_test::HeldRenderStep& held = HoldTheMarker(model_test::HeldRenderStep::Hold::kUntilCancelled);
  {
    win_test::TestClock clock;
    presets_.Synchronize(sample_, 0, true);
    ASSERT_TRUE(held.WaitUntilHeld(kBound));
    AdvanceTestClock(JobRunner::kStopTimeout + 1000);
    std::future<void> stopped = std::async(std::launch::async, [this] { presets_.StopLoader(); });
    ASSERT_TRUE(win_test::Finishes(stopped));
  }
  EXPECT_TRUE(held.SawCancel());
  EXPECT_FALSE(presets_.IsLoaderRunning());
  EXPECT_FALSE(model_.GetJobRunner().IsRunning());
  EXPECT_EQ(held.Runs(), 1);
  EXPECT_FALSE(IsLoaded(0));
  EXPECT_FALSE(IsLoaded(1));
  EXPECT_FALSE(fs::exists(PresetCollection::GetCacheImagePath(styles_ + "A.qxst")));
  EXPECT_TRUE(window_.Pump().empty());
}

// A render whose worker is let go (held where no cancel reaches, a sample on
// a share that stopped answering, when another run stops it) leaves that
// worker its own picture and result cache: the next preset renders meanwhile
// in a picture and cache of its own, and the worker let go writes into its
// own when it goes on. The sanitizer build watches both.
TEST_F(PresetCollectionTest, ARenderLetGoKeepsItsPictureAndCacheToItself)
{
  win_test::Watchdog watchdog("a preset render let go");
  model_test::HeldRenderStep& held = HoldTheMarker(model_test::HeldRenderStep::Hold::kIgnoringCancel);
  JobRunner& runner = model_.GetJobRunner();
  {
    win_test::TestClock clock;
    presets_.Synchronize(sample_, 0, true);
    ASSERT_TRUE(held.WaitUntilHeld(kBound));
    // Another run's stop (the main preview's next) lets the held worker go.
    std::future<int> stopped = std::async(std::launch::async, [&runner] { return runner.Stop(); });
    ASSERT_TRUE(WaitForClockWaiters(1));
    AdvanceTestClock(JobRunner::kStopPatience);
    EXPECT_EQ(stopped.get(), -1);
    // The next preset renders while the worker let go still holds its own.
    WaitForLoader();
  }
  EXPECT_TRUE(runner.HasLiveWorkers());
  EXPECT_FALSE(IsLoaded(0)) << "the render let go was shown";
  ASSERT_TRUE(IsLoaded(1));
  EXPECT_EQ(presets_.GetInfoText(1), "<b>B.qxst</b>\nResult Size: 60x40");
  const std::vector<model_test::HeldRenderStep::Handed> handed = held.HandedTo();
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_NE(handed[1].image, handed[0].image) << "the next render was handed the picture of the one let go";
  EXPECT_NE(handed[1].cache, handed[0].cache) << "the next render was handed the cache of the one let go";

  // It goes on, writing into its own picture and cache, while the preset
  // let go is rendered again, and comes out whole.
  held.Release();
  presets_.Synchronize(sample_, 0, true);
  WaitForLoader();
  runner.WaitUntilIdle();
  ASSERT_TRUE(IsLoaded(0));
  EXPECT_EQ(presets_.GetInfoText(0), "<b>A.qxst</b>\nResult Size: 150x100");
}

// A preset render never stops what the user started (a Save As): it waits
// behind it, however long on the clock, and renders once it has ended.
TEST_F(PresetCollectionTest, RendersWaitBehindARunningSaveWithoutStoppingIt)
{
  win_test::Watchdog watchdog("a preset render behind a save");
  WriteText(styles_ + "A.qxst", FitPreset(60, 40));
  // A save held in its write, which tells once released whether it was
  // asked to stop meanwhile.
  model_test::HeldRenderStep save(model_test::HeldRenderStep::Hold::kIgnoringCancel);
  auto picture = std::make_unique<Image>();
  auto context = std::make_shared<ProcessingContext>();
  context->jobs.emplace_back(picture.get(), ProcessingStyle());
  context->style["MarkerCommand"] = save.GetParameters();
  JobRunner& runner = model_.GetJobRunner();
  {
    win_test::TestClock clock;
    runner.Run(context, CommandChain{&save}, false);
    ASSERT_TRUE(save.WaitUntilHeld(kBound));
    presets_.Synchronize(sample_, 0, true);
    // However long the render waits on the clock, it stops nothing: each
    // time it waits again.
    for (int wait = 0; wait < 2; ++wait) {
      ASSERT_TRUE(WaitForClockWaiters(1)) << "the render waits";
      AdvanceTestClock(JobRunner::kStopTimeout + 1000);
    }
    ASSERT_TRUE(WaitForClockWaiters(1));
    EXPECT_FALSE(IsLoaded(0));
    save.Release();
    WaitForLoader();
  }
  runner.WaitUntilIdle();
  EXPECT_FALSE(save.SawCancel()) << "the preset render stopped the save";
  EXPECT_EQ(save.Runs(), 1);
  EXPECT_TRUE(IsLoaded(0));
  EXPECT_EQ(presets_.GetInfoText(0), "<b>A.qxst</b>\nResult Size: 60x40");
}

TEST_F(PresetCollectionTest, LookPicture)
{
  // Cells as the popup grid lays them out: 120 x 120 with a gap, each
  // preview centred in its cell.
  constexpr int kCell = 120, kGap = 10, kCells = 4;
  const Color paper(236, 236, 236, 255);
  Image sheet;
  ASSERT_EQ(sheet.CreateBgr24(kGap + kCells * (kCell + kGap), kCell + 2 * kGap, &paper).GetCode(), 0u);
  int cell = 0;
  const auto place = [&](int i) {
    presets_.Lock();
    Image* picture = presets_.GetImage(i);
    ASSERT_NE(picture, nullptr);
    const int left = kGap + cell * (kCell + kGap) + (kCell - picture->GetWidth()) / 2;
    const int top = kGap + (kCell - picture->GetHeight()) / 2;
    for (int y = 0; y < picture->GetHeight(); ++y) {
      std::uint8_t* from = nullptr;
      ASSERT_EQ(picture->LockRow(&from, y, 0, -1).GetCode(), 0u);
      std::memcpy(sheet.PixelAddress(top + y, left, picture->GetWidth()), from,
                  static_cast<std::size_t>(picture->GetWidth()) * 3);
      picture->UnlockRow(y);
    }
    presets_.Unlock();
    ++cell;
  };

  WriteText(styles_ + "Banner.qxst", FitPreset(300, 80));
  WriteText(styles_ + "Portrait.qxst", FitPreset(60, 120));
  WriteText(styles_ + "Square.qxst", FitPreset(200, 200));
  presets_.Synchronize(sample_, 0, true);
  WaitForLoader();
  for (int i = 0; i < presets_.Count(); ++i)
    place(i);

  // The same square preset over a sample with a clear half, left clear.
  const std::string clear = environment_.ProgramFolder() + "/clear.png";
  model_test::WritePng(clear, 300, 200, true);
  model_.GetStyle().Find("FlattenCommand")->GetParameter(FlattenCommand::kTransparent)->SetBool(true, false);
  presets_.Synchronize(clear, 0, true);
  WaitForLoader();
  place(presets_.FindByPath(styles_ + "Square.qxst"));

  fs::create_directories(QUILLIX_LOOK_DIR);
  const std::string path = std::string(QUILLIX_LOOK_DIR) + "/preset-previews.png";
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), sheet, false).GetCode(), 0u);
}

// The presets that ship beside the program, rendered from a photograph in a
// program folder holding the shipped textures as the popup shows them: none
// is dropped, each makes a picture of its own, and the half-size preset
// halves the photograph. look/shipped-presets.png.
TEST_F(PresetCollectionTest, ShippedPresetsRenderFromAPhotograph)
{
  const fs::path shipped(QUILLIX_APP_RESOURCES);
  fs::copy(shipped / "Textures", fs::path(environment_.ProgramFolder()) / "Textures", fs::copy_options::recursive);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(shipped / "Styles")) {
    if (entry.path().extension() != ".qxst")
      continue;
    fs::copy_file(entry.path(), styles_ + entry.path().filename().string());
    names.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(names.size(), 5u);
  presets_.Synchronize(sample_, 0, true);
  WaitForLoader();
  ASSERT_EQ(presets_.Count(), 5) << "a shipped preset was dropped";

  constexpr int kCell = 120, kGap = 10;
  const Color paper(236, 236, 236, 255);
  Image sheet;
  ASSERT_EQ(sheet.CreateBgr24(kGap + 5 * (kCell + kGap), kCell + 2 * kGap, &paper).GetCode(), 0u);
  std::vector<std::vector<std::uint8_t>> drawn;
  for (int i = 0; i < presets_.Count(); ++i) {
    SCOPED_TRACE(presets_.GetCaption(i));
    ASSERT_TRUE(IsLoaded(i));
    presets_.Lock();
    Image* picture = presets_.GetImage(i);
    ASSERT_NE(picture, nullptr);
    const int width = picture->GetWidth(), height = picture->GetHeight();
    EXPECT_TRUE(width > 0 && width <= kCell && height > 0 && height <= kCell);
    std::vector<std::uint8_t> pixels;
    const int left = kGap + i * (kCell + kGap) + (kCell - width) / 2;
    const int top = kGap + (kCell - height) / 2;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* from = nullptr;
      ASSERT_EQ(picture->LockRow(&from, y, 0, -1).GetCode(), 0u);
      std::memcpy(sheet.PixelAddress(top + y, left, width), from, static_cast<std::size_t>(width) * 3);
      pixels.insert(pixels.end(), from, from + static_cast<std::size_t>(width) * 3);
      picture->UnlockRow(y);
    }
    const SIZE result{presets_.GetItem(i)->fileInfo.width, presets_.GetItem(i)->fileInfo.height};
    presets_.Unlock();
    for (const auto& other : drawn)
      EXPECT_NE(pixels, other) << "two presets make the same picture";
    drawn.push_back(std::move(pixels));
    if (presets_.GetCaption(i) == "Web Half Size.qxst") {
      EXPECT_EQ(result.cx, 150);
      EXPECT_EQ(result.cy, 100);
    }
  }
  fs::create_directories(QUILLIX_LOOK_DIR);
  const std::string path = std::string(QUILLIX_LOOK_DIR) + "/shipped-presets.png";
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), sheet, false).GetCode(), 0u);
}

} // namespace
