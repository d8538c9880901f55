// The image list's loader end to end: a folder of large JPEG files added to
// a list and loaded by its loader thread up to the last TVM_ITEMLOADED,
// against LoadImageThumbnail called on the same files in a plain loop; the
// same with a reader that paints like the grid; and the longest wait of a
// UI-side read for the list's lock while the loader works.
//
// A folder of 500 small files (two thirds 24 x 16 PNGs, one third broken)
// shows what the lock costs the loader when decoding costs little: alone,
// beside the grid-like reader, and beside a reader that takes the lock in a
// tight loop and asks for restarts. Their counters: the loader's
// acquisitions of the lock per item, the time it spent waiting to get it,
// the restarts the reader asked for, and the rounds that reader made.
//
// The folder holds QUILLIX_LOADER_FILES (default 1000) names, hard links to
// two dozen generated 4000 x 3000 photos. QUILLIX_LOADER_FOLDER names a
// folder to use (and to fill when it is empty), so that bench/compare can
// time vipsthumbnail on the same files.
#include "SyntheticPhoto.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ImageCollection.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

constexpr int kDistinctPhotos = 24;

int FileCount()
{
  const char* count = std::getenv("QUILLIX_LOADER_FILES");
  return count && std::atoi(count) > 0 ? std::atoi(count) : 1000;
}

// The folder, made on first use.
const std::string& PhotoFolder()
{
  static const std::string folder = [] {
    std::string path;
    if (const char* given = std::getenv("QUILLIX_LOADER_FOLDER"); given && *given) {
      path = given;
      fs::create_directories(path);
    } else {
      std::string pattern = (fs::temp_directory_path() / "quillix-loader-XXXXXX").string();
      path = ::mkdtemp(pattern.data());
    }
    if (!fs::is_empty(path))
      return path;
    InitImagingLibrary();
    const int count = FileCount();
    for (int p = 0; p < std::min(kDistinctPhotos, count); ++p) {
      Image photo;
      MakeSyntheticPhoto(photo, 4000 + 8 * p, 3000).GetCode();
      JpegOptions options;
      options.quality = 90;
      SaveJpegFile(nullptr, (path + "/source" + std::to_string(p) + ".jpg").c_str(), photo, &options).GetCode();
    }
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/photo%04d.jpg", i);
      fs::create_hard_link(path + "/source" + std::to_string(i % kDistinctPhotos) + ".jpg", path + name);
    }
    for (int p = 0; p < std::min(kDistinctPhotos, count); ++p)
      fs::remove(path + "/source" + std::to_string(p) + ".jpg");
    return path;
  }();
  return folder;
}

// 500 small files, made on first use: two thirds 24 x 16 PNGs with an alpha
// channel, one third text under a .jpg name.
const std::string& SmallFolder()
{
  static const std::string folder = [] {
    InitImagingLibrary();
    std::string pattern = (fs::temp_directory_path() / "quillix-small-XXXXXX").string();
    const std::string path = ::mkdtemp(pattern.data());
    Image picture;
    picture.CreateBgra32(24, 16, nullptr).GetCode();
    for (int y = 0; y < 16; ++y) {
      std::memset(picture.PixelAddress(y, 0, 24), 0x80 + y, 24 * 4);
      picture.UnlockRow(y);
    }
    const std::string good = path + "/good.png";
    SavePngFile(nullptr, good.c_str(), picture, false).GetCode();
    for (int i = 0; i < 500; ++i) {
      const std::string name = path + "/i" + std::to_string(1000 + i) + (i % 3 == 0 ? ".jpg" : ".png");
      if (i % 3 == 0)
        std::ofstream(name, std::ios::binary) << "broken";
      else
        fs::copy_file(good, name);
    }
    fs::remove(good);
    return path;
  }();
  return folder;
}

std::vector<std::string> PhotoPaths()
{
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(PhotoFolder()))
    paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

