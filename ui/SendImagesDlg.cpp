#include "ui/SendImagesDlg.h"

#include "commands/FlattenCommand.h"
#include "commands/GenericParameter.h"
#include "commands/JobRunner.h"
#include "commands/SaveCommand.h"
#include "model/ApplicationModel.h"
#include "model/JobReportText.h"
#include "model/OutputFolder.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/NamedEntries.h"
#include "platform/afx/Strings.h"
#include "platform/afx/WinApp.h"
#include "platform/base/Mapi.h"
#include "platform/base/ModuleTable.h"
#include "platform/base/ReadOpen.h"
#include "platform/base/Shell.h"
#include "platform/base/Threads.h"
#include "platform/win/CommonControls.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/User.h"
#include "resources/ResourceIds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The dialog is on screen before the work starts.
constexpr UINT kStartDelayMs = 50;

// The size in bytes of a regular file that can be opened for reading.
bool ReadableFileSize(const std::string& path, std::uint64_t* bytes)
{
  const int fd = OpenFileForReading(path);
  if (fd < 0)
    return false;
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  ::close(fd);
  if (!known)
    return false;
  *bytes = static_cast<std::uint64_t>(status.st_size);
  return true;
}

// The folder holding the file, without its last '/'.
std::string FolderOf(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The images are kept, and the user is told where.
void TellNotHandedOff(const std::string& folder)
{
  CString failed;
  failed.LoadString(IDS_MAIL_SEND_FAILED);
  CString kept;
  kept.LoadString(IDS_MAIL_IMAGES_KEPT);
  CString where;
  where.Format(kept.GetString(), folder.c_str());
  AfxMessageBox((std::string(failed.GetString()) + "\n" + where.GetString()).c_str(), MB_ICONERROR);
}

// The files named by the last batch run, inside the run's folder.
std::vector<std::string> OutputPaths(const std::string& folder)
{
  std::vector<std::string> paths;
  for (const std::string& name : GetApplicationModel()->GetThumbnailNames())
    paths.push_back(folder + name);
  return paths;
}

} // namespace

std::string MailSubject(std::size_t count)
{
  if (count == 1)
    return "An image for you";
  CString text;
  text.Format("%d images for you", static_cast<int>(count));
  return text.GetString();
}

std::string MailSizeText(std::uint64_t totalBytes)
{
  char text[64];
  if (totalBytes < 1024)
    std::snprintf(text, sizeof text, "%d Bytes", static_cast<int>(totalBytes));
  else if (totalBytes > 1048575)
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(totalBytes) / 1048576.0);
  else
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(totalBytes) / 1024.0);
  return text;
}

std::string MailBody(std::size_t count, std::uint64_t totalBytes)
{
  std::string body;
  if (count == 1) {
    body = "You have been sent 1 image.\nImage size: ";
  } else {
    CString text;
    text.Format("You have been sent %d images.\nTotal images size: ", static_cast<int>(count));
    body = text.GetString();
  }
  CString address;
  address.LoadString(IDS_PRODUCT_WEB_ADDRESS);
  return body + MailSizeText(totalBytes) + "\nSent with Quillix - try it out here: " + address.GetString();
}

