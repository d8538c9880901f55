#include "commands/SaveCommand.h"

#include "commands/CommandParameters.h"
#include "commands/ModelServices.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/BmpFile.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/PngFile.h"
#include "imaging/core/TiffFile.h"
#include "platform/base/FileUtil.h"

#include <memory>
#include <string>

namespace {

// The output settings belong to the batch, never to a style preset.
void AddInteger(ParameterSet& set, int index, const char* name, int minimum, int maximum, int initial)
{
  AddIntegerParameter(set, index, name, minimum, maximum, initial)->SetPresetMember(false);
}

ErrorResult Write(ProgressContext* progress, const std::string& path, Image& image, int format, int compression,
                  int bmpType, const JpegOptions& options)
{
  switch (format) {
  case SaveCommand::kFormatBmp:
    return SaveBmpFile(progress, path.c_str(), image, compression, bmpType);
  case SaveCommand::kFormatJpeg:
    return SaveJpegFile(progress, path.c_str(), image, &options);
  case SaveCommand::kFormatTiff:
    return SaveTiffFile(progress, path.c_str(), image, nullptr);
  default:
    return SavePngFile(progress, path.c_str(), image, false);
  }
}

} // namespace

SaveCommand::SaveCommand()
{
  name_ = "SaveCommand";
  parameters_.SetName(name_);
  SaveCommand::DefineParameters();
  LoadStoredValues();
}

void SaveCommand::DefineParameters()
{
  AddStringParameter(parameters_, kSaveFileName, "SaveFileName")->SetPresetMember(false);
  AddInteger(parameters_, kOutputFormat, "OutputFormat", 0, 3, kFormatJpeg);
  AddInteger(parameters_, kOutputJpegQuality, "OutputJPEGQuality", 0, 100, 90);
  AddInteger(parameters_, kBmpCompression, "BMPCompression", 0, 1, 0);
  AddInteger(parameters_, kBmpType, "BMPType", 0, 1, 0);
  AddInteger(parameters_, kJpegFormat, "JPEGFormat", 0, 3, 0);
  AddBooleanParameter(parameters_, kDeleteIterator, "DeleteIterator", true)->SetPresetMember(false);
}

int SaveCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters)
    return kBadInput;
  const ParameterSet& set = *context->parameters;
  const std::string path = ReadStringParameter(set, kSaveFileName);
  if (path.empty() || !Image::HasPixels(context->image)) {
    // Nothing was read to write: a failed load has told its own reason.
    context->NoteFailure(true, 0, 0);
    return kBadInput;
  }

  // A share of the pixels: the writers may view the image in another format.
  Image image(*context->image);
  const int format = ReadIntParameter(set, kOutputFormat, kFormatJpeg);
  // Run-length encoding exists only for palette depths.
  const int compression = image.GetBitsPerPixel() > 8 ? 0 : ReadIntParameter(set, kBmpCompression, 0);
  const int bmpType = ReadIntParameter(set, kBmpType, 0);
  JpegOptions options;
  options.quality = ReadIntParameter(set, kOutputJpegQuality, 90);
  switch (ReadIntParameter(set, kJpegFormat, 0)) {
  case 1:
    options.optimize = true;
    break;
  case 2:
    options.progressive = true;
    break;
  case 3:
    options.lossless = true;
    break;
  default:
    break;
  }
  const bool deleteImage = ReadBoolParameter(set, kDeleteIterator, true);

  std::uint32_t code = kErrInvalidArgument;
  SetLastFileError(0);
  if (format >= kFormatBmp && format <= kFormatPng) {
    try {
      code = Write(context->progress, path, image, format, compression, bmpType, options).GetCode();
    } catch (const CBException& e) {
      // Some writers throw what they cannot carry, and stream failures.
      code = e.GetCode() != 0 ? e.GetCode() : static_cast<std::uint32_t>(kErrInvalidArgument);
    }
  }

  if (code == kErrCancelled)
    return kCancelled;
  if (code != 0) {
    context->NoteFailure(false, code, GetLastFileError());
    return kBadInput;
  }
  context->NoteWritten();
  // Only what was written is recorded: the gallery pairs each record with
  // the job's file name, and a failed image keeps its 0 x 0.
  if (ModelServices* model = GetModelServices())
    model->AddSavedImageSize(context->jobIndex, image.GetWidth(), image.GetHeight());
  if (deleteImage) {
    image.Clear();
    delete context->image;
    context->image = nullptr;
  }
  return kSucceeded;
}
