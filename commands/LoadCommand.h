// The first step of the preview, preset and batch chains: reads the job's
// image file into the context's current image, in one of the formats the
// later commands work in (grey, grey with alpha, 24-bit colour, 32-bit colour
// with straight alpha).
#pragma once

#include "commands/GenericCommand.h"

#include <string>

class Image;
class ProgressContext;

class LoadCommand : public GenericCommand {
public:
  // Parameter indexes.
  static constexpr int kLoadFileName = 0;
  static constexpr int kDraftLoad = 1;
  static constexpr int kLoadWidth = 2;
  static constexpr int kLoadHeight = 3;

  LoadCommand();

  void DefineParameters() override;
  // 0 loaded; -1 for an empty file name or a file that could not be loaded,
  // which leaves the current image empty; -6 when the load was cancelled,
  // which leaves it as it was. With no current image it makes one first.
  // A file read only in part (ImageDamage) is loaded, and told to the
  // run's report and in the last read.
  int Execute(ProcessingContext* context) const override;

protected:
  // Reads the file into the empty `target`: 0, 100 when cancelled, another
  // library code on failure. Exceptions of the readers may leave it.
  virtual int ReadImageFile(ProgressContext* progress, const std::string& path, Image& target) const;
};
