#include "FtpUploader/dialogs/UploadFtpDlg.h"

#include "FtpUploader/dialogs/FileExistsDialog.h"
#include "commands/ParameterSet.h"
#include "model/ApplicationModel.h"
#include "model/MessageText.h"
#include "model/SettingsSets.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/WinApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Threads.h"
#include "platform/base/Waits.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/RegisteredMessages.h"
#include "resources/ResourceIds.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

const UINT CUploadFtpDlg::UpdateDataMessage = ::RegisterWindowMessage("CUploadFtpDlg::UpdateDataMessage");
const UINT CUploadFtpDlg::CloseDialogMessage = ::RegisterWindowMessage("CUploadFtpDlg::CloseDialogMessage");
const UINT CUploadFtpDlg::OverwriteActionMessage = ::RegisterWindowMessage("CUploadFtpDlg::OverwriteActionMessage");

namespace {

constexpr int kReplyLines = 20;
constexpr std::size_t kReplyBytes = 2000;
constexpr int kFailedFileLines = 10;
constexpr UINT_PTR kShowTimer = 1;

std::string LoadText(UINT id)
{
  CString text;
  text.LoadString(id);
  return text.str();
}

CGenericParameter* Setting(int id)
{
  ApplicationModel* model = GetApplicationModel();
  return model ? model->GetApplicationSettings().At(id) : nullptr;
}

CString StringSetting(int id)
{
  std::string value;
  if (CGenericParameter* parameter = Setting(id))
    parameter->GetString(value);
  return CString(value);
}

bool HoldsControlCharacter(const CString& text)
{
  for (const char c : text.str())
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return true;
  return false;
}

} // namespace

CUploadFtpDlg::CUploadFtpDlg(CWnd* parent) : CDialog(IDD_UPLOAD_FTP, parent) {}

CUploadFtpDlg::~CUploadFtpDlg()
{
  // A dialog made but never run modally may still hold a finished thread.
  if (m_thread) {
    m_cancel = 1;
    m_abandoned = true;
    WaitForThread();
  }
}

const MessageMap& CUploadFtpDlg::ClassMessageMap()
{
  static const MessageMap map{
      CDialog::ClassMessageMap(),
      {
          BnClickedEntry(IDC_FTP_UPLOAD, &CUploadFtpDlg::OnUpload),
          BnClickedEntry(IDC_FTP_CANCEL_UPLOAD, &CUploadFtpDlg::OnCancelUpload),
          RegisteredMessageEntry(UpdateDataMessage, &CUploadFtpDlg::OnUpdateData),
          RegisteredMessageEntry(CloseDialogMessage, &CUploadFtpDlg::OnCloseDialog),
          RegisteredMessageEntry(OverwriteActionMessage, &CUploadFtpDlg::OnOverwriteAction),
          TimerEntry(&CUploadFtpDlg::OnTimer),
      },
  };
  return map;
}

INT_PTR CUploadFtpDlg::DoModal()
{
  m_abandoned = false;
  const INT_PTR result = CDialog::DoModal();
  // The loop may have ended under a running upload (WM_QUIT): stop it, and
  // keep this object alive until the thread is gone.
  m_abandoned = true;
  m_cancel = 1;
  WaitForThread();
  m_uploading = false;
  return result;
}

void CUploadFtpDlg::WaitForThread()
{
  if (!m_thread)
    return;
  // The thread may be sending to this thread: answer while waiting.
  for (;;) {
    const DWORD woken = ::MsgWaitForMultipleObjects(1, &m_thread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woken != WAIT_OBJECT_0 + 1)
      break;
    MSG msg;
    ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  ::CloseHandle(m_thread);
  m_thread = nullptr;
}

BOOL CUploadFtpDlg::OnInitDialog()
{
  CDialog::OnInitDialog();
  m_reportTo = m_hWnd;
  ResetShownProgress();
  m_serverBox.Init();
  // List mode: the whole typed text is matched against the history.
  m_serverBox.SetMode(kAcListMode);
  LoadSettings();
  UpdateData(FALSE);
  return TRUE;
}

void CUploadFtpDlg::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_FTP_TOTAL_PROGRESS, m_totalProgress);
  DDX_Control(dx, IDC_FTP_FILE_PROGRESS, m_fileProgress);
  DDX_Control(dx, IDC_FTP_SERVER, m_serverBox);
  DDX_Text(dx, IDC_FTP_SERVER, m_server);
  DDX_Text(dx, IDC_FTP_LOGIN, m_login);
  DDX_Text(dx, IDC_FTP_PASSWORD, m_password);
  DDX_Text(dx, IDC_FTP_PATH, m_remotePath);
  DDX_Text(dx, IDC_FTP_STATUS, m_status);
  DDX_Text(dx, IDC_FTP_TOTAL, m_total);
  DDX_Text(dx, IDC_FTP_PORT, m_port);
  DDV_MinMaxInt(dx, m_port, 0, 65535);
}

