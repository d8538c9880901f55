// The web-image command per picture on a 12-megapixel JPEG: the byte copy of
// a picture that fits, the lossless quarter turn, and the re-encoding path
// (fit into 800 x 600, quality 80) through the load, resize and save commands.
#include "SyntheticPhoto.h"
#include "commands/FileCopy.h"
#include "commands/FlattenCommand.h"
#include "commands/ImageInfoTable.h"
#include "commands/LoadCommand.h"
#include "commands/ModelServices.h"
#include "commands/ProcessingContext.h"
#include "commands/ResizeCommand.h"
#include "commands/RotateCommand.h"
#include "commands/SaveCommand.h"
#include "commands/WebImageCommand.h"
#include "imaging/core/FormatSniffer.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// Stands in for the program around the commands. The constructor installs the object as the
// process-wide model services and the destructor sets them back to null, so one instance at a time
// should live, and it has to outlast the commands' runs.
class BenchModel : public ModelServices {
public:
  BenchModel() { SetModelServices(this); }
  ~BenchModel() override { SetModelServices(nullptr); }
  std::string GetProgramFolder() const override { return "/"; }
  GenericCommand* FindCommand(const std::string& name) override
  {
    // An unknown name gives null instead of an exception, and the lookup adds no entry to the map.
    const auto found = commands.find(name);
    return found == commands.end() ? nullptr : found->second;
  }
  const TemplateDescription* GetCurrentTemplate() override { return nullptr; }
  int GetCurrentTemplateIndex() override { return -1; }
  void AddSavedImageSize(std::size_t, int, int) override {}
  void AddImageFileSize(std::size_t, std::uint64_t) override {}
  ErrorResult CopyFileCreatingFolder(const std::string& source, const std::string& target) override
  {
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::CopyFileCreatingFolder(source, target);
  }
  // Plain pointers, not owned: they point at the command members of the Fixture that holds this
  // model.
  std::map<std::string, GenericCommand*> commands;
};

struct Fixture {
  Fixture()
  {
    InitImagingLibrary();
    folder = fs::temp_directory_path() / "quillix-bench-web";
    fs::create_directories(folder);
    source = (folder / "source.jpg").string();
    Image photo;
    MakeSyntheticPhoto(photo, 4000, 3000).GetCode();
    JpegOptions options;
    SaveJpegFile(nullptr, source.c_str(), photo, &options).GetCode();
    // The size and format are filled in by hand and must match the picture written above, as the
    // command gets them through the handle.
    ImageFileInfo info;
    info.width = 4000;
    info.height = 3000;
    info.formatCode = kImageFormatJpeg;
    handle = RegisterImageInfo(info);
    // Keyed by each command's own name, which is what FindCommand is asked for. The addresses are
    // those of members, so a Fixture must stay where it was built.
    for (GenericCommand* command : std::initializer_list<GenericCommand*>{&load, &resize, &rotate, &flatten, &save})
      model.commands[command->GetName()] = command;
  }
  fs::path folder;
  std::string source;
  std::uint32_t handle = 0;
  BenchModel model;
  LoadCommand load;
  ResizeCommand resize;
  RotateCommand rotate;
  FlattenCommand flatten;
  SaveCommand save;
  WebImageCommand command;
};

Fixture& Shared()
{
  // Built on the first call, so the photo is made and encoded once for all the cases, before their
  // timed loops start.
  static Fixture fixture;
  return fixture;
}

void BM_WebImage(benchmark::State& state, int angle, bool resize)
{
  Fixture& f = Shared();
  ParameterSet set = f.command.GetParameters();
  set.GetParameter(WebImageCommand::kSrcPath)->SetString(f.source);
  // Each iteration writes to the same target path.
  set.GetParameter(WebImageCommand::kTargetPath)->SetString((f.folder / "out.jpg").string());
  set.GetParameter(WebImageCommand::kRotationAngle)->SetInt(angle);
  set.GetParameter(WebImageCommand::kResizeImages)->SetBool(resize, true);
  set.GetParameter(WebImageCommand::kJpegQuality)->SetInt(80);
  set.GetParameter(WebImageCommand::kImageInfoData)->SetInt(static_cast<int>(f.handle));
  for (auto _ : state) {
    // A fresh context per iteration, so nothing kept in it carries over; the parameter set is
    // shared by all iterations.
    ProcessingContext context;
    context.parameters = &set;
    if (f.command.Execute(&context) != 0)
      state.SkipWithError("web image failed");
  }
}
BENCHMARK_CAPTURE(BM_WebImage, copy, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WebImage, lossless_turn_90, 90, false)->Unit(benchmark::kMillisecond);
// 4000 x 3000 and 800 x 600 are both 4:3, so the picture shrinks by exactly 5 each way. The box is
// not set in BM_WebImage: it comes with the set from GetParameters.
BENCHMARK_CAPTURE(BM_WebImage, reencode_800x600_q80, 0, true)->Unit(benchmark::kMillisecond);

} // namespace
