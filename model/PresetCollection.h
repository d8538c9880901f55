// The list behind the style popup: one item per preset file of the Styles
// folder, each showing what that preset does to the current image of the
// main list (the sample), fitted into a 120 x 120 cell, with the size of the
// processed result. Its loader renders those previews through the job runner
// instead of loading files, and keeps them in a cache folder beside the
// presets so that the grid has pictures as soon as it opens.
//
// Threads: Synchronize and LoadCache run on the UI thread; RenderPreview on
// the list's loader. The loader never reads the model's live style: each
// Synchronize leaves a snapshot of what a render needs under the list's lock.
#pragma once

#include "commands/JobRunner.h"
#include "commands/ParameterSet.h"
#include "commands/ProcessingContext.h"
#include "commands/ProcessingStyle.h"
#include "commands/ProgressWorker.h"
#include "model/ImageCollection.h"

#include <memory>
#include <string>

class ApplicationModel;

class PresetCollection : public ImageCollection {
public:
  static constexpr int kPreviewSide = 120;
  // What RenderPreview answers for a render that was cancelled: the item
  // stays in the list, not loaded.
  static constexpr int kRenderCancelled = 100;
  // How long StopLoader waits for the loader: a render gives up within the
  // runner's patience of the stop.
  static constexpr DWORD kLoaderPatience = JobRunner::kStopPatience + JobRunner::kGlance;

  explicit PresetCollection(ApplicationModel& model);
  ~PresetCollection() override;

  // ThumbnailListModel.
  std::string GetInfoText(int i) override;
  SIZE GetThumbnailSize() override { return SIZE{kPreviewSide, kPreviewSide}; }
  bool LoadCachedItem(int i) override { return LoadCache(i); }
  bool CanReorder() override { return false; }
  int LoadItem(int i) override { return RenderPreview(i); }
  // Stops the loader, waiting for it up to kLoaderPatience, then lets go of
  // what the renders kept for the ones after them (the sample as read, each
  // step's result): as large as the photo, of no use until the list renders
  // again. A loader that has not ended by then ends by itself.
  void StopLoader() override;

  // Brings the list in line with the Styles folder for this sample: a new
  // sample or rotation empties it first; presets that stay keep their place
  // and previews, new ones are appended in byte order with their cached
  // previews, deleted ones go. Stores what the renders need (the model's
  // style as it is now, the chain, the load, rotate and resize sets), then
  // starts the loader when asked. UI thread.
  void Synchronize(const std::string& samplePath, int rotation, bool startLoader);

  // The cached preview and result size of item i, read into the item. False
  // when the preview cannot be read; a missing or short size record gives
  // the preview's own size. With the lock held (AddFile calls it).
  bool LoadCache(int i);
  // Writes item i's picture and result size into the cache folder, which is
  // created (one level) when missing: the BMP writer's code, 200 when the
  // folder cannot be created or its name is refused, 118 when it cannot be
  // used for another reason, 101 outside the list.
  int SaveCache(int i);
  // Renders item i for the sample: 0; 201 when its preset cannot be read
  // (the loader then drops it); kRenderCancelled when the list's loader was
  // stopped or another run cancelled the render, with nothing shown or
  // cached.
  int RenderPreview(int i);

  // The cached preview of a preset and the result size: the size record's
  // when it holds 8 bytes, else the preview's own. False, `preview` left as
  // it was, when the preview cannot be read or declares a side past the cell.
  static bool ReadCacheFiles(const std::string& presetPath, Image& preview, int& width, int& height);
  // <folder of the preset>/Cache/, and the two files of a preset in it.
  static std::string GetCacheFolder(const std::string& presetPath);
  static std::string GetCacheImagePath(const std::string& presetPath);
  static std::string GetCacheDataPath(const std::string& presetPath);

private:
  // The render job's progress sink: reports go nowhere, and a stop of the
  // list's loader cancels the run in progress.
  class StopSink : public ProgressWorker {
  public:
    explicit StopSink(PresetCollection& owner) : owner_(owner) {}
    void OnProgress(int) override {}
    bool IsCancelled() override { return owner_.IsStopRequested(); }

  private:
    PresetCollection& owner_;
  };

  // What a render reads, copied on the UI thread by Synchronize.
  struct RenderInputs {
    std::string samplePath;
    int sampleRotation = 0;
    ProcessingStyle style;
    CommandChain chain;
    ParameterSet loadSet;
    ParameterSet rotateSet;
    ParameterSet resizeSet;
    GenericCommand* resizeCommand = nullptr;
  };

  // A picture and a context of the renders' own, its result cache empty.
  void NewRenderState();
  // Runs the preset chain over the sample; true when it completed.
  bool RunChain(const RenderInputs& inputs, const ProcessingStyle& presetStyle);
  static int WriteCache(const std::string& presetPath, Image& picture, int width, int height);

  ApplicationModel& model_;
  // Under the list's lock.
  std::string samplePath_;
  int sampleRotation_ = 0;
  RenderInputs inputs_;
  // The loader's, and the caller's of StopLoader once the loader has ended.
  // A render whose worker was let go leaves both to that worker.
  std::unique_ptr<Image> renderImage_;
  ProcessingContextRef renderContext_;
  StopSink stopSink_{*this};
};
