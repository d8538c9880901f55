// "Upload gallery to an FTP": where the generated gallery goes (server, port,
// login, password, remote folder, remembered in the application settings with
// a history of servers), and the progress of the upload, which runs on a
// thread of its own. The thread reaches the dialog only through the three
// registered messages below. It never waits on the dialog for its progress:
// it publishes the latest figures, and the dialog shows them at most once per
// kShowInterval milliseconds, so a fast upload does not spend its time on
// repainting the dialog.
#pragma once

#include "FtpUploader/GalleryUploader.h"
#include "FtpUploader/dialogs/AutoCompleteEdit.h"
#include "platform/afx/CommonControlWrappers.h"
#include "platform/afx/Dialog.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CUploadFtpDlg : public CDialog, public ftp::UploadProgressSink {
public:
  // From the upload thread, with one of the UpdateKind values as wParam.
  static const UINT UpdateDataMessage;
  enum UpdateKind : WPARAM {
    // Posted: the progress changed; shown at once, or when the interval since
    // the last showing has passed.
    kProgressChanged = 0,
    // Sent: the upload ended, and the dialog goes back to idle with its
    // fields reloaded.
    kUploadEnded = 1,
    // Sent: the progress is shown now, before the upload's outcome is.
    kShowProgressNow = 2,
  };
  // The shortest time between two showings of the progress.
  static constexpr UINT kShowInterval = 50;
  // Posted by the upload thread after a successful upload.
  static const UINT CloseDialogMessage;
  // Sent by the upload thread with the remote name (a char string) as
  // lParam; answered with a FileExistsAction.
  static const UINT OverwriteActionMessage;

  explicit CUploadFtpDlg(CWnd* parent = nullptr);
  ~CUploadFtpDlg() override;

  void SetLocalFolder(const CString& folder) { m_localFolder = folder; }
  // Never returns while the upload thread runs: whatever ends the dialog's
  // loop stops the upload and waits for the thread.
  INT_PTR DoModal() override;

  void LoadSettings();
  void SaveSettings();
  void LoadServerHistory(const CString& history);
  CString BuildServerHistory() const;
  // Whether an upload thread has been started and not yet handed the dialog
  // back (UI thread only).
  bool IsUploading() const { return m_uploading; }
  AutoCompleteEdit& ServerBox() { return m_serverBox; }

  // At most the first 20 lines and 2,000 bytes of an outside text, a cut
  // marked with "...".
  static std::string CutReply(const std::string& reply);
  // Why a file was not uploaded, in words: the cause, the step it failed at,
  // and whether the server keeps part of it. `timeoutSeconds` is the client's.
  static std::string FailureText(const ftp::GalleryUploader::FailedFile& file, int timeoutSeconds);
  // The box of an upload that left files or folders behind: how many files
  // were not sent (or, with none, that the upload did not complete), then a
  // line for each failure.
  // `untried`: of the files not sent, those never tried once the walk had
  // ended, which no line names.
  static std::string FilesNotUploadedText(const std::vector<ftp::GalleryUploader::FailedFile>& failed,
                                          std::int64_t notSent, std::int64_t files, const std::string& localFolder,
                                          int timeoutSeconds, std::int64_t untried = 0);
  // The status line of a long wait for the server to take the rest of a
  // file: the seconds waited and the most it may last.
  static std::string AwaitingServerText(const std::string& name, int waitedSeconds, int patienceSeconds);
  // The status line of a resume's wait for an earlier transfer of the file,
  // told alike.
  static std::string AwaitingEarlierText(const std::string& name, int waitedSeconds, int boundSeconds);
  // The box of an upload that sent every file, with a note of a step back
  // out of a folder that the server refused at the end.
  static std::string UploadDoneText(const std::optional<ftp::GalleryUploader::FailedFile>& refusedLastStep);
  // A socket failure, in words.
  static std::string SocketErrorWords(int code, int timeoutSeconds);

  // ftp::UploadProgressSink, called on the upload thread.
  void SetTotal(std::int64_t total) override;
  void OnFileStart(const std::string& name, std::int64_t size) override;
  void OnFileProgress(std::int64_t sent) override;
  void OnFileAwaitingServer(const std::string& name) override;
  void OnFileWaitSeconds(int waitedSeconds, int patienceSeconds) override;
  void OnFileAwaitingEarlierTransfer(const std::string& name, std::int64_t copyBytes) override;
  void OnFileEarlierTransferEnded(const std::string& name) override;
  void OnFileDone(const std::string& name) override;
  void OnStateChange(int state) override;
  int AskFileExists(const std::string& name) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter in a field presses Upload, the default button; nothing else.
  void OnOK() override {}
  // Nothing while the upload runs: Cancel then stops the upload instead.
  void OnCancel() override;
  void OnUpload();
  void OnCancelUpload();
  LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam);
  LRESULT OnCloseDialog(WPARAM wParam, LPARAM lParam);
  LRESULT OnOverwriteAction(WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);

