// The model targets run one application model for the whole run, with a
// settings store and a program folder of their own, so that nothing of the
// user's is read or written.
#pragma once

#include "FuzzFolder.h"
#include "model/ApplicationModel.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

// The readers start the lists' loader threads. A thread's exit-time record,
// and the thread object it holds until it has returned (after its waiters
// were woken), are freed only once the thread has fully gone, which may be
// just after the leak check of an input.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:__cxa_thread_atexit_impl\nleak:CreateThread\n";
}

inline void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

// Makes a fresh folder named after `tag`, makes it the settings store and
// the program folder, calls `prepare` with it (to put files the model reads
// at start), and builds the model. Never destroyed: the run ends with it, and its
// folder goes at exit.
template <typename Prepare> ApplicationModel* NewFuzzModel(const char* tag, Prepare prepare)
{
  const std::string folder = MakeFuzzFolder(tag);
  ::setenv("QUILLIX_CONFIG_DIR", folder.c_str(), 1);
  ReloadSettingsStore();
  SetModuleFilePathForTesting(folder + "/quillix");
  prepare(folder);
  return new ApplicationModel;
}

inline ApplicationModel* NewFuzzModel(const char* tag)
{
  return NewFuzzModel(tag, [](const std::string&) {});
}
