#include "commands/CopyFileCommand.h"

#include <memory>

CopyFileCommand::CopyFileCommand()
{
  name_ = "CopyFileCommand";
  parameters_.SetName(name_);
  CopyFileCommand::DefineParameters();
  parameters_.LoadFromRegistry();
}

void CopyFileCommand::DefineParameters()
{
  auto source = std::make_unique<CStringParameter>();
  source->SetName("SrcFileName");
  parameters_.Add(kSrcFileName, "SrcFileName", std::move(source));
  auto destination = std::make_unique<CStringParameter>();
  destination->SetName("DestFileName");
  parameters_.Add(kDestFileName, "DestFileName", std::move(destination));
}

int CopyFileCommand::Execute(ProcessingContext*) const
{
  return kSucceeded;
}
