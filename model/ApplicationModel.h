// The program's document: one object that owns what the windows share. It
// holds the image, mask and texture lists, the processing commands and their
// registry, the current processing style, the two settings sets, the default
// command chain, the gallery templates, and what the last batch and gallery
// runs recorded for the template script.
//
// The model belongs to the UI thread and takes no lock, except around the
// saved image sizes and file sizes, which the job workers append to.
//
// While it lives it answers the commands' questions (ModelServices). Its
// destruction ends everything that could still run the commands (the lists'
// loaders, every job), saves the style's sets and both settings sets, and
// only then deletes the commands.
#pragma once

#include "platform/base/Clock.h"

#include "commands/GenericCommand.h"
#include "commands/JobReport.h"
#include "commands/JobRunner.h"
#include "commands/ModelServices.h"
#include "commands/ParameterSet.h"
#include "commands/ProcessingStyle.h"
#include "model/ImageCollection.h"
#include "model/MaskList.h"
#include "model/OutputFolder.h"
#include "model/PresetCollection.h"
#include "model/TextureList.h"
#include "template/TemplateList.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class CFileDialog;
struct GalleryGenerationRequest;
class MainWindowLink;
class ProgressWorker;
namespace vell::ext::xml {
class XPathNode;
}

// A job builder found nothing to process.
inline constexpr std::uint32_t kErrNothingToProcess = 22000;
// A gallery project could not be read or applied.
inline constexpr std::uint32_t kErrProjectFile = 1560;
// A gallery's pages were made, but without the pictures its jobs could not
// make; the result's message names them.
inline constexpr std::uint32_t kErrPicturesLeftOut = 22001;

class ApplicationModel {
public:
  // Builds the model: registers it as the commands' model services, creates
  // and registers the eleven commands (their constructors read their
  // settings), copies every command's set but the load command's into the
  // style, defines and loads the settings sets, and builds the default
  // chain. The settings come from the store of QUILLIX_CONFIG_DIR (or the
  // user's), the folders from the program file.
  ApplicationModel();
  ~ApplicationModel();
  ApplicationModel(const ApplicationModel&) = delete;
  ApplicationModel& operator=(const ApplicationModel&) = delete;

  // The program's one model, built on first use on the UI thread. After
  // Shutdown it throws ModelShutDown; callers that may come that late test
  // IsShutDown first, or take GetApplicationModel's null.
  static ApplicationModel& Instance();
  // Destroys the program's model, for the application's exit while the job
  // runner and the current preset still exist. Final: the model is not
  // built again.
  static void Shutdown();
  static bool IsShutDown();
  // Lets a test program that shut the model down build it again.
  static void ReopenForTesting();

  // The lists whose loaders run beside the jobs.
  std::array<ImageCollection*, 4> Loaders();
  // Asks the loaders and every job to stop, without waiting for any.
  void AskEverythingToStop();
  // Stops the loaders and every job, waiting until `deadline` in all (jobs
  // not ended by then are let go): true when nothing the model started is
  // still running, and the model may go. Otherwise something is held where
  // no stop reaches (a read from a file system that stopped answering) and
  // still uses the model: the program keeps what the user has (KeepAtExit)
  // and ends without destroying it.
  bool StopEverything(Deadline deadline);
  // Writes the list and the settings as the program's end does.
  void KeepAtExit();

  // Commands and chains. A command registered under a name already taken
  // replaces the old one, in the default chain too.
  void RegisterCommand(std::unique_ptr<GenericCommand> command, bool copyToStyle);
  GenericCommand* FindCommand(const std::string& name);
  // The style's set of that command, created empty when the style has none.
  ParameterSet& GetCommandParameters(const std::string& name);
  // The load command, then the default chain.
  CommandChain GetPreviewChain();
  CommandChain GetPresetChain();
  // The load command, the default chain, then the save command.
  CommandChain GetBatchChain();
  const CommandChain& GetDefaultChain() const { return defaultChain_; }
  ProcessingStyle& GetStyle() { return style_; }
  JobRunner& GetJobRunner();

