#include "model/ApplicationModel.h"

#include "commands/ModelServices.h"
#include "model/CurrentPreset.h"
#include "model/MainWindowLink.h"
#include "model/SettingsSets.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/win/WinTestSupport.h"

#include <cstdio>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using model_test::ModelEnvironment;

std::vector<std::string> Names(const CommandChain& chain)
{
  std::vector<std::string> names;
  for (GenericCommand* command : chain)
    names.push_back(command ? command->GetName() : "(null)");
  return names;
}

// Those of the names that the set's key does not hold.
std::set<std::string> MissingValues(const char* set, const std::set<std::string>& names)
{
  std::set<std::string> missing = names;
  HKEY key = nullptr;
  const std::string path = std::string("Software\\Quillix\\") + set;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return missing;
  for (const std::string& name : names) {
    DWORD type = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS)
      missing.erase(name);
  }
  RegCloseKey(key);
  return missing;
}

TEST(ApplicationModel, BuildsCommandsStyleAndChains)
{
  ModelEnvironment environment;
  ApplicationModel model;

  const std::vector<std::string> commands = {
      "CopyFileCommand", "FlattenCommand", "FrameCommand", "GenerateCSSCommand", "LoadCommand",    "MarkerCommand",
      "ResizeCommand",   "RotateCommand",  "SaveCommand",  "ShadowCommand",      "WebImageCommand"};
  for (const std::string& name : commands) {
    ASSERT_NE(model.FindCommand(name), nullptr) << name;
    EXPECT_EQ(model.FindCommand(name)->GetName(), name);
  }
  EXPECT_EQ(model.FindCommand("NoSuchCommand"), nullptr);
  EXPECT_EQ(model.FindCommand("resizecommand"), nullptr);

  // Ten sets, in byte order, every command's but the load command's.
  std::vector<std::string> styleNames;
  for (const auto& entry : model.GetStyle().GetSets())
    styleNames.push_back(entry.first);
  std::vector<std::string> expected = commands;
  std::erase(expected, "LoadCommand");
  EXPECT_EQ(styleNames, expected);
  EXPECT_EQ(model.GetStyle().Find("ResizeCommand")->GetName(), "ResizeCommand");

  EXPECT_EQ(Names(model.GetDefaultChain()),
            (std::vector<std::string>{"RotateCommand", "ResizeCommand", "MarkerCommand", "FrameCommand",
                                      "ShadowCommand", "FlattenCommand"}));
  std::vector<std::string> preview = {"LoadCommand",  "RotateCommand", "ResizeCommand", "MarkerCommand",
                                      "FrameCommand", "ShadowCommand", "FlattenCommand"};
  EXPECT_EQ(Names(model.GetPreviewChain()), preview);
  EXPECT_EQ(Names(model.GetPresetChain()), preview);
  preview.push_back("SaveCommand");
  EXPECT_EQ(Names(model.GetBatchChain()), preview);

  // The creating look-up adds an eleventh, empty set.
  ParameterSet& load = model.GetCommandParameters("LoadCommand");
  EXPECT_EQ(load.GetParameter(0), nullptr);
  EXPECT_EQ(model.GetStyle().GetSets().size(), 11u);
  EXPECT_EQ(&model.GetCommandParameters("ResizeCommand"), model.GetStyle().Find("ResizeCommand"));
}

