// A whole web gallery as the gallery wizard makes one, for bench/compare to
// time against another gallery generator on the same photographs:
//
//   gallery_cli [--template NAME] [--original-size] OUTPUT_FOLDER INPUT.jpg...
//       makes OUTPUT_FOLDER where it is missing (a relative one in the
//       working folder) and leaves what it holds, as the wizard does when
//       its cleaning is declined (one whose cleaning would take an INPUT is
//       refused, as the wizard refuses it); writes thumbnails fitted into
//       150 x 150 at JPEG quality 80 into Thumbs/ (the style's other commands
//       off), web images fitted into 800 x 600 at quality 85 into Images/ (at
//       the pictures' own size with --original-size), and the pages of the
//       bundled template NAME ("Classic" unless named). Prints the seconds
//       of the whole run, then those of the thumbnails, the web images and
//       the pages, to standard output.
//
// Settings, and the image list the model keeps at exit, are read and written
// only in a private folder, removed again.
#include "model/ApplicationModel.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "template/ScriptErrorDialog.h"
#include "tests/model/GalleryRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class QuietSink : public ProgressWorker {
public:
  void OnProgress(int) override {}
};

double Since(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
  std::string templateName = "Classic";
  gallery_run::Settings sizes;
  std::vector<std::string> paths;
  bool understood = true;
  for (int i = 1; i < argc && understood; ++i) {
    const std::string argument = argv[i];
    if (argument == "--template" && i + 1 < argc)
      templateName = argv[++i];
    else if (argument == "--original-size")
      sizes.resizeImages = false;
    else if (argument.rfind("--", 0) == 0)
      understood = false;
    else
      paths.push_back(argument);
  }
  if (!understood || paths.size() < 2) {
    std::fprintf(stderr, "usage: gallery_cli [--template NAME] [--original-size] OUTPUT_FOLDER INPUT.jpg...\n");
    return 2;
  }
  // Taken where the command was given: the model reads a relative folder in
  // the home folder, as one typed into the wizard.
  std::error_code whole;
  paths[0] = std::filesystem::absolute(paths[0], whole).string();
  if (whole) {
    std::fprintf(stderr, "gallery_cli: %s: %s\n", paths[0].c_str(), whole.message().c_str());
    return 1;
  }
  // A folder of the user's is never cleaned here: the wizard's question is
  // answered No.
  sizes.cleanFolder = false;
  std::string settings = (std::filesystem::temp_directory_path() / "quillix-gallery-cli-XXXXXX").string();
  if (!::mkdtemp(settings.data()))
    return 1;
  ::setenv("QUILLIX_CONFIG_DIR", settings.c_str(), 1);
  RegisterProgramResources();
  // The "program" lives in the private folder, with a copy of the bundled
  // templates beside it: what the model or a run writes beside the program
  // stays out of the source tree.
  std::error_code copied;
  std::filesystem::copy(std::string(QUILLIX_APP_RESOURCES) + "/Templates", settings + "/Templates",
                        std::filesystem::copy_options::recursive, copied);
  if (copied) {
    std::fprintf(stderr, "gallery_cli: cannot copy the templates: %s\n", copied.message().c_str());
    std::filesystem::remove_all(settings);
    return 1;
  }
  SetModuleFilePathForTesting(settings + "/quillix");
  SetMessageBoxHandler([](const MessageBoxRequest& request) {
    std::fprintf(stderr, "gallery_cli: %s\n", request.text.c_str());
    return IDOK;
  });
  // Nobody is at the screen to close the script error dialog.
  ScriptErrorDialog::SetPresenter([](ScriptErrorDialog& dialog) {
    std::fprintf(stderr, "gallery_cli: %s\nScript Line: %s\n", dialog.errorText.c_str(), dialog.lineText.c_str());
    return static_cast<int>(IDOK);
  });

  int result = 0;
  bool known = false;
  {
    ApplicationModel model;
    model.LoadTemplates();
    int chosen = -1;
    std::string names;
    for (int i = 0; i < model.GetTemplateCount(); ++i) {
      const std::string name = model.GetTemplate(i)->GetName();
      names += (names.empty() ? "" : ", ") + name;
      if (name == templateName)
        chosen = i;
    }
    known = chosen >= 0;
    if (!known) {
      std::fprintf(stderr, "gallery_cli: no template is named \"%s\"; there are: %s\n", templateName.c_str(),
                   names.c_str());
    } else {
      model.SetCurrentTemplateIndex(chosen);
      for (std::size_t i = 1; i < paths.size(); ++i)
        model.GetImageList().AddFile(paths[i], "", 0);
      // The wizard runs long after the grid's thumbnails were loaded.
      model.GetImageList().StopLoader();
      gallery_run::Configure(model, sizes);
      QuietSink sink;
      const auto start = std::chrono::steady_clock::now();
      gallery_run::Timing timing;
      result = gallery_run::Run(model, paths[0], sink, sizes, &timing);
      std::printf("%.3f %.3f %.3f %.3f\n", Since(start), timing.thumbnails, timing.images, timing.pages);
      if (result != 0)
        std::fprintf(stderr, "gallery_cli: the run ended with %d\n", result);
    }
  }
  std::filesystem::remove_all(settings);
  if (!known)
    return 2;
  return result == 0 ? 0 : 1;
}
