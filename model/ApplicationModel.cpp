#include "model/ApplicationModel.h"

#include "commands/CopyFileCommand.h"
#include "commands/FileCopy.h"
#include "commands/FlattenCommand.h"
#include "commands/FrameCommand.h"
#include "commands/GenerateCSSCommand.h"
#include "commands/LoadCommand.h"
#include "commands/MarkerCommand.h"
#include "commands/ResizeCommand.h"
#include "commands/RotateCommand.h"
#include "commands/SaveCommand.h"
#include "commands/ShadowCommand.h"
#include "commands/WebImageCommand.h"
#include "model/CannotSaveBox.h"
#include "model/CurrentPreset.h"
#include "model/MainWindowLink.h"
#include "model/SettingsSets.h"
#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/base/Resources.h"
#include "resources/ResourceIds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

// The program's model lives in a holder built on first use, so that the job
// runner (built before it) and the current preset (built while it is) are
// destroyed after it, and an explicit shut-down can end it earlier.
struct ModelHolder {
  ModelHolder() : model(std::make_unique<ApplicationModel>()) {}
  std::unique_ptr<ApplicationModel> model;
};

ModelHolder* gHolder = nullptr;
// Set for good by the shut-down; read by late callers on any thread.
std::atomic<bool> gShutDown{false};

} // namespace

ApplicationModel* GetApplicationModel()
{
  if (gShutDown.load(std::memory_order_acquire))
    return nullptr;
  return &ApplicationModel::Instance();
}

ApplicationModel& ApplicationModel::Instance()
{
  // Building a second model at exit would read and later write the settings
  // and the list again, from whatever thread came late.
  if (gShutDown.load(std::memory_order_acquire))
    throw ModelShutDown();
  static ModelHolder holder;
  gHolder = &holder;
  if (!holder.model)
    holder.model = std::make_unique<ApplicationModel>();
  return *holder.model;
}

void ApplicationModel::Shutdown()
{
  gShutDown.store(true, std::memory_order_release);
  if (gHolder)
    gHolder->model.reset();
}

bool ApplicationModel::IsShutDown()
{
  return gShutDown.load(std::memory_order_acquire);
}

void ApplicationModel::ReopenForTesting()
{
  gShutDown.store(false, std::memory_order_release);
}

ApplicationModel::ApplicationModel()
{
  // The runner exists before the model, so it outlives it; its window
  // belongs to this (the UI) thread.
  JobRunner::GetInstance();
  SetModelServices(&services_);
  RegisterCommand(std::make_unique<ResizeCommand>(), true);
  RegisterCommand(std::make_unique<RotateCommand>(), true);
  RegisterCommand(std::make_unique<LoadCommand>(), false);
  RegisterCommand(std::make_unique<SaveCommand>(), true);
  RegisterCommand(std::make_unique<ShadowCommand>(), true);
  RegisterCommand(std::make_unique<FlattenCommand>(), true);
  RegisterCommand(std::make_unique<FrameCommand>(), true);
  RegisterCommand(std::make_unique<MarkerCommand>(), true);
  RegisterCommand(std::make_unique<GenerateCSSCommand>(), true);
  RegisterCommand(std::make_unique<CopyFileCommand>(), true);
  RegisterCommand(std::make_unique<WebImageCommand>(), true);
  CurrentPreset::Instance();
  DefineApplicationSettings();
  DefineWebGallerySettings();
  for (const char* name :
       {"RotateCommand", "ResizeCommand", "MarkerCommand", "FrameCommand", "ShadowCommand", "FlattenCommand"})
    defaultChain_.push_back(FindCommand(name));
}

ApplicationModel::~ApplicationModel()
{
  // Before the commands go, however long that takes.
  StopEverything(Deadline::Never());
  JobRunner::GetInstance().StopAll();
  KeepAtExit();
  for (auto& entry : commands_)
    entry.second.reset();
}

std::array<ImageCollection*, 4> ApplicationModel::Loaders()
{
  return {&imageList_, &maskList_, &textureList_, &presetCollection_};
}

void ApplicationModel::AskEverythingToStop()
{
  JobRunner::GetInstance().RequestCancel();
  for (ImageCollection* list : Loaders())
    list->StopLoaderWithin(0);
}

