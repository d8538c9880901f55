// The main dialog's machinery that runs without a command of its own: the
// live preview of the current image, the start-up sequence, the state of
// the commands and the status line, and the routing of keys and the wheel.
#include "ui/MainDlg.h"

#include "commands/FlattenCommand.h"
#include "commands/JobRunner.h"
#include "commands/LoadCommand.h"
#include "commands/RotateCommand.h"
#include "model/ApplicationModel.h"
#include "model/CannotSaveBox.h"
#include "model/JobReportText.h"
#include "model/MessageText.h"
#include "model/SettingsSets.h"
#include "model/SettledRotation.h"
#include "model/StyleFiles.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/CmdUI.h"
#include "platform/afx/PropertySheet.h"
#include "platform/afx/View.h"
#include "platform/base/Waits.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "resources/ResourceIds.h"
#include "ui/NameFitting.h"
#include "ui/PreviewWnd.h"
#include "ui/StartupWizard.h"
#include "ui/ThumbnailView.h"
#include "ui/toolkit/HoverHelp.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include <strings.h>

namespace {

constexpr UINT kPreviewDelay = 50;

int IntSetting(int index)
{
  int value = 0;
  if (const CGenericParameter* parameter = ApplicationModel::Instance().GetApplicationSettings().At(index))
    parameter->GetInt(&value);
  return value;
}

HWND TopLevelOf(HWND window)
{
  while (window && (::GetWindowLong(window, GWL_STYLE) & WS_CHILD)) {
    HWND parent = ::GetParent(window);
    if (!parent)
      break;
    window = parent;
  }
  return window;
}

// The name of the file the latest Save As not ended yet writes.
std::string SavingFileName(const std::vector<std::shared_ptr<JobReport>>& reports)
{
  std::string name;
  for (const std::shared_ptr<JobReport>& report : reports)
    if (!report->HasEnded() && !report->WasLetGo() && !report->GetNames().empty())
      name = report->GetNames().front();
  return name.substr(name.find_last_of('/') + 1);
}

bool IsWizardWindow(HWND window)
{
  CWnd* known = CWnd::FromHandlePermanent(window);
  if (!known || !known->IsKindOf(RUNTIME_CLASS(CPropertySheet)))
    return false;
  return (static_cast<CPropertySheet*>(known)->m_psh.dwFlags & PSH_WIZARD97) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The preview

int CMainDlg::RequestPreviewUpdate(bool deferred)
{
  // Asked for by the user's change: a run in the preview's place gives way
  // as it always has.
  m_previewOwed = false;
  if (!deferred)
    return RefreshPreview();
  m_previewTimer = SetTimer(kPreviewTimer, kPreviewDelay);
  return m_previewTimer ? 0 : -1;
}

int CMainDlg::OnStyleChanged()
{
  ++m_styleEdits;
  RequestPreviewUpdate(false);
  return 0;
}

void CMainDlg::OnTimer(UINT_PTR id)
{
  if (id == kStartupTimer)
    RunStartupSequence();
  else
    RefreshPreview();
}

int CMainDlg::RefreshPreview()
{
  if (m_previewTimer)
    KillTimer(m_previewTimer);
  // The window is ending: nothing new starts.
  if (m_ending)
    return -1;
  if (!m_thumbnailView)
    return -1;
  JobRunner& runner = JobRunner::GetInstance();
  // Made again after a run that took its place: that run is let end first,
  // looked at again at the timer's next tick.
  if (m_previewOwed && runner.IsRunning() && !SaveAsWriting()) {
    m_previewTimer = SetTimer(kPreviewTimer, kPreviewDelay);
    return 0;
  }

  ApplicationModel& model = ApplicationModel::Instance();
  ImageCollection& list = model.GetImageList();
  const int current = m_thumbnailView->GetCurrent();
  // The loader may not have read the file yet: the preview is turned by its
  // camera's orientation all the same, as the thumbnail will be.
  if (current >= 0)
    SettleRotation(list, current);
  std::string path;
  std::string caption;
  int rotation = 0;
  bool inList = false;
  {
    ThumbnailListLock hold(list);
    if (ImageItem* item = current >= 0 ? list.GetItem(current) : nullptr) {
      path = item->path;
      rotation = item->rotation;
      caption = list.GetCaption(current);
      inList = true;
    }
  }
  if (!inList) {
    // A job still running was for an image that has gone: its result is
    // not shown.
    m_previewWanted = false;
    ClearPreviewImage();
    m_failedPhoto = {};
    m_previewFailure.clear();
    if (m_preview)
      m_preview->SetNotice("", "");
    ResetResultLine();
    EnableDlgItem(IDC_SAVE_AS, false);
    EnableDlgItem(IDC_STYLE_BUTTON, false);
    return -1;
  }
  const PreviewPhoto wanted{path, rotation, m_styleEdits};

  // A save still writing is not cancelled for a preview, which is tried
  // again at the timer's next tick. Meanwhile a picture that is no longer
  // this photo's result under this style goes out of sight, and the
  // preview says when it comes.
  CString afterSave;
  afterSave.LoadString(IDS_PREVIEW_AFTER_SAVE);
  if (SaveAsWriting()) {
    if (m_shownPhoto == wanted)
      return 0;
    if (m_preview && (m_preview->GetNoticeName() != caption || m_preview->GetNoticeText() != afterSave.str())) {
      m_previewWanted = false;
      ClearPreviewImage();
      ResetResultLine();
      m_preview->SetNotice(caption, afterSave.str());
      EnableDlgItem(IDC_SAVE_AS, false);
    }
    m_previewTimer = SetTimer(kPreviewTimer, kPreviewDelay);
    return 0;
  }
  m_previewRemade = std::exchange(m_previewOwed, false);
  // They come back with the next finished preview.
  EnableDlgItem(IDC_SAVE_AS, false);
  EnableDlgItem(IDC_STYLE_BUTTON, false);
  if (m_preview && m_preview->GetNoticeText() == afterSave.str())
    m_preview->SetNotice("", "");

  // The worker reads the context's style and the job's own all through the
  // job, so they are changed only once no worker runs. One that outlives
  // the stop, or a stop asked from inside a wait still under way (which
  // decides), gives the refresh another chance at the timer's next tick.
  if (runner.Stop() != 0 && runner.IsRunning()) {
    RequestPreviewUpdate(true);
    return 0;
  }
  // No worker runs now; one that was let go (now or by an earlier stop) may
  // still hold the context and write into its picture: the preview goes on
  // in a context of its own, and the old picture goes once it has ended.
  // A worker let go before it took the lock would take it later: its report
  // tells of it.
  const bool letGo = m_previewReport && m_previewReport->WasLetGo();
  if (letGo || !TryEnterCriticalSection(m_previewContext->lock.get()))
    ReplacePreviewContext();
  else
    LeaveCriticalSection(m_previewContext->lock.get());

  CommandChain chain = model.GetPreviewChain();
  m_previewContext->style = model.GetStyle();
  ProcessingStyle imageStyle;
  if (GenericCommand* load = model.FindCommand("LoadCommand")) {
    ParameterSet& set = imageStyle["LoadCommand"] = load->GetParameters();
    if (CGenericParameter* parameter = set.At(LoadCommand::kLoadFileName))
      parameter->SetString(path);
  }
  if (GenericCommand* rotate = model.FindCommand("RotateCommand")) {
    ParameterSet& set = imageStyle["RotateCommand"] = rotate->GetParameters();
    if (CGenericParameter* parameter = set.At(RotateCommand::kRotationAngle))
      parameter->SetInt(rotation);
  }
  if (m_previewContext->jobs.empty())
    return -1;
  m_previewContext->jobs.front().style = std::move(imageStyle);
  m_previewContext->notifyWindow = m_hWnd;
  // A report of its own for each job: its end is heard of however it ends,
  // with why the photo could not be read when it could not.
  m_previewRequest = wanted;
  m_previewReport = std::make_shared<JobReport>(std::vector<std::string>{caption});
  m_previewContext->report = m_previewReport;
  m_previewWanted = true;
  runner.Run(m_previewContext, chain, false);
  return 0;
}

void CMainDlg::ClearPreviewImage()
{
  if (!m_preview || !m_preview->GetImage())
    return;
  // It goes once nothing may be reading it any more.
  if (HoldsPreviewBack()) {
    m_waitingPreview = WaitingPreview::Clear;
    return;
  }
  Image* shown = m_preview->GetImage();
  m_preview->SetImage(nullptr);
  m_shownPhoto = {};
  if (shown != m_previewContext->image)
    delete shown;
}

LRESULT CMainDlg::OnJobDone(WPARAM, LPARAM)
{
  // No preview runs while a save writes, so the end of a save brings no
  // preview result.
  if (TellSaveAsOutcomes())
    return 0;
  // Another run stopped the preview of the photo still wanted, or let its
  // worker go: the preview is made again once that run has ended, even
  // while a window of the dialog runs it.
  const std::shared_ptr<JobReport>& report = m_previewReport;
  const bool stopped = report && report->HasEnded() && !report->HasRunThrough() &&
                       (!m_previewRemade || JobRunner::GetInstance().IsRunning());
  if (m_previewWanted && report && (report->WasLetGo() || stopped)) {
    m_previewOwed = true;
    m_previewTimer = SetTimer(kPreviewTimer, kPreviewDelay);
  }
  if (HoldsPreviewBack()) {
    m_waitingPreview = WaitingPreview::Result;
    return 0;
  }
  ShowPreviewResult();
  return 0;
}

bool CMainDlg::SaveAsWriting() const
{
  // A worker notes its job's end before it leaves the runner's count: with
  // no worker left, a save not ended by now never will be (its worker could
  // not start, or the runner took no more runs).
  return std::any_of(
             m_saveAsReports.begin(), m_saveAsReports.end(),
             [](const std::shared_ptr<JobReport>& report) { return !report->HasEnded() && !report->WasLetGo(); }) &&
         JobRunner::GetInstance().IsRunning();
}

std::string CMainDlg::SavingLine() const
{
  const std::string name = SavingFileName(m_saveAsReports);
  if (name.empty() || !SaveAsWriting())
    return {};
  return FitNameInLine(::GetDlgItem(m_hWnd, IDC_STATUS_LINE), name,
                       [](const std::string& shown) { return FormatString(IDS_SAVE_AS_FINISHING, {shown}); });
}

bool CMainDlg::TellSaveAsOutcomes()
{
  const bool workersLeft = JobRunner::GetInstance().IsRunning();
  std::vector<std::shared_ptr<JobReport>> ended;
  std::vector<std::string> givenUp;
  for (auto it = m_saveAsReports.begin(); it != m_saveAsReports.end();) {
    // A save the program let go (held where it wrote, or the window's end
    // hurried) wrote nothing: what it would have replaced is still there.
    if ((*it)->WasLetGo()) {
      givenUp.insert(givenUp.end(), (*it)->GetNames().begin(), (*it)->GetNames().end());
      it = m_saveAsReports.erase(it);
      continue;
    }
    // A save no worker is left to end did not write its file.
    if (!workersLeft && !(*it)->HasEnded())
      (*it)->NoteEnded(0, (*it)->GetJobCount(), false);
    if ((*it)->HasEnded()) {
      ended.push_back(std::move(*it));
      it = m_saveAsReports.erase(it);
    } else {
      ++it;
    }
  }
  ReleaseSaveAsPictures();
  // Forgotten before any box is shown: the box's own loop may bring the
  // same news again.
  CString gaveUp;
  gaveUp.LoadString(IDS_SAVE_AS_GIVEN_UP);
  for (const std::string& name : givenUp) {
    // On the road out a box would hold the way out the user took: the
    // terminal the program was started from hears of it instead.
    if (m_ending)
      std::fprintf(stderr, "Quillix: %s\n", CannotSaveText(name, gaveUp.str()).c_str());
    else
      TellCannotSave(name, gaveUp.str());
  }
  for (const std::shared_ptr<JobReport>& report : ended) {
    for (const JobReport::Failure& failure : report->GetFailures())
      TellCannotSave(failure.name, DescribeJobFailure(failure));
  }
  return !ended.empty() || !givenUp.empty();
}

void CMainDlg::ShowPreviewResult()
{
  if (!m_preview || !m_previewWanted || !m_previewContext->image)
    return;
  const std::shared_ptr<JobReport> report = m_previewReport;
  // A job another run cancelled (its picture may be half made, or still the
  // one before), or whose worker did not stop and was let go: whatever
  // another photo left stays out of sight.
  const auto hideOtherPhotos = [this] {
    if (!(m_shownPhoto == m_previewRequest)) {
      ClearPreviewImage();
      ResetResultLine();
    }
    if (!(m_failedPhoto == m_previewRequest))
      m_preview->SetNotice("", "");
  };
  if (report && report->WasLetGo()) {
    hideOtherPhotos();
    return;
  }
  // A newer job than the one that posted this is running, and its own
  // message will bring its result.
  if (report && !report->HasEnded())
    return;
  // The worker holds the lock for its whole job.
  CRITICAL_SECTION* lock = m_previewContext->lock.get();
  if (!TryEnterCriticalSection(lock))
    return;
  if (report) {
    // A preview writes nothing, so its one job is always listed.
    const std::vector<JobReport::Failure> failures = report->GetFailures();
    if (!failures.empty() && failures.front().noted && failures.front().reading) {
      LeaveCriticalSection(lock);
      ImageFileFailure why;
      why.code = failures.front().code;
      why.error = failures.front().error;
      ShowPreviewFailure(failures.front().name, DescribeImageFileFailure(why));
      return;
    }
    if (!report->HasRunThrough()) {
      LeaveCriticalSection(lock);
      hideOtherPhotos();
      return;
    }
  }
  Image* shown = m_preview->GetImage();
  if (!shown) {
    shown = new Image;
    m_preview->SetImage(shown);
  }
  shown->Clear();
  Image& result = *m_previewContext->image;
  bool taken = false;
  try {
    // A full-size result is hundreds of megabytes: the view shares its
    // pixels, which costs neither memory nor time here. The worker's steps
    // never write into pixels another image holds, so the next job leaves
    // them as they are. Memory that is no image's own is copied.
    if (result.HasPixelBlock())
      taken = Succeeded(shown->ShareFrom(result));
    else
      taken =
          Succeeded(shown->CreateLike(result, kViewReadWrite, nullptr)) && Succeeded(CopyImagePixels(*shown, result));
  } catch (const CBException&) {
    taken = false;
  }
  const bool empty = !result.HasPixels();
  if (!taken)
    shown->Clear();
  const FileRead read = m_previewContext->lastRead ? *m_previewContext->lastRead : FileRead{};
  LeaveCriticalSection(lock);
  if (!taken) {
    // Nothing of the result can be shown: a result there was could not be
    // given to the view for want of memory.
    ImageFileFailure why;
    why.code = empty ? 0u : static_cast<std::uint32_t>(kErrOutOfMemory);
    ShowPreviewFailure(report ? report->GetFailures().front().name : std::string(), DescribeImageFileFailure(why));
    return;
  }

  m_preview->SetImage(shown);
  m_shownPhoto = m_previewRequest;
  m_failedPhoto = {};
  m_previewFailure.clear();
  m_preview->SetNotice("", "");
  // The photo was replaced on disk since the list read it: the list's size,
  // the status line and the thumbnail follow the picture just read.
  if (m_thumbnailView && !read.path.empty() && read.path == m_previewRequest.path &&
      ApplicationModel::Instance().GetImageList().FollowFileRead(m_thumbnailView->GetCurrent(), read.path, read.width,
                                                                 read.height,
                                                                 read.examined ? &read.attributes : nullptr)) {
    ForgetStatusLine();
    UpdateStatusLine();
  }
  CString label;
  label.LoadString(IDS_RESULT_SIZE);
  CString text;
  text.Format("%s %dx%d", label.GetString(), shown->GetWidth(), shown->GetHeight());
  SetDlgItemText(IDC_RESULT_SIZE, WithDamageNote(text.GetString(), read.damage).c_str());
  EnableDlgItem(IDC_SAVE_AS, true);
  EnableDlgItem(IDC_MAIL, true);
  EnableDlgItem(IDC_STYLE_BUTTON, true);
}

void CMainDlg::ShowPreviewFailure(const std::string& name, const std::string& why)
{
  ClearPreviewImage();
  m_failedPhoto = m_previewRequest;
  CString format;
  format.LoadString(IDS_PREVIEW_NOT_READ);
  CString text;
  text.Format(format.GetString(), why.c_str());
  m_previewFailure = text.GetString();
  m_preview->SetNotice(name, m_previewFailure);
  ResetResultLine();
  EnableDlgItem(IDC_SAVE_AS, false);
  // The style's pictures are made from the photo's file, not from the
  // preview: the styles can still be looked at.
  EnableDlgItem(IDC_STYLE_BUTTON, true);
}

void CMainDlg::ResetResultLine()
{
  CString text;
  text.LoadString(IDS_RESULT_SIZE);
  SetDlgItemText(IDC_RESULT_SIZE, text);
}

std::string CMainDlg::WhyNoPreviewResult(int index, std::string* name) const
{
  ImageCollection& list = ApplicationModel::Instance().GetImageList();
  PreviewPhoto photo;
  bool inList = false;
  std::string caption;
  {
    ThumbnailListLock hold(list);
    if (ImageItem* item = index >= 0 ? list.GetItem(index) : nullptr) {
      photo = {item->path, item->rotation, m_styleEdits};
      caption = list.GetCaption(index);
      inList = true;
    }
  }
  if (name)
    *name = caption;
  const bool shown = m_preview && Image::HasPixels(m_preview->GetImage()) && !m_shownPhoto.path.empty();
  if (shown && (!inList || m_shownPhoto == photo))
    return {};
  if (inList && !m_previewFailure.empty() && m_failedPhoto == photo)
    return m_previewFailure;
  CString text;
  text.LoadString(IDS_PREVIEW_NOT_MADE);
  return text.GetString();
}

void CMainDlg::ReleasePreviewCache()
{
  if (!m_previewContext)
    return;
  // A preview worker that outlived its stop still uses the cache under the
  // lock; the next preview after it finds its results again.
  CRITICAL_SECTION* lock = m_previewContext->lock.get();
  if (!TryEnterCriticalSection(lock))
    return;
  m_previewContext->cache->clear();
  LeaveCriticalSection(lock);
}

bool CMainDlg::HoldsPreviewBack() const
{
  return !IsWindowEnabled() || m_busy > 0;
}

void CMainDlg::ApplyWaitingPreview()
{
  if (HoldsPreviewBack())
    return;
  const WaitingPreview waiting = m_waitingPreview;
  m_waitingPreview = WaitingPreview::Nothing;
  if (waiting == WaitingPreview::Result)
    ShowPreviewResult();
  else if (waiting == WaitingPreview::Clear)
    ClearPreviewImage();
}

LRESULT CMainDlg::OnEnableMessage(WPARAM wParam, LPARAM)
{
  if (wParam)
    ApplyWaitingPreview();
  return Default();
}

LRESULT CMainDlg::OnItemLoaded(WPARAM wParam, LPARAM lParam)
{
  if (m_thumbnailView && m_thumbnailView->GetSafeHwnd())
    m_thumbnailView->SendMessage(TVM_ITEMLOADED, wParam, lParam);
  return 0;
}

LRESULT CMainDlg::OnThumbnailSelChange(WPARAM wParam, LPARAM)
{
  // Popups relay their own views' changes here too.
  if (m_thumbnailView && wParam == reinterpret_cast<WPARAM>(m_thumbnailView))
    RequestPreviewUpdate(true);
  return 0;
}

// ---------------------------------------------------------------------------
// The start-up sequence

void CMainDlg::RunStartupSequence()
{
  KillTimer(kStartupTimer);
  ApplicationModel& model = ApplicationModel::Instance();
  CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
  // -1 is the loop's answer to WM_QUIT: the program is ending, and no
  // image set is opened for it.
  const INT_PTR result = sheet.DoModal();
  const bool cancelled = result == IDCANCEL || result == -1;

  // In gallery mode the style holds the forced values, not the user's.
  ParameterSet& flatten = model.GetCommandParameters("FlattenCommand");
  if (!m_galleryMode) {
    if (const CGenericParameter* colour = flatten.At(FlattenCommand::kBackgroundColor))
      colour->GetColor(&m_savedBackgroundColor);
    if (const CGenericParameter* transparent = flatten.At(FlattenCommand::kTransparent))
      transparent->GetBool(&m_savedTransparent);
  }

  const int executionMode = IntSetting(static_cast<int>(AppSetting::ExecutionMode));
  if (executionMode == 2)
    SetGalleryMode();
  else if (executionMode == 1)
    SetBatchMode();

  const int imageMode = cancelled ? 3 : IntSetting(static_cast<int>(AppSetting::StartImageMode));
  if (result == -1)
    return;
  if (imageMode == 1) {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ADD_FOLDER, BN_CLICKED), 0);
  } else if (imageMode == 2) {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ADD_FILES, BN_CLICKED), 0);
  } else if (imageMode == 0) {
    const std::string path = ApplicationModel::GetLastOpenedListPath();
    if (ApplicationModel::FileExists(path)) {
      bool failed = false;
      try {
        failed = !Succeeded(model.ReadListingFile(path));
      } catch (const CBException&) {
        failed = true;
      }
      if (failed)
        AfxMessageBox("Error reading the last opened file list");
    }
  }
}

