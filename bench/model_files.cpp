// The model's work over a large image list: building a batch job over
// 10,000 items whose captions collide in groups of ten (output names, unique
// names, creation times and the target test), and saving and loading a
// gallery project of 10,000 images.
//
// The batch list names files that do not exist, so each item's record read
// fails at once, and every target exists, so the builder makes no job and no
// worker runs: what is timed is the building alone. The project's pictures
// are hard links to one small JPEG file; loading starts the list's loader,
// which is stopped again inside the timing.
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/MessageBox.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

constexpr int kItems = 10000;

struct Setup {
  Setup()
  {
    InitImagingLibrary();
    std::string pattern = (fs::temp_directory_path() / "quillix-bench-model-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    ::setenv("QUILLIX_CONFIG_DIR", folder.c_str(), 1);
    ReloadSettingsStore();
    SetModuleFilePathForTesting(folder + "/quillix");
    SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
    fs::create_directories(folder + "/out");
    fs::create_directories(folder + "/pictures");
  }
  ~Setup() { fs::remove_all(folder); }
  std::string folder;
};

Setup& Environment()
{
  static Setup setup;
  return setup;
}

void BatchJobOverCollidingCaptions(benchmark::State& state)
{
  Setup& setup = Environment();
  ApplicationModel model;
  ImageCollection& list = model.GetImageList();
  for (int i = 0; i < kItems; ++i) {
    // Ten folders hold the same thousand names.
    const std::string name = "photo" + std::to_string(i / 10) + ".jpg";
    list.AddFile(setup.folder + "/missing/" + std::to_string(i % 10) + "/" + name, "", 0);
  }
  // Every target is there, so no job is built.
  for (int i = 0; i < kItems / 10; ++i) {
    std::ofstream(setup.folder + "/out/photo" + std::to_string(i) + ".jpg");
    for (int n = 1; n < 10; ++n)
      std::ofstream(setup.folder + "/out/photo" + std::to_string(i) + "(" + std::to_string(n) + ").jpg");
  }
  for (auto _ : state) {
    const ErrorResult result = model.StartBatchJob(nullptr, setup.folder + "/out/", false, false, false);
    benchmark::DoNotOptimize(result.GetCode());
  }
  if (model.GetThumbnailNames().size() != kItems)
    state.SkipWithError("a name is missing");
  state.SetItemsProcessed(state.iterations() * kItems);
  fs::remove_all(setup.folder + "/out");
  fs::create_directories(setup.folder + "/out");
}
BENCHMARK(BatchJobOverCollidingCaptions)->Unit(benchmark::kMillisecond);

void FillProjectList(ApplicationModel& model, const std::string& folder)
{
  const std::string first = folder + "/pictures/picture.jpg";
  if (!fs::exists(first)) {
    Image picture;
    picture.CreateBgr24(8, 6, nullptr).GetCode();
    JpegOptions options;
    SaveJpegFile(nullptr, first.c_str(), picture, &options).GetCode();
  }
  ImageCollection& list = model.GetImageList();
  for (int i = 0; i < kItems; ++i) {
    const std::string path = folder + "/pictures/picture" + std::to_string(i) + ".jpg";
    if (!fs::exists(path))
      fs::create_hard_link(first, path);
    list.AddFile(path, i % 3 == 0 ? "Title & <" + std::to_string(i) + ">" : "", (i % 4) * 90);
  }
}

void SaveProject(benchmark::State& state)
{
  Setup& setup = Environment();
  ApplicationModel model;
  FillProjectList(model, setup.folder);
  const std::string path = setup.folder + "/big.qxgal";
  for (auto _ : state)
    benchmark::DoNotOptimize(model.SaveGalleryProject(path).GetCode());
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(SaveProject)->Unit(benchmark::kMillisecond);

void LoadProject(benchmark::State& state)
{
  Setup& setup = Environment();
  const std::string path = setup.folder + "/big.qxgal";
  ApplicationModel model;
  {
    FillProjectList(model, setup.folder);
    model.SaveGalleryProject(path).GetCode();
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.LoadGalleryProject(path).GetCode());
    model.GetImageList().StopLoader();
  }
  if (model.GetImageList().Count() != kItems)
    state.SkipWithError("not every picture came back");
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(LoadProject)->Unit(benchmark::kMillisecond);

} // namespace
