// The batch chain as a command, for bench/compare to time against the same
// work done by other image tools:
//
//   chain_cli [--times | --cpu] OUTPUT_FOLDER MARKER.png INPUT.jpg...
//       runs Load, Resize (fit into 1600 x 1600), Marker (the PNG, default
//       placement and opacity), Shadow (defaults), Flatten (white) and Save
//       (JPEG quality 85) over every input through the job runner, one
//       worker, and writes OUTPUT_FOLDER/<input name>.jpg. Prints the seconds
//       the run took to standard output; with --times also the seconds spent
//       in each command to standard error; with --cpu, after the seconds, the
//       processor seconds the process used during the run (every thread).
//   chain_cli --synth-photo WIDTH HEIGHT INDEX OUTPUT.jpg
//       writes variant INDEX of the benchmarks' synthetic photograph
//   chain_cli --synth-marker WIDTH HEIGHT OUTPUT.png
//       writes a watermark with soft, partly transparent edges
//   chain_cli --style PRESET.qxst [--no-resize] (--preview | --batch OUTPUT.jpg) INPUT
//       runs the program's default chain (Rotate, Resize, Marker, Frame,
//       Shadow, Flatten) with the style preset's values over one picture, as
//       the main window's preview does (result cache on, the result copied
//       for the view) or as a batch does (cache off, then Save as JPEG
//       quality 90). "{APP_PATH}" in the preset stands for the folder above
//       its own. Prints the seconds the run took and the process's peak
//       resident size in megabytes; the seconds of each command go to
//       standard error.
//
// The exit code is non-zero when any step of any picture failed or an output
// file is missing. The program reads and writes settings only in a private
// folder that it removes again, so it never sees or changes the user's own.
#include "bench/SyntheticPhoto.h"
#include "commands/FlattenCommand.h"
#include "commands/FrameCommand.h"
#include "commands/GenericCommand.h"
#include "commands/JobRunner.h"
#include "commands/LoadCommand.h"
#include "commands/MarkerCommand.h"
#include "commands/ModelServices.h"
#include "commands/ProcessingContext.h"
#include "commands/ResizeCommand.h"
#include "commands/RotateCommand.h"
#include "commands/SaveCommand.h"
#include "commands/ShadowCommand.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/Registry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

namespace fs = std::filesystem;

namespace {

// The job runner swallows a failed step and goes on, as the program's batch
// output does; a benchmark that silently timed half the work would lie, so
// every command is run through this wrapper, which notes failures and time.
class RunLog {
public:
  void Fail(const std::string& what)
  {
    const std::lock_guard<std::mutex> hold(lock_);
    failures_.push_back(what);
  }
  void AddTime(const std::string& command, double seconds)
  {
    const std::lock_guard<std::mutex> hold(lock_);
    seconds_[command] += seconds;
  }
  void SetCurrentFile(std::string file)
  {
    const std::lock_guard<std::mutex> hold(lock_);
    currentFile_ = std::move(file);
  }
  std::string CurrentFile()
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return currentFile_;
  }
  std::vector<std::string> Failures()
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return failures_;
  }
  std::map<std::string, double> Seconds()
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return seconds_;
  }

private:
  std::mutex lock_;
  std::string currentFile_;
  std::vector<std::string> failures_;
  std::map<std::string, double> seconds_;
};

class WatchedCommand : public GenericCommand {
public:
  WatchedCommand(GenericCommand& inner, RunLog& log, bool loads) : inner_(inner), log_(log), loads_(loads)
  {
    name_ = inner.GetName();
    parameters_.SetName(name_);
  }

  int Execute(ProcessingContext* context) const override
  {
    if (loads_ && context->parameters) {
      std::string file;
      if (const CGenericParameter* name = context->parameters->GetParameter(LoadCommand::kLoadFileName))
        name->GetString(file);
      log_.SetCurrentFile(file);
    }
    const auto start = std::chrono::steady_clock::now();
    int result = kSucceeded;
    try {
      result = inner_.Execute(context);
    } catch (const CBException& error) {
      Note(start, "threw library code " + std::to_string(error.GetCode()));
      throw;
    } catch (const std::exception& error) {
      Note(start, std::string("threw ") + error.what());
      throw;
    }
    Note(start, result == kSucceeded ? "" : "returned " + std::to_string(result));
    return result;
  }
  bool IsActive(const ParameterSet* parameters) const override { return inner_.IsActive(parameters); }
  bool SupersedesEarlierResults() const override { return inner_.SupersedesEarlierResults(); }
  bool ParametersEqual(const ParameterSet* current, const ParameterSet* cached) const override
  {
    return inner_.ParametersEqual(current, cached);
  }

private:
  void Note(std::chrono::steady_clock::time_point start, const std::string& failure) const
  {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    log_.AddTime(name_, took.count());
    if (!failure.empty())
      log_.Fail(name_ + " " + failure + " on " + log_.CurrentFile());
  }

