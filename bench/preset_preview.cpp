// One preset preview as the style popup's loader renders it, the sample (a
// 2048 x 1536 JPEG) already loaded into the render's result cache: the preset
// read, the chain run from its first changed step, the result fitted into the
// 120 x 120 cell and the cache files written. Two presets that differ in
// their resize take turns, so every render resizes the full sample again.
#include "SyntheticPhoto.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/MessageBox.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

void PresetPreview(benchmark::State& state)
{
  InitImagingLibrary();
  std::string pattern = (fs::temp_directory_path() / "quillix-bench-preset-XXXXXX").string();
  const std::string folder = ::mkdtemp(pattern.data());
  ::setenv("QUILLIX_CONFIG_DIR", folder.c_str(), 1);
  ReloadSettingsStore();
  SetModuleFilePathForTesting(folder + "/quillix");
  SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
  {
    ApplicationModel model;
    const std::string sample = folder + "/sample.jpg";
    Image photo;
    MakeSyntheticPhoto(photo, 2048, 1536).GetCode();
    JpegOptions options;
    options.quality = 90;
    SaveJpegFile(nullptr, sample.c_str(), photo, &options).GetCode();
    fs::create_directories(ApplicationModel::GetStylesFolder());
    for (int side : {800, 640})
      std::ofstream(ApplicationModel::GetStylesFolder() + "Fit" + std::to_string(side) + ".qxst")
          << "ResizeCommand\r\n\tThumbnailWidth : " << side << "\r\n\tThumbnailHeight : " << side * 3 / 4
          << "\r\n\tEnableResize : True\r\n";

    PresetCollection& presets = model.GetPresetCollection();
    presets.Synchronize(sample, 0, false);
    // The first render loads the sample into the result cache.
    if (presets.RenderPreview(0) != 0)
      state.SkipWithError("the first render failed");
    int next = 1;
    for (auto _ : state) {
      benchmark::DoNotOptimize(presets.RenderPreview(next));
      next ^= 1;
      // The runner's progress reports come to this thread; nobody reads them.
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    }
  }
  fs::remove_all(folder);
}

BENCHMARK(PresetPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
