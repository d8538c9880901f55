/*
 * Defines two string parameters and succeeds without touching the context. The constructor defines
 * them before it loads stored values, which need parameters to go into.
 */
#include "commands/CopyFileCommand.h"

#include "commands/CommandParameters.h"

#include <memory>

CopyFileCommand::CopyFileCommand()
{
  name_ = "CopyFileCommand";
  parameters_.SetName(name_);
  CopyFileCommand::DefineParameters();
  LoadStoredValues();
}

void CopyFileCommand::DefineParameters()
{
  AddStringParameter(parameters_, kSrcFileName, "SrcFileName");
  AddStringParameter(parameters_, kDestFileName, "DestFileName");
}

int CopyFileCommand::Execute(ProcessingContext*) const
{
  return kSucceeded;
}
