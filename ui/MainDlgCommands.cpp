// The main dialog's commands: filling, ordering and turning the image list,
// the batch and gallery wizards, saving and mailing the processed preview,
// help, and the style presets.
#include "ui/MainDlg.h"

#include "commands/FileListUtilities.h"
#include "commands/GenericCommand.h"
#include "commands/GenericParameter.h"
#include "commands/JobRunner.h"
#include "commands/ParameterSet.h"
#include "commands/RotateCommand.h"
#include "commands/SaveCommand.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/JpegFile.h"
#include "model/ApplicationModel.h"
#include "model/CannotSaveBox.h"
#include "model/CurrentPreset.h"
#include "model/ImageItem.h"
#include "model/MessageText.h"
#include "model/OutputFolder.h"
#include "model/PresetCollection.h"
#include "model/SettingsSets.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/FileDialog.h"
#include "platform/afx/MessagePump.h"
#include "platform/afx/WinApp.h"
#include "platform/base/FileUtil.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/base/SystemError.h"
#include "platform/base/Waits.h"
#include "platform/win/HtmlHelp.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "resources/ResourceIds.h"
#include "ui/BatchWizard.h"
#include "ui/FolderBrowser.h"
#include "ui/GenerateSheet.h"
#include "ui/ImageNamesDlg.h"
#include "ui/JpegOptionsDlg.h"
#include "ui/NameFitting.h"
#include "ui/PreviewWnd.h"
#include "ui/SendImagesDlg.h"
#include "ui/StyleFileNotice.h"
#include "ui/ThumbnailPopup.h"
#include "ui/ThumbnailView.h"
#include "ui/toolkit/DesktopOpen.h"
#include "web/WebFunctions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The title of the folder browser of both folder commands.
constexpr const char* kFolderBrowserTitle = "Add Images";
// The style popup's view.
constexpr UINT kStylePopupViewId = 888;
constexpr const char* kStylePopupTitle = "Pick Up a Style";
// The file dialogs' name buffer.
constexpr std::size_t kNameBufferSize = 32768;
// How long a wait for a Save As sleeps at most before it looks again
// whether any worker is left to end it, and whether the save is held.
constexpr DWORD kSaveAsWaitSlice = 200;

ParameterSet& Settings()
{
  return ApplicationModel::Instance().GetApplicationSettings();
}

std::string StringSetting(int id)
{
  std::string value;
  if (const CGenericParameter* parameter = Settings().GetParameter(id))
    parameter->GetString(value);
  return value;
}

void SetStringSetting(int id, const std::string& value)
{
  if (CGenericParameter* parameter = Settings().GetParameter(id))
    parameter->SetString(value);
}

bool BoolSetting(int id)
{
  bool value = false;
  if (const CGenericParameter* parameter = Settings().GetParameter(id))
    parameter->GetBool(&value);
  return value;
}

int IntSetting(int id)
{
  int value = 0;
  if (const CGenericParameter* parameter = Settings().GetParameter(id))
    parameter->GetInt(&value);
  return value;
}

void SetIntSetting(int id, int value)
{
  if (CGenericParameter* parameter = Settings().GetParameter(id))
    parameter->SetInt(value);
}

int IntOf(const ParameterSet* set, int index)
{
  int value = 0;
  if (set)
    if (const CGenericParameter* parameter = set->GetParameter(index))
      parameter->GetInt(&value);
  return value;
}

// The pictures the Save As jobs save, each beside its job's report. A job
// only borrows its picture, so each stays until its job has ended; one let
// go goes to the runner, to be deleted once its worker has ended.
std::vector<std::pair<std::shared_ptr<JobReport>, std::unique_ptr<Image>>>& SaveAsPictures()
{
  static std::vector<std::pair<std::shared_ptr<JobReport>, std::unique_ptr<Image>>> pictures;
  return pictures;
}

} // namespace

// --- Filling and ordering the list ---------------------------------------------

void CMainDlg::AddFolderToList(const std::string& folder, bool recursive)
{
  ImageCollection& list = ApplicationModel::Instance().GetImageList();
  list.SetNotifyWindow(m_thumbnailView ? m_thumbnailView->m_hWnd : nullptr);
  list.AddFolder(folder, recursive, true);
  if (m_thumbnailView)
    m_thumbnailView->RecalcLayout(CThumbnailView::kClientArea);
}