TEST(ApplicationModel, TemplatesFoldersVersionAndSizes)
{
  ModelEnvironment environment;
  ApplicationModel model;

  EXPECT_EQ(model.GetCurrentTemplateIndex(), -1);
  EXPECT_EQ(model.GetCurrentTemplate(), nullptr);
  EXPECT_EQ(model.GetTemplate(-1), nullptr);
  EXPECT_EQ(model.GetTemplate(model.GetTemplateCount()), nullptr);
  EXPECT_FALSE(model.HasTemplates());

  const std::string program = environment.ProgramFolder();
  EXPECT_EQ(model.GetProgramFolder(), program);
  EXPECT_EQ(model.GetStylesFolder(), program + "/Styles/");
  EXPECT_EQ(model.GetTexturesFolder(), program + "/Textures/");
  EXPECT_EQ(model.GetMasksFolder(), program + "/Masks/");
  EXPECT_EQ(model.GetLastOpenedListPath(), program + "/LastOpened.qxlst");
  EXPECT_EQ(ApplicationModel::GetThumbsFolderName(), "Thumbs/");

  EXPECT_EQ(ApplicationModel::GetProgramVersionNumber(), "1.83");
  EXPECT_EQ(ApplicationModel::GetProgramVersionText(), "1.8T Build 20");
  EXPECT_EQ(ApplicationModel::GetGalleryProjectFilter(), "(*.qxgal) Quillix Gallery Project|*.qxgal||");

  // The bundled templates, copied beside the test's program file.
  std::filesystem::copy(std::string(QUILLIX_APP_RESOURCES) + "/Templates", program + "/Templates",
                        std::filesystem::copy_options::recursive);
  model.LoadTemplates();
  ASSERT_TRUE(model.HasTemplates());
  model.SetCurrentTemplateIndex(model.GetTemplateCount() - 1);
  EXPECT_EQ(model.GetCurrentTemplate(), model.GetTemplate(model.GetTemplateCount() - 1));
  EXPECT_EQ(model.GetTemplate(model.GetTemplateCount()), nullptr);

  model.AddSavedImageSize(0, 640, 480);
  model.AddImageFileSize(0, 5'000'000'000ull);
  EXPECT_EQ(model.GetSavedImageSizeCount(), 1);
  EXPECT_EQ(model.GetSavedImageSize(0), std::make_pair(640, 480));
  EXPECT_EQ(model.GetSavedImageSize(1), std::make_pair(0, 0));
  EXPECT_EQ(model.GetSavedImageSize(-1), std::make_pair(0, 0));
  EXPECT_EQ(model.GetImageFileSizes(), std::vector<std::uint64_t>{5'000'000'000ull});
  // Records land at their job's place whatever order the jobs end in, and a
  // job that wrote nothing keeps an empty record.
  model.ClearSavedImageSizes(3);
  model.ClearImageFileSizes(3);
  model.AddSavedImageSize(2, 30, 20);
  model.AddImageFileSize(2, 99);
  model.AddSavedImageSize(0, 10, 5);
  EXPECT_EQ(model.GetSavedImageSizeCount(), 3);
  EXPECT_EQ(model.GetSavedImageSize(0), std::make_pair(10, 5));
  EXPECT_EQ(model.GetSavedImageSize(1), std::make_pair(0, 0));
  EXPECT_EQ(model.GetSavedImageSize(2), std::make_pair(30, 20));
  EXPECT_EQ(model.GetImageFileSizes(), (std::vector<std::uint64_t>{0, 0, 99}));
  model.AddSavedImageSize(4, 1, 1);
  EXPECT_EQ(model.GetSavedImageSizeCount(), 5);
  model.ClearSavedImageSizes();
  model.ClearImageFileSizes();
  EXPECT_EQ(model.GetSavedImageSizeCount(), 0);
  EXPECT_TRUE(model.GetImageFileSizes().empty());
}

TEST(ApplicationModel, ServicesAnswerWhileTheModelLives)
{
  ModelEnvironment environment;
  {
    ApplicationModel model;
    ModelServices* services = GetModelServices();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->GetProgramFolder(), environment.ProgramFolder());
    EXPECT_EQ(services->FindCommand("SaveCommand"), model.FindCommand("SaveCommand"));
    EXPECT_EQ(services->GetCurrentTemplate(), nullptr);
    EXPECT_EQ(services->GetCurrentTemplateIndex(), -1);
    services->AddSavedImageSize(0, 3, 4);
    services->AddImageFileSize(0, 77);
    EXPECT_EQ(model.GetSavedImageSize(0), std::make_pair(3, 4));
    EXPECT_EQ(model.GetImageFileSizes(), std::vector<std::uint64_t>{77});

    const std::string source = environment.ProgramFolder() + "/a.txt";
    model_test::WriteText(source, "bytes");
    EXPECT_EQ(services->CopyFileCreatingFolder(source, environment.ProgramFolder() + "/new/b.txt").GetCode(), 0u);
    EXPECT_TRUE(std::filesystem::exists(environment.ProgramFolder() + "/new/b.txt"));
  }
  EXPECT_EQ(GetModelServices(), nullptr);
}

class FakeMainWindow : public MainWindowLink {
public:
  HWND GetWindow() override { return reinterpret_cast<HWND>(0x1234); }
  Image* GetPreviewImage() override { return &preview; }
  Image preview;
};

TEST(ApplicationModel, MainWindowThroughItsLink)
{
  ModelEnvironment environment;
  ApplicationModel model;
  EXPECT_EQ(model.GetMainDialog(), nullptr);
  EXPECT_EQ(model.GetPreviewImage(), nullptr);
  FakeMainWindow window;
  SetMainWindowLink(&window);
  EXPECT_EQ(model.GetMainDialog(), &window);
  EXPECT_EQ(model.GetPreviewImage(), &window.preview);
  SetMainWindowLink(nullptr);
}

// How many times the file named `name` was put in place in the watched
// folder since the last call. The watch takes the temporary files' names
// too, or equal events in a row would be read as one.
int RenamesInto(int watch, const std::string& name)
{
  int count = 0;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0)
      return count;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_MOVED_TO) && event->len > 0 && name == event->name)
        ++count;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

