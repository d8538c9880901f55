// The startup wizard and the about box without the main window: each run
// modally with a look taken once it is up, then ended. Shared by the
// headless look test and the one on an X server.
#pragma once

#include "OptionPagesTestSupport.h"

#include "model/SettingsSets.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/AboutDlg.h"
#include "ui/StartupWizard.h"

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace startup_scene {

using namespace option_pages_test;

// Asked to look once the window is up and its first messages are handled.
constexpr UINT kLookMessage = WM_USER + 7;

// The startup wizard that shows page `startPage`, lets `look` see it and
// ends with Cancel.
class CSceneStartupWizard : public CStartupWizardSheet {
public:
  CSceneStartupWizard(int startPage, std::function<void(CStartupWizardSheet&)> look)
      : CStartupWizardSheet(IDS_STARTUP_WIZARD), startPage_(startPage), look_(std::move(look))
  {
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CStartupWizardSheet::ClassMessageMap(),
                                {MessageEntry(kLookMessage, &CSceneStartupWizard::OnLook)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    const BOOL answer = CStartupWizardSheet::OnInitDialog();
    PostMessage(kLookMessage);
    return answer;
  }

private:
  LRESULT OnLook(WPARAM, LPARAM)
  {
    Pump();
    if (startPage_ > 0) {
      SetActivePage(startPage_);
      Pump();
    }
    win::InjectMouseMove({5000, 5000});
    Pump();
    if (look_)
      look_(*this);
    EndDialog(IDCANCEL);
    return 0;
  }

  int startPage_;
  std::function<void(CStartupWizardSheet&)> look_;
};

// The last image set's list beside the program, so that every choice of
// the image-set page is offered; gone again afterwards.
class LastListFile {
public:
  LastListFile() : path_(ApplicationModel::GetLastOpenedListPath())
  {
    model_test::WriteText(path_, "");
  }
  ~LastListFile()
  {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  LastListFile(const LastListFile&) = delete;
  LastListFile& operator=(const LastListFile&) = delete;

private:
  std::string path_;
};

struct Scene {
  std::string name;
  int startPage;
};

inline std::vector<Scene> WizardScenes()
{
  return {{"startup-wizard-mode", 0}, {"startup-wizard-images", 1}};
}

// Batch mode and the last image set chosen, as after a first run.
inline void RunWizardScene(const Scene& scene, const std::function<void(CStartupWizardSheet&)>& look)
{
  RegisterProgramResources();
  Settings().At(AppSetting::ExecutionMode)->SetInt(1);
  Settings().At(AppSetting::StartImageMode)->SetInt(0);
  LastListFile list;
  CSceneStartupWizard wizard(scene.startPage, look);
  wizard.DoModal();
}

// The about box, looked at once it is up, then ended with OK.
class CSceneAboutDlg : public CAboutDlg {
public:
  explicit CSceneAboutDlg(std::function<void(CAboutDlg&)> look) : look_(std::move(look)) {}

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CAboutDlg::ClassMessageMap(), {MessageEntry(kLookMessage, &CSceneAboutDlg::OnLook)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override
  {
    const BOOL answer = CAboutDlg::OnInitDialog();
    PostMessage(kLookMessage);
    return answer;
  }

private:
  LRESULT OnLook(WPARAM, LPARAM)
  {
    Pump();
    win::InjectMouseMove({5000, 5000});
    Pump();
    if (look_)
      look_(*this);
    EndDialog(IDOK);
    return 0;
  }

  std::function<void(CAboutDlg&)> look_;
};

inline void RunAboutScene(const std::function<void(CAboutDlg&)>& look)
{
  RegisterProgramResources();
  CSceneAboutDlg dialog(look);
  dialog.DoModal();
}

} // namespace startup_scene