HWND MakeNotifyWindow()
{
  static const char* className = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "LoaderBenchNotify";
    RegisterClass(&wc);
    return "LoaderBenchNotify";
  }();
  return CreateWindowEx(0, className, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Waits for the loader's messages until every item has reported.
int WaitForEveryItem(HWND window, int items)
{
  int reported = 0;
  MSG msg;
  while (reported < items && GetMessage(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == TVM_ITEMLOADED && msg.hwnd == window)
      ++reported;
  }
  return reported;
}

void BM_PlainLoop(benchmark::State& state)
{
  InitImagingLibrary();
  const std::vector<std::string> paths = PhotoPaths();
  for (auto _ : state) {
    for (const std::string& path : paths) {
      Image thumbnail;
      ImageFileInfo info;
      benchmark::DoNotOptimize(LoadImageThumbnail(path, thumbnail, 85, 85, &info, true, 0xFFFFFF));
    }
  }
  state.counters["files"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_LoaderThread(benchmark::State& state)
{
  InitImagingLibrary();
  const std::string folder = PhotoFolder();
  HWND window = MakeNotifyWindow();
  int files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ImageCollection list;
    list.SetNotifyWindow(window);
    state.ResumeTiming();
    list.AddFolder(folder, false, true);
    files = list.Count();
    benchmark::DoNotOptimize(WaitForEveryItem(window, files));
    list.StopLoader();
  }
  DestroyWindow(window);
  state.counters["files"] = files;
}
BENCHMARK(BM_LoaderThread)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Counts what the loader thread does with the list's lock: its outermost
// acquisitions and the time it waited in them, and the restarts asked for.
class MeasuredList : public ImageCollection {
public:
  MeasuredList() : uiThread_(std::this_thread::get_id()) {}
  ~MeasuredList() override { StopLoader(); }

  void Lock() override
  {
    if (std::this_thread::get_id() == uiThread_) {
      ImageCollection::Lock();
      return;
    }
    if (loaderDepth_++ > 0) {
      ImageCollection::Lock();
      return;
    }
    const auto before = std::chrono::steady_clock::now();
    ImageCollection::Lock();
    blocked_ += std::chrono::steady_clock::now() - before;
    ++acquisitions_;
  }
  void Unlock() override
  {
    const bool loaderLeaves = std::this_thread::get_id() != uiThread_ && --loaderDepth_ == 0;
    ImageCollection::Unlock();
    if (loaderLeaves)
      lastRelease_ = std::chrono::steady_clock::now();
  }
  void RequestLoad(int i) override
  {
    ++restarts_;
    ImageCollection::RequestLoad(i);
  }

  // The loader's last release of the lock: the end of its last item. Read
  // once the loader has ended.
  std::chrono::steady_clock::time_point LastRelease() const { return lastRelease_; }

  // Read once the loader has ended.
  void Report(benchmark::State& state, int items) const
  {
    state.counters["acquisitions_per_item"] = items > 0 ? static_cast<double>(acquisitions_) / items : 0;
    state.counters["blocked_ms"] = std::chrono::duration<double, std::milli>(blocked_).count();
    state.counters["restarts_asked"] = static_cast<double>(restarts_);
  }

private:
  std::thread::id uiThread_;
  int loaderDepth_ = 0;
  long acquisitions_ = 0;
  std::chrono::steady_clock::duration blocked_{};
  long restarts_ = 0;
  std::chrono::steady_clock::time_point lastRelease_{};
};

// Paints like the grid until the loader has ended: every 16 ms one hold of
// the lock for 50 visible cells (caption, and the picture copied out as a
// blit would), the hover text of the cell under the mouse, and the loaded
// messages handled. Every eighth frame it scrolls a row of five cells down
// and asks the loader to go on there.
int PaintLikeTheGrid(ImageCollection& list)
{
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(85) * 4 * 85);
  int frames = 0;
  int first = 0;
  auto tick = std::chrono::steady_clock::now();
  while (list.IsLoaderRunning()) {
    {
      ThumbnailListLock hold(list);
      const int count = list.Count();
      if (first >= count)
        first = 0;
      for (int cell = first; cell < std::min(count, first + 50); ++cell) {
        benchmark::DoNotOptimize(list.GetCaption(cell));
        Image* picture = list.GetImage(cell);
        if (!picture || !picture->HasPixels())
          continue;
        const int bytes = std::min(picture->GetWidth() * picture->GetBitsPerPixel() / 8, 85 * 4);
        for (int y = 0; y < std::min(picture->GetHeight(), 85); ++y) {
          std::memcpy(canvas.data() + static_cast<std::size_t>(y) * 85 * 4, picture->PixelAddress(y, 0, 1),
                      static_cast<std::size_t>(bytes));
          picture->UnlockRow(y);
        }
      }
      benchmark::DoNotOptimize(canvas.data());
      if (count > 0)
        benchmark::DoNotOptimize(list.GetInfoText(first + (frames % std::min(count - first, 50))));
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      }
    }
    if (++frames % 8 == 0) {
      first += 5;
      list.RequestLoad(first);
    }
    tick += std::chrono::milliseconds(16);
    std::this_thread::sleep_until(tick);
  }
  return frames;
}

// Reads as fast as it can until the loader has ended or 200000 rounds are
// done: counts, captions, hover texts, paths and pictures, each under its own
// hold of the lock; the loaded messages handled under the lock every 64
// rounds; a restart asked for every 97.
int ReadInATightLoop(ImageCollection& list)
{
  std::size_t readBytes = 0;
  int round = 0;
  for (; round < 200000 && list.IsLoaderRunning(); ++round) {
    const int count = list.Count();
    const int i = count > 0 ? round % count : 0;
    readBytes += list.GetCaption(i).size() + list.GetInfoText(i).size() + list.GetPath(i).size();
    list.Lock();
    if (Image* picture = list.GetImage(i))
      readBytes += static_cast<std::size_t>(picture->GetWidth());
    list.Unlock();
    if (round % 64 == 0) {
      list.Lock();
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      }
      list.Unlock();
    }
    if (round % 97 == 0)
      list.RequestLoad(round % 500);
    std::this_thread::yield();
  }
  benchmark::DoNotOptimize(readBytes);
  return round;
}

