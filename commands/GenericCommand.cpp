/*
 * Gives commands their fallback behaviour: no parameters, a run that only reports not implemented,
 * always active, and a cache test by set equality.
 */
#include "commands/GenericCommand.h"

GenericCommand::GenericCommand() : name_("GenericCommand")
{
  GenericCommand::DefineParameters();
}

GenericCommand::~GenericCommand() = default;

void GenericCommand::DefineParameters() {}

void GenericCommand::LoadStoredValues()
{
  parameters_.LoadFromRegistry();
  parameters_.HoldIntegersInRange();
}

int GenericCommand::Execute(ProcessingContext*) const
{
  return kNotImplemented;
}

bool GenericCommand::IsActive(const ParameterSet*) const
{
  return true;
}

bool GenericCommand::ParametersEqual(const ParameterSet* current, const ParameterSet* cached) const
{
  // A missing set counts as changed, so the cached result is not reused.
  if (!current || !cached)
    return false;
  return current->Equals(*cached);
}