void CUploadFtpDlg::LoadSettings()
{
  LoadServerHistory(StringSetting(AppSetting::FTPServerAddress));
  if (CGenericParameter* port = Setting(AppSetting::FTPServerPort))
    port->GetInt(&m_port);
  m_login = StringSetting(AppSetting::FTPLogin);
  m_password = StringSetting(AppSetting::FTPPassword);
  m_remotePath = StringSetting(AppSetting::FTPUploadPath);
}

void CUploadFtpDlg::SaveSettings()
{
  if (CGenericParameter* history = Setting(AppSetting::FTPServerAddress))
    history->SetString(BuildServerHistory().str());
  if (CGenericParameter* port = Setting(AppSetting::FTPServerPort))
    port->SetInt(m_port);
  if (CGenericParameter* login = Setting(AppSetting::FTPLogin))
    login->SetString(m_login.str());
  if (CGenericParameter* password = Setting(AppSetting::FTPPassword))
    password->SetString(m_password.str());
  if (CGenericParameter* path = Setting(AppSetting::FTPUploadPath))
    path->SetString(m_remotePath.str());
}

void CUploadFtpDlg::LoadServerHistory(const CString& history)
{
  const std::vector<std::string> servers = ftp::SplitString(history.str(), ';');
  if (!m_serverBox.m_hWnd)
    return;
  m_serverBox.RemoveSearchAll();
  m_serverBox.ResetContent();
  for (const std::string& server : servers) {
    m_serverBox.AddSearchString(server);
    m_serverBox.AddString(server.c_str());
  }
  if (m_serverBox.GetCount() > 0) {
    m_serverBox.SetCurSel(0);
    m_serverBox.GetLBText(0, m_server);
  }
}

CString CUploadFtpDlg::BuildServerHistory() const
{
  // A ';' typed into the server box ends an entry: the server is stored as
  // the entries it makes, with no empty one, and a remembered server equal
  // to one of them is not stored twice.
  const std::vector<std::string> current = ftp::SplitString(m_server.str(), ';');
  std::string history;
  for (const std::string& part : current)
    history += part + ";";
  if (m_serverBox.m_hWnd) {
    const int count = m_serverBox.GetCount();
    for (int i = 0; i < count; ++i) {
      CString entry;
      m_serverBox.GetLBText(i, entry);
      if (!entry.IsEmpty() && !(entry == m_server) &&
          std::find(current.begin(), current.end(), entry.str()) == current.end())
        history += entry.str() + ";";
    }
  }
  return CString(history);
}

bool CUploadFtpDlg::CheckFieldsForControlCharacters()
{
  const struct {
    const CString* value;
    const char* name;
    int id;
  } fields[] = {{&m_server, "Server", IDC_FTP_SERVER},
                {&m_login, "Login", IDC_FTP_LOGIN},
                {&m_password, "Password", IDC_FTP_PASSWORD},
                {&m_remotePath, "Ftp Path", IDC_FTP_PATH}};
  for (const auto& field : fields) {
    if (!HoldsControlCharacter(*field.value))
      continue;
    CString text;
    text.Format(IDS_FIELD_CONTROL_CHARACTER, field.name);
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    if (CWnd* control = GetDlgItem(field.id))
      control->SetFocus();
    return false;
  }
  return true;
}

void CUploadFtpDlg::OnUpload()
{
  if (m_uploading)
    return;
  // The previous thread has handed the dialog back and at most is returning.
  WaitForThread();
  if (!UpdateData(TRUE) || !CheckFieldsForControlCharacters())
    return;
  SaveSettings();

  m_job = Job{};
  m_job.server = m_server.str();
  m_job.port = m_port;
  m_job.login = m_login.str();
  m_job.password = m_password.str();
  m_job.localFolder = m_localFolder.str();
  m_job.remotePath = m_remotePath.str();
  CWinApp* app = AfxGetApp();
  m_job.caption = app && app->m_pszAppName ? app->m_pszAppName : program_invocation_short_name;

  // Done here rather than by the thread, so that a second click or a click on
  // Cancel cannot come between the thread's start and these.
  if (CWnd* upload = GetDlgItem(IDC_FTP_UPLOAD))
    upload->EnableWindow(FALSE);
  FileExistsDialog::ForgetAction();
  m_cancel = 0;
  {
    std::lock_guard<std::mutex> hold(m_progressLock);
    m_published.cancelling = false;
  }
  if (CWnd* cancel = GetDlgItem(IDCANCEL))
    cancel->SetDlgCtrlID(IDC_FTP_CANCEL_UPLOAD);
  m_uploading = true;
  m_thread = ::CreateThread(nullptr, 0, &CUploadFtpDlg::FtpUploadThread, this, 0, nullptr);
  if (!m_thread)
    SetIdleState();
}

