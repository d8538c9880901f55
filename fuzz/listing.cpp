// The image-list file lies in the program folder, where anything may have
// changed it. Whatever its bytes, reading it leaves a list of files that
// exist, each once.
#include "model/ApplicationModel.h"

#include "FuzzTempFile.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include <unistd.h>

namespace {

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

// One model for the whole run, with a settings store and program folder of
// its own so that nothing of the user's is read or written.
ApplicationModel& Model()
{
  static ApplicationModel* model = [] {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/quillix-fuzz-listing-XXXXXX";
    if (!::mkdtemp(folder.data()))
      __builtin_trap();
    ::setenv("QUILLIX_CONFIG_DIR", folder.c_str(), 1);
    ReloadSettingsStore();
    SetModuleFilePathForTesting(folder + "/quillix");
    return new ApplicationModel;
  }();
  return *model;
}

} // namespace

// The reader starts the list's loader thread, and a thread's exit-time
// record is freed only once the thread has fully gone, which may be just
// after the leak check of an input.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:__cxa_thread_atexit_impl\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  ApplicationModel& model = Model();
  FuzzTempFile file(data, size);
  Check(model.ReadListingFile(file.Path()).GetCode() == 0);
  ImageCollection& list = model.GetImageList();
  list.StopLoader();
  std::set<std::string> seen;
  for (int i = 0; i < list.Count(); ++i) {
    const std::string path = list.GetPath(i);
    Check(seen.insert(path).second);
    Check(path.find('\0') == std::string::npos);
  }
  return 0;
}
