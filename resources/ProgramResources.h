// The program's compiled resources (quillix.rc).
#pragma once

#include "platform/base/ResourceModule.h"

// The tables the build compiled from the script.
const ResourceModule& ProgramResources();

// Makes the program's resources visible to FindResource, LoadString and the
// template lookups. The program calls it once at start-up; tests call it too.
// Calling it again changes nothing.
void RegisterProgramResources();