bool CMainDlg::EnsureSelection()
{
  if (!m_thumbnailView)
    return false;
  if (!m_thumbnailView->GetSelection().empty())
    return true;
  if (ApplicationModel::Instance().GetImageList().Count() == 0)
    return false;
  m_thumbnailView->SelectItem(0);
  m_thumbnailView->RedrawItem(0);
  return RequestPreviewUpdate(true) != 0;
}

void CMainDlg::OnAddFolder()
{
  std::string folder = StringSetting(AppSetting::LastOpenedDirectory);
  FolderBrowser browser;
  browser.recursive = BoolSetting(AppSetting::AddDirectoryRecursive);
  if (!browser.Browse(this, folder, kFolderBrowserTitle, 2))
    return;
  {
    CWaitCursor wait;
    AddFolderToList(folder, browser.recursive);
  }
  SetStringSetting(AppSetting::LastOpenedDirectory, folder);
  if (CGenericParameter* recursive = Settings().GetParameter(AppSetting::AddDirectoryRecursive))
    recursive->SetBool(browser.recursive, true);
  EnsureSelection();
}

void CMainDlg::OnAddFiles()
{
  const std::string filter = ApplicationModel::GetImageFileFilter();
  CFileDialog dialog(TRUE, nullptr, nullptr,
                     OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER |
                         OFN_ENABLESIZING,
                     filter.c_str(), this);
  std::vector<char> names(kNameBufferSize, '\0');
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = static_cast<DWORD>(names.size());
  const std::string initial = StringSetting(AppSetting::LastOpenedFileDirectory);
  if (!initial.empty())
    dialog.m_ofn.lpstrInitialDir = initial.c_str();
  if (dialog.DoModal() != IDOK)
    return;
  SetStringSetting(AppSetting::LastOpenedFileDirectory, dialog.GetFolderPath());
  const std::string first = dialog.GetPathName();
  if (first.empty())
    return;

  ImageCollection& list = ApplicationModel::Instance().GetImageList();
  if (dialog.m_ofn.nFileOffset < std::string(names.data()).size()) {
    list.AddFile(first, "", 0);
  } else {
    std::vector<std::string> parts;
    SplitFileList(names.data(), parts);
    if (parts.empty())
      return;
    std::string folder = parts[0];
    // Only "/" separates here: a folder's name may end in a backslash.
    if (folder.empty() || folder.back() != '/')
      folder += '/';
    CWaitCursor wait;
    for (std::size_t i = 1; i < parts.size(); ++i)
      list.AddFile(folder + parts[i], "", 0);
  }
  if (m_thumbnailView)
    m_thumbnailView->RecalcLayout(CThumbnailView::kClientArea);
  list.StartLoader();
  EnsureSelection();
}

void CMainDlg::OnRemoveFolder()
{
  std::string folder = StringSetting(AppSetting::LastOpenedDirectory);
  FolderBrowser browser;
  browser.recursive = BoolSetting(AppSetting::AddDirectoryRecursive);
  if (!browser.Browse(this, folder, kFolderBrowserTitle, 2))
    return;
  bool changed = false;
  {
    CWaitCursor wait;
    changed = ApplicationModel::Instance().GetImageList().RemoveFolder(folder, browser.recursive);
  }
  if (!changed)
    return;
  if (m_thumbnailView) {
    m_thumbnailView->ClearSelection();
    m_thumbnailView->RecalcLayout(CThumbnailView::kClientArea);
    m_thumbnailView->Invalidate(TRUE);
  }
  RequestPreviewUpdate(true);
}

void CMainDlg::OnRemoveFiles()
{
  if (m_thumbnailView)
    m_thumbnailView->RemoveSelected();
}

void CMainDlg::OnRemoveAll()
{
  if (m_thumbnailView)
    m_thumbnailView->RemoveAll();
}

void CMainDlg::OnMoveUp()
{
  if (!m_thumbnailView)
    return;
  m_thumbnailView->MoveSelectedWith([](const std::set<int>& selection, int) {
    const int first = *selection.begin();
    return first > 0 ? first - 1 : -1;
  });
}

void CMainDlg::OnMoveDown()
{
  if (!m_thumbnailView)
    return;
  // In front of the item after the next one: the end of the list when the
  // last selected item is the one before last.
  m_thumbnailView->MoveSelectedWith([](const std::set<int>& selection, int count) {
    const int last = *selection.rbegin();
    return last < count - 1 ? last + 2 : -1;
  });
}