void CUploadFtpDlg::OnCancelUpload()
{
  m_cancel = 1;
  // The upload ends only once the server has had its say (or the time for
  // it has passed), which a silent host makes seconds: the user is told at
  // once that the click was taken.
  {
    std::lock_guard<std::mutex> hold(m_progressLock);
    m_published.cancelling = true;
  }
  ShowProgress();
}

void CUploadFtpDlg::OnCancel()
{
  if (m_uploading)
    return;
  CDialog::OnCancel();
}

void CUploadFtpDlg::SetIdleState()
{
  m_uploading = false;
  if (CWnd* upload = GetDlgItem(IDC_FTP_UPLOAD))
    upload->EnableWindow(TRUE);
  if (CWnd* cancel = GetDlgItem(IDC_FTP_CANCEL_UPLOAD))
    cancel->SetDlgCtrlID(IDCANCEL);
}

LRESULT CUploadFtpDlg::OnUpdateData(WPARAM wParam, LPARAM)
{
  switch (wParam) {
  case kProgressChanged: {
    // The first change after a quiet spell shows at once; those that follow
    // it closely wait for the rest of the interval and show together.
    const std::uint64_t now = ClockMilliseconds();
    if (m_shownOnce && now - m_shownAt < kShowInterval) {
      if (!m_showTimerSet) {
        m_showTimerSet = true;
        SetTimer(kShowTimer, static_cast<UINT>(kShowInterval - (now - m_shownAt)), nullptr);
      }
    } else {
      ShowProgress();
    }
    break;
  }
  case kUploadEnded:
    ShowProgress();
    LoadSettings();
    SetIdleState();
    UpdateData(FALSE);
    break;
  case kShowProgressNow:
    ShowProgress();
    break;
  default:
    break;
  }
  return 0;
}

void CUploadFtpDlg::OnTimer(UINT_PTR id)
{
  if (id == kShowTimer)
    ShowProgress();
}

void CUploadFtpDlg::ResetShownProgress()
{
  {
    std::lock_guard<std::mutex> hold(m_progressLock);
    m_published = Progress{};
    m_wakePending = false;
  }
  m_shownFileRange = m_shownTotalRange = -1;
  m_shownFilePosition = m_shownTotalPosition = -1;
  m_shownOnce = false;
  m_showTimerSet = false;
}

void CUploadFtpDlg::ShowProgress()
{
  if (m_showTimerSet) {
    KillTimer(kShowTimer);
    m_showTimerSet = false;
  }
  const Progress& progress = m_taken;
  {
    std::lock_guard<std::mutex> hold(m_progressLock);
    m_taken = m_published;
    // A report from here on posts a wake of its own.
    m_wakePending = false;
  }
  m_shownOnce = true;
  m_shownAt = ClockMilliseconds();

  const CString status(progress.cancelling ? LoadText(IDS_FTP_CANCELLING)
                       : progress.awaitingEarlier
                           ? AwaitingEarlierText(progress.fileName, progress.waitedSeconds, progress.patienceSeconds)
                       : progress.awaitingServer
                           ? AwaitingServerText(progress.fileName, progress.waitedSeconds, progress.patienceSeconds)
                       : progress.sendingFile
                           ? FormatString(IDS_FTP_UPLOADING, {progress.fileName, progress.fileSent, progress.fileSize})
                           : progress.status);
  if (!(status == m_status)) {
    m_status = status;
    SetDlgItemText(IDC_FTP_STATUS, m_status);
  }
  std::string totalLine;
  switch (progress.totalLine) {
  case Progress::TotalLine::kNone:
    break;
  case Progress::TotalLine::kStart:
    totalLine = "(0 out of " + std::to_string(progress.totalBytes) + "):";
    break;
  case Progress::TotalLine::kSent:
    totalLine = "Total progress (" + std::to_string(progress.totalSent) + " out of " +
                std::to_string(progress.totalBytes) + "):";
    break;
  }
  const CString total(totalLine);
  if (!(total == m_total)) {
    m_total = total;
    SetDlgItemText(IDC_FTP_TOTAL, m_total);
  }

  const struct {
    CProgressCtrl& bar;
    int range;
    int position;
    int& shownRange;
    int& shownPosition;
  } bars[] = {{m_fileProgress, progress.fileRange, progress.filePosition, m_shownFileRange, m_shownFilePosition},
              {m_totalProgress, progress.totalRange, progress.totalPosition, m_shownTotalRange, m_shownTotalPosition}};
  for (const auto& bar : bars) {
    if (bar.range >= 0 && bar.range != bar.shownRange) {
      bar.bar.SetRange32(0, bar.range);
      bar.shownRange = bar.range;
      // The new range may have moved the position.
      bar.shownPosition = -1;
    }
    if (bar.position != bar.shownPosition) {
      bar.bar.SetPos(bar.position);
      bar.shownPosition = bar.position;
    }
  }
}

