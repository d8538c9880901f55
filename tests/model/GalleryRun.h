// A whole gallery run as the gallery wizard makes one: the folder prepared,
// thumbnails by a batch job fitted into a box with the style's other
// commands off, web images by the web-image job, the recorded sizes handed
// on, and the pages generated with the current template. For the tests and
// the gallery benchmark.
#pragma once

#include "commands/FlattenCommand.h"
#include "commands/FrameCommand.h"
#include "commands/MarkerCommand.h"
#include "commands/ProgressWorker.h"
#include "commands/ResizeCommand.h"
#include "commands/SaveCommand.h"
#include "commands/ShadowCommand.h"
#include "model/ApplicationModel.h"
#include "model/GalleryGeneration.h"
#include "model/OutputFolder.h"
#include "model/SettingsSets.h"
#include "platform/win/MessageBox.h"

#include <chrono>
#include <string>

namespace gallery_run {

struct Settings {
  int thumbBox = 150;
  int thumbQuality = 80;
  int imageWidth = 800;
  int imageHeight = 600;
  int imageQuality = 85;
  // Off: the web images keep the pictures' own size.
  bool resizeImages = true;
  // Off: the question whether to clean an existing folder is answered No,
  // and the folder keeps what it holds. Either way a folder whose cleaning
  // would take pictures of the list is refused before the question.
  bool cleanFolder = true;
};

// The style's thumbnail settings and the web gallery's image settings.
inline void Configure(ApplicationModel& model, const Settings& settings)
{
  ParameterSet& resize = model.GetCommandParameters("ResizeCommand");
  resize.GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(settings.thumbBox);
  resize.GetParameter(ResizeCommand::kThumbnailHeight)->SetInt(settings.thumbBox);
  resize.GetParameter(ResizeCommand::kResizeMode)->SetInt(ResizeCommand::kFit);
  resize.GetParameter(ResizeCommand::kEnableResize)->SetInt(1);
  model.GetCommandParameters("FrameCommand").GetParameter(FrameCommand::kMode)->SetInt(FrameCommand::kModeNone);
  model.GetCommandParameters("ShadowCommand").GetParameter(ShadowCommand::kEnableShadow)->SetInt(0);
  model.GetCommandParameters("MarkerCommand").GetParameter(MarkerCommand::kEnableMarker)->SetInt(0);
  ParameterSet& web = model.GetWebGallerySettings();
  web.GetParameter(WebSetting::WebThumbJPEGQuality)->SetInt(settings.thumbQuality);
  web.GetParameter(WebSetting::WebLargeImageWidth)->SetInt(settings.imageWidth);
  web.GetParameter(WebSetting::WebLargeImageHeight)->SetInt(settings.imageHeight);
  web.GetParameter(WebSetting::WebLargeJPEGQuality)->SetInt(settings.imageQuality);
  web.GetParameter(WebSetting::WebResizeImages)->SetBool(settings.resizeImages, true);
}

inline void TakeSavedSizes(ApplicationModel& model, std::vector<int>& widths, std::vector<int>& heights)
{
  widths.clear();
  heights.clear();
  for (int i = 0; i < model.GetSavedImageSizeCount(); ++i) {
    const auto [width, height] = model.GetSavedImageSize(i);
    widths.push_back(width);
    heights.push_back(height);
  }
}

// The paths of the image list, which cleaning the gallery folder must spare.
inline std::vector<std::string> ListPaths(ApplicationModel& model)
{
  ImageCollection& list = model.GetImageList();
  std::vector<std::string> paths;
  list.Lock();
  for (int i = 0, count = list.Count(); i < count; ++i)
    paths.push_back(list.GetPath(i));
  list.Unlock();
  return paths;
}

// Seconds of each stage of a run.
struct Timing {
  double thumbnails = 0;
  double images = 0;
  double pages = 0;
};

// 0 when the pages were generated; -1 when a folder could not be prepared,
// -3 when the gallery folder holds pictures of the list where its cleaning
// would take them; otherwise the code of the step that failed.
inline int Run(ApplicationModel& model, std::string folder, ProgressWorker& sink, const Settings& settings = {},
               Timing* timing = nullptr)
{
  using Clock = std::chrono::steady_clock;
  auto mark = Clock::now();
  auto lap = [&](double Timing::*stage) {
    const auto now = Clock::now();
    if (timing)
      timing->*stage = std::chrono::duration<double>(now - mark).count();
    mark = now;
  };
  int prepared = kFolderFailed;
  if (settings.cleanFolder) {
    prepared = PrepareOutputFolder(folder, true, true, true, ListPaths(model));
  } else {
    // Every other box goes where it went.
    const MessageBoxHandler previous = SetMessageBoxHandler({});
    SetMessageBoxHandler([previous](const MessageBoxRequest& request) {
      if ((request.type & 0xF) == MB_YESNOCANCEL)
        return static_cast<int>(IDNO);
      return previous ? previous(request) : static_cast<int>(IDOK);
    });
    prepared = PrepareOutputFolder(folder, true, true, false, ListPaths(model));
    SetMessageBoxHandler(previous);
  }
  if (prepared != kFolderReady && prepared != kFolderCleaningDeclined)
    return prepared == kFolderCancelled ? kFolderCancelled : -1;
  std::string thumbs = folder + ApplicationModel::GetThumbsFolderName();
  if (PrepareOutputFolder(thumbs, true, false, false) != kFolderReady)
    return -1;
  ParameterSet& save = model.GetCommandParameters("SaveCommand");
  ParameterSet& flatten = model.GetCommandParameters("FlattenCommand");
  save.GetParameter(SaveCommand::kOutputFormat)->SetInt(1);
  save.GetParameter(SaveCommand::kOutputJpegQuality)->SetInt(settings.thumbQuality);
  flatten.GetParameter(FlattenCommand::kTransparent)->SetInt(0);
  if (const std::uint32_t code = model.StartBatchJob(&sink, thumbs, false, true, true).GetCode())
    return static_cast<int>(code);
  sink.WaitForEnd();
  TakeSavedSizes(model, model.GetThumbnailWidths(), model.GetThumbnailHeights());
  lap(&Timing::thumbnails);

  std::string images = folder + ApplicationModel::GetImagesFolderName();
  if (PrepareOutputFolder(images, true, false, false) != kFolderReady)
    return -1;
  if (const std::uint32_t code = model.StartWebImageJob(&sink, images, false).GetCode())
    return static_cast<int>(code);
  sink.WaitForEnd();
  TakeSavedSizes(model, model.GetImageWidths(), model.GetImageHeights());
  lap(&Timing::images);

  GalleryGenerationRequest request;
  request.templateIndex = model.GetCurrentTemplateIndex();
  request.outputFolder = folder;
  const int result = static_cast<int>(model.GenerateGallery(request).GetCode());
  lap(&Timing::pages);
  return result;
}

} // namespace gallery_run