  GenericCommand& inner_;
  RunLog& log_;
  bool loads_;
};

// What the commands ask of the application: the program folder for
// "{APP_PATH}" and a place to report saved sizes, which nobody reads here.
class CliModelServices : public ModelServices {
public:
  explicit CliModelServices(std::string folder = {}) : folder_(std::move(folder))
  {
    if (folder_.empty()) {
      std::error_code error;
      const fs::path self = fs::read_symlink("/proc/self/exe", error);
      folder_ = error ? fs::current_path().string() : self.parent_path().string();
    }
    SetModelServices(this);
  }
  ~CliModelServices() override { SetModelServices(nullptr); }
  CliModelServices(const CliModelServices&) = delete;
  CliModelServices& operator=(const CliModelServices&) = delete;

  std::string GetProgramFolder() const override { return folder_; }
  GenericCommand* FindCommand(const std::string&) override { return nullptr; }
  const TemplateDescription* GetCurrentTemplate() override { return nullptr; }
  int GetCurrentTemplateIndex() override { return -1; }
  void AddSavedImageSize(std::size_t, int, int) override {}
  void AddImageFileSize(std::size_t, std::uint64_t) override {}
  ErrorResult CopyFileCreatingFolder(const std::string&, const std::string&) override { return ErrorResult(101); }

private:
  std::string folder_;
};