LRESULT CUploadFtpDlg::OnCloseDialog(WPARAM, LPARAM)
{
  // The values were saved when the upload started; a port typed since then
  // must not keep the dialog open.
  EndDialog(IDOK);
  return 0;
}

LRESULT CUploadFtpDlg::OnOverwriteAction(WPARAM, LPARAM lParam)
{
  // The question is about the file the dialog names.
  ShowProgress();
  FileExistsDialog question(this);
  question.SetFileName(CString(reinterpret_cast<const char*>(lParam)));
  if (question.DoModal() == IDOK)
    return question.GetAction();
  return ftp::UploadProgressSink::kCancel;
}

// --- The upload thread ---

DWORD CUploadFtpDlg::FtpUploadThread(LPVOID dialog)
{
  static_cast<CUploadFtpDlg*>(dialog)->RunUpload();
  return 0;
}

void CUploadFtpDlg::RunUpload()
{
  auto uploader = std::make_unique<ftp::GalleryUploader>();
  uploader->SetHost(m_job.server);
  uploader->SetPort(m_job.port);
  uploader->SetLogin(m_job.login);
  uploader->SetPassword(m_job.password);
  uploader->SetLocalFolder(m_job.localFolder);
  uploader->SetRemotePath(m_job.remotePath);
  uploader->SetProgressSink(this);

  bool succeeded = false;
  std::unique_ptr<ftp::CFtpException> failure;
  Undone undone;
  std::optional<ftp::GalleryUploader::FailedFile> refusedLastStep;
  try {
    uploader->Upload();
    succeeded = true;
    refusedLastStep = uploader->RefusedLastStep();
  } catch (const ftp::CFtpException& error) {
    failure = std::make_unique<ftp::CFtpException>(error);
    undone.timeoutSeconds = uploader->GetTimeout();
    undone.logonSocketError = uploader->LogonSocketError();
    if (error.Code() == ftp::CFtpException::kFilesNotUploaded) {
      undone.failed = uploader->FailedFiles();
      undone.notSent = uploader->NotSentCount();
      undone.files = uploader->FileCount();
      undone.untried = uploader->UntriedCount();
    }
  } catch (const std::exception&) {
    // Nothing sensible to show; the dialog goes back to idle all the same.
  }
  // Its QUIT is sent before anything is shown, so once the dialog is handed
  // back this thread only returns.
  uploader.reset();

  if (succeeded) {
    if (!m_abandoned) {
      // The box tells of the whole gallery sent: the dialog behind it says so
      // too, though files skipped or resumed sent fewer bytes than it holds.
      Publish([&](Progress& p) {
        p.sendingFile = false;
        p.awaitingServer = false;
        p.awaitingEarlier = false;
        // A cancel that came too late changed nothing.
        p.cancelling = false;
        p.totalLine = Progress::TotalLine::kSent;
        p.totalSent = m_totalBytes;
        p.totalPosition = BarValue(m_totalBytes, m_totalShift);
      });
      SendUpdate(kShowProgressNow);
      ::MessageBox(m_reportTo, UploadDoneText(refusedLastStep).c_str(), m_job.caption.c_str(), MB_OK);
    }
    ::PostMessage(m_reportTo, CloseDialogMessage, 0, 0);
    return;
  }
  if (failure && !m_abandoned)
    ShowUploadError(*failure, undone);
  ResetProgress();
}