  // Members.
  ImageCollection& GetImageList() { return imageList_; }
  MaskList& GetMaskList() { return maskList_; }
  TextureList& GetTextureList() { return textureList_; }
  PresetCollection& GetPresetCollection() { return presetCollection_; }
  ParameterSet& GetApplicationSettings() { return applicationSettings_; }
  ParameterSet& GetWebGallerySettings() { return webGallerySettings_; }

  TemplateList& GetTemplateList() { return templates_; }
  // Null for an index that is negative or not below the count.
  TemplateDescription* GetTemplate(int index);
  bool HasTemplates() const { return templates_.GetCount() > 0; }
  int GetTemplateCount() const { return templates_.GetCount(); }
  int GetCurrentTemplateIndex() const { return templates_.currentIndex; }
  // Stored without a check.
  void SetCurrentTemplateIndex(int index) { templates_.currentIndex = index; }
  TemplateDescription* GetCurrentTemplate() { return GetTemplate(templates_.currentIndex); }
  // Every description below the program's templates folder, replacing the
  // list; a failure is raised as its CBException.
  void LoadTemplates();

  // One (width, height) per job of the last run, at the job's index: what
  // the save and web-image commands wrote, (0, 0) for an image that was not
  // written. Clearing makes `jobCount` empty records. Any thread.
  void ClearSavedImageSizes(std::size_t jobCount = 0);
  // An index past the records adds empty ones up to it.
  void AddSavedImageSize(std::size_t jobIndex, int width, int height);
  int GetSavedImageSizeCount();
  // (0, 0) for an index outside the list.
  std::pair<int, int> GetSavedImageSize(int index);
  // Bytes of each web image written, at its job's index, 0 for an image not
  // written. Any thread.
  void ClearImageFileSizes(std::size_t jobCount = 0);
  void AddImageFileSize(std::size_t jobIndex, std::uint64_t bytes);
  std::vector<std::uint64_t> GetImageFileSizes();

  // What became of each picture of the last batch run (StartBatchJob) and of
  // the last web-image run; read them once the run has ended. Never null.
  const JobReport& GetBatchReport() const { return *batchReport_; }
  const JobReport& GetWebImageReport() const { return *webImageReport_; }
  // Whether the last batch run or the last web-image run changed the file
  // at `path`, one of its targets: made it there, or wrote or replaced the
  // file there (the cause of its failure included). False for a path neither
  // run aimed at, and for a file the runs left as they found it: that one is
  // not theirs to remove.
  bool LastRunsChanged(const std::string& path) const;

  // What the last thumbnail, web-image and batch runs recorded.
  std::vector<int>& GetThumbnailWidths() { return thumbnailWidths_; }
  std::vector<int>& GetThumbnailHeights() { return thumbnailHeights_; }
  std::vector<int>& GetImageWidths() { return imageWidths_; }
  std::vector<int>& GetImageHeights() { return imageHeights_; }
  std::vector<std::time_t>& GetCreationTimes() { return creationTimes_; }
  std::vector<std::string>& GetThumbnailNames() { return thumbnailNames_; }
  std::vector<std::string>& GetImageNames() { return imageNames_; }
  std::vector<std::string>& GetImageTitles() { return imageTitles_; }
  std::vector<std::string>& GetImageSources() { return imageSources_; }

  // Output file names. The name of the file the batch and web-image jobs
  // write for `source`: its folder and stem with the naming settings' prefix
  // or suffix and running number, and `targetExtension` (with its dot),
  // unless the source's own extension already names that format. With
  // `keepName` only the extension changes.
  std::string MakeOutputFileName(const std::string& source, const std::string& targetExtension, int index,
                                 bool keepName);
  // When `name` is in `used`, makes it "stem(n).ext" with the first n free
  // and returns true. Names compare case-sensitively.
  static bool MakeUniqueFileName(const std::set<std::string>& used, std::string& name);

