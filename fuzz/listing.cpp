// The image-list file lies in the program folder, where anything may have
// changed it. Whatever its bytes, reading it leaves a list of files that
// exist, each once.
#include "FuzzModel.h"
#include "FuzzTempFile.h"

#include <cstdint>
#include <set>
#include <string>

namespace {

ApplicationModel& Model()
{
  static ApplicationModel* model = NewFuzzModel("listing");
  return *model;
}

} // namespace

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