void CUploadFtpDlg::ShowUploadError(const ftp::CFtpException& error, const Undone& undone)
{
  std::string text;
  switch (error.Code()) {
  case ftp::CFtpException::kLogonFailed:
    text = LoadText(IDS_FTP_CANNOT_CONNECT);
    if (undone.logonSocketError != 0) {
      text += "\n" + WithCapital(SocketErrorWords(undone.logonSocketError, undone.timeoutSeconds)) + ".";
    }
    break;
  case ftp::CFtpException::kLogonCommandRejected:
    text = LoadText(IDS_FTP_LOGON_ERROR) + CutReply(error.Reply().Value());
    break;
  case ftp::CFtpException::kNegativeReply:
    text = LoadText(IDS_FTP_ERROR_REPLY) + CutReply(error.Reply().Value());
    break;
  case ftp::CFtpException::kFilesNotUploaded: {
    text = FilesNotUploadedText(undone.failed, undone.notSent, undone.files, m_job.localFolder, undone.timeoutSeconds,
                                undone.untried);
    break;
  }
  default:
    return;
  }
  ::MessageBox(m_reportTo, text.c_str(), m_job.caption.c_str(), MB_OK);
}

std::string CUploadFtpDlg::FilesNotUploadedText(const std::vector<ftp::GalleryUploader::FailedFile>& failed,
                                                std::int64_t notSent, std::int64_t files,
                                                const std::string& localFolder, int timeoutSeconds,
                                                std::int64_t untried)
{
  // With every file on the server, a count of none not uploaded would read
  // as a success: what failed is then told on its own.
  std::string text =
      notSent > 0 ? FormatString(IDS_FILES_NOT_UPLOADED, {notSent, files}) : LoadText(IDS_UPLOAD_NOT_COMPLETE);
  std::string folder = localFolder;
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  // A folder's line explains many files at once: the folders go first, so
  // no run of files pushes them out of the box.
  using Kind = ftp::GalleryUploader::FailedFile::Kind;
  std::vector<const ftp::GalleryUploader::FailedFile*> lines;
  for (const auto& file : failed)
    if (file.kind != Kind::kFile)
      lines.push_back(&file);
  for (const auto& file : failed)
    if (file.kind == Kind::kFile)
      lines.push_back(&file);
  const std::size_t shown = std::min(lines.size(), static_cast<std::size_t>(kFailedFileLines));
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& file = *lines[i];
    std::string line;
    if (file.kind == Kind::kFile) {
      std::string path = file.localPath;
      if (path.compare(0, folder.size(), folder) == 0)
        path.erase(0, folder.size());
      line = path + ": " + FailureText(file, timeoutSeconds);
    } else {
      // A folder's line names the folder itself.
      line = WithCapital(FailureText(file, timeoutSeconds));
    }
    text += "\n" + CutReply(line);
  }
  // Files never tried once the walk had ended have no line of their own;
  // after a named file they are counted with the lines left out.
  const bool fileNamed =
      std::any_of(lines.begin(), lines.end(), [](const auto* file) { return file->kind == Kind::kFile; });
  const std::int64_t hidden = static_cast<std::int64_t>(lines.size() - shown);
  const std::int64_t more = hidden + (fileNamed ? std::max<std::int64_t>(untried, 0) : 0);
  if (more > 0) {
    const bool onlyFiles = hidden == 0 || lines[shown]->kind == Kind::kFile;
    text += "\n" + (!onlyFiles  ? FormatString(IDS_AND_MORE_FOLDERS_AND_FILES, {more})
                    : more == 1 ? LoadText(IDS_AND_ONE_MORE_FILE)
                                : FormatString(IDS_AND_MORE_FILES, {more}));
  }
  return text;
}

namespace {

// The first line of an outside text.
std::string FirstLine(const std::string& text)
{
  return text.substr(0, text.find_first_of("\r\n"));
}

// A step refused for a folder: the step and the folder, then the server's or
// the system's words.
std::string FolderStepText(UINT step, const ftp::GalleryUploader::FailedFile& file)
{
  std::string text = FormatString(step, {file.folder});
  const std::string reason = FirstLine(file.reason.Value());
  if (!reason.empty())
    text += ": " + reason;
  if (text.back() != '.')
    text += '.';
  return text;
}

} // namespace

std::string CUploadFtpDlg::UploadDoneText(const std::optional<ftp::GalleryUploader::FailedFile>& refusedLastStep)
{
  std::string text = LoadText(IDS_UPLOAD_DONE);
  if (refusedLastStep)
    text += "\n" + CutReply(FolderStepText(IDS_FTP_LAST_STEP_REFUSED, *refusedLastStep));
  return text;
}