  // File helpers. True for a regular file that can be opened for reading.
  static bool FileExists(const std::string& path);
  // The per-user temporary folder followed by "Quillix/"; not created here.
  // Only "Quillix/" when the system has no usable temporary folder.
  static std::string GetTempFolder();
  // The style sheet's fixed choices; the vector is replaced. Always 0.
  static ErrorResult GetCssFontFamilies(std::vector<std::string>& families);
  static ErrorResult GetCssFontSizes(std::vector<std::string>& sizes);

  // Starts (without waiting) one job per image of the list, or of its
  // selection, that loads it, runs the current style and saves it into
  // `folder` (ending in a separator) under the naming rules, or with
  // `jpegNaming` as its caption with ".jpg". Records every name given and
  // each image's creation time (EXIF, else the file's last write), also of
  // images left out because their target exists and `overwrite` is off.
  // kErrNothingToProcess, after telling the user, when no job was built;
  // names made unique are told before the run (not with `jpegNaming`).
  ErrorResult StartBatchJob(ProgressWorker* sink, const std::string& folder, bool selectedOnly, bool overwrite,
                            bool jpegNaming);

  // Starts (without waiting) one web-image job per image of the list, or of
  // its selection, writing "<caption stem>.jpg" (made unique) into `folder`
  // at the web gallery settings' size and quality. Records the names, the
  // titles (the name for an image without its own title) and the sources.
  // kErrNothingToProcess, silently, when there is no image.
  ErrorResult StartWebImageJob(ProgressWorker* sink, const std::string& folder, bool selectedOnly);

  // Writes the style's sheet as folder + "style.css" through one job of the
  // style's GenerateCSSCommand set, and waits for it. Always 0.
  ErrorResult StartCssJob(const std::string& folder);

  // The image list file: a header line, then one path per line. Writing
  // replaces the file only once it is complete: 200 when it cannot be
  // written, the old file kept. Reading replaces the list with the existing
  // files named (the loader stopped first and started after); 201 when the
  // file cannot be opened, the list unchanged.
  ErrorResult WriteListingFile(const std::string& path);
  ErrorResult ReadListingFile(const std::string& path);

  // Gallery projects. Saving writes the image list (selection, titles,
  // turns), the style and current preset's name, the current template with
  // its style sheet and parameter values, and the web gallery settings;
  // the file is replaced only once the new one is whole: 200 when it cannot
  // be written. Loading empties the image list first, then applies what the
  // file holds (missing pictures skipped, missing parts leaving their values
  // as they were): kErrProjectFile when the file cannot be read or parsed or
  // applying it fails, what was applied until then staying.
  ErrorResult SaveGalleryProject(const std::string& path);
  ErrorResult LoadGalleryProject(const std::string& path);
  // Through the file dialogs, starting in the folder of the last project
  // and remembering the folder chosen. Open: true when a project was chosen
  // and loaded. Save tells the user when the file cannot be created.
  bool OpenGalleryProject();
  void SaveGalleryProjectAs();

  // Makes the pages of a gallery from what the last thumbnail and web-image
  // runs recorded, with the request's template (GalleryGeneration.h): 0; 217
  // when there is no such template or its script cannot be read, fails or
  // its pages cannot be written, each told to the user; a wildcard template
  // file that fails to copy gives that failure. What was copied or written
  // before a failure stays. A picture that either job did not write (no
  // size recorded) is left out of everything the script receives, and what
  // the runs wrote for it goes from the gallery's Thumbs/ and Images/
  // folders; a file of its name there that they did not write is kept. Once
  // the pages are written, such pictures are told to the user and the result
  // is kErrPicturesLeftOut, its message naming each by its name in the list
  // with its reason, one a line, and then the files kept.
  ErrorResult GenerateGallery(const GalleryGenerationRequest& request);

  // The main window, or null when none is registered (MainWindowLink.h).
  MainWindowLink* GetMainDialog();
  // The picture the preview shows, or null.
  Image* GetPreviewImage();