int CMainDlg::RotateSelected(int delta)
{
  ApplicationModel& model = ApplicationModel::Instance();
  GenericCommand* rotate = model.FindCommand("RotateCommand");
  if (m_thumbnailView && rotate) {
    ProcessingStyle style;
    style["RotateCommand"] = rotate->GetParameters();
    if (CGenericParameter* angle = style["RotateCommand"].GetParameter(RotateCommand::kRotationAngle))
      angle->SetInt(delta);
    ImageCollection& list = model.GetImageList();
    JobRunner& runner = JobRunner::GetInstance();
    const std::set<int> selection = m_thumbnailView->GetSelection();
    for (const int i : selection) {
      {
        // The rotation and the picture change together, so the loader,
        // which turns what it publishes by the item's rotation, never sees
        // one without the other.
        ThumbnailListLock hold(list);
        ImageItem* item = list.GetItem(i);
        if (!item)
          continue;
        item->Turn(delta);
        if (Image* picture = list.GetImage(i)) {
          ImageRunRequest request;
          request.image = picture;
          request.chain = {rotate};
          request.first = &style;
          try {
            runner.RunOnImage(&request);
          } catch (const CBException&) {
            // The picture stays as it was; the item's rotation still counts
            // for every job and the next load.
          }
        }
      }
      m_thumbnailView->RedrawItem(i);
    }
  }
  return RequestPreviewUpdate(true);
}

void CMainDlg::OnRotateCcw()
{
  RotateSelected(270);
}

void CMainDlg::OnRotateCw()
{
  RotateSelected(90);
}

// --- Wizards -------------------------------------------------------------------

void CMainDlg::OnGo()
{
  if (ApplicationModel::Instance().GetImageList().Count() == 0)
    return;
  if (!FinishSaveAs())
    return;
  CBatchWizardSheet sheet(IDS_BATCH_PROCESS_WIZARD, this);
  CBatchPageProcess& process = sheet.GetProcessPage();
  process.SetOutputFolder(StringSetting(AppSetting::LastOutputDirectory));
  const std::size_t selected = m_thumbnailView ? m_thumbnailView->GetSelection().size() : 0;
  process.SetSelectedOnly(selected > 1);
  process.SetSelectionLocked(selected == 0);
  if (sheet.DoModal() != IDCANCEL)
    SetStringSetting(AppSetting::LastOutputDirectory, process.GetOutputFolder());
}

void CMainDlg::OnGalleryGo()
{
  if (!FinishSaveAs())
    return;
  RunGalleryWizard();
}

void CMainDlg::OnSetGalleryNames()
{
  int start = m_thumbnailView ? m_thumbnailView->GetCurrent() : 0;
  if (start < 0 || start >= ApplicationModel::Instance().GetImageList().Count())
    start = 0;
  CImageNamesDlg dialog(this);
  dialog.SetStartIndex(start);
  dialog.DoModal();
}

// --- Saving and mailing the preview ---------------------------------------------