namespace {

// A wait's status line: without figures (`plain`) until its bound is known,
// then the seconds waited and the bound.
std::string WaitText(UINT plain, UINT seconds, UINT minutes, const std::string& name, int waitedSeconds,
                     int boundSeconds)
{
  if (boundSeconds <= 0)
    return FormatString(plain, {name});
  // Minutes read better once the bound runs to a few of them.
  if (boundSeconds >= 120)
    return FormatString(minutes, {name, waitedSeconds, (boundSeconds + 59) / 60});
  return FormatString(seconds, {name, waitedSeconds, boundSeconds});
}

} // namespace

std::string CUploadFtpDlg::AwaitingServerText(const std::string& name, int waitedSeconds, int patienceSeconds)
{
  return WaitText(IDS_FTP_AWAITING_SERVER, IDS_FTP_AWAITING_SERVER_SECONDS, IDS_FTP_AWAITING_SERVER_MINUTES, name,
                  waitedSeconds, patienceSeconds);
}

std::string CUploadFtpDlg::AwaitingEarlierText(const std::string& name, int waitedSeconds, int boundSeconds)
{
  return WaitText(IDS_FTP_AWAITING_EARLIER, IDS_FTP_AWAITING_EARLIER_SECONDS, IDS_FTP_AWAITING_EARLIER_MINUTES, name,
                  waitedSeconds, boundSeconds);
}

std::string CUploadFtpDlg::SocketErrorWords(int code, int timeoutSeconds)
{
  switch (code) {
  case net::kErrorTimedOut:
    return FormatString(IDS_FTP_NO_ANSWER, {timeoutSeconds});
  case net::kErrorConnectionReset:
    return LoadText(IDS_FTP_CONNECTION_CLOSED);
  case net::kErrorConnectionRefused:
    return LoadText(IDS_FTP_CONNECTION_REFUSED);
  default:
    return net::SocketErrorText(code);
  }
}

std::string CUploadFtpDlg::FailureText(const ftp::GalleryUploader::FailedFile& file, int timeoutSeconds)
{
  using Step = ftp::FTPClient::TransferFailure::Step;
  using Kind = ftp::GalleryUploader::FailedFile::Kind;
  const ftp::FTPClient::TransferFailure& transfer = file.transfer;
  UINT folderStep = 0;
  switch (file.kind) {
  case Kind::kFolderNotMade:
    folderStep = IDS_FTP_FOLDER_NOT_MADE;
    break;
  case Kind::kFolderNotOpened:
    folderStep = IDS_FTP_FOLDER_NOT_OPENED;
    break;
  case Kind::kFolderNotLeft:
    folderStep = IDS_FTP_FOLDER_NOT_LEFT;
    break;
  case Kind::kLocalFolder:
    folderStep = IDS_FTP_LOCAL_FOLDER_UNREAD;
    break;
  case Kind::kLostAfterLastFile:
    return LoadText(IDS_FTP_LOST_AFTER_LAST_FILE) + ".";
  case Kind::kFile:
  case Kind::kConnectionLost:
    break;
  }
  if (folderStep != 0)
    return FolderStepText(folderStep, file);
  if (transfer.step == Step::kAwaitingServer) {
    // The link did its part; what the server made of it is not known.
    return FormatString(IDS_FTP_SERVER_STILL_TAKING, {transfer.waitedSeconds});
  }
  if (transfer.step == Step::kLargerCopy)
    return FormatString(IDS_FTP_COPY_LARGER, {transfer.sizeOnServer, transfer.sizeHere});
  if (transfer.step == Step::kEarlierTransfer)
    return FormatString(IDS_FTP_EARLIER_STILL_WRITING, {transfer.waitedSeconds});
  if (transfer.step == Step::kChecking) {
    // A shorter copy takes the rest; a longer one is sent again whole.
    return FormatString(IDS_FTP_SIZE_DIFFERS, {transfer.sizeOnServer, transfer.sizeHere}) + " " +
           LoadText(transfer.sizeOnServer < transfer.sizeHere ? IDS_FTP_PARTLY_WRITTEN
                                                              : IDS_FTP_SENDING_AGAIN_REPLACES);
  }
  // The cause: the server's refusal, the socket's failure, the closed
  // connection, in that order of what tells most. A preliminary reply is
  // never one: a transfer the server started and did not finish failed for
  // what came after it.
  std::string cause;
  if (transfer.reply) {
    cause = FormatString(IDS_FTP_SERVER_ANSWERED, {FirstLine(transfer.reply->Value())});
  } else if (transfer.socketError != 0) {
    // A server whose side was full, or that had the whole file, was given
    // longer than the time-out.
    const int waited = transfer.waitedSeconds > 0 ? transfer.waitedSeconds : timeoutSeconds;
    cause = SocketErrorWords(transfer.socketError, waited);
  } else if (transfer.fileError != 0) {
    cause = ftp::SystemErrorText(transfer.fileError);
  } else if (transfer.connectionClosed) {
    cause = LoadText(IDS_FTP_CONNECTION_CLOSED);
  } else if (!transfer.note.empty()) {
    cause = transfer.note;
  } else if (transfer.step == Step::kNone && !file.reason.IsPositivePreliminary() &&
             !file.reason.IsPositiveCompletion() && !file.reason.IsPositiveIntermediate()) {
    // Not a transfer: a name that cannot be sent, a folder that cannot be
    // read, a folder the server refused.
    cause = FirstLine(file.reason.Value());
  } else {
    cause = LoadText(IDS_FTP_TRANSFER_INCOMPLETE);
  }
  UINT step = 0;
  switch (transfer.step) {
  case Step::kLocalFile:
    step = IDS_FTP_STEP_LOCAL_FILE;
    break;
  case Step::kStarting:
    step = IDS_FTP_STEP_STARTING;
    break;
  case Step::kSending:
    step = IDS_FTP_STEP_SENDING;
    break;
  case Step::kConfirming:
    step = IDS_FTP_STEP_CONFIRMING;
    break;
  case Step::kAwaitingServer:
  case Step::kChecking:
  case Step::kLargerCopy:
  case Step::kEarlierTransfer:
  case Step::kNone:
    break;
  }
  std::string text = cause;
  if (step != 0) {
    // The step goes on the cause's sentence.
    if (!text.empty() && text.back() == '.')
      text.pop_back();
    text += " " + LoadText(step);
  }
  if (text.empty() || text.back() != '.')
    text += '.';
  if (file.partlyWritten)
    text += " " + LoadText(IDS_FTP_PARTLY_WRITTEN);
  return text;
}