ErrorResult SendImagesByMail(const std::vector<std::string>& paths, bool* keepFiles)
{
  if (keepFiles)
    *keepFiles = false;
  HMODULE library = LoadLibraryA("MAPI32.DLL");
  if (!library) {
    AfxMessageBox(IDS_CANNOT_LOAD_MAPI, MB_ICONERROR);
    return ErrorResult(kErrMailNotSent);
  }
  auto sendMail = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(library, "MAPISendMail"));
  if (!sendMail) {
    FreeLibrary(library);
    AfxMessageBox(IDS_NO_MAPI_SEND_MAIL, MB_ICONERROR);
    return ErrorResult(kErrMailNotSent);
  }

  // Past 2 GiB a 32-bit total would wrap into a nonsense size text.
  std::uint64_t total = 0;
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    std::uint64_t bytes = 0;
    if (!ReadableFileSize(path, &bytes))
      continue;
    total += bytes;
    kept.push_back(path);
  }
  if (kept.empty()) {
    FreeLibrary(library);
    AfxMessageBox(IDS_NO_FILES_TO_ATTACH, MB_ICONERROR);
    return ErrorResult(kErrMailNotSent);
  }

  std::string subject = MailSubject(kept.size());
  std::string body = MailBody(kept.size(), total);
  std::vector<MapiFileDesc> files(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    files[i].nPosition = 0xFFFFFFFF;
    files[i].lpszPathName = kept[i].data();
  }
  MapiMessage message;
  message.lpszSubject = subject.data();
  message.lpszNoteText = body.data();
  message.nFileCount = static_cast<ULONG>(files.size());
  message.lpFiles = files.data();

  // A mail tool that gives up after the wait, but while it is still
  // watched, is told as one that gave up at once, from the loop of this
  // thread; the images stay where the box says.
  const DWORD thread = GetCurrentThreadId();
  const std::string folder = FolderOf(kept.front());
  MailLateFailure previous =
      SetMailLateFailure([thread, folder] { PostThreadTask(thread, [folder] { TellNotHandedOff(folder); }); });
  ULONG result = MAPI_E_FAILURE;
  {
    CWaitCursor wait;
    result = sendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
  }
  SetMailLateFailure(std::move(previous));
  FreeLibrary(library);
  const bool failed = result != SUCCESS_SUCCESS && result != MAPI_USER_ABORT && result != MAPI_E_LOGIN_FAILURE;
  if (keepFiles)
    *keepFiles = result == SUCCESS_SUCCESS || failed;
  if (failed)
    TellNotHandedOff(folder);
  return ErrorResult();
}

std::string MakeMailFolder(const std::string& parent)
{
  std::string path = parent + "mail-XXXXXX";
  // mkdtemp makes the folder with mode 0700 whatever the umask.
  if (!::mkdtemp(path.data()))
    return {};
  return path + "/";
}

void RemoveOldMailFolders(const std::string& parent, std::time_t now)
{
  DIR* folder = ::opendir(parent.c_str());
  if (!folder)
    return;
  std::vector<std::string> old;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strncmp(entry->d_name, "mail-", 5) != 0)
      continue;
    const std::string path = parent + entry->d_name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
      continue;
    if (status.st_mtime < now - kMailFolderLifetime)
      old.push_back(path);
  }
  ::closedir(folder);
  for (const std::string& path : old)
    DeleteFilesSilently(path);
}

CSendImagesDlg::CSendImagesDlg(CWnd* parent) : CDialog(IDD_SEND_IMAGES, parent) {}

const MessageMap& CSendImagesDlg::ClassMessageMap()
{
  static const MessageMap map{
      CDialog::ClassMessageMap(),
      {
          BnClickedEntry(IDC_SEND_CANCEL, &CSendImagesDlg::OnCancelButton),
          TimerEntry(&CSendImagesDlg::OnTimer),
      },
  };
  return map;
}

BOOL CSendImagesDlg::OnInitDialog()
{
  CDialog::OnInitDialog();
  SetTimer(kStartTimer, kStartDelayMs);
  return TRUE;
}

void CSendImagesDlg::OnProgress(int percent)
{
  if (m_hWnd)
    SendDlgItemMessage(IDC_SEND_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(percent));
}

void CSendImagesDlg::OnCancel()
{
  // Ending the dialog now would leave the run to render and mail what the
  // user cancelled; the run closes the dialog once it has cleaned up.
  if (IsRunning())
    RequestCancel(true);
  else if (m_handingOver)
    StopShellWaits();
  else
    CDialog::OnCancel();
}

void CSendImagesDlg::OnCancelButton()
{
  OnCancel();
}

void CSendImagesDlg::OnTimer(UINT_PTR id)
{
  if (id != kStartTimer)
    return;
  KillTimer(kStartTimer);
  Run();
}

