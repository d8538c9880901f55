// The template script host over galleries of 1,000 and 10,000 pictures
// through the bundled Classic template: the variable blocks alone, then with
// the conversion, compilation and run, then with the pages written; and the
// run over galleries of one thumbnail an index page.
#include "template/TemplateDescription.h"
#include "template/TemplateScriptHost.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QUILLIX_APP_RESOURCES) + "/Templates/Classic/classic.qxt";

void SetGallery(TemplateScriptHost& host, int count, int perPage = 20)
{
  std::vector<std::string> names, titles;
  std::vector<std::int32_t> widths, heights, sizes;
  std::vector<std::time_t> times;
  for (int i = 0; i < count; ++i) {
    names.push_back("picture" + std::to_string(i) + ".jpg");
    titles.push_back("Picture <" + std::to_string(i) + "> & \"friends\"");
    widths.push_back(800);
    heights.push_back(600);
    sizes.push_back(150000 + i);
    times.push_back(1700000000 + i * 60);
  }
  host.SetStringArrayVariable(names, "__thumb_name$");
  host.SetStringVariable("Thumbs/", "__thumb_dir$");
  host.SetStringArrayVariable(names, "__image_name$");
  host.SetStringArrayVariable(titles, "__image_title$");
  host.SetStringVariable("Images/", "__image_dir$");
  host.SetNumberVariable(count, "__image_count");
  host.SetStringVariable("Misc/", "__misc_dir$");
  host.SetIntegerArrayVariable(widths, "__image_width");
  host.SetIntegerArrayVariable(heights, "__image_height");
  host.SetIntegerArrayVariable(widths, "__thumb_width");
  host.SetIntegerArrayVariable(heights, "__thumb_height");
  host.SetDateArrayVariable(times, "__creation_date$");
  host.SetTimeArrayVariable(times, "__creation_time$");
  host.SetIntegerArrayVariable(sizes, "__image_filesize");
  host.SetNumberVariable(800, "__max_image_width");
  host.SetNumberVariable(600, "__max_image_height");
  host.SetNumberVariable(160, "__max_thumb_width");
  host.SetNumberVariable(120, "__max_thumb_height");
  host.SetNumberVariable(150000.0 * count, "__gallery_filesize");
  host.SetStringVariable("iso-8859-1", "__charset$");
  host.SetNumberVariable(5, "columns");
  host.SetNumberVariable(4, "rows");
  host.SetNumberVariable(perPage, "perpage");
  host.SetStringVariable("Bench & <gallery>", "title$");
  host.AppendScriptFile(kScript).GetCode();
}

void BM_HostBlocks(benchmark::State& state)
{
  for (auto _ : state) {
    TemplateScriptHost host;
    host.InitScriptRun();
    SetGallery(host, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(host.GetSource().size());
  }
}
BENCHMARK(BM_HostBlocks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HostRun(benchmark::State& state, bool write)
{
  const fs::path folder = fs::temp_directory_path() / "quillix-bench-host";
  fs::create_directories(folder);
  for (auto _ : state) {
    TemplateScriptHost host;
    host.InitScriptRun();
    SetGallery(host, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    host.SetOutputFolder(folder.string());
    host.SetDefaultOutputFileName("index.html");
    if (host.RunTemplateScript().GetCode() != 0)
      state.SkipWithError(host.GetMessage().c_str());
    if (write && host.WriteOutputFiles().GetCode() != 0)
      state.SkipWithError("write failed");
    state.counters["output_MiB"] = static_cast<double>(host.GetOutput().size()) / (1 << 20);
  }
}
// The second argument is the thumbnails an index page holds; with one a
// page the index pages are as many as the pictures, and the time per
// picture should stay the same as the gallery grows.
BENCHMARK_CAPTURE(BM_HostRun, blocks_and_run, false)
    ->Args({1000, 20})
    ->Args({10000, 20})
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Args({4000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostRun, blocks_run_and_write, true)
    ->Args({1000, 20})
    ->Args({10000, 20})
    ->Unit(benchmark::kMillisecond);

} // namespace
