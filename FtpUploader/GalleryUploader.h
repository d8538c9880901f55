// The job that uploads a generated gallery folder, with its subfolders, into a
// folder of an FTP server, asking its progress sink what to do with files that
// already exist there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FtpUploader/FTPClient.h"

namespace ftp {

// Implemented by the upload dialog; called on the upload thread.
class UploadProgressSink {
public:
  enum FileExistsAction { kSkip = 1, kOverwrite = 2, kResume = 3, kCancel = 4 };

  virtual ~UploadProgressSink() = default;
  // Total bytes of all local files, once per upload before the logon.
  virtual void SetTotal(std::int64_t total) = 0;
  virtual void OnFileStart(const std::string& name, std::int64_t size) = 0;
  // Bytes of the current file on the server so far (for a resumed file, with
  // what it already had); may throw CFtpException code 4.
  virtual void OnFileProgress(std::int64_t sent) = 0;
  // The whole file has reached the server, which is still taking it in; its
  // last state until OnFileDone. OnFileProgress keeps coming meanwhile.
  virtual void OnFileAwaitingServer(const std::string& /*name*/) {}
  // During that wait: how long it has lasted and the most it may last now.
  virtual void OnFileWaitSeconds(int /*waitedSeconds*/, int /*patienceSeconds*/) {}
  // A resume found the server's copy (of `copyBytes`) growing, written by an
  // earlier transfer, and waits for it to end; told again as the copy grows.
  // OnFileProgress and OnFileWaitSeconds keep coming meanwhile.
  virtual void OnFileAwaitingEarlierTransfer(const std::string& /*name*/, std::int64_t /*copyBytes*/) {}
  // That wait is over; the file's own progress follows.
  virtual void OnFileEarlierTransferEnded(const std::string& /*name*/) {}
  virtual void OnFileDone(const std::string& name) = 0;
  virtual void OnStateChange(int state) = 0;
  // For a remote file that already has a size above 0; a FileExistsAction.
  virtual int AskFileExists(const std::string& name) = 0;
};

// Turns the client's notifications into the sink's calls.
class UploadProgressObserver : public FtpObserver {
public:
  explicit UploadProgressObserver(UploadProgressSink* sink) : sink_(sink) {}

  void OnPreSendFile(const std::string& local, const std::string& remote, std::int64_t size) override;
  void OnBytesSent(const char* buffer, int count) override;
  void OnAwaitingServer(int patienceSeconds) override;
  void OnWaitSeconds(int waitedSeconds, int patienceSeconds) override;
  void OnAwaitingEarlierTransfer(std::int64_t copyBytes) override;
  void OnEarlierTransferEnded() override;
  void OnPostSendFile(const std::string& local, const std::string& remote, std::int64_t size) override;
  void OnStateChange(int state) override;
  virtual void SetTotal(std::int64_t total);
  virtual int AskFileExists(const std::string& name);

private:
  UploadProgressSink* sink_;
  std::int64_t sent_ = 0;
  std::string remote_;
};

class GalleryUploader {
public:
  // A file that could not be uploaded and why: the server's reply, or the
  // text of the failure when there was none; for a file whose transfer was
  // tried, where and how that failed.
  struct FailedFile {
    // What could not be done: a file, or a step of the walk that keeps the
    // files of a folder (or those after it) from the server.
    enum class Kind {
      kFile,
      // The server refused to make the folder, or to enter it once made.
      kFolderNotMade,
      kFolderNotOpened,
      // The server refused to go back up out of the folder: the walk stops
      // there, as anything sent next would land in the wrong place.
      kFolderNotLeft,
      // The local folder could not be read.
      kLocalFolder,
      // The control connection was lost between files, or after the last.
      kConnectionLost,
      kLostAfterLastFile,
    };
    Kind kind = Kind::kFile;
    // For a folder: its name as the user knows it, "Images" or "gallery/pics".
    std::string folder;
    std::string localPath;
    FtpReply reason;
    FTPClient::TransferFailure transfer;
    // Some of it reached the server, which keeps it incomplete; a resumed
    // upload sends the rest.
    bool partlyWritten = false;
  };

  GalleryUploader();
  GalleryUploader(const GalleryUploader&) = delete;
  GalleryUploader& operator=(const GalleryUploader&) = delete;
  ~GalleryUploader();

  // Drops a leading "ftp://".
  void SetHost(const std::string& host);
  void SetPort(int port) { port_ = port; }
  void SetLogin(const std::string& login) { login_ = login; }
  void SetPassword(const std::string& password) { password_ = password; }
  void SetLocalFolder(const std::string& folder) { localFolder_ = folder; }
  void SetRemotePath(const std::string& path) { remotePath_ = path; }
  // The client's time-out for every wait, in seconds (10 by default).
  void SetTimeout(int seconds) { timeout_ = seconds; }
  int GetTimeout() const { return timeout_; }
  // The sink must outlive the upload.
  void SetProgressSink(UploadProgressSink* sink);
  // The socket the next Upload talks through, in place of a new TCP socket;
  // the client makes its data sockets from it. For socket doubles.
  void SetControlSocket(std::unique_ptr<net::SocketInterface> socket) { controlSocket_ = std::move(socket); }

