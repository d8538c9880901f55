// The gallery wizard's output folder page as its look pictures show it:
// idle before a run, in the middle of a run (the run's own state with its
// status text and the bar part-way), and after a run that made a gallery,
// its link in the status line. Shared by the headless tests and the ones on
// an X server.
#pragma once

#include "GalleryTestSupport.h"
#include "OptionPagesTestSupport.h"

#include "tests/TempFolder.h"
#include "tests/platform/afx/LoopScript.h"

#include "model/ImageCollection.h"
#include "model/SettingsSets.h"
#include "platform/win/CommonControls.h"
#include "resources/ResourceIds.h"
#include "ui/GeneratePageDirectories.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gallery_output_scene {

using namespace option_pages_test;

enum class OutputScene { Idle, Running, Done };

// Two photos in the list, a one-page template chosen, and an output folder
// of the scene's own.
class OutputSceneBench {
public:
  OutputSceneBench()
  {
    ImageCollection& images = Model().GetImageList();
    images.StopLoader();
    images.RemoveAll();
    for (const char* name : {"harbour.jpg", "market.jpg"}) {
      const std::string path = photos_.File(name);
      model_test::WriteJpeg(path, 160, 120);
      images.AddFile(path, "", 0);
    }
    templates.Use({gallery_test::NoParameters()});
    model_test::WriteText((templates.Folder() / "None" / "script.qxt").string(), "<html>look</html>\n");
    Model().SetCurrentTemplateIndex(0);
    Model().GetWebGallerySettings().At(WebSetting::ShowGalleryAfterGenerate)->SetBool(false, true);
  }
  ~OutputSceneBench()
  {
    ImageCollection& images = Model().GetImageList();
    images.StopLoader();
    images.RemoveAll();
  }
  OutputSceneBench(const OutputSceneBench&) = delete;
  OutputSceneBench& operator=(const OutputSceneBench&) = delete;

  std::string Folder() const { return (output_.Path() / "Holiday").string(); }

  gallery_test::TemplateBench templates;

private:
  test_support::TempFolder photos_{"output-scene-photos"};
  test_support::TempFolder output_{"output-scene-gallery"};
};

constexpr const char* kRunningStatus = "Generating thumbnail images...";

// Runs the page alone in the gallery wizard, brings it into the scene's
// state, runs `look` once the pointer is away and the page has painted,
// then cancels.
inline INT_PTR RunOutputScene(OutputSceneBench& bench, OutputScene scene,
                              const std::function<void(CPropertySheet&, CGeneratePageDirectories&)>& look)
{
  CGeneratePageDirectories page;
  page.SetOutputFolder(bench.Folder());
  gallery_test::CGalleryTestWizard wizard({&page});
  std::vector<loop_script::LoopScript::Step> steps = {
      gallery_test::WaitForPage(wizard, 0),
      [&] {
        win::InjectMouseMove({5000, 5000});
        if (scene == OutputScene::Running) {
          page.SetRunningState();
          page.GetStatusWindow().SetText(kRunningStatus);
          page.SendDlgItemMessage(IDC_GALLERY_PROGRESS, PBM_SETPOS, 40);
        } else if (scene == OutputScene::Done) {
          loop_script::Click(::GetDlgItem(page.m_hWnd, IDC_GENERATE));
        }
        return true;
      },
      [&] {
        if (scene == OutputScene::Done && (page.IsRunning() || page.GetStatusWindow().GetText().IsEmpty()))
          return false;
        Pump();
        look(wizard, page);
        if (scene == OutputScene::Running)
          page.SetIdleState();
        ::PostMessage(wizard.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
  };
  return gallery_test::RunWizard(wizard, std::move(steps));
}

} // namespace gallery_output_scene