void CUploadFtpDlg::ResetProgress()
{
  m_fileSent = m_totalSent = 0;
  {
    // The hand-back below shows this; no wake is needed.
    std::lock_guard<std::mutex> hold(m_progressLock);
    m_published.status.clear();
    m_published.sendingFile = false;
    m_published.awaitingServer = false;
    m_published.awaitingEarlier = false;
    m_published.cancelling = false;
    m_published.fileName.clear();
    m_published.totalLine = Progress::TotalLine::kNone;
    m_published.filePosition = m_published.totalPosition = 0;
  }
  SendUpdate(kUploadEnded);
}

void CUploadFtpDlg::SendUpdate(UpdateKind kind)
{
  ::SendMessage(m_reportTo, UpdateDataMessage, kind, 0);
}

template <class Change> void CUploadFtpDlg::Publish(Change&& change)
{
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(m_progressLock);
    change(m_published);
    wake = !m_wakePending;
    m_wakePending = true;
  }
  if (wake)
    ::PostMessage(m_reportTo, UpdateDataMessage, kProgressChanged, 0);
}

int CUploadFtpDlg::ShiftFor(std::int64_t range)
{
  int shift = 0;
  while (range > INT_MAX) {
    range >>= 1;
    ++shift;
  }
  return shift;
}