// A settings folder of our own for the life of the run.
class PrivateSettings {
public:
  PrivateSettings()
  {
    std::string pattern = (fs::temp_directory_path() / "quillix-chain-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a settings folder");
    folder_ = pattern;
    ::setenv("QUILLIX_CONFIG_DIR", folder_.c_str(), 1);
    ReloadSettingsStore();
  }
  ~PrivateSettings()
  {
    // Whatever the commands wrote goes to the folder now, not at exit after
    // the folder is gone.
    ReloadSettingsStore();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  PrivateSettings(const PrivateSettings&) = delete;
  PrivateSettings& operator=(const PrivateSettings&) = delete;

private:
  fs::path folder_;
};

// Sets a parameter by name; a name the command does not define is a fault of
// this program or of the command, never something to run past.
CGenericParameter& Parameter(ProcessingStyle& style, const std::string& command, const std::string& name)
{
  ParameterSet* set = style.Find(command);
  CGenericParameter* parameter = set ? set->FindParameter(name) : nullptr;
  if (!parameter)
    throw std::runtime_error(command + " has no parameter \"" + name + "\"");
  return *parameter;
}

// Processor seconds of every thread of the process so far.
double ProcessorSeconds()
{
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The largest resident size the process has had, in megabytes.
double PeakResidentMegabytes()
{
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int Usage()
{
  std::fprintf(stderr, "usage: chain_cli [--times | --cpu] OUTPUT_FOLDER MARKER.png INPUT.jpg...\n"
                       "       chain_cli --synth-photo WIDTH HEIGHT INDEX OUTPUT.jpg\n"
                       "       chain_cli --synth-marker WIDTH HEIGHT OUTPUT.png\n"
                       "       chain_cli --style PRESET.qxst [--no-resize] (--preview | --batch OUTPUT.jpg) INPUT\n");
  return 2;
}

// Applies the lines of a style preset ("Command" lines opening a section,
// "\tName : value" lines inside it) to the style, as the program applies a
// chosen preset; names the style does not have are passed over.
void ApplyPreset(const fs::path& file, ProcessingStyle& style)
{
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + file.string());
  ParameterSet* open = nullptr;
  std::string line;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (std::getline(in, line)) {
    while (!line.empty() && blank(line.back()))
      line.pop_back();
    if (line.empty())
      continue;
    if (!blank(line.front())) {
      open = style.Find(line);
      continue;
    }
    std::size_t start = 0;
    while (start < line.size() && blank(line[start]))
      ++start;
    const std::size_t colon = line.find(':', start);
    if (!open || colon == std::string::npos)
      continue;
    std::string name = line.substr(start, colon - start);
    while (!name.empty() && blank(name.back()))
      name.pop_back();
    std::size_t from = colon + 1;
    while (from < line.size() && blank(line[from]))
      ++from;
    if (CGenericParameter* parameter = open->FindParameter(name))
      parameter->Parse(line.substr(from));
  }
}

// One picture through the default chain with a preset's values: as the
// preview runs it (cache on, the result copied for the view), or as a batch
// does (cache off, saved).
int RunStyle(const fs::path& preset, bool noResize, bool preview, const std::string& output, const std::string& input)
{
  PrivateSettings settings;
  CliModelServices services(fs::absolute(preset).parent_path().parent_path().string());
  LoadCommand load;
  RotateCommand rotate;
  ResizeCommand resize;
  MarkerCommand marker;
  FrameCommand frame;
  ShadowCommand shadow;
  FlattenCommand flatten;
  SaveCommand save;
  RunLog log;
  WatchedCommand watched[] = {{load, log, true},   {rotate, log, false}, {resize, log, false},  {marker, log, false},
                              {frame, log, false}, {shadow, log, false}, {flatten, log, false}, {save, log, false}};
  CommandChain chain;
  for (WatchedCommand& command : watched)
    chain.push_back(&command);
  if (preview)
    chain.pop_back();

  auto context = std::make_shared<ProcessingContext>();
  ProcessingStyle& style = context->style;
  for (GenericCommand* command :
       std::initializer_list<GenericCommand*>{&rotate, &resize, &marker, &frame, &shadow, &flatten, &save})
    style[command->GetName()] = command->GetParameters();
  ApplyPreset(preset, style);
  if (noResize)
    Parameter(style, "ResizeCommand", "EnableResize").SetBool(false, true);

  ProcessingStyle own;
  own["LoadCommand"] = load.GetParameters();
  Parameter(own, "LoadCommand", "LoadFileName").SetString(fs::absolute(input).string());
  std::unique_ptr<Image> previewImage;
  if (preview) {
    previewImage = std::make_unique<Image>();
    context->image = previewImage.get();
    context->cacheEnabled = true;
    context->lockWhileRunning = true;
    context->jobs.emplace_back(previewImage.get(), std::move(own));
  } else {
    own["SaveCommand"] = style["SaveCommand"];
    Parameter(own, "SaveCommand", "SaveFileName").SetString(fs::absolute(output).string());
    context->jobs.emplace_back(nullptr, std::move(own));
  }

  Image shown;
  const auto start = std::chrono::steady_clock::now();
  {
    JobRunner runner;
    runner.Run(context, chain, false);
    if (runner.WaitAll() != 0) {
      std::fprintf(stderr, "chain_cli: waiting for the run failed\n");
      return 1;
    }
  }
  if (preview) {
    // What the main window does with the result: a picture of its own for
    // the view, copied under the context's lock.
    EnterCriticalSection(context->lock.get());
    const bool copied = Image::HasPixels(context->image) &&
                        shown.CreateLike(*context->image, kViewReadWrite, nullptr).GetCode() == 0 &&
                        CopyImagePixels(shown, *context->image).GetCode() == 0;
    LeaveCriticalSection(context->lock.get());
    if (!copied)
      log.Fail("the result could not be copied for the view");
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  int failed = 0;
  for (const std::string& failure : log.Failures()) {
    std::fprintf(stderr, "chain_cli: %s\n", failure.c_str());
    ++failed;
  }
  std::error_code error;
  if (!preview && (!fs::is_regular_file(output, error) || fs::file_size(output, error) == 0)) {
    std::fprintf(stderr, "chain_cli: %s was not written\n", output.c_str());
    ++failed;
  }
  std::printf("%.4f %.1f\n", took.count(), PeakResidentMegabytes());
  if (preview)
    std::fprintf(stderr, "result %dx%d\n", shown.GetWidth(), shown.GetHeight());
  for (const auto& [command, seconds] : log.Seconds())
    std::fprintf(stderr, "%-16s %9.3f\n", command.c_str(), seconds);
  return failed == 0 ? 0 : 1;
}

// The synthetic photograph, made a little different for each index (colour
// cast, brightness, mirror) so that the benchmark's files are not one file
// twenty times.
int WritePhoto(int width, int height, int index, const char* path)
{
  Image photo;
  if (MakeSyntheticPhoto(photo, width, height).IsNot(0))
    return 1;
  const int cast[3] = {(index * 7) % 23 - 11, (index * 13) % 19 - 9, (index * 5) % 17 - 8};
  const bool mirror = index % 2 == 1;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    photo.GetRow(&row, y);
    for (int x = 0; x < width; ++x) {
      const int from = mirror ? width - 1 - x : x;
      for (int c = 0; c < 3; ++c)
        line[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(row[from * 3 + c] + cast[c], 0, 255));
    }
    std::copy(line.begin(), line.end(), row);
    photo.ReleaseRow(y);
  }
  JpegOptions options;
  options.quality = 92;
  return SaveJpegFile(nullptr, path, photo, &options).IsNot(0) ? 1 : 0;
}

// A dark rounded plate, half transparent, with bright bars on it standing in
// for lettering, and edges that fade out over a few pixels.
int WriteMarker(int width, int height, const char* path)
{
  Image marker;
  if (width < 8 || height < 8 || marker.CreateBgra32(width, height, nullptr).IsNot(0))
    return 1;
  const double radius = std::min(width, height) / 4.0;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    marker.GetRow(&row, y);
    for (int x = 0; x < width; ++x) {
      // Distance outside the rounded rectangle inset by the radius.
      const double dx = std::max({radius - x - 0.5, x + 0.5 - (width - radius), 0.0});
      const double dy = std::max({radius - y - 0.5, y + 0.5 - (height - radius), 0.0});
      const double edge = radius - std::sqrt(dx * dx + dy * dy);
      const double fade = std::clamp(edge / 3.0, 0.0, 1.0);
      const bool letter = y > height / 3 && y < height * 2 / 3 && x >= width / 8 && x < width * 7 / 8 &&
                          ((x - width / 8) / (height / 4 + 1)) % 3 != 2;
      std::uint8_t* pixel = row + x * 4;
      pixel[0] = letter ? 250 : 40;
      pixel[1] = letter ? 245 : 30;
      pixel[2] = letter ? 235 : 20;
      pixel[3] = static_cast<std::uint8_t>(std::lround((letter ? 230 : 120) * fade));
    }
    marker.ReleaseRow(y);
  }
  return SavePngFile(nullptr, path, marker, false).IsNot(0) ? 1 : 0;
}

int RunChain(const fs::path& outputFolder, const std::string& markerPath, const std::vector<std::string>& inputs,
             bool times, bool cpu)
{
  std::error_code error;
  fs::create_directories(outputFolder, error);
  if (!fs::is_directory(outputFolder)) {
    std::fprintf(stderr, "chain_cli: cannot create %s\n", outputFolder.c_str());
    return 1;
  }
  std::vector<fs::path> outputs;
  std::set<fs::path> seen;
  for (const std::string& input : inputs) {
    outputs.push_back(outputFolder / fs::path(input).filename().replace_extension(".jpg"));
    if (!seen.insert(outputs.back()).second) {
      std::fprintf(stderr, "chain_cli: two inputs would both be written to %s\n", outputs.back().c_str());
      return 2;
    }
    fs::remove(outputs.back(), error);
  }

  PrivateSettings settings;
  CliModelServices services;
  RunLog log;
  // Built after the settings folder is in place: the constructors read their
  // settings.
  LoadCommand load;
  ResizeCommand resize;
  MarkerCommand marker;
  ShadowCommand shadow;
  FlattenCommand flatten;
  SaveCommand save;
  WatchedCommand watchedLoad(load, log, true);
  WatchedCommand watchedResize(resize, log, false);
  WatchedCommand watchedMarker(marker, log, false);
  WatchedCommand watchedShadow(shadow, log, false);
  WatchedCommand watchedFlatten(flatten, log, false);
  WatchedCommand watchedSave(save, log, false);
  const CommandChain chain{&watchedLoad, &watchedResize, &watchedMarker, &watchedShadow, &watchedFlatten, &watchedSave};

  auto context = std::make_shared<ProcessingContext>();
  ProcessingStyle& style = context->style;
  for (GenericCommand* command : {static_cast<GenericCommand*>(&resize), static_cast<GenericCommand*>(&marker),
                                  static_cast<GenericCommand*>(&shadow), static_cast<GenericCommand*>(&flatten),
                                  static_cast<GenericCommand*>(&save)})
    style[command->GetName()] = command->GetParameters();

  Parameter(style, "ResizeCommand", "EnableResize").SetBool(true, true);
  Parameter(style, "ResizeCommand", "ResizeMode").SetInt(0);
  Parameter(style, "ResizeCommand", "ThumbnailWidth").SetInt(1600);
  Parameter(style, "ResizeCommand", "ThumbnailHeight").SetInt(1600);
  Parameter(style, "ResizeCommand", "Sharpen").SetBool(false, true);
  Parameter(style, "MarkerCommand", "EnableMarker").SetBool(true, true);
  Parameter(style, "MarkerCommand", "MarkerFilePath").SetString(fs::absolute(markerPath).string());
  Parameter(style, "ShadowCommand", "EnableShadow").SetBool(true, true);
  Parameter(style, "FlattenCommand", "Transparent").SetBool(false, true);
  Parameter(style, "FlattenCommand", "BackgroundColor").SetColor(0xFFFFFF, true);
  Parameter(style, "SaveCommand", "OutputFormat").SetInt(1);
  Parameter(style, "SaveCommand", "OutputJPEGQuality").SetInt(85);
  Parameter(style, "SaveCommand", "JPEGFormat").SetInt(0);
  Parameter(style, "SaveCommand", "DeleteIterator").SetBool(true, true);

  for (std::size_t i = 0; i < inputs.size(); ++i) {
    ProcessingStyle own;
    own["LoadCommand"] = load.GetParameters();
    own["SaveCommand"] = style["SaveCommand"];
    Parameter(own, "LoadCommand", "LoadFileName").SetString(fs::absolute(inputs[i]).string());
    Parameter(own, "SaveCommand", "SaveFileName").SetString(fs::absolute(outputs[i]).string());
    context->jobs.emplace_back(nullptr, std::move(own));
  }

  // Under callgrind with --instr-atstart=no, the run alone is instrumented.
  CALLGRIND_START_INSTRUMENTATION;
  const double cpuStart = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  {
    // Declared last, so that it has stopped every worker before the commands
    // it runs go away.
    JobRunner runner;
    runner.Run(context, chain, false);
    if (runner.WaitAll() != 0) {
      std::fprintf(stderr, "chain_cli: waiting for the run failed\n");
      return 1;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double cpuTook = ProcessorSeconds() - cpuStart;
  CALLGRIND_STOP_INSTRUMENTATION;

  int failed = 0;
  for (const std::string& failure : log.Failures()) {
    std::fprintf(stderr, "chain_cli: %s\n", failure.c_str());
    ++failed;
  }
  for (const fs::path& output : outputs) {
    if (!fs::is_regular_file(output, error) || fs::file_size(output, error) == 0) {
      std::fprintf(stderr, "chain_cli: %s was not written\n", output.c_str());
      ++failed;
    }
  }
  if (cpu)
    std::printf("%.4f %.4f\n", took.count(), cpuTook);
  else
    std::printf("%.4f\n", took.count());
  if (times) {
    std::fprintf(stderr, "%-16s %9s %7s\n", "command", "seconds", "share");
    for (const auto& [command, seconds] : log.Seconds())
      std::fprintf(stderr, "%-16s %9.3f %6.1f%%\n", command.c_str(), seconds, 100.0 * seconds / took.count());
    std::fprintf(stderr, "%-16s %9.3f\n", "whole run", took.count());
  }
  return failed == 0 ? 0 : 1;
}

int Run(int argc, char** argv)
{
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "--synth-photo")
    return WritePhoto(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                      args[4].c_str());
  if (args.size() == 4 && args[0] == "--synth-marker")
    return WriteMarker(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), args[3].c_str());
  if (!args.empty() && args[0] == "--style") {
    std::size_t at = 1;
    if (at >= args.size())
      return Usage();
    const fs::path preset = args[at++];
    const bool noResize = at < args.size() && args[at] == "--no-resize";
    if (noResize)
      ++at;
    if (at + 2 == args.size() && args[at] == "--preview")
      return RunStyle(preset, noResize, true, {}, args[at + 1]);
    if (at + 3 == args.size() && args[at] == "--batch")
      return RunStyle(preset, noResize, false, args[at + 1], args[at + 2]);
    return Usage();
  }
  const bool times = !args.empty() && args[0] == "--times";
  const bool cpu = !args.empty() && args[0] == "--cpu";
  const std::size_t first = times || cpu ? 1 : 0;
  if (args.size() < first + 3)
    return Usage();
  return RunChain(args[first], args[first + 1], std::vector<std::string>(args.begin() + first + 2, args.end()), times,
                  cpu);
}

} // namespace

int main(int argc, char** argv)
{
  InitImagingLibrary();
  int code = 1;
  try {
    code = Run(argc, argv);
  } catch (const CBException& error) {
    std::fprintf(stderr, "chain_cli: failed with code %u\n", static_cast<unsigned>(error.GetCode()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "chain_cli: %s\n", error.what());
  }
  ShutdownImagingLibrary();
  return code;
}
