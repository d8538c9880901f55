// The batch wizard without the main window: a stand-in for what the main
// window tells the model (selection, preview picture), the wizard opened as
// "Go!" opens it, and the look scenes of its output and process pages,
// shared by the headless look test and the one on an X server.
#pragma once

#include "OptionPagesTestSupport.h"

#include "commands/JobReport.h"
#include "commands/SaveCommand.h"
#include "imaging/core/ErrorResult.h"
#include "model/ImageCollection.h"
#include "model/JobReportText.h"
#include "model/MainWindowLink.h"
#include "model/SettingsSets.h"
#include "resources/ResourceIds.h"
#include "tests/InjectedFileFaults.h"
#include "ui/BatchWizard.h"

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace batch_wizard_scene {

using namespace option_pages_test;

// Which thumbnails the main window has selected and the preview's picture.
class FakeMainWindow : public MainWindowLink {
public:
  FakeMainWindow() { SetMainWindowLink(this); }
  ~FakeMainWindow() override { SetMainWindowLink(nullptr); }
  FakeMainWindow(const FakeMainWindow&) = delete;
  FakeMainWindow& operator=(const FakeMainWindow&) = delete;

  HWND GetWindow() override { return nullptr; }
  Image* GetPreviewImage() override { return preview; }
  bool IsThumbnailSelected(int index) override { return selected.contains(index); }

  std::set<int> selected;
  Image* preview = nullptr;
};

// The main window's "Go!": nothing for an empty list (0 then); else the
// process page gets the last output folder and the selection rule, the
// wizard runs, and unless it was cancelled its folder is remembered.
inline INT_PTR OpenBatchWizard(CBatchWizardSheet& sheet)
{
  ImageCollection& list = Model().GetImageList();
  const int count = list.Count();
  if (count == 0)
    return 0;
  int selected = 0;
  if (MainWindowLink* link = GetMainWindowLink())
    for (int i = 0; i < count; ++i)
      selected += link->IsThumbnailSelected(i) ? 1 : 0;
  CBatchPageProcess& page = sheet.GetProcessPage();
  page.SetOutputFolder(StringOf(Settings(), AppSetting::LastOutputDirectory));
  page.SetSelectedOnly(selected > 1);
  page.SetSelectionLocked(selected == 0);
  const INT_PTR result = sheet.DoModal();
  if (result != IDCANCEL)
    Settings().At(AppSetting::LastOutputDirectory)->SetString(page.GetOutputFolder());
  return result;
}

// The batch wizard with `look` run once its start page is up and its
// buttons set, after which it ends with Cancel.
class CSceneWizard : public CBatchWizardSheet {
public:
  CSceneWizard(UINT startPage, std::function<void(CBatchWizardSheet&)> look)
      : CBatchWizardSheet(nullptr, startPage), look_(std::move(look))
  {
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CBatchWizardSheet::ClassMessageMap(),
                                {MessageEntry(WM_USER + 7, &CSceneWizard::OnLook)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    const BOOL answer = CBatchWizardSheet::OnInitDialog();
    PostMessage(WM_USER + 7);
    return answer;
  }

private:
  LRESULT OnLook(WPARAM, LPARAM)
  {
    Pump();
    if (look_)
      look_(*this);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), TRUE);
    EndDialog(IDCANCEL);
    return 0;
  }

  std::function<void(CBatchWizardSheet&)> look_;
};

struct Scene {
  std::string name;
  UINT startPage;
  // Brings the shown page into the state of the picture.
  std::function<void(CBatchWizardSheet&)> prepare;
};

// The end of a run that wrote one picture of four: the box's text.
inline std::string RunFailuresText()
{
  JobReport report({"beach.jpg", "city at night.jpg", "dunes.jpg", "forest.jpg"});
  report.NoteWritten(0);
  report.NoteFailure(1, false, kErrFileWrite, ENOSPC);
  report.NoteFailure(2, false, kErrFileCreate, EACCES);
  report.NoteFailure(3, true, kErrFileOpen, ENOENT);
  return DescribeJobReport(report);
}

// The folder the process scenes show as typed.
inline const char* kSceneFolder = "/home/quillix/Pictures/Web Gallery";

// 220 pictures as a camera names them.
inline std::vector<std::string> CameraNames()
{
  std::vector<std::string> names;
  for (int i = 1; i <= 220; ++i)
    names.push_back("IMG_" + std::to_string(1000 + i) + ".jpg");
  return names;
}

// The end of a run of 220 pictures into a folder on a read-only mount: the
// first refusal stopped it.
inline std::string RunStoppedText()
{
  InjectedFileFaults readOnly(kSceneFolder);
  readOnly.createError = EROFS;
  JobReport report(CameraNames());
  report.StopWhenTheFolderRefuses(kSceneFolder);
  report.NoteFailure(0, false, kErrFileCreate, EROFS);
  return DescribeJobReport(report);
}

// The end of a run of 220 pictures onto a disk that filled after four: the
// fifth found no room, and none was left for another.
inline std::string RunOutOfRoomText()
{
  InjectedFileFaults full(kSceneFolder);
  full.FillAfter(0);
  JobReport report(CameraNames());
  report.StopWhenTheFolderRefuses(kSceneFolder);
  for (std::size_t i = 0; i < 4; ++i)
    report.NoteWritten(i);
  report.NoteFailure(4, false, kErrFileWrite, ENOSPC);
  return DescribeJobReport(report);
}

// The user aborted the run after its twelfth picture was written.
inline std::string RunAbortedText()
{
  JobReport report(CameraNames());
  for (std::size_t i = 0; i < 12; ++i)
    report.NoteWritten(i);
  report.NoteEnded(0, report.GetJobCount(), false);
  return DescribeAbortedJobReport(report);
}

inline std::vector<Scene> Scenes()
{
  return {
      {"batch-output", 1, [](CBatchWizardSheet&) {}},
      {"batch-process", 2, [](CBatchWizardSheet&) {}},
      {"batch-process-running", 2,
       [](CBatchWizardSheet& sheet) {
         CBatchPageProcess& page = sheet.GetProcessPage();
         page.SetRunningState();
         page.OnProgress(40);
         Pump();
       }},
  };
}

// The model's values of every scene: JPEG output, "Overwrite Existing" off,
// the folder typed, two images of three selected.
inline void SetSceneSettings()
{
  SetOf("SaveCommand").At(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
  Settings().At(AppSetting::OverwriteExisting)->SetBool(false, true);
}

// Runs the scene's wizard; `look` sees the page in the scene's state. A
// running scene is returned to idle before the wizard ends.
inline void RunScene(const Scene& scene, const std::function<void(CBatchWizardSheet&)>& look)
{
  SetSceneSettings();
  CSceneWizard wizard(scene.startPage, [&](CBatchWizardSheet& sheet) {
    scene.prepare(sheet);
    win::InjectMouseMove({5000, 5000});
    Pump();
    look(sheet);
    if (sheet.GetProcessPage().IsRunning()) {
      sheet.GetProcessPage().SetIdleState(false);
      Pump();
    }
  });
  CBatchPageProcess& page = wizard.GetProcessPage();
  page.SetOutputFolder(kSceneFolder);
  page.SetSelectedOnly(true);
  wizard.DoModal();
}

} // namespace batch_wizard_scene