int CUploadFtpDlg::BarValue(std::int64_t value, int shift)
{
  if (value < 0)
    return 0;
  value >>= shift;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

void CUploadFtpDlg::SetTotal(std::int64_t total)
{
  m_totalBytes = total;
  m_totalSent = 0;
  m_totalShift = ShiftFor(total);
  Publish([&](Progress& p) {
    p.totalLine = Progress::TotalLine::kStart;
    p.totalBytes = total;
    p.totalSent = 0;
    p.totalRange = BarValue(total, m_totalShift);
    p.totalPosition = 0;
  });
}

void CUploadFtpDlg::OnFileStart(const std::string& name, std::int64_t size)
{
  m_fileSent = 0;
  m_fileShift = ShiftFor(size);
  Publish([&](Progress& p) {
    p.sendingFile = true;
    p.awaitingServer = false;
    p.awaitingEarlier = false;
    p.fileName = name;
    p.fileSize = size;
    p.fileSent = 0;
    p.fileRange = BarValue(size, m_fileShift);
    p.filePosition = 0;
  });
}

void CUploadFtpDlg::OnFileProgress(std::int64_t sent)
{
  if (m_cancel)
    throw ftp::CFtpException(ftp::CFtpException::kCancelled);
  const bool moved = sent != m_fileSent;
  m_totalSent += sent - m_fileSent;
  m_fileSent = sent;
  Publish([&](Progress& p) {
    // Bytes moving again end a wait for an earlier transfer.
    if (moved)
      p.awaitingEarlier = false;
    p.fileSent = sent;
    // While it waits, the bar shows the server's copy.
    if (!p.awaitingEarlier)
      p.filePosition = BarValue(sent, m_fileShift);
    p.totalLine = Progress::TotalLine::kSent;
    p.totalSent = m_totalSent;
    p.totalPosition = BarValue(m_totalSent, m_totalShift);
  });
}

void CUploadFtpDlg::OnFileAwaitingServer(const std::string&)
{
  Publish([&](Progress& p) {
    p.awaitingServer = true;
    p.waitedSeconds = 0;
    p.patienceSeconds = 0;
  });
}

void CUploadFtpDlg::OnFileWaitSeconds(int waitedSeconds, int patienceSeconds)
{
  // The figures move once a second; the wait tells them ten times as often.
  {
    std::lock_guard<std::mutex> hold(m_progressLock);
    if (m_published.waitedSeconds == waitedSeconds && m_published.patienceSeconds == patienceSeconds)
      return;
  }
  Publish([&](Progress& p) {
    p.waitedSeconds = waitedSeconds;
    p.patienceSeconds = patienceSeconds;
  });
}

void CUploadFtpDlg::OnFileAwaitingEarlierTransfer(const std::string&, std::int64_t copyBytes)
{
  Publish([&](Progress& p) {
    if (!p.awaitingEarlier) {
      p.awaitingEarlier = true;
      p.waitedSeconds = 0;
      p.patienceSeconds = 0;
    }
    p.filePosition = BarValue(copyBytes, m_fileShift);
  });
}

void CUploadFtpDlg::OnFileEarlierTransferEnded(const std::string&)
{
  Publish([&](Progress& p) {
    p.awaitingEarlier = false;
    p.filePosition = BarValue(m_fileSent, m_fileShift);
  });
}

void CUploadFtpDlg::OnFileDone(const std::string&) {}

void CUploadFtpDlg::OnStateChange(int state)
{
  std::string status;
  switch (state) {
  case 0:
    status = LoadText(IDS_FTP_DISCONNECTED);
    break;
  case 1:
    status = LoadText(IDS_FTP_CONNECTING);
    break;
  case 2:
    status = FormatString(IDS_FTP_LOGGING_IN, {m_job.login});
    break;
  default:
    break;
  }
  if (state < 0 || state > 2)
    return;
  Publish([&](Progress& p) {
    p.status = std::move(status);
    p.sendingFile = false;
    p.awaitingServer = false;
    p.awaitingEarlier = false;
  });
}

int CUploadFtpDlg::AskFileExists(const std::string& name)
{
  const LRESULT answer = ::SendMessage(m_reportTo, OverwriteActionMessage, 0, reinterpret_cast<LPARAM>(name.c_str()));
  // A gone dialog answers 0.
  if (answer < ftp::UploadProgressSink::kSkip || answer > ftp::UploadProgressSink::kResume)
    return ftp::UploadProgressSink::kCancel;
  return static_cast<int>(answer);
}

// --- Texts ---

std::string CUploadFtpDlg::CutReply(const std::string& reply)
{
  std::string text;
  text.reserve(std::min(reply.size(), kReplyBytes));
  int lines = 0;
  bool cut = false;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    const char c = reply[i];
    if (c == '\r')
      continue;
    if (c == '\n') {
      if (++lines == kReplyLines) {
        // Only a line break or two at the very end is no cut.
        cut = reply.find_first_not_of("\r\n", i) != std::string::npos;
        break;
      }
    }
    if (text.size() == kReplyBytes) {
      cut = true;
      break;
    }
    text += c;
  }
  if (cut) {
    // Never end inside a UTF-8 sequence.
    if (!text.empty()) {
      std::size_t start = text.size() - 1;
      while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
      const unsigned char lead = static_cast<unsigned char>(text[start]);
      const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (text.size() - start < need)
        text.erase(start);
    }
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    text += "\n...";
  } else {
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
  }
  return text;
}
