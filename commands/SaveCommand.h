// The last step of the batch chain: writes the processed image as BMP, JPEG,
// TIFF or PNG, reports its size to the model and, as asked, deletes it.
#pragma once

#include "commands/GenericCommand.h"

class SaveCommand : public GenericCommand {
public:
  // Parameter indexes.
  static constexpr int kSaveFileName = 0;
  static constexpr int kOutputFormat = 1;
  static constexpr int kOutputJpegQuality = 2;
  static constexpr int kJpegFormat = 3;
  static constexpr int kBmpCompression = 4;
  static constexpr int kBmpType = 5;
  static constexpr int kDeleteIterator = 6;

  // "OutputFormat" values.
  static constexpr int kFormatBmp = 0;
  static constexpr int kFormatJpeg = 1;
  static constexpr int kFormatTiff = 2;
  static constexpr int kFormatPng = 3;

  SaveCommand();

  void DefineParameters() override;
  // 0 written. -1 for an empty file name or no image (nothing reported),
  // for an output format outside 0..3 (nothing written) and for a writer's
  // failure; -6 when the write was cancelled. A file already at the path is
  // replaced only by a complete write. Once there is a path and an image,
  // its size is reported to the model, written or not, so that the model's
  // list stays in step with the jobs. The image is deleted ("DeleteIterator")
  // only after a successful write: after a failed step the job still holds
  // it and frees it itself.
  int Execute(ProcessingContext* context) const override;
};