TEST(ApplicationModel, ExitSavesEverySetWithOneValuePerId)
{
  ModelEnvironment environment;
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, environment.ConfigFolder().c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
  {
    ApplicationModel model;
    RenamesInto(watch, "settings.txt");
    model.GetApplicationSettings().GetParameter(AppSetting::LastOutputDirectory)->SetString("/srv/out");
    model.GetCommandParameters("ResizeCommand").GetParameter(0)->SetInt(1234);
  }
  // Every set in one replacement of the file: a run killed while saving
  // keeps the old settings or the new ones, never some of each.
  EXPECT_EQ(RenamesInto(watch, "settings.txt"), 1);
  ::close(watch);
  FlushSettingsStore();

  ParameterSet app;
  DefineApplicationSettingsSet(app);
  ParameterSet web;
  DefineWebGallerySettingsSet(web);
  std::set<std::string> appNames, webNames;
  for (int id = 0; id < 64; ++id) {
    if (app.GetParameter(id))
      appNames.insert(app.GetParameter(id)->GetName());
    if (web.GetParameter(id))
      webNames.insert(web.GetParameter(id)->GetName());
  }
  EXPECT_EQ(appNames.size(), 40u);
  EXPECT_EQ(webNames.size(), 11u);
  EXPECT_TRUE(MissingValues("ApplicationSettings", appNames).empty());
  EXPECT_TRUE(MissingValues("WebGallerySettings", webNames).empty());
  EXPECT_TRUE(MissingValues("ResizeCommand", {"ThumbnailWidth", "ThumbnailHeight", "Sharpen"}).empty());
  EXPECT_TRUE(appNames.count("MainDialogPlacement"));
  EXPECT_TRUE(webNames.count("WebConvertImages"));

  // A new model reads back what the last one saved.
  ApplicationModel again;
  std::string folder;
  again.GetApplicationSettings().GetParameter(AppSetting::LastOutputDirectory)->GetString(folder);
  EXPECT_EQ(folder, "/srv/out");
  int width = 0;
  again.GetCommandParameters("ResizeCommand").GetParameter(0)->GetInt(&width);
  EXPECT_EQ(width, 1234);
}

// The exit sequence ends the image list's loader in the middle of a large
// folder and a batch job in the middle of its run before the commands go,
// and still saves every set.
TEST(ApplicationModel, ExitWhileTheLoaderLoadsAndAJobRuns)
{
  win_test::Watchdog watchdog("exit while loading and running");
  ModelEnvironment environment;
  test_support::TempFolder photos("exit-photos");
  model_test::WriteJpeg(photos.File("p000.jpg"), 1600, 1200);
  for (int i = 1; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    std::filesystem::copy_file(photos.File("p000.jpg"), photos.File(name));
  }
  {
    ApplicationModel model;
    model.GetImageList().AddFolder(photos.Path().string(), false, true);
    model.GetCommandParameters("ResizeCommand").GetParameter(0)->SetInt(321);

    auto context = std::make_shared<ProcessingContext>();
    context->style = model.GetStyle();
    context->style["SaveCommand"].FindParameter("OutputFormat")->SetInt(3);
    for (int i = 0; i < 40; ++i) {
      ProcessingStyle own;
      own["LoadCommand"] = model.FindCommand("LoadCommand")->GetParameters();
      own["LoadCommand"].FindParameter("LoadFileName")->SetString(photos.File("p000.jpg"));
      own["SaveCommand"] = context->style["SaveCommand"];
      own["SaveCommand"].FindParameter("SaveFileName")->SetString(photos.File("out" + std::to_string(i) + ".png"));
      context->jobs.emplace_back(nullptr, std::move(own));
    }
    EXPECT_EQ(model.GetJobRunner().Run(context, model.GetBatchChain(), false), 0);
    EXPECT_TRUE(model.GetJobRunner().IsRunning());
    EXPECT_TRUE(model.GetImageList().IsLoaderRunning());
  }
  EXPECT_FALSE(JobRunner::GetInstance().IsRunning());
  EXPECT_EQ(GetModelServices(), nullptr);
  ApplicationModel again;
  int width = 0;
  again.GetCommandParameters("ResizeCommand").GetParameter(0)->GetInt(&width);
  EXPECT_EQ(width, 321);
}