enum class Reader { kNone, kGrid, kTightLoop };

// Loads the folder with the given reader beside the loader, timing from the
// start of the loader to the end of its last item (not to the moment the
// reader notices, which the grid's frames would round up to 16 ms).
void LoadWithReader(benchmark::State& state, const std::string& folder, Reader reader)
{
  InitImagingLibrary();
  HWND window = MakeNotifyWindow();
  int items = 0;
  int rounds = 0;
  for (auto _ : state) {
    MeasuredList list;
    list.SetNotifyWindow(window);
    list.AddFolder(folder, false, false);
    items = list.Count();
    const auto start = std::chrono::steady_clock::now();
    list.StartLoader();
    if (reader == Reader::kGrid)
      rounds = PaintLikeTheGrid(list);
    else if (reader == Reader::kTightLoop)
      rounds = ReadInATightLoop(list);
    while (list.IsLoaderRunning())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    list.StopLoader();
    state.SetIterationTime(std::chrono::duration<double>(list.LastRelease() - start).count());
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    list.Report(state, items);
  }
  DestroyWindow(window);
  state.counters["files"] = items;
  if (reader != Reader::kNone)
    state.counters["reader_rounds"] = rounds;
}

void BM_LoaderWithGridReader(benchmark::State& state)
{
  LoadWithReader(state, PhotoFolder(), Reader::kGrid);
}
BENCHMARK(BM_LoaderWithGridReader)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_SmallFilesAlone(benchmark::State& state)
{
  LoadWithReader(state, SmallFolder(), Reader::kNone);
}
BENCHMARK(BM_SmallFilesAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseManualTime();

void BM_SmallFilesWithGridReader(benchmark::State& state)
{
  LoadWithReader(state, SmallFolder(), Reader::kGrid);
}
BENCHMARK(BM_SmallFilesWithGridReader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseManualTime();

void BM_SmallFilesWithTightReader(benchmark::State& state)
{
  LoadWithReader(state, SmallFolder(), Reader::kTightLoop);
}
BENCHMARK(BM_SmallFilesWithTightReader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseManualTime();

// A UI-side reader that takes the list's lock as the grid does (count,
// caption, picture) every 2 ms while the loader works. The counters are the
// longest time one read waited for the lock and the 99.9th percentile; the
// same reads with no loader running give the floor that the machine's own
// scheduling sets.
struct WaitFigures {
  double longest = 0;
  double p999 = 0;
  double reads = 0;
};

WaitFigures TimeReads(ImageCollection& list, int fixedReads)
{
  std::vector<double> waits;
  for (int n = 0; fixedReads > 0 ? n < fixedReads : list.IsLoaderRunning(); ++n) {
    const auto before = std::chrono::steady_clock::now();
    list.Lock();
    const auto after = std::chrono::steady_clock::now();
    const int count = list.Count();
    benchmark::DoNotOptimize(list.GetCaption(count / 2));
    benchmark::DoNotOptimize(list.GetImage(count / 2));
    list.Unlock();
    waits.push_back(std::chrono::duration<double, std::milli>(after - before).count());
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::sort(waits.begin(), waits.end());
  WaitFigures figures;
  if (!waits.empty()) {
    figures.longest = waits.back();
    figures.p999 = waits[waits.size() * 999 / 1000];
    figures.reads = static_cast<double>(waits.size());
  }
  return figures;
}

void ReportWaits(benchmark::State& state, const WaitFigures& figures)
{
  state.counters["longest_wait_ms"] = figures.longest;
  state.counters["p999_wait_ms"] = figures.p999;
  state.counters["reads"] = figures.reads;
}

void BM_LockWaitWhileLoading(benchmark::State& state)
{
  InitImagingLibrary();
  const std::string folder = PhotoFolder();
  HWND window = MakeNotifyWindow();
  WaitFigures figures;
  for (auto _ : state) {
    ImageCollection list;
    list.SetNotifyWindow(window);
    list.AddFolder(folder, false, true);
    figures = TimeReads(list, 0);
    list.StopLoader();
  }
  DestroyWindow(window);
  ReportWaits(state, figures);
}
BENCHMARK(BM_LockWaitWhileLoading)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_LockWaitIdle(benchmark::State& state)
{
  const std::string folder = PhotoFolder();
  WaitFigures figures;
  for (auto _ : state) {
    ImageCollection list;
    list.AddFolder(folder, false, false);
    figures = TimeReads(list, 3000);
  }
  ReportWaits(state, figures);
}
BENCHMARK(BM_LockWaitIdle)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
