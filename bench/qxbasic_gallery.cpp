// Template interpreter: a gallery page template over 1,000 images, with the
// variable blocks the gallery host puts in front of it, converted, compiled
// and run once per iteration.
#include "Common/qxbasic/bison.h"
#include "Common/qxbasic/io.h"
#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Builds the template text by appending one block after another. Script arrays are filled from
// index 1 to images, matching the loop in the page body, and every title is non-empty, so cell$
// never takes its fallback to the image name.
std::string GalleryTemplate(int images)
{
  std::string text = "<?qxb\ndim __image_name$(" + std::to_string(images) + ")\n";
  for (int i = 1; i <= images; ++i)
    text += "__image_name$(" + std::to_string(i) + ")=\"img_" + std::to_string(i) + ".jpg\"\n";
  text += "qxb?>\n<?qxb\ndim __image_title$(" + std::to_string(images) + ")\n";
  for (int i = 1; i <= images; ++i)
    text += "__image_title$(" + std::to_string(i) + ")=\"Picture number " + std::to_string(i) + "\"\n";
  text += "qxb?>\n<?qxb\ndim __image_width(" + std::to_string(images) + ")\n";
  // Widths cycle through 600 to 799: image 1 gets 601, image 199 gets 799 and image 200 gets 600.
  for (int i = 1; i <= images; ++i)
    text += "__image_width(" + std::to_string(i) + ")=" + std::to_string(600 + i % 200) + "\n";
  text += "qxb?>\n<?qxb __image_count=" + std::to_string(images) + ".000000 qxb?>\n";
  text += "<?qxb __thumb_dir$=\"Thumbs/\" qxb?>\n";
  // Rows hold five cells: i = 1 opens a row and i = 5 closes it. A count that is not a multiple of
  // 5 would leave the last row open; 1,000 closes it.
  text += "<html><body>\n<table>\n"
          "<?qxb\n"
          "sub cell$(i)\n"
          "  local t$\n"
          "  t$ = __image_title$(i)\n"
          "  if t$ = \"\" then t$ = __image_name$(i) endif\n"
          "  return \"<td><a href=\\\"\" + __image_name$(i) + \"\\\"><img src=\\\"\" + __thumb_dir$ + "
          "__image_name$(i) + \"\\\" alt=\\\"\" + t$ + \"\\\"></a><br>\" + str$(__image_width(i)) + \" px</td>\"\n"
          "end sub\n"
          "for i = 1 to __image_count\n"
          "  if mod(i - 1, 5) = 0 print \"<tr>\";\n"
          "  print cell$(i);\n"
          "  if mod(i, 5) = 0 print \"</tr>\"\n"
          "next i\n"
          "qxb?>\n</table>\n</body></html>\n";
  return text;
}

void BM_GalleryPage(benchmark::State& state)
{
  std::string text = GalleryTemplate(1000);
  std::string output;
  std::string program;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  std::FILE* savedError = stderr;
  // Messages sent to stderr during the loop are discarded; if /dev/null cannot be opened, stderr
  // stays as it was.
  stderr = quiet ? quiet : stderr;
  for (auto _ : state) {
    PrepareInterpreterRun();
    SetEmbeddedMode(1);
    SetOutputBuffer(&output, std::size_t{16} << 20);
    ClearOutputBuffer();
    try {
      SplitTemplate(text.c_str(), program);
      // The scanner is given program's own characters, so program is left unchanged until the run
      // ends.
      SetScannerText(program.c_str());
      RewindScannerText();
      qxRun.state = InterpreterState::Compiling;
      if (ParseProgram() == 0) {
        AddCommand(ScriptCommandType::END, nullptr);
        qxRun.state = InterpreterState::Running;
        RunProgram();
      }
      // Reached after a failed parse as well as a finished run; an InterpreterExit thrown earlier
      // skips it, yet FreeAllTracked below still runs.
      AbortRun();
    } catch (const InterpreterExit&) {
    }
    benchmark::DoNotOptimize(output.size());
    FreeAllTracked();
  }
  // Restored before the close, so stderr never refers to a closed stream.
  stderr = savedError;
  if (quiet)
    std::fclose(quiet);
  // Lower levels are more severe, hence the <= comparison.
  if (qxRun.lowestLevel <= ErrorLevel::Error)
    state.SkipWithError("the template failed");
  state.counters["page_bytes"] = static_cast<double>(output.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GalleryPage)->Unit(benchmark::kMillisecond);

} // namespace
