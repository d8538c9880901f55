// The batch job: one job per image of the list that loads it, runs the
// current style and saves it under the naming rules.
#include "model/ApplicationModel.h"

#include "commands/FileListUtilities.h"
#include "commands/ImageInfoTable.h"
#include "commands/JobReport.h"
#include "commands/JobRunner.h"
#include "commands/ProcessingContext.h"
#include "commands/WebImageCommand.h"
#include "imaging/core/ImageFile.h"
#include "model/MainWindowLink.h"
#include "model/SettingsSets.h"
#include "model/StyleFiles.h"
#include "platform/afx/AfxMessageBox.h"
#include "resources/ResourceIds.h"

#include <algorithm>
#include <set>

namespace {

// What a job needs of a list item, copied under the list's lock: the loader
// may replace the item's record (or remove the item) while the job is built
// and while it runs.
struct ItemRecord {
  std::uint64_t serial = 0;
  int index = 0;
  std::string path;
  std::string caption;
  std::string title;
  int rotation = 0;
  bool loaded = false;
  std::string exifDateTime;
  // Size, formats and file attributes; never the JPEG sections.
  ImageFileInfo info;
};

void CopyRecord(const ImageFileInfo& from, ImageFileInfo& to)
{
  to.width = from.width;
  to.height = from.height;
  to.formatCode = from.formatCode;
  to.pixelFormat = from.pixelFormat;
  to.fileAttributes = from.fileAttributes;
}

// The loader may have removed items meanwhile (never added or moved any):
// the item is looked for at its old place first, then below it.
void TakeCameraOrientation(ImageCollection& list, ItemRecord& record, const ImageFileInfo& info)
{
  list.Lock();
  for (int i = std::min(record.index, list.Count() - 1); i >= 0; --i) {
    ImageItem* item = list.GetItem(i);
    if (item->GetSerial() != record.serial)
      continue;
    item->TakeCameraOrientation(info);
    record.rotation = item->rotation;
    break;
  }
  list.Unlock();
}

std::vector<ItemRecord> SnapshotItems(ImageCollection& list, bool selectedOnly)
{
  MainWindowLink* window = GetMainWindowLink();
  std::vector<ItemRecord> records;
  list.Lock();
  for (int i = 0, count = list.Count(); i < count; ++i) {
    if (selectedOnly && !(window && window->IsThumbnailSelected(i)))
      continue;
    const ImageItem* item = list.GetItem(i);
    if (!item)
      continue;
    ItemRecord record;
    record.serial = item->GetSerial();
    record.index = i;
    record.path = item->path;
    record.caption = item->caption;
    record.title = item->title;
    record.rotation = item->rotation;
    record.loaded = item->loaded;
    record.exifDateTime = item->fileInfo.GetExifDateTime();
    CopyRecord(item->fileInfo, record.info);
    records.push_back(std::move(record));
  }
  list.Unlock();
  // An item the loader has not reached has an empty record (no size, no
  // format, no file time): read it from the file itself. That is the item's
  // first read, so it takes its camera's orientation here, as the loader
  // would have.
  for (ItemRecord& record : records) {
    if (record.loaded)
      continue;
    ImageFileInfo info;
    Image ignored;
    try {
      LoadImageThumbnail(record.path, ignored, 1, 1, &info, true, 0xFFFFFF);
    } catch (const CBException&) {
    }
    record.exifDateTime = info.GetExifDateTime();
    CopyRecord(info, record.info);
    GetFileAttributeData(record.path.c_str(), &record.info.fileAttributes);
    TakeCameraOrientation(list, record, info);
  }
  return records;
}

std::time_t ToTime(const FileTime& time)
{
  // 100-nanosecond steps since 1601-01-01.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.high) << 32) | time.low;
  return static_cast<std::time_t>(ticks / 10000000) - static_cast<std::time_t>(11644473600LL);
}

std::string ExtensionOfFormat(int format)
{
  switch (format) {
  case 0:
    return ".bmp";
  case 1:
    return ".jpg";
  case 2:
    return ".tif";
  case 3:
    return ".png";
  default:
    return {};
  }
}

std::string AsJpegName(const std::string& caption)
{
  const std::size_t dot = caption.rfind('.');
  return (dot == std::string::npos ? caption : caption.substr(0, dot)) + ".jpg";
}

// The run stops the preview's job anyway; stopped first, the preview's
// cached results go before the run allocates its own pictures.
void ReleasePreviewCacheForRun()
{
  MainWindowLink* window = GetMainWindowLink();
  if (window && JobRunner::GetInstance().Stop() == 0)
    window->ReleasePreviewCache();
}

// The style's texture and mask that cannot be read now are those the user
// was asked about before the run and agreed to go without; only one that
// fails during the run is news at its end.
void ExpectStylePicturesLeftOut(JobReport& report, const ProcessingStyle& style)
{
  for (const StyleFileProblem& problem : FindUnreadableStyleFiles(style, ApplicationModel::GetProgramFolder())) {
    if (problem.file == StyleFile::kTexture)
      report.ExpectLeftOut(JobReport::StylePicture::kTexture, problem.path);
    else if (problem.file == StyleFile::kMask)
      report.ExpectLeftOut(JobReport::StylePicture::kMask, problem.path);
  }
}

} // namespace