void CMainDlg::OnSaveAs()
{
  // Only the current photo's own result is saved, under its name; what
  // stops it is told before anything is asked.
  {
    std::string caption;
    const std::string why = WhyNoPreviewResult(m_thumbnailView ? m_thumbnailView->GetCurrent() : -1, &caption);
    if (!why.empty()) {
      // Without a photo there is nothing to save, and nothing to tell.
      if (!caption.empty())
        TellCannotSave(caption, why);
      return;
    }
  }
  // The preview was made without the pictures of the style that cannot be
  // read; the user decides before choosing a name.
  if (!ConfirmStyleFiles())
    return;
  ApplicationModel& model = ApplicationModel::Instance();
  // The current item can have gone since the last refresh; then no name is
  // proposed.
  std::string suggested;
  if (m_thumbnailView) {
    suggested = model.GetImageList().GetCaption(m_thumbnailView->GetCurrent());
    const std::size_t dot = suggested.rfind('.');
    if (dot != std::string::npos)
      suggested.erase(dot);
  }
  const std::string filter = ApplicationModel::GetSaveAsFilter();
  CFileDialog dialog(FALSE, "jpg", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING,
                     filter.c_str(), this);
  std::vector<char> name(kNameBufferSize, '\0');
  suggested.copy(name.data(), std::min(suggested.size(), name.size() - 1));
  dialog.m_ofn.lpstrFile = name.data();
  dialog.m_ofn.nMaxFile = static_cast<DWORD>(name.size());
  const std::string initial = StringSetting(AppSetting::LastSaveAsFileDirectory);
  if (!initial.empty())
    dialog.m_ofn.lpstrInitialDir = initial.c_str();
  if (dialog.DoModal() != IDOK)
    return;
  SetStringSetting(AppSetting::LastSaveAsFileDirectory, dialog.GetFolderPath());
  const std::string path = dialog.GetPathName();
  if (path.empty())
    return;
  // A place that takes no file at all is told now, before anything is
  // asked or run; what fails later is told when the job ends.
  {
    FileReplacer probe;
    if (const int failure = probe.Begin(path)) {
      TellCannotSave(path, failure);
      return;
    }
  }

  int format = -1;
  switch (dialog.m_ofn.nFilterIndex) {
  case 1:
    format = SaveCommand::kFormatJpeg;
    break;
  case 2:
    format = SaveCommand::kFormatBmp;
    break;
  case 3:
    format = SaveCommand::kFormatPng;
    break;
  case 4:
    format = SaveCommand::kFormatTiff;
    break;
  default:
    break;
  }

  Image* shown = m_preview ? m_preview->GetImage() : nullptr;
  GenericCommand* save = model.FindCommand("SaveCommand");
  if (!Image::HasPixels(shown) || !save)
    return;
  // The job saves a picture of its own, as the preview's may be cleared and
  // refilled by a preview result handled while the job runs. A share of the
  // pixels is enough, since nothing writes into pixels that another picture
  // holds; a copy would cost as much time and memory again as the result,
  // hundreds of megabytes for a large photograph, before the user sees the
  // next window.
  auto picture = std::make_unique<Image>(*shown);
  if (!picture->HasPixels())
    return;

  ProcessingStyle jobStyle;
  ParameterSet& jobSet = jobStyle["SaveCommand"];
  jobSet = save->GetParameters();
  if (CGenericParameter* parameter = jobSet.GetParameter(SaveCommand::kSaveFileName))
    parameter->SetString(path);
  if (CGenericParameter* parameter = jobSet.GetParameter(SaveCommand::kDeleteIterator))
    parameter->SetBool(false, true);
  if (CGenericParameter* parameter = jobSet.GetParameter(SaveCommand::kOutputFormat))
    parameter->SetInt(format);

  ParameterSet* styleSet = model.GetStyle().Find("SaveCommand");
  if (format == SaveCommand::kFormatJpeg) {
    CJpegOptionsDlg options(this);
    options.SetSourceImage(picture.get());
    options.SetQuality(IntOf(styleSet, SaveCommand::kOutputJpegQuality));
    options.SetFormat(IntOf(styleSet, SaveCommand::kJpegFormat));
    if (options.DoModal() != IDOK)
      return;
    for (ParameterSet* set : {styleSet, &jobSet}) {
      if (!set)
        continue;
      if (CGenericParameter* parameter = set->GetParameter(SaveCommand::kOutputJpegQuality))
        parameter->SetInt(options.GetQuality());
      if (CGenericParameter* parameter = set->GetParameter(SaveCommand::kJpegFormat))
        parameter->SetInt(options.GetFormat());
    }
  } else if (format == SaveCommand::kFormatBmp) {
    for (const int index : {SaveCommand::kBmpType, SaveCommand::kBmpCompression})
      if (CGenericParameter* parameter = jobSet.GetParameter(index))
        parameter->SetInt(IntOf(styleSet, index));
  }

  auto context = std::make_shared<ProcessingContext>();
  context->notifyWindow = m_hWnd;
  context->jobs.emplace_back(picture.get(), std::move(jobStyle));
  // The job tells here what became of the file; its end is heard of
  // however it ends.
  context->report = std::make_shared<JobReport>(std::vector<std::string>{path});
  // An earlier save is never cancelled for this one: it is let finish
  // first, the window answering, and its end told.
  if (SaveAsWriting() && !FinishSaveAs())
    return;
  JobRunner& runner = JobRunner::GetInstance();
  // Ends the running job, the preview's: no save runs any more.
  runner.Stop();
  // The stop's wait answers the window: the road out may have been taken
  // in it, and a save started now would only be let go unwritten.
  if (m_ending)
    return;
  TellSaveAsOutcomes();
  SaveAsPictures().emplace_back(context->report, std::move(picture));
  m_saveAsReports.push_back(context->report);
  runner.Run(context, {save}, false);
}