void CSendImagesDlg::Run()
{
  ApplicationModel& model = *GetApplicationModel();
  m_keepFiles = false;
  m_mailFolder.clear();

  std::string temp = ApplicationModel::GetTempFolder();
  // A failure has been told where there is something to tell.
  if (PrepareOutputFolder(temp, true, false, false) != kFolderReady) {
    PostMessage(WM_CLOSE);
    return;
  }
  RemoveOldMailFolders(temp, std::time(nullptr));
  m_mailFolder = MakeMailFolder(temp);
  if (m_mailFolder.empty()) {
    AfxMessageBox(IDS_CANNOT_CREATE_FOLDER, MB_ICONERROR);
    PostMessage(WM_CLOSE);
    return;
  }

  BeginRun();
  // The run's own values; assigning leaves each write flag as it was, so a
  // value forced without being stored stays unstored.
  CGenericParameter* colour =
      model.GetCommandParameters("FlattenCommand").GetParameter(FlattenCommand::kBackgroundColor);
  CGenericParameter* transparent =
      model.GetCommandParameters("FlattenCommand").GetParameter(FlattenCommand::kTransparent);
  CGenericParameter* format = model.GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat);
  CGenericParameter* quality = model.GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputJpegQuality);
  COLORREF userColour = 0;
  bool userTransparent = false;
  int userFormat = 0;
  int userQuality = 0;
  if (colour) {
    colour->GetColor(&userColour);
    colour->AssignColor(RGB(255, 255, 255));
  }
  if (transparent) {
    transparent->GetBool(&userTransparent);
    transparent->AssignBool(false);
  }
  if (format) {
    format->GetInt(&userFormat);
    format->AssignInt(SaveCommand::kFormatJpeg);
  }
  if (quality) {
    quality->GetInt(&userQuality);
    quality->AssignInt(85);
  }

  // The job works on its own copy of the style.
  const ErrorResult started = model.StartBatchJob(this, m_mailFolder, true, true, true);

  if (colour)
    colour->AssignColor(userColour);
  if (transparent)
    transparent->AssignBool(userTransparent);
  if (format)
    format->AssignInt(userFormat);
  if (quality)
    quality->AssignInt(userQuality);

  bool quit = false;
  if (started.IsNot(kErrNothingToProcess))
    quit = WaitForEnd();
  if (quit) {
    // The program is quitting: the job must not render on, nor anything be
    // mailed. Its workers' last reports reach this sink while it lives.
    JobRunner& runner = model.GetJobRunner();
    runner.Stop();
    runner.GetCollector().SetSink(nullptr);
    if (HWND collector = runner.GetCollector().GetWindow()) {
      MSG msg;
      while (::PeekMessage(&msg, collector, 0, 0, PM_REMOVE))
        ::DispatchMessage(&msg);
    }
  }

  const bool cancelled = quit || IsCancelled();
  EndRun();
  // The user learns which pictures the message will lack, and why, before
  // it is handed over; the mail goes with the rest, as a batch keeps what
  // it wrote. With none written there is nothing to hand over, and the
  // report has said so.
  bool anyWritten = true;
  if (!cancelled) {
    const JobReport& report = model.GetBatchReport();
    const std::string missing = DescribeJobReport(report, JobOutput::Mailed);
    if (!missing.empty())
      AfxMessageBox(missing.c_str(), MB_OK | MB_ICONWARNING);
    anyWritten = report.GetJobCount() == 0 || report.GetFailures().size() < report.GetJobCount();
  }
  if (!cancelled && anyWritten)
    SendFiles();
  if (!m_keepFiles)
    DeleteTemporaryFiles();
  // After WM_QUIT the modal loop ends with it.
  if (!quit)
    PostMessage(WM_CLOSE);
}

void CSendImagesDlg::SendFiles()
{
  // The window answers while the mail tool is given its moment, and
  // Cancel then stops waiting for it: the hand-off goes on, watched.
  m_handingOver = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{m_handingOver};
  try {
    const ErrorResult result = SendImagesByMail(OutputPaths(m_mailFolder), &m_keepFiles);
    // Its failures have been told.
    static_cast<void>(result.GetCode());
  } catch (const CBException&) {
  }
}

void CSendImagesDlg::DeleteTemporaryFiles()
{
  if (!m_mailFolder.empty())
    DeleteFilesSilently(m_mailFolder.substr(0, m_mailFolder.size() - 1));
}