bool ApplicationModel::StopEverything(Deadline deadline)
{
  // The loaders may be running the commands (previews render through the job
  // runner), and a job's workers certainly are. Every stop is asked for
  // before any is waited for, so one that is held costs the others nothing.
  AskEverythingToStop();
  bool ended = true;
  for (ImageCollection* list : Loaders())
    ended = list->StopLoaderWithin(deadline.Left()) && ended;
  JobRunner& runner = JobRunner::GetInstance();
  runner.Stop(deadline.Left());
  // A worker let go that is only finishing its cancel ends within the
  // patience too; one held where no cancel reaches does not, and the
  // model must then stay.
  ended = runner.WaitUntilIdle(deadline) && ended;
  if (!ended)
    return false;
  ReleaseWebImageRecords();
  if (GetModelServices() == &services_)
    SetModelServices(nullptr);
  return true;
}

void ApplicationModel::KeepAtExit()
{
  // The old list stays. Where the program's folder takes no files, the list
  // is simply not kept; whatever else is in the way (a FIFO of that name, a
  // full disk) is told, as other files that cannot be kept are.
  if (imageList_.Count() != 0) {
    const std::string path = GetLastOpenedListPath();
    SetLastFileError(0);
    if (!Succeeded(WriteListingFile(path))) {
      const int reason = GetLastFileError();
      const bool folderRefuses = reason == EACCES || reason == EPERM || reason == EROFS;
      if (!folderRefuses && !toldListNotKept_) {
        toldListNotKept_ = true;
        TellCannotSave(path, reason);
      }
    }
  }
  SaveSettings();
}

void ApplicationModel::SaveSettings()
{
  // One write of the whole file, so that a run killed meanwhile keeps the old
  // settings or the new ones, never a mixture.
  SettingsStoreBatch batch;
  for (const auto& entry : style_.GetSets())
    entry.second.SaveToRegistry();
  applicationSettings_.SaveToRegistry();
  webGallerySettings_.SaveToRegistry();
}

void ApplicationModel::DefineApplicationSettings()
{
  DefineApplicationSettingsSet(applicationSettings_);
}

void ApplicationModel::DefineWebGallerySettings()
{
  DefineWebGallerySettingsSet(webGallerySettings_);
}

// --- Commands and chains ------------------------------------------------------

void ApplicationModel::RegisterCommand(std::unique_ptr<GenericCommand> command, bool copyToStyle)
{
  const std::string name = command->GetName();
  if (copyToStyle)
    style_[name] = command->GetParameters();
  // A command registered again under its name replaces the old one in the
  // default chain too, which would otherwise point at the deleted command.
  auto& slot = commands_[name];
  if (slot)
    std::replace(defaultChain_.begin(), defaultChain_.end(), slot.get(), command.get());
  slot = std::move(command);
}

GenericCommand* ApplicationModel::FindCommand(const std::string& name)
{
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : found->second.get();
}

ParameterSet& ApplicationModel::GetCommandParameters(const std::string& name)
{
  return style_[name];
}

CommandChain ApplicationModel::GetPreviewChain()
{
  CommandChain chain{FindCommand("LoadCommand")};
  chain.insert(chain.end(), defaultChain_.begin(), defaultChain_.end());
  return chain;
}

CommandChain ApplicationModel::GetPresetChain()
{
  return GetPreviewChain();
}

CommandChain ApplicationModel::GetBatchChain()
{
  CommandChain chain = GetPreviewChain();
  chain.push_back(FindCommand("SaveCommand"));
  return chain;
}

JobRunner& ApplicationModel::GetJobRunner()
{
  return JobRunner::GetInstance();
}

// --- Templates ------------------------------------------------------------------

TemplateDescription* ApplicationModel::GetTemplate(int index)
{
  if (index < 0 || index >= templates_.GetCount())
    return nullptr;
  return templates_.GetTemplate(index);
}

void ApplicationModel::LoadTemplates()
{
  ErrorResult result = templates_.LoadFolder(GetTemplatesFolder(), true);
  // Released unexamined: a failure is raised as its exception.
  (void)result;
}

// --- Recorded sizes ---------------------------------------------------------------

void ApplicationModel::ClearSavedImageSizes(std::size_t jobCount)
{
  const std::lock_guard<std::mutex> hold(recordLock_);
  savedImageSizes_.assign(jobCount, {0, 0});
}

void ApplicationModel::AddSavedImageSize(std::size_t jobIndex, int width, int height)
{
  const std::lock_guard<std::mutex> hold(recordLock_);
  if (jobIndex >= savedImageSizes_.size())
    savedImageSizes_.resize(jobIndex + 1, {0, 0});
  savedImageSizes_[jobIndex] = {width, height};
}

int ApplicationModel::GetSavedImageSizeCount()
{
  const std::lock_guard<std::mutex> hold(recordLock_);
  return static_cast<int>(savedImageSizes_.size());
}