// ---------------------------------------------------------------------------
// The state of the commands

BOOL CMainDlg::ContinueModal()
{
  UINT index = 0;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    CCmdUI ui;
    ui.m_nID = static_cast<UINT>(::GetWindowLong(child, GWL_ID));
    ui.m_nIndex = index++;
    ui.m_pOther = CWnd::FromHandle(child);
    ui.DoUpdate(this, FALSE);
  }
  return CDialog::ContinueModal();
}

void CMainDlg::EnableDlgItem(int id, bool on)
{
  if (HWND control = ::GetDlgItem(m_hWnd, id))
    ::EnableWindow(control, on);
}

bool CMainDlg::HasSelection() const
{
  return m_thumbnailView && !m_thumbnailView->GetSelection().empty();
}

void CMainDlg::OnUpdateGo(CCmdUI* ui)
{
  const bool any = ApplicationModel::Instance().GetImageList().Count() > 0;
  ui->Enable(any);
  EnableDlgItem(IDC_REMOVE_FOLDER, any);
}

void CMainDlg::OnUpdateGalleryGo(CCmdUI* ui)
{
  ui->Enable(ApplicationModel::Instance().GetImageList().Count() > 0);
}

void CMainDlg::OnUpdateRotateCcw(CCmdUI* ui)
{
  ui->Enable(HasSelection());
}