void CMainDlg::ReleaseSaveAsPictures()
{
  auto& pictures = SaveAsPictures();
  for (auto it = pictures.begin(); it != pictures.end();) {
    const JobReport& report = *it->first;
    if (report.WasLetGo()) {
      JobRunner::GetInstance().DeleteWhenIdle(it->second.release());
      it = pictures.erase(it);
    } else if (report.HasEnded() || !JobRunner::GetInstance().HasLiveWorkers()) {
      it = pictures.erase(it);
    } else {
      ++it;
    }
  }
}

class CMainDlg::BusyWindow {
public:
  BusyWindow(CMainDlg& dialog, const std::string& text) : dialog_(dialog)
  {
    ++dialog.m_busy;
    HWND window = dialog.GetSafeHwnd();
    if (!window)
      return;
    status_ = dialog.GetDlgItem(IDC_STATUS_LINE);
    if (status_) {
      status_->GetWindowText(atRest_);
      status_->SetWindowText(text.c_str());
    }
    // Greyed where the user sees it: every control that took commands
    // shows it takes none now. The window itself stays enabled, so that its
    // way out stays live (see the class's header); the focus of a control
    // greyed goes to it, where Esc, Enter and Alt+F4 still reach.
    focus_ = ::GetFocus();
    HWND line = status_ ? status_->GetSafeHwnd() : nullptr;
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (child == line || !::IsWindowEnabled(child))
        continue;
      ::EnableWindow(child, FALSE);
      greyed_.push_back(child);
    }
    if (focus_ && ::IsChild(window, focus_) && ::GetFocus() != window)
      ::SetFocus(window);
    ::UpdateWindow(window);
  }
  ~BusyWindow()
  {
    --dialog_.m_busy;
    HWND window = dialog_.GetSafeHwnd();
    if (!window)
      return;
    for (HWND child : greyed_)
      if (::IsWindow(child))
        ::EnableWindow(child, TRUE);
    if (status_ && ::IsWindow(status_->GetSafeHwnd()))
      status_->SetWindowText(atRest_);
    if (focus_ && ::IsWindow(focus_) && ::IsWindowEnabled(focus_) && ::GetFocus() == window)
      ::SetFocus(focus_);
    dialog_.ApplyWaitingPreview();
  }
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

private:
  CMainDlg& dialog_;
  CWaitCursor cursor_;
  CWnd* status_ = nullptr;
  CString atRest_;
  HWND focus_ = nullptr;
  std::vector<HWND> greyed_;
};

std::shared_ptr<CMainDlg::BusyWindow> CMainDlg::ShowBusy(const std::string& text)
{
  return std::make_shared<BusyWindow>(*this, text);
}

CMainDlg::SaveAsWait CMainDlg::WaitForSaveAs(bool ending)
{
  if (!SaveAsWriting()) {
    TellSaveAsOutcomes();
    return SaveAsWait::Ended;
  }
  std::shared_ptr<BusyWindow> busy = ShowBusy(SavingLine());

  JobRunner& runner = JobRunner::GetInstance();
  const auto over = [&] { return !SaveAsWriting() || (ending && m_hurried) || (!ending && m_endAsked); };
  bool interrupted = false;
  while (!over()) {
    // The save's end is posted to this window and wakes the wait; the
    // slice bounds a wait for a worker that posts nothing.
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kSaveAsWaitSlice, QS_ALLINPUT);
    if (DispatchMessagesUntil(over))
      continue;
    // A quit: before a command, it ends the wait, queued again for the
    // loops outside, which take the road out from there. On the road out
    // it is a second way out, which hurries it; it is queued again at the
    // road's end.
    if (!ending) {
      interrupted = true;
      break;
    }
    MSG quit;
    while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
      if (!m_quitTaken)
        m_quitTaken = static_cast<int>(quit.wParam);
    }
    m_hurried = true;
  }
  busy.reset();
  if (interrupted || (!ending && m_endAsked))
    return SaveAsWait::Interrupted;
  if (SaveAsWriting()) {
    // The road hurried: the saves still writing are let go with whatever
    // else runs, and told to nobody but the program's status.
    m_saveThrownAway = true;
    runner.LetGo();
    TellSaveAsOutcomes();
    return SaveAsWait::LetGo;
  }
  TellSaveAsOutcomes();
  return SaveAsWait::Ended;
}

