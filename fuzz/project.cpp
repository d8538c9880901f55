// Gallery projects come from anywhere the user keeps files. Whatever the
// bytes, loading one either fails as a whole or leaves a list of existing
// files, each once, a template of the list as the current one, and every
// web gallery setting in place.
#include "FuzzModel.h"
#include "FuzzTempFile.h"

#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include <sys/stat.h>

namespace {

// A template of its own (two parameters, two style sheet variants), and a
// picture the projects may name.
ApplicationModel& Model()
{
  static ApplicationModel* model = NewFuzzModel("project", [](const std::string& folder) {
    ::mkdir((folder + "/Templates").c_str(), 0700);
    ::mkdir((folder + "/Templates/Plain").c_str(), 0700);
    std::ofstream(folder + "/Templates/Plain/plain.qxm")
        << "<template><name>Plain</name><scriptfile>plain.qxt</scriptfile>"
           "<css name=\"Dark\"><file><src>dark.css</src><dst>colours.css</dst></file></css>"
           "<css name=\"Light\"><file><src>light.css</src><dst>colours.css</dst></file></css>"
           "<parameter><type>Integer</type><name>Columns</name><scriptvariable>columns</scriptvariable>"
           "<min>1</min><max>10</max><default>4</default></parameter>"
           "<parameter><type>String</type><name>Title</name><scriptvariable>title$</scriptvariable>"
           "<default>Gallery</default></parameter></template>";
    // Not a picture: the loader drops it again, as it would a broken file.
    std::ofstream("/tmp/quillix-fuzz-project-picture.jpg") << "x";
  });
  return *model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  ApplicationModel& model = Model();
  FuzzTempFile file(data, size);
  const std::uint32_t code = model.LoadGalleryProject(file.Path()).GetCode();
  Check(code == 0 || code == kErrProjectFile);
  ImageCollection& list = model.GetImageList();
  list.StopLoader();
  std::set<std::string> seen;
  for (int i = 0; i < list.Count(); ++i)
    Check(seen.insert(list.GetPath(i)).second);
  if (code == 0)
    Check(model.GetCurrentTemplate() != nullptr);
  for (int setting : {1, 2, 3, 4, 5, 6, 7, 11})
    Check(model.GetWebGallerySettings().GetParameter(setting) != nullptr);
  return 0;
}