void CMainDlg::OnUpdateRotateCw(CCmdUI* ui)
{
  ui->Enable(HasSelection());
}

void CMainDlg::OnUpdateRemoveFiles(CCmdUI* ui)
{
  if (!m_thumbnailView)
    return;
  const bool selected = HasSelection();
  ui->Enable(selected);
  for (int id : {IDC_ROTATE_CCW, IDC_ROTATE_CW, IDC_MOVE_UP, IDC_MOVE_DOWN, IDC_REMOVE_FILES, IDC_MAIN_ZOOM_OUT,
                 IDC_MAIN_ZOOM_IN, IDC_ZOOM_BOX})
    EnableDlgItem(id, selected);
  EnableDlgItem(IDC_MAIL, selected && !JobRunner::GetInstance().IsRunning());
  UpdateStatusLine();
}

void CMainDlg::OnUpdateSaveAs(CCmdUI*)
{
  // Save As is enabled by a finished preview and disabled by a new
  // request, never here; the entry keeps its menu item from being greyed.
}

void CMainDlg::OnUpdateRemoveAll(CCmdUI* ui)
{
  ThumbnailListModel* list = m_thumbnailView ? m_thumbnailView->GetModel() : nullptr;
  ui->Enable(list && list->Count() > 0);
}

void CMainDlg::OnUpdateSetGalleryNames(CCmdUI* ui)
{
  OnUpdateRemoveAll(ui);
}