bool CMainDlg::FinishSaveAs()
{
  if (m_ending)
    return false;
  m_waitingForSaveAs = true;
  const SaveAsWait result = WaitForSaveAs(false);
  m_waitingForSaveAs = false;
  if (const int asked = std::exchange(m_endAsked, 0)) {
    EndWindow(asked);
    return false;
  }
  // The wait may have taken the window's closing.
  return result == SaveAsWait::Ended && !SaveAsWriting() && CDialog::ContinueModal();
}

void CMainDlg::OnMail()
{
  ApplicationModel& model = ApplicationModel::Instance();
  ImageCollection& list = model.GetImageList();
  const std::set<int> selection = m_thumbnailView ? m_thumbnailView->GetSelection() : std::set<int>();
  if (selection.size() != 1) {
    if (!ConfirmStyleFiles())
      return;
    if (list.Count() == 0)
      return;
    if (!FinishSaveAs())
      return;
    CSendImagesDlg dialog(this);
    dialog.DoModal();
    return;
  }

  // The photo mailed: the current item, or the selected one when the
  // current item has gone since the last refresh. Only its own result goes
  // under its name; what stops that is told before anything is asked.
  int photo = m_thumbnailView->GetCurrent();
  if (photo < 0 || photo >= list.Count())
    photo = *selection.begin();
  std::string name;
  if (const std::string why = WhyNoPreviewResult(photo, &name); !why.empty()) {
    CString format;
    format.LoadString(IDS_CANNOT_MAIL);
    CString text;
    text.Format(format.GetString(), name.c_str(), why.c_str());
    AfxMessageBox(text, MB_ICONERROR);
    return;
  }
  if (!ConfirmStyleFiles())
    return;
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos)
    name.erase(dot);
  name += ".jpg";

  // The window answers while the mail tool is given its moment; a second
  // press then would only start a second message.
  static thread_local bool handingOver = false;
  if (handingOver)
    return;
  handingOver = true;
  struct Done {
    ~Done() { handingOver = false; }
  } done;
  // Handing over may take the mail tool's whole wait: the user sees it is
  // under way until the answer.
  CWaitCursor wait;
  CString atRest;
  CWnd* status = GetDlgItem(IDC_STATUS_LINE);
  if (status)
    status->GetWindowText(atRest);
  CString busy;
  busy.LoadString(IDS_MAIL_HANDING_OVER);
  SetDlgItemText(IDC_STATUS_LINE, busy);
  if (status)
    status->UpdateWindow();
  auto handOver = [&] {
    // A send folder of its own, as every mail's: a mail client may still be
    // reading the file of an earlier mail of the same name.
    std::string temp = ApplicationModel::GetTempFolder();
    std::string folder;
    if (PrepareOutputFolder(temp, true, false, false) == kFolderReady) {
      RemoveOldMailFolders(temp, std::time(nullptr));
      folder = MakeMailFolder(temp);
    }
    Image* shown = m_preview ? m_preview->GetImage() : nullptr;
    bool saved = false;
    std::uint32_t code = 0;
    int error = 0;
    if (!folder.empty() && Image::HasPixels(shown)) {
      const JpegOptions options;
      SetLastFileError(0);
      try {
        code = SaveJpegFile(nullptr, (folder + name).c_str(), *shown, &options).GetCode();
      } catch (const CBException& e) {
        code = e.GetCode() != 0 ? e.GetCode() : static_cast<std::uint32_t>(kErrInvalidArgument);
      }
      error = GetLastFileError();
      saved = code == 0;
      if (!saved)
        DeleteFilesSilently(folder.substr(0, folder.size() - 1));
    }
    if (!saved) {
      // The true reason where there is one: a full disk is only one of them.
      std::string reason;
      if (error != 0)
        reason = DescribeFileError(error);
      else if (code == kErrOutOfMemory) {
        CString memory;
        memory.LoadString(IDS_NOT_ENOUGH_MEMORY);
        reason = memory.GetString();
      }
      if (reason.empty()) {
        AfxMessageBox(IDS_CANNOT_SAVE_MAIL_IMAGE, MB_ICONERROR);
      } else {
        CString format;
        format.LoadString(IDS_CANNOT_SAVE_MAIL_IMAGE_BECAUSE);
        CString text;
        text.Format(format.GetString(), reason.c_str());
        AfxMessageBox(text, MB_ICONERROR);
      }
      return;
    }
    try {
      // It tells its own failures.
      const ErrorResult result = SendImagesByMail({folder + name});
      static_cast<void>(result.GetCode());
    } catch (const CBException&) {
    }
  };
  handOver();
  SetDlgItemText(IDC_STATUS_LINE, atRest);
}