// A step held where no cancel reaches, as a read from a file system that
// stopped answering holds a worker, until the test lets it go.
class HeldInTheSystem : public GenericCommand {
public:
  HeldInTheSystem()
  {
    name_ = "RotateCommand";
    parameters_.SetName(name_);
  }
  bool IsActive(const ParameterSet*) const override { return true; }
  int Execute(ProcessingContext*) const override
  {
    entered.store(true);
    while (!released.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return kSucceeded;
  }
  mutable std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
};

// The program's end with a worker that will not stop: the stop gives up
// after its patience on the clock, and the list is still kept; once the
// worker has gone on, everything stops.
TEST(ApplicationModel, AnEndWithAWorkerThatWillNotStopWaitsOnlySoLongAndKeepsTheList)
{
  win_test::Watchdog watchdog("an end with a held worker");
  ModelEnvironment environment;
  test_support::TempFolder photos("held-photos");
  model_test::WriteJpeg(photos.File("a.jpg"), 64, 48);
  std::remove(ApplicationModel::GetLastOpenedListPath().c_str());
  ApplicationModel model;
  auto owned = std::make_unique<HeldInTheSystem>();
  HeldInTheSystem& held = *owned;
  model.RegisterCommand(std::move(owned), true);
  model.GetImageList().AddFile(photos.File("a.jpg"), "", 0);

  auto context = std::make_shared<ProcessingContext>();
  context->style = model.GetStyle();
  ProcessingStyle own;
  own["LoadCommand"] = model.FindCommand("LoadCommand")->GetParameters();
  own["LoadCommand"].FindParameter("LoadFileName")->SetString(photos.File("a.jpg"));
  context->jobs.emplace_back(nullptr, std::move(own));
  model.GetJobRunner().Run(context, model.GetPreviewChain(), false);
  while (!held.entered.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  {
    win_test::TestClock clock;
    std::thread clockHand([] {
      ASSERT_TRUE(WaitForClockWaiters(1));
      AdvanceTestClock(JobRunner::kStopPatience);
    });
    EXPECT_FALSE(model.StopEverything(Deadline::After(JobRunner::kStopPatience)));
    clockHand.join();
  }
  // Let go: no longer running, but still alive, so the model must stay.
  EXPECT_FALSE(model.GetJobRunner().IsRunning());
  EXPECT_TRUE(model.GetJobRunner().HasLiveWorkers());
  model.KeepAtExit();
  std::ifstream list(ApplicationModel::GetLastOpenedListPath());
  const std::string text{std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find(photos.File("a.jpg")), std::string::npos) << text;

  held.released.store(true);
  model.GetJobRunner().WaitUntilIdle();
  EXPECT_TRUE(model.StopEverything(Deadline::Never()));
  EXPECT_FALSE(model.GetJobRunner().HasLiveWorkers());
}

// The program's model: built once, the same object on every call, and ended
// by the explicit shut-down. The one test in this program that uses it.
TEST(ApplicationModel, ProgramModelIsOneObject)
{
  ModelEnvironment environment;
  ApplicationModel* first = GetApplicationModel();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetApplicationModel(), first);
  EXPECT_EQ(&ApplicationModel::Instance(), first);
  CurrentPreset::Instance().SetName("Portrait.qxst");
  CurrentPreset::Instance().SetPath(environment.ProgramFolder() + "/Styles/Portrait.qxst");
  EXPECT_EQ(GetModelServices()->FindCommand("LoadCommand"), first->FindCommand("LoadCommand"));
  ApplicationModel::Shutdown();
  EXPECT_EQ(GetModelServices(), nullptr);
  // The current preset outlives the model.
  EXPECT_EQ(CurrentPreset::Instance().GetName(), "Portrait.qxst");
}

// A late caller at exit (a worker's post, a hover text) finds no model: the
// pointer is null and the reference refused, from any thread; nothing builds
// a second model that would write the settings again.
TEST(ApplicationModel, NoModelAfterTheShutDown)
{
  ModelEnvironment environment;
  // Another test of this program may have shut the model down before.
  ApplicationModel::ReopenForTesting();
  ASSERT_NE(GetApplicationModel(), nullptr);
  EXPECT_FALSE(ApplicationModel::IsShutDown());
  ApplicationModel::Shutdown();
  EXPECT_TRUE(ApplicationModel::IsShutDown());
  EXPECT_EQ(GetApplicationModel(), nullptr);
  EXPECT_THROW(ApplicationModel::Instance(), ModelShutDown);
  bool lateSawNone = false;
  bool lateRefused = false;
  std::thread([&] {
    lateSawNone = GetApplicationModel() == nullptr;
    try {
      ApplicationModel::Instance();
    } catch (const ModelShutDown&) {
      lateRefused = true;
    }
  }).join();
  EXPECT_TRUE(lateSawNone);
  EXPECT_TRUE(lateRefused);
  // A second shut-down is harmless.
  ApplicationModel::Shutdown();
  EXPECT_EQ(GetModelServices(), nullptr);
  ApplicationModel::ReopenForTesting();
  ApplicationModel* again = GetApplicationModel();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetModelServices()->FindCommand("LoadCommand"), again->FindCommand("LoadCommand"));
  ApplicationModel::Shutdown();
  ApplicationModel::ReopenForTesting();
}

} // namespace