void CMainDlg::UpdateStatusLine()
{
  ThumbnailListModel* list = m_thumbnailView ? m_thumbnailView->GetModel() : nullptr;
  if (!list)
    return;
  const int count = list->Count();
  const int selected = static_cast<int>(m_thumbnailView->GetSelection().size());
  const int current = m_thumbnailView->GetCurrent();
  HWND line = ::GetDlgItem(m_hWnd, IDC_STATUS_LINE);
  RECT client{};
  if (line)
    ::GetClientRect(line, &client);
  // A save under way shows itself until it has ended.
  const std::string saving = SaveAsWriting() ? SavingFileName(m_saveAsReports) : std::string();
  const StatusKey key{count, selected, current, static_cast<int>(client.right - client.left), saving};
  const bool inList = static_cast<unsigned>(current) < static_cast<unsigned>(count);
  SIZE size{0, 0};
  if (key == m_statusShown) {
    // A large file takes the loader longer than the line waits: the line is
    // written again once the size has come.
    if (!m_statusSizePending || !inList)
      return;
    size = list->GetImageSize(current);
    if (size.cx == 0 || size.cy == 0)
      return;
  } else if (inList) {
    // Until the loader has read the file the line names it alone; the
    // loader's message brings the pass that adds the size. The window's
    // thread never sleeps here for it.
    size = list->GetImageSize(current);
  }
  m_statusShown = key;
  if (!saving.empty()) {
    // The size is looked for again once the save has ended and the key
    // with it.
    m_statusSizePending = false;
    SetDlgItemText(IDC_STATUS_LINE, SavingLine().c_str());
    return;
  }
  const bool sizeKnown = size.cx != 0 && size.cy != 0;
  m_statusSizePending = inList && !sizeKnown;

  std::string text;
  if (selected > 0) {
    // Until the loader has read the file, the name stands alone: a size of
    // 0 x 0 would be read as the picture's.
    const auto compose = [&](const std::string& name) {
      CString composed;
      if (sizeKnown)
        composed.Format("Files opened: %u   Selected: %u   %s   %u x %u", static_cast<unsigned>(count),
                        static_cast<unsigned>(selected), name.c_str(), static_cast<unsigned>(size.cx),
                        static_cast<unsigned>(size.cy));
      else
        composed.Format("Files opened: %u   Selected: %u   %s", static_cast<unsigned>(count),
                        static_cast<unsigned>(selected), name.c_str());
      return composed.str();
    };
    text = FitNameInLine(line, list->GetCaption(current), compose);
  } else {
    CString counted;
    counted.Format("Files opened: %u", static_cast<unsigned>(count));
    text = counted.str();
  }
  SetDlgItemText(IDC_STATUS_LINE, text.c_str());
}