// --- Help --------------------------------------------------------------------------

void CMainDlg::OnHelp()
{
  CString file;
  file.LoadString(IDS_HELP_FILE);
  const std::string path = ApplicationModel::GetProgramFolder() + "/" + file.GetString();
  HtmlHelpA(m_hWnd, path.c_str(), HH_DISPLAY_TOPIC, 0);
}

LRESULT CMainDlg::OnCommandHelp(WPARAM, LPARAM)
{
  OnHelp();
  return TRUE;
}

void CMainDlg::OnWeb()
{
  // The program has no site of its own: the button opens its help.
  std::string command;
  OpenUrlOrTell(command, FileUrl(ApplicationModel::GetProgramFolder() + "/help/index.html"), true);
}

// --- Closing ------------------------------------------------------------------------

void CMainDlg::EndWindow(int result)
{
  // A way out taken while a command waits for a Save As: that wait ends
  // first, and its command is not run.
  if (m_waitingForSaveAs && !m_ending) {
    if (!m_endAsked)
      m_endAsked = result;
    return;
  }
  // A second way out taken while the road is under way hurries it.
  if (m_ending) {
    m_hurried = true;
    return;
  }
  m_ending = true;
  KillTimer(kPreviewTimer);
  KillTimer(kStartupTimer);
  ApplicationModel& model = ApplicationModel::Instance();
  JobRunner& runner = JobRunner::GetInstance();

  // Before anything is waited for, whatever runs: whatever ends the process
  // meanwhile (the desktop's kill after its own patience, a third signal)
  // finds the list and the settings kept already.
  RestoreUserBackground();
  model.KeepAtExit();
  // Every save that ended is told, whether or not one still writes.
  WaitForSaveAs(true);
  // What else runs stops together: the loaders are asked now and given
  // their time at the program's end, the jobs theirs here.
  model.AskEverythingToStop();
  runner.Stop(m_hurried ? 0 : JobRunner::kStopPatience);
  ReleaseSaveAsPictures();
  if (m_preview) {
    if (Image* shown = m_preview->GetImage()) {
      m_preview->SetImage(nullptr);
      m_shownPhoto = {};
      if (shown != m_previewContext->image) {
        if (runner.HasLiveWorkers())
          runner.DeleteWhenIdle(shown);
        else
          delete shown;
      }
    }
  }
  if (result == -1)
    return;
  EndDialog(result);
  if (m_quitTaken) {
    // A quit taken by the road that began with a close is for the loops
    // outside: exactly one, whatever came meanwhile.
    MSG quit;
    while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    ::PostQuitMessage(*m_quitTaken);
  }
}

INT_PTR CMainDlg::RunModalLoop()
{
  const INT_PTR result = CDialog::RunModalLoop();
  if (result != -1 || m_ending || !m_hWnd)
    return result;
  MSG quit;
  if (!::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
    return result;
  m_quitTaken = static_cast<int>(quit.wParam);
  EndWindow(-1);
  // Exactly one quit for the loops outside, whatever came meanwhile.
  while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  ::PostQuitMessage(*m_quitTaken);
  return -1;
}

void CMainDlg::OnClose()
{
  EndWindow(IDCANCEL);
}

BOOL CMainDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
  // A menu's, an accelerator's or a button's command; the controls' other
  // notifications still pass.
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (m_busy > 0 && code <= 1 && id != IDOK && id != IDCANCEL)
    return TRUE;
  return CDialog::OnCommand(wParam, lParam);
}

void CMainDlg::OnCancel()
{
  EndWindow(IDCANCEL);
}

// --- Style presets -------------------------------------------------------------