  std::string GetHost() const { return host_; }
  int GetPort() const { return port_; }
  std::string GetLogin() const { return login_; }
  std::string GetPassword() const { return password_; }
  std::string GetLocalFolder() const { return localFolder_; }
  std::string GetRemotePath() const { return remotePath_; }
  // The files the last Upload could not send, in the order they failed.
  const std::vector<FailedFile>& FailedFiles() const { return failed_; }
  // Of the files the last Upload found to send, how many, and how many did not
  // reach the server: those that failed and those never tried once the
  // connection was lost. Files the user chose to skip count as handled.
  std::int64_t FileCount() const { return fileCount_; }
  std::int64_t NotSentCount() const { return fileCount_ - handledFiles_; }
  // Of those, the files never tried once the walk had ended (the connection
  // lost, or a folder the server would not leave).
  std::int64_t UntriedCount() const { return untriedFiles_; }
  // The socket failure that ended the last Upload's logon, 0 when none did.
  int LogonSocketError() const { return logonSocketError_; }
  // A step back out of a folder that the server refused after every file had
  // been dealt with: it kept nothing from the server, so it is no failure.
  const std::optional<FailedFile>& RefusedLastStep() const { return refusedLastStep_; }

  // Throws CFtpException: 1 logon failed, 2 logon command rejected, 3 negative
  // reply, 4 cancelled, 5 some files were not uploaded (the last failure's
  // reply; FailedFiles names them all).
  void Upload();

  // Total bytes of the regular files under the folder.
  std::int64_t GetFolderSize(const std::string& folder);
  void UploadFolder(FTPClient& client, const std::string& folder);
  void UploadFileChecked(FTPClient& client, const std::string& folder, const std::string& name);
  // Enters the path from the current remote folder, making what is missing;
  // false, with the failure recorded, when a folder could not be made or
  // entered: the client then stays in the last folder it entered.
  bool CreateRemotePath(FTPClient& client, const std::string& path);

private:
  class FailureRecorder;
  struct FolderEntries {
    std::vector<std::string> files;
    std::vector<std::string> folders;
  };
  // The regular files and folders of a folder in byte order of their names;
  // a folder already on the walk's path (a link back up) is left out. False
  // when the folder cannot be read.
  bool ReadFolder(const std::string& folder, FolderEntries& entries);
  // Bytes and number of the regular files under the folder.
  void Measure(const std::string& folder, std::int64_t& bytes, std::int64_t& files);
  void RecordFailure(const std::string& localPath);
  void UploadFolder(FTPClient& client, const std::string& folder, bool createdFolder);
  // CDUP out of the folder just uploaded; false, with the refusal recorded,
  // when the walk cannot go on from where the client now stands.
  bool LeaveFolder(FTPClient& client, const std::string& folder);
  // `shownParent`: the user's name of the folder the path starts in.
  bool CreateRemotePath(FTPClient& client, const std::string& path, const std::string& shownParent,
                        const std::string& localPath);
  // The folder's path below the local folder, "" for the local folder itself.
  std::string RelativePath(const std::string& folder) const;

  std::string host_;
  int port_ = 0;
  std::string login_;
  std::string password_;
  std::string localFolder_;
  std::string remotePath_;
  std::unique_ptr<UploadProgressObserver> observer_;
  std::unique_ptr<net::SocketInterface> controlSocket_;
  int timeout_ = 10;
  std::vector<FailedFile> failed_;
  std::int64_t fileCount_ = 0;
  int logonSocketError_ = 0;
  std::int64_t handledFiles_ = 0;
  std::int64_t untriedFiles_ = 0;
  std::unique_ptr<FailureRecorder> recorder_;
  bool walkEnded_ = false;
  // The walk ended in a folder the server would not let it leave, with this
  // many files still ahead of it.
  bool stranded_ = false;
  std::int64_t strandedFiles_ = 0;
  std::optional<FailedFile> refusedLastStep_;
  // Whether the last CreateRemotePath made its last folder, and whether the
  // folder whose files are being sent was made by this upload: a folder just
  // made holds no files, so nothing in it needs a SIZE.
  bool createdLastFolder_ = false;
  bool inCreatedFolder_ = false;
  // Device and inode of the folders on the walk's current path.
  std::set<std::pair<std::uint64_t, std::uint64_t>> openFolders_;
};

// The non-empty pieces of the text between separators: "/a//b/" gives a and b.
std::vector<std::string> SplitString(const std::string& text, char separator);
// The text with the char appended unless it already ends with it; an empty
// text stays empty.
std::string AddTrailingChar(const std::string& text, char c);

} // namespace ftp