void CMainDlg::ForgetStatusLine()
{
  m_statusShown = StatusKey{};
}

void CMainDlg::ShowFolderInStatusLine(const char* what, const std::string& folder)
{
  const std::string text = FitNameInLine(::GetDlgItem(m_hWnd, IDC_STATUS_LINE), folder,
                                         [what](const std::string& shown) { return what + shown; });
  SetDlgItemText(IDC_STATUS_LINE, text.c_str());
}

// ---------------------------------------------------------------------------
// Keys and the wheel

BOOL CMainDlg::PreTranslateMessage(MSG* msg)
{
  if (msg->message == WM_MOUSEWHEEL) {
    // The wheel turns the grid or the preview under the mouse, wherever the
    // focus is.
    const POINT at{static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
    HWND under = ::WindowFromPoint(at);
    CWnd* window = under ? CWnd::FromHandlePermanent(under) : nullptr;
    if (window && window->IsKindOf(RUNTIME_CLASS(CView))) {
      ::SendMessage(under, msg->message, msg->wParam, msg->lParam);
      return TRUE;
    }
  }
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    // While a popup of the dialog is active its keys are its own.
    HWND popup = ::GetLastActivePopup(m_hWnd);
    if ((popup == m_hWnd || !::IsWindow(popup)) && m_accelerators &&
        ::TranslateAccelerator(m_hWnd, m_accelerators, msg))
      return TRUE;
  }
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && SaveAsWriting()) {
    // The click that started the save left the focus on its button: Enter
    // there would only open a second Save As behind the first.
    HWND saveAs = ::GetDlgItem(m_hWnd, IDC_SAVE_AS);
    if (saveAs && ::GetFocus() == saveAs)
      return TRUE;
  }
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && ConfirmFocusedField(msg))
    return TRUE;
  if (msg->message == WM_KEYDOWN && msg->wParam != VK_ESCAPE && m_thumbnailView &&
      ::GetFocus() == m_thumbnailView->GetSafeHwnd()) {
    // The grid moves its own current item; Esc still ends the dialog.
    ::SendMessage(m_thumbnailView->GetSafeHwnd(), msg->message, msg->wParam, msg->lParam);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

namespace {

bool IsOfClass(HWND window, const char* wanted)
{
  char name[32] = "";
  return window && ::GetClassName(window, name, sizeof name) > 0 && ::strcasecmp(name, wanted) == 0;
}

} // namespace

bool CMainDlg::ConfirmFocusedField(MSG* msg)
{
  HWND focus = ::GetFocus();
  if (!focus || focus == m_hWnd || !::IsChild(m_hWnd, focus))
    return false;
  // A control that takes Enter itself (an open drop list, an edit of many
  // lines) keeps it, and a focused button is pressed by the dialog.
  const LRESULT code = ::SendMessage(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
  if (code & (DLGC_WANTALLKEYS | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
    return false;
  // Users confirm a typed value with Enter: the field is applied as leaving
  // it applies it, with the focus kept, and the program goes on.
  HWND combo = IsOfClass(focus, "ComboBox") ? focus : nullptr;
  if (!combo && IsOfClass(::GetParent(focus), "ComboBox"))
    combo = ::GetParent(focus);
  if (combo) {
    ::SendMessage(::GetParent(combo), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(combo), CBN_KILLFOCUS),
                  reinterpret_cast<LPARAM>(combo));
    return true;
  }
  if (code & DLGC_HASSETSEL) {
    ::SendMessage(::GetParent(focus), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(focus), EN_KILLFOCUS),
                  reinterpret_cast<LPARAM>(focus));
    return true;
  }
  // Whatever else is focused on an option page is one of its fields too.
  return ::IsChild(m_optionsSheet.GetSafeHwnd(), focus) != FALSE;
}

// ---------------------------------------------------------------------------
// Hover help

void CMainDlg::InstallHoverTipFilter()
{
  // Control ids repeat across dialogs and equal ids of message strings, so
  // a string-table text over a control of some other window would be a
  // message meant for something else. Tips come from the help texts alone,
  // over this dialog (its option pages included) and the wizards.
  HWND self = m_hWnd;
  CHoverHelp::Instance().SetTipFilter([self](HWND control, int, bool htmlText) {
    if (!htmlText)
      return false;
    HWND top = TopLevelOf(control);
    return top == self || IsWizardWindow(top);
  });
}
