// Template descriptions: arbitrary text is written as a ".qxm" file into a
// template folder (with a script beside it) and loaded, message boxes
// answered silently. Every file entry and folder kept must lie inside its
// folder.
#include "FuzzFolder.h"
#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "template/TemplateDescription.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

std::string gFolder;

bool HasParentPart(const std::string& path)
{
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos)
      end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2)
      return true;
    start = end + 1;
  }
  return false;
}

bool Inside(const std::string& relative)
{
  return !relative.empty() && relative[0] != '/' && relative[0] != '\\' && !HasParentPart(relative) &&
         !(relative.size() >= 2 && relative[1] == ':');
}

void CheckFiles(const TemplateFileMap& files)
{
  for (const auto& [source, destination] : files) {
    if (source.compare(0, gFolder.size(), gFolder) != 0 || !Inside(source.substr(gFolder.size())))
      std::abort();
    if (!Inside(destination))
      std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  gFolder = MakeFuzzFolder("template") + "/";
  std::ofstream(gFolder + "script.qxt") << "<?qxb print 1 qxb?>\n";
  RegisterProgramResources();
  SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
  // A description may name any file as its screenshot; none may wait for input.
  const int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0)
    ::dup2(null, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string path = gFolder + "t.qxm";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TemplateDescription description;
  try {
    description.Load(path).GetCode();
  } catch (const CBException&) {
    return 0;
  }
  CheckFiles(description.GetFiles());
  for (int i = 0; i < description.GetCssCount(); ++i)
    CheckFiles(description.GetCss(i)->files);
  for (const std::string& directory : description.GetDirectories())
    if (!directory.empty() && !Inside(directory))
      std::abort();
  return 0;
}