std::pair<int, int> ApplicationModel::GetSavedImageSize(int index)
{
  const std::lock_guard<std::mutex> hold(recordLock_);
  if (index < 0 || static_cast<std::size_t>(index) >= savedImageSizes_.size())
    return {0, 0};
  return savedImageSizes_[static_cast<std::size_t>(index)];
}

void ApplicationModel::ClearImageFileSizes(std::size_t jobCount)
{
  const std::lock_guard<std::mutex> hold(recordLock_);
  imageFileSizes_.assign(jobCount, 0);
}

void ApplicationModel::AddImageFileSize(std::size_t jobIndex, std::uint64_t bytes)
{
  const std::lock_guard<std::mutex> hold(recordLock_);
  if (jobIndex >= imageFileSizes_.size())
    imageFileSizes_.resize(jobIndex + 1, 0);
  imageFileSizes_[jobIndex] = bytes;
}

std::vector<std::uint64_t> ApplicationModel::GetImageFileSizes()
{
  const std::lock_guard<std::mutex> hold(recordLock_);
  return imageFileSizes_;
}

// --- Main window ------------------------------------------------------------------

MainWindowLink* ApplicationModel::GetMainDialog()
{
  return GetMainWindowLink();
}

Image* ApplicationModel::GetPreviewImage()
{
  MainWindowLink* link = GetMainWindowLink();
  return link ? link->GetPreviewImage() : nullptr;
}

// --- Folders, filters and version -----------------------------------------------

std::string ApplicationModel::GetProgramFolder()
{
  return FolderOfPath(GetModuleFilePath());
}

std::string ApplicationModel::GetStylesFolder()
{
  return GetProgramFolder() + "/Styles/";
}

std::string ApplicationModel::GetTexturesFolder()
{
  return GetProgramFolder() + "/Textures/";
}

std::string ApplicationModel::GetMasksFolder()
{
  return GetProgramFolder() + "/Masks/";
}

std::string ApplicationModel::GetTemplatesFolder()
{
  return GetProgramFolder() + "/Templates/";
}

std::string ApplicationModel::GetLastOpenedListPath()
{
  return GetProgramFolder() + "/LastOpened.qxlst";
}

std::string ApplicationModel::GetGalleryProjectFilter()
{
  return "(*.qxgal) Quillix Gallery Project|*.qxgal||";
}

std::string ApplicationModel::GetImageFileFilter()
{
  return "All Image Files|*.jpg;*.jpeg;*.bmp;*.dib;*.png;*.tif;*.tiff;*.gif;|(*.JPG,*.JPEG) JPEG - JFIF "
         "Compliant|*.jpg;*.jpeg|(*.GIF) GIF Files|*.gif|(*.BMP) Windows or OS/2 Bitmap|*.bmp;*.dib|(*.PNG) "
         "Portable Network Graphics|*.png|(*.TIF,*.TIFF) Tagged Image File Format|*.tif;*.tiff|All Files|*.*||";
}

std::string ApplicationModel::GetSaveAsFilter()
{
  return "(*.JPG) JPEG - JFIF Compliant|*.jpg|(*.BMP) Windows or OS/2 Bitmap|*.bmp|(*.PNG) Portable Network "
         "Graphics|*.png|(*.TIF) Tagged Image File Format|*.tif||";
}

std::string ApplicationModel::GetProgramVersionNumber()
{
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 1.83);
  return text;
}

std::string ApplicationModel::GetProgramVersionText()
{
  char text[256];
  const int length = LoadStringA(nullptr, IDS_PROGRAM_VERSION, text, sizeof text);
  return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
}

// --- Services -----------------------------------------------------------------------

std::string ApplicationModel::Services::GetProgramFolder() const
{
  return model_.GetProgramFolder();
}

GenericCommand* ApplicationModel::Services::FindCommand(const std::string& commandName)
{
  return model_.FindCommand(commandName);
}

const TemplateDescription* ApplicationModel::Services::GetCurrentTemplate()
{
  return model_.GetCurrentTemplate();
}

int ApplicationModel::Services::GetCurrentTemplateIndex()
{
  return model_.GetCurrentTemplateIndex();
}

void ApplicationModel::Services::AddSavedImageSize(std::size_t jobIndex, int width, int height)
{
  model_.AddSavedImageSize(jobIndex, width, height);
}

void ApplicationModel::Services::AddImageFileSize(std::size_t jobIndex, std::uint64_t length)
{
  model_.AddImageFileSize(jobIndex, length);
}

ErrorResult ApplicationModel::Services::CopyFileCreatingFolder(const std::string& source, const std::string& target)
{
  return ::CopyFileCreatingFolder(source, target);
}
