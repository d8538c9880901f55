// A command that only keeps two file names: they are stored, read from the
// settings store and written to presets, and running it does nothing.
#pragma once

#include "commands/GenericCommand.h"

class CopyFileCommand : public GenericCommand {
public:
  // Parameter indexes.
  static constexpr int kSrcFileName = 0;
  static constexpr int kDestFileName = 1;

  CopyFileCommand();

  void DefineParameters() override;
  // Always 0.
  int Execute(ProcessingContext* context) const override;
};
