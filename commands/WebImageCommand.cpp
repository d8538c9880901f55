#include "commands/WebImageCommand.h"

#include "commands/CommandParameters.h"
#include "commands/FlattenCommand.h"
#include "commands/ImageInfoTable.h"
#include "commands/LibraryFailure.h"
#include "commands/LoadCommand.h"
#include "commands/ModelServices.h"
#include "commands/ProcessingContext.h"
#include "commands/ResizeCommand.h"
#include "commands/RotateCommand.h"
#include "commands/SaveCommand.h"
#include "imaging/core/FormatSniffer.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegTransform.h"
#include "imaging/core/PixelFormat.h"
#include "platform/base/FileUtil.h"
#include "template/TemplateDescription.h"

#include <cstdint>
#include <functional>
#include <string>

#include <sys/stat.h>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// The whole length: galleries may hold pictures beyond 4 GiB.
bool FileLength(const std::string& path, std::uint64_t& length)
{
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  length = static_cast<std::uint64_t>(status.st_size);
  return true;
}

// A failure to create, write or replace is the target's; any other (a source
// that cannot be opened, read or decoded) is the source's.
bool IsReadFailure(std::uint32_t code)
{
  return code != kErrFileCreate && code != kErrFileWrite && code != kErrFileDelete;
}

int LosslessTransformCode(int angle)
{
  switch (angle) {
  case 90:
    return 5;
  case 180:
    return 6;
  case 270:
    return 7;
  default:
    return 0;
  }
}

// The private context's image comes from the load command and is deleted by
// the save command; an early return leaves it here.
struct OwnedImage {
  explicit OwnedImage(ProcessingContext& context) : context_(context) {}
  ~OwnedImage()
  {
    delete context_.image;
    context_.image = nullptr;
  }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ProcessingContext& context_;
};

} // namespace

WebImageCommand::WebImageCommand()
{
  name_ = "WebImageCommand";
  parameters_.SetName(name_);
  WebImageCommand::DefineParameters();
  LoadStoredValues();
}

void WebImageCommand::DefineParameters()
{
  AddStringParameter(parameters_, kSrcPath, "SrcPath");
  AddStringParameter(parameters_, kTargetPath, "TargetPath");
  AddIntegerParameter(parameters_, kRotationAngle, "RotationAngle", 0, 360, 0);
  AddIntegerParameter(parameters_, kTargetWidth, "TargetWidth", 1, 8192, 800);
  AddIntegerParameter(parameters_, kTargetHeight, "TargetHeight", 1, 8192, 600);
  AddIntegerParameter(parameters_, kJpegFormat, "JpegFormat", 0, 3, 0);
  AddIntegerParameter(parameters_, kJpegQuality, "JpegQuality", 0, 100, 80);
  AddBooleanParameter(parameters_, kResizeImages, "ResizeImages", false);
  // The range reads 0..0xFFFFFFFF as unsigned: stored as 0..-1.
  AddIntegerParameter(parameters_, kImageInfoData, "ImageInfoData", 0, -1, 0);
}

int WebImageCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters)
    return kBadInput;
  const ParameterSet& set = *context->parameters;
  const auto handle = static_cast<std::uint32_t>(ReadIntParameter(set, kImageInfoData, 0));
  ImageFileInfo source;
  if (handle == 0 || !FindImageInfo(handle, source))
    return kBadInput;
  ModelServices* model = GetModelServices();
  if (!model)
    return kBadInput;

  const std::string sourcePath = ReadStringParameter(set, kSrcPath);
  const std::string targetPath = ReadStringParameter(set, kTargetPath);
  const int angle = ReadIntParameter(set, kRotationAngle, 0);
  const int boxWidth = ReadIntParameter(set, kTargetWidth, 800);
  const int boxHeight = ReadIntParameter(set, kTargetHeight, 600);
  const int jpegFormat = ReadIntParameter(set, kJpegFormat, 0);
  const int jpegQuality = ReadIntParameter(set, kJpegQuality, 80);
  const bool resizeImages = ReadBoolParameter(set, kResizeImages, false);

  const bool needsConversion =
      source.formatCode != 21 && source.formatCode != 22 && source.formatCode != kImageFormatJpeg;
  const bool resize = resizeImages && !(boxWidth >= source.width && boxHeight >= source.height);

  SetLastFileError(0);
  if (!resize && !needsConversion) {
    const int code = LosslessTransformCode(angle);
    std::uint32_t result = 0;
    if (code != 0)
      result = TransformJpegFile(nullptr, sourcePath, targetPath, code).GetCode();
    else
      result = model->CopyFileCreatingFolder(sourcePath, targetPath).GetCode();
    // A failed turn leaves the target as it was: an older file of that name
    // is not this picture, and the gallery must not list it as made.
    if (result != 0) {
      context->NoteFailure(IsReadFailure(result), result, GetLastFileError());
      if (code == 0)
        throw CBException(result);
      return static_cast<int>(result);
    }
    ImageFileInfo written;
    if (const std::uint32_t failed = ReadJpegInfo(targetPath, written).GetCode()) {
      context->NoteFailure(false, failed, 0);
      throw CBException(failed);
    }
    model->AddSavedImageSize(context->jobIndex, written.width, written.height);
    std::uint64_t length = 0;
    if (FileLength(targetPath, length))
      model->AddImageFileSize(context->jobIndex, length);
    context->NoteWritten();
    return static_cast<int>(result);
  }

  // The load and save below tell the report themselves; a step between them
  // that fails is told here, unless the run is being cancelled.
  const auto failed = [context](int result) {
    if (result != kCancelled && result != static_cast<int>(kErrCancelled))
      context->NoteFailure(false, 0, 0);
    return result;
  };
  ProcessingContext work;
  // The save command records the size under the job this image belongs to.
  work.jobIndex = context->jobIndex;
  work.report = context->report;
  const OwnedImage owned(work);
  const auto run = [&](const char* name, const std::function<void(ParameterSet&)>& change) {
    GenericCommand* command = model->FindCommand(name);
    if (!command)
      return kBadInput;
    ParameterSet parameters = command->GetParameters();
    change(parameters);
    work.parameters = &parameters;
    const int result = command->Execute(&work);
    work.parameters = nullptr;
    return result;
  };

  if (const int result = run(
          "LoadCommand", [&](ParameterSet& p) { p.GetParameter(LoadCommand::kLoadFileName)->SetString(sourcePath); }))
    return failed(result);

  if (resize) {
    const bool quarter = angle == 90 || angle == 270;
    const int width = quarter ? boxHeight : boxWidth;
    const int height = quarter ? boxWidth : boxHeight;
    if (const int result = run("ResizeCommand", [&](ParameterSet& p) {
          p.GetParameter(ResizeCommand::kEnableResize)->SetBool(true, true);
          p.GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(width);
          p.GetParameter(ResizeCommand::kThumbnailHeight)->SetInt(height);
          p.GetParameter(ResizeCommand::kResizeMode)->SetInt(0);
          p.GetParameter(ResizeCommand::kSharpen)->SetBool(false, true);
        }))
      return failed(result);
  }

  if (angle != 0) {
    if (const int result = run("RotateCommand",
                               [&](ParameterSet& p) { p.GetParameter(RotateCommand::kRotationAngle)->SetInt(angle); }))
      return failed(result);
  }

  if (Image::HasPixels(work.image) && PixelFormat::HasAlpha(work.image->GetViewFormat())) {
    if (work.image->GetViewFormat() == PixelFormat::GreyAlpha16)
      ThrowOnFailure(work.image->ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly));
    // Until a template is chosen, galleries have the white of a description
    // that has not read its own background yet.
    const TemplateDescription* current = model->GetCurrentTemplate();
    const COLORREF background = current ? current->GetDefaultBackground() : kWhite;
    if (const int result = run("FlattenCommand", [&](ParameterSet& p) {
          p.GetParameter(FlattenCommand::kBackgroundColor)->SetColor(background, true);
          p.GetParameter(FlattenCommand::kTransparent)->SetBool(false, true);
        }))
      return failed(result);
  }

  const int saved = run("SaveCommand", [&](ParameterSet& p) {
    p.GetParameter(SaveCommand::kSaveFileName)->SetString(targetPath);
    p.GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
    p.GetParameter(SaveCommand::kDeleteIterator)->SetBool(true, true);
    p.GetParameter(SaveCommand::kOutputJpegQuality)->SetInt(jpegQuality);
    p.GetParameter(SaveCommand::kJpegFormat)->SetInt(jpegFormat);
  });
  // A failed save may have left an older file of that name: its length is
  // not this image's.
  std::uint64_t length = 0;
  if (saved == 0 && FileLength(targetPath, length))
    model->AddImageFileSize(context->jobIndex, length);
  return saved == 0 ? saved : failed(saved);
}