  // Folders, built on each call. The program folder has no trailing
  // separator; the others end in '/'.
  static std::string GetProgramFolder();
  static std::string GetStylesFolder();
  static std::string GetTexturesFolder();
  static std::string GetMasksFolder();
  static std::string GetTemplatesFolder();
  static std::string GetLastOpenedListPath();
  static std::string GetThumbsFolderName() { return "Thumbs/"; }
  static std::string GetImagesFolderName() { return "Images/"; }
  static std::string GetMiscFolderName() { return "Misc/"; }

  // Filters for the file dialogs.
  static std::string GetGalleryProjectFilter();
  static std::string GetImageFileFilter();
  static std::string GetSaveAsFilter();

  // "1.83".
  static std::string GetProgramVersionNumber();
  // The program's string 1265.
  static std::string GetProgramVersionText();

private:
  // The commands' view of the model.
  class Services : public ModelServices {
  public:
    explicit Services(ApplicationModel& model) : model_(model) {}
    std::string GetProgramFolder() const override;
    GenericCommand* FindCommand(const std::string& commandName) override;
    const TemplateDescription* GetCurrentTemplate() override;
    int GetCurrentTemplateIndex() override;
    void AddSavedImageSize(std::size_t jobIndex, int width, int height) override;
    void AddImageFileSize(std::size_t jobIndex, std::uint64_t length) override;
    ErrorResult CopyFileCreatingFolder(const std::string& source, const std::string& target) override;

  private:
    ApplicationModel& model_;
  };

  void ApplyGalleryProject(const vell::ext::xml::XPathNode& document);
  // The chosen path, empty when cancelled.
  std::string RunProjectDialog(CFileDialog& dialog);
  void DefineApplicationSettings();
  void DefineWebGallerySettings();
  void SaveSettings();
  // Releases the source records handed to web-image jobs once no worker can
  // read them any more.
  void ReleaseWebImageRecords();

  std::vector<int> thumbnailWidths_;
  std::vector<int> thumbnailHeights_;
  std::vector<int> imageWidths_;
  std::vector<int> imageHeights_;
  std::vector<std::time_t> creationTimes_;
  std::vector<std::uint64_t> imageFileSizes_;
  ImageCollection imageList_;
  MaskList maskList_;
  TextureList textureList_;
  PresetCollection presetCollection_{*this};
  std::map<std::string, std::unique_ptr<GenericCommand>> commands_;
  ProcessingStyle style_;
  ParameterSet applicationSettings_;
  ParameterSet webGallerySettings_;
  CommandChain defaultChain_;
  std::vector<std::string> thumbnailNames_;
  std::vector<std::string> imageNames_;
  std::vector<std::string> imageTitles_;
  std::vector<std::string> imageSources_;
  TemplateList templates_;
  std::vector<std::pair<int, int>> savedImageSizes_;
  // Guards the saved sizes and the file sizes.
  std::mutex recordLock_;
  // Shared with the runs' workers, which may outlive a stop.
  std::shared_ptr<JobReport> batchReport_ = std::make_shared<JobReport>(std::vector<std::string>());
  std::shared_ptr<JobReport> webImageReport_ = std::make_shared<JobReport>(std::vector<std::string>());
  // Each target of the last batch and web-image runs as it was before its
  // run began, by its path as the job writes it.
  std::map<std::string, FileStamp> batchTargetsBefore_;
  std::map<std::string, FileStamp> webImageTargetsBefore_;
  // Handles of the records the web-image jobs read (ImageInfoTable.h).
  std::vector<std::uint32_t> webImageRecords_;
  // The list that could not be kept at the end has been told of.
  bool toldListNotKept_ = false;
  Services services_{*this};
};

// What ApplicationModel::Instance throws once the program's model has been shut down.
class ModelShutDown : public std::logic_error {
public:
  ModelShutDown() : std::logic_error("the application model has been shut down") {}
};

// The program's model; null once it has been shut down.
ApplicationModel* GetApplicationModel();
