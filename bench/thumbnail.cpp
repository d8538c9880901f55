// Fitted thumbnails of a 12-megapixel JPEG, as the thumbnail grid loads them:
// the loader picks the DCT scale, then shrinks the decoded picture to the box.
#include "SyntheticPhoto.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
// Writes the test photograph once per process and removes it at exit.
const std::string& PhotoPath()
{
  static const std::string path = [] {
    InitImagingLibrary();
    char folder[] = "/tmp/quillix-thumbnail-XXXXXX";
    if (!mkdtemp(folder))
      std::abort();
    std::string file = std::string(folder) + "/photo.jpg";
    Image photo;
    JpegOptions options;
    options.quality = 85;
    if (MakeSyntheticPhoto(photo, 4000, 3000).IsNot(0) || SaveJpegFile(nullptr, file.c_str(), photo, &options).IsNot(0))
      std::abort();
    static std::string cleanupFile = file, cleanupFolder = folder;
    std::atexit([] {
      std::remove(cleanupFile.c_str());
      rmdir(cleanupFolder.c_str());
    });
    return file;
  }();
  return path;
}

void BM_JpegThumbnail(benchmark::State& state)
{
  const std::string& path = PhotoPath();
  const int box = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Image thumbnail;
    if (LoadImageThumbnail(path, thumbnail, box, box, nullptr, false, 0) != 0)
      state.SkipWithError("thumbnail failed");
    benchmark::DoNotOptimize(thumbnail.HasPixels());
  }
  state.counters["MP/s"] =
      benchmark::Counter(12.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JpegThumbnail)->Arg(160)->Arg(1600)->Unit(benchmark::kMillisecond);
} // namespace