ErrorResult ApplicationModel::StartBatchJob(ProgressWorker* sink, const std::string& folder, bool selectedOnly,
                                            bool overwrite, bool jpegNaming)
{
  const CommandChain chain = GetBatchChain();
  auto context = std::make_shared<ProcessingContext>();
  context->style = style_;

  ProcessingStyle override;
  for (const char* name : {"LoadCommand", "RotateCommand", "SaveCommand"})
    if (GenericCommand* command = FindCommand(name))
      override[name] = command->GetParameters();

  int format = -1;
  if (const CGenericParameter* parameter = GetCommandParameters("SaveCommand").GetParameter(1))
    parameter->GetInt(&format);
  const std::string extension = ExtensionOfFormat(format);

  std::set<std::string> used;
  bool renamed = false;
  int counter = 0;
  thumbnailNames_.clear();
  creationTimes_.clear();
  batchTargetsBefore_.clear();
  // The user knows each job by its picture's name in the list.
  std::vector<std::string> jobNames;

  for (const ItemRecord& item : SnapshotItems(imageList_, selectedOnly)) {
    std::string name =
        jpegNaming ? AsJpegName(item.caption) : MakeOutputFileName(item.caption, extension, counter++, false);
    if (MakeUniqueFileName(used, name))
      renamed = true;
    used.insert(name);
    thumbnailNames_.push_back(name);

    std::time_t created = ToTime(item.info.fileAttributes.lastWriteTime);
    if (!item.exifDateTime.empty())
      ParseExifDateTime(item.exifDateTime, &created);
    creationTimes_.push_back(created);

    const std::string target = folder + name;
    batchTargetsBefore_[target] = StampOf(target);
    if (!overwrite && FileExists(target))
      continue;
    override["LoadCommand"].GetParameter(0)->SetString(item.path);
    override["RotateCommand"].GetParameter(0)->SetInt(item.rotation);
    override["SaveCommand"] = GetCommandParameters("SaveCommand");
    override["SaveCommand"].GetParameter(0)->SetString(target);
    context->jobs.emplace_back(nullptr, override);
    jobNames.push_back(item.caption);
  }
  context->progressSink = sink;
  context->notifyWindow = nullptr;
  context->cacheEnabled = false;
  context->report = std::make_shared<JobReport>(std::move(jobNames));
  context->report->StopWhenTheFolderRefuses(folder);
  ExpectStylePicturesLeftOut(*context->report, context->style);
  batchReport_ = context->report;

  if (context->jobs.empty()) {
    AfxMessageBox(IDS_NOTHING_TO_PROCESS, MB_ICONINFORMATION);
    return ErrorResult(kErrNothingToProcess);
  }
  if (renamed && !jpegNaming)
    AfxMessageBox(IDS_DUPLICATE_NAMES, MB_ICONINFORMATION);
  ClearSavedImageSizes(context->jobs.size());
  ClearImageFileSizes(context->jobs.size());
  ReleasePreviewCacheForRun();
  GetJobRunner().Run(context, chain, false);
  return ErrorResult();
}

