// The image list's loader end to end: a folder of large JPEG files added to
// a list and loaded by its loader thread up to the last TVM_ITEMLOADED,
// against LoadImageThumbnail called on the same files in a plain loop; and
// the longest wait of a UI-side read for the list's lock while the loader
// works.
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
#include "imaging/pixel/LibraryTables.h"
#include "model/ImageCollection.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
