/*
 * Passes the compiled tables that ProgramResources() returns to the resource lookup.
 */
#include "resources/ProgramResources.h"

void RegisterProgramResources()
{
  RegisterResourceModule(ProgramResources());
}