void CMainDlg::OnSaveStyle()
{
  CurrentPreset& preset = CurrentPreset::Instance();
  if (preset.SaveAs(ApplicationModel::Instance().GetStyle()) != 0)
    return;
  m_styleNameDisplay.SetText(preset.GetName().c_str());
  if (CWnd* remove = GetDlgItem(IDC_DELETE_STYLE))
    remove->EnableWindow(TRUE);
}

void CMainDlg::OnDeleteStyle()
{
  const bool allowUndo = GetAsyncKeyState(VK_SHIFT) >= 0;
  if (!CurrentPreset::Instance().Delete(allowUndo))
    return;
  m_styleNameDisplay.SetText("");
  if (CWnd* remove = GetDlgItem(IDC_DELETE_STYLE))
    remove->EnableWindow(FALSE);
}

void CMainDlg::OnStyleButton()
{
  ApplicationModel& model = ApplicationModel::Instance();
  ImageCollection& list = model.GetImageList();
  int current = m_thumbnailView ? m_thumbnailView->GetCurrent() : 0;
  if (current < 0)
    current = 0;
  std::string samplePath;
  int sampleRotation = 0;
  {
    ThumbnailListLock hold(list);
    const ImageItem* item = list.GetItem(current);
    // The item can have gone since the last refresh enabled the button.
    if (!item)
      return;
    samplePath = item->path;
    sampleRotation = item->rotation;
  }
  PresetCollection& presets = model.GetPresetCollection();
  presets.Synchronize(samplePath, sampleRotation, true);

  CRect anchor;
  if (CWnd* button = GetDlgItem(IDC_STYLE_BUTTON))
    button->GetWindowRect(&anchor);
  anchor.InflateRect(5, 5);
  const RECT saved{IntSetting(AppSetting::StylesWndLeft), IntSetting(AppSetting::StylesWndTop),
                   IntSetting(AppSetting::StylesWndRight), IntSetting(AppSetting::StylesWndBottom)};
  CThumbnailPopup* popup =
      CThumbnailPopup::Create(kStylePopupTitle, this, &presets, kStylePopupViewId, anchor, saved, false);
  if (!popup)
    return;
  presets.SetNotifyWindow(popup->m_hWnd);
  popup->MultiSelect = false;
  popup->ShowTexts = true;
  popup->UpdateCellSize();
  const std::string& path = CurrentPreset::Instance().GetPath();
  if (!path.empty()) {
    const int index = presets.FindByPath(path);
    if (index >= 0) {
      popup->SelectItem(index);
      popup->EnsureVisible();
    }
  }
  popup->Show();
}

LRESULT CMainDlg::OnEndPopup(WPARAM, LPARAM lParam)
{
  ApplicationModel& model = ApplicationModel::Instance();
  const int index = static_cast<int>(lParam);
  const std::string path = model.GetPresetCollection().GetPath(index);
  ProcessingStyle& style = model.GetStyle();
  if (CurrentPreset::ReadFile(path, style) != 0)
    return 0;
  CurrentPreset& preset = CurrentPreset::Instance();
  preset.SetPath(path);
  const std::size_t cut = path.rfind('/');
  preset.SetName(cut == std::string::npos ? path : path.substr(cut + 1));
  {
    SettingsStoreBatch batch;
    for (auto& entry : style.GetSets())
      entry.second.SaveToRegistry();
  }
  if (CWnd* remove = GetDlgItem(IDC_DELETE_STYLE))
    remove->EnableWindow(TRUE);
  if (m_thumbnailView && m_thumbnailView->GetSelection().empty() && model.GetImageList().Count() > 0) {
    m_thumbnailView->SelectItem(0);
    m_thumbnailView->RedrawItem(0);
  }
  // Every observer hears of it: the pages show the preset's values, the
  // preview is made again and the name display is cleared, then shown.
  style.NotifyStyleChanged(nullptr);
  m_styleNameDisplay.SetText(preset.GetName().c_str());
  return 0;
}

LRESULT CMainDlg::OnPopupDestroying(WPARAM wParam, LPARAM)
{
  RECT frame{};
  if (!::GetWindowRect(reinterpret_cast<HWND>(wParam), &frame))
    return 0;
  SetIntSetting(AppSetting::StylesWndTop, frame.top);
  SetIntSetting(AppSetting::StylesWndLeft, frame.left);
  SetIntSetting(AppSetting::StylesWndRight, frame.right);
  SetIntSetting(AppSetting::StylesWndBottom, frame.bottom);
  return 0;
}