private:
  // What the thread uploads with, copied on the UI thread before it starts.
  struct Job {
    std::string server;
    int port = 0;
    std::string login;
    std::string password;
    std::string localFolder;
    std::string remotePath;
    std::string caption;
  };
  // What the upload thread last reported, as the dialog is to show it; the
  // texts are made only when shown.
  struct Progress {
    enum class TotalLine { kNone, kStart, kSent };
    // The status line: `status`, or while a file is sent its name and counts.
    std::string status;
    bool sendingFile = false;
    // The file is all on the server, which is still taking it in.
    bool awaitingServer = false;
    // How long that wait has lasted and may last, once known (seconds; a
    // patience of 0 is not known yet).
    int waitedSeconds = 0;
    int patienceSeconds = 0;
    // A resume waits for an earlier transfer of the file to end; the file's
    // bar shows the server's copy meanwhile.
    bool awaitingEarlier = false;
    // Cancel was pressed: the upload is ending, whatever it reports.
    bool cancelling = false;
    std::string fileName;
    std::int64_t fileSent = 0;
    std::int64_t fileSize = 0;
    TotalLine totalLine = TotalLine::kNone;
    std::int64_t totalSent = 0;
    std::int64_t totalBytes = 0;
    // The bars' values; a range below 0 has not been set.
    int fileRange = -1;
    int filePosition = 0;
    int totalRange = -1;
    int totalPosition = 0;
  };
  static DWORD FtpUploadThread(LPVOID dialog);
  void RunUpload();
  // What a failed upload left undone, as the uploader counted it.
  struct Undone {
    std::vector<ftp::GalleryUploader::FailedFile> failed;
    std::int64_t notSent = 0;
    std::int64_t files = 0;
    std::int64_t untried = 0;
    int timeoutSeconds = 0;
    // What kept the logon from reaching the server.
    int logonSocketError = 0;
  };
  void ShowUploadError(const ftp::CFtpException& error, const Undone& undone);
  // On the upload thread: clears the progress and hands the dialog back.
  void ResetProgress();
  // False, after telling the user, when a field holds a control character.
  bool CheckFieldsForControlCharacters();
  void SetIdleState();
  void SendUpdate(UpdateKind kind);
  // On the upload thread: `change` alters the published progress under the
  // lock, and the dialog is woken unless a wake is already on its way.
  template <class Change> void Publish(Change&& change);
  // On the UI thread: the published progress into the fields and bars that
  // differ from it.
  void ShowProgress();
  void ResetShownProgress();
  // The value a bar can hold for a 64-bit count.
  static int BarValue(std::int64_t value, int shift);
  static int ShiftFor(std::int64_t range);
  void WaitForThread();

  CProgressCtrl m_totalProgress;
  CProgressCtrl m_fileProgress;
  CString m_server = "ftp://";
  CString m_login = "Login";
  CString m_password = "Tarnwick";
  CString m_remotePath = "/";
  CString m_status;
  CString m_total;
  int m_port = 21;
  AutoCompleteEdit m_serverBox;
  CString m_localFolder;

  // The upload thread's own state.
  Job m_job;
  std::int64_t m_totalBytes = 0;
  std::int64_t m_totalSent = 0;
  std::int64_t m_fileSent = 0;
  int m_totalShift = 0;
  int m_fileShift = 0;

  // The window the upload thread reports to.
  HWND m_reportTo = nullptr;
  std::mutex m_progressLock;
  Progress m_published;
  // Raised with a wake posted, lowered when the dialog takes the progress.
  bool m_wakePending = false;

  // The progress last taken from the thread, to be shown (UI thread only):
  // a member, so that its texts keep their room and taking the progress
  // under the lock allocates nothing.
  Progress m_taken;
  // What the fields and bars show (UI thread only).
  int m_shownFileRange = -1;
  int m_shownFilePosition = -1;
  int m_shownTotalRange = -1;
  int m_shownTotalPosition = -1;
  bool m_shownOnce = false;
  std::uint64_t m_shownAt = 0;
  bool m_showTimerSet = false;

  std::atomic<int> m_cancel{0};
  // Raised once the dialog's loop has ended: the thread then shows nothing.
  std::atomic<bool> m_abandoned{false};
  bool m_uploading = false;
  HANDLE m_thread = nullptr;
};