ErrorResult ApplicationModel::StartWebImageJob(ProgressWorker* sink, const std::string& folder, bool selectedOnly)
{
  const CommandChain chain{FindCommand("WebImageCommand")};
  imageNames_.clear();
  imageTitles_.clear();
  imageSources_.clear();
  imageWidths_.clear();
  imageHeights_.clear();
  webImageTargetsBefore_.clear();
  ReleaseWebImageRecords();

  std::set<std::string> used;
  std::vector<ItemRecord> items = SnapshotItems(imageList_, selectedOnly);
  std::vector<std::string> targets;
  for (const ItemRecord& item : items) {
    std::string name = AsJpegName(item.caption);
    MakeUniqueFileName(used, name);
    used.insert(name);
    targets.push_back(folder + name);
    webImageTargetsBefore_[targets.back()] = StampOf(targets.back());
    imageNames_.push_back(name);
    imageTitles_.push_back(item.title == item.caption ? name : item.title);
    imageSources_.push_back(item.path);
  }

  int width = 0, height = 0, quality = 0;
  bool resize = false;
  webGallerySettings_.GetParameter(WebSetting::WebLargeImageWidth)->GetInt(&width);
  webGallerySettings_.GetParameter(WebSetting::WebLargeImageHeight)->GetInt(&height);
  webGallerySettings_.GetParameter(WebSetting::WebLargeJPEGQuality)->GetInt(&quality);
  webGallerySettings_.GetParameter(WebSetting::WebResizeImages)->GetBool(&resize);

  ProcessingStyle override;
  if (GenericCommand* command = FindCommand("WebImageCommand"))
    override["WebImageCommand"] = command->GetParameters();
  ParameterSet& set = override["WebImageCommand"];
  auto context = std::make_shared<ProcessingContext>();
  std::vector<std::string> jobNames;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The job reads a copy of the record by handle: the list item may change
    // or go while the job runs.
    const std::uint32_t handle = RegisterImageInfo(items[i].info);
    webImageRecords_.push_back(handle);
    set.GetParameter(WebImageCommand::kSrcPath)->SetString(items[i].path);
    set.GetParameter(WebImageCommand::kTargetPath)->SetString(targets[i]);
    set.GetParameter(WebImageCommand::kRotationAngle)->SetInt(items[i].rotation);
    set.GetParameter(WebImageCommand::kTargetWidth)->SetInt(width);
    set.GetParameter(WebImageCommand::kTargetHeight)->SetInt(height);
    set.GetParameter(WebImageCommand::kJpegFormat)->SetInt(0);
    set.GetParameter(WebImageCommand::kJpegQuality)->SetInt(quality);
    set.GetParameter(WebImageCommand::kResizeImages)->SetBool(resize, true);
    set.GetParameter(WebImageCommand::kImageInfoData)->SetInt(static_cast<int>(handle));
    context->jobs.emplace_back(nullptr, override);
    jobNames.push_back(items[i].caption);
  }
  context->report = std::make_shared<JobReport>(std::move(jobNames));
  webImageReport_ = context->report;
  if (context->jobs.empty())
    return ErrorResult(kErrNothingToProcess);
  context->progressSink = sink;
  ClearSavedImageSizes(context->jobs.size());
  ClearImageFileSizes(context->jobs.size());
  ReleasePreviewCacheForRun();
  GetJobRunner().Run(context, chain, false);
  return ErrorResult();
}

bool ApplicationModel::LastRunsChanged(const std::string& path) const
{
  for (const std::map<std::string, FileStamp>* before : {&batchTargetsBefore_, &webImageTargetsBefore_}) {
    const auto found = before->find(path);
    if (found != before->end() && !(StampOf(path) == found->second))
      return true;
  }
  return false;
}

void ApplicationModel::ReleaseWebImageRecords()
{
  // A worker of an earlier run may have outlived its stop and still read its
  // record; those wait for a later call.
  if (GetJobRunner().IsRunning())
    return;
  for (std::uint32_t handle : webImageRecords_)
    ReleaseImageInfo(handle);
  webImageRecords_.clear();
}

ErrorResult ApplicationModel::StartCssJob(const std::string& folder)
{
  GetCommandParameters("GenerateCSSCommand").GetParameter(0)->SetString(folder + "style.css");
  auto context = std::make_shared<ProcessingContext>();
  context->style = style_;
  context->jobs.emplace_back(nullptr, ProcessingStyle());
  GetJobRunner().Run(context, CommandChain{FindCommand("GenerateCSSCommand")}, true);
  return ErrorResult();
}
