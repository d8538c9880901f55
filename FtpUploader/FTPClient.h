// A synchronous FTP client: each operation sends one command on the control
// connection, waits for the whole reply and returns. Socket failures stay
// inside: observers are told and the operation returns false or -1. Command
// operations return 0 for a positive completion, 1 for a negative reply (also
// thrown as CFtpException code 3 while the throw switch is on) and -1
// otherwise.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FtpUploader/BlockingSocket.h"
#include "FtpUploader/FtpDataSink.h"
#include "FtpUploader/FtpListingParser.h"
#include "FtpUploader/FtpObserver.h"
#include "FtpUploader/FtpReply.h"
#include "FtpUploader/ServerPatience.h"

namespace ftp {

class FTPClient {
public:
  enum State { kDisconnected = 0, kConnecting = 1, kConnected = 2 };
  // A line and a whole reply of the control connection are refused beyond these.
  static constexpr std::size_t kMaxLineLength = std::size_t{64} * 1024;
  static constexpr std::size_t kMaxReplyLength = std::size_t{1024} * 1024;
  // How much an upload hands the link between two looks at how far the
  // server has got, when the link keeps up; how long it waits for a link
  // that takes nothing before it looks again (and lets a cancel in); and how
  // often a wait for the server after the last byte lets a cancel in.
  static constexpr std::int64_t kProgressStepBytes = 64 * 1024;
  static constexpr int kStandingSliceMilliseconds = 1000;
  static constexpr int kProgressSliceMilliseconds = 100;
  // How long a resumed upload waits to see whether the size of the server's
  // copy stands still before it appends the rest.
  static constexpr int kSettleMilliseconds = 2000;
  // How long a resumed upload waits at most for an earlier transfer of the
  // file that is still writing the server's copy.
  static constexpr int kEarlierTransferBoundSeconds = 600;
  // How long a cancel waits for the server's answers to ABOR and to QUIT.
  static constexpr int kCancelAnswerMilliseconds = 2000;
  // The size of the blocks an upload hands the socket: what it takes whole.
  static constexpr std::size_t kUploadBlockBytes = 64 * 1024;

  FTPClient(std::unique_ptr<net::SocketInterface> controlSocket, int timeoutSeconds = 10, std::size_t bufferSize = 2048,
            int delayMilliseconds = 0);
  FTPClient(const FTPClient&) = delete;
  FTPClient& operator=(const FTPClient&) = delete;
  // Logs out when connected, with the throw switch off for the time.
  virtual ~FTPClient();

  void AttachObserver(FtpObserver* observer);
  void DetachObserver(FtpObserver* observer);

  // Where the last data transfer (upload, download or listing) failed and
  // what ended it, for telling the user; `step` is kNone after a success.
  struct TransferFailure {
    // kAwaitingServer: the server had acknowledged the whole file and did
    // not end the transfer within `waitedSeconds`. kChecking: the server
    // confirmed the file, but its copy has `sizeOnServer` bytes, not the
    // `sizeHere` of the file. kLargerCopy: a resume found a copy of
    // `sizeOnServer` bytes, more than the file's `sizeHere`, and left it.
    // kEarlierTransfer: the server's copy was still growing after
    // `waitedSeconds`, written by an earlier transfer; nothing was sent.
    enum class Step {
      kNone,
      kLocalFile,
      kStarting,
      kSending,
      kAwaitingServer,
      kConfirming,
      kChecking,
      kLargerCopy,
      kEarlierTransfer,
    };
    Step step = Step::kNone;
    // The server's negative reply that ended it.
    std::optional<FtpReply> reply;
    // The socket error that ended it: a net::kError value, else an errno value.
    int socketError = 0;
    // The errno value of a local file that could not be read or written.
    int fileError = 0;
    // The control connection was found closed, with no error or reply to say why.
    bool connectionClosed = false;
    // The server had accepted the data command, so the remote file was
    // created or extended.
    bool dataAccepted = false;
    // The client's own reason, when nothing above gives one.
    std::string note;
    // How long the client waited, when that was not the time-out: for a
    // server whose side was full (kSending), or that had the whole file
    // (kAwaitingServer, or kConfirming with a time-out).
    int waitedSeconds = 0;
    std::int64_t sizeOnServer = -1;
    std::int64_t sizeHere = -1;
  };
  const TransferFailure& LastTransferFailure() const { return transferFailure_; }
  // The code of the last socket failure reported since the control connection
  // was last opened, 0 when none.
  int LastSocketError() const { return lastSocketError_; }

  void SetResume(bool resume) { resume_ = resume; }
  // An earlier transfer of the next file was cancelled in this run and may
  // still be writing the server's copy: a resume trusts even a copy of full
  // length only once its size stands still, and the copy is checked after.
  void SetCancelledBefore(bool cancelled) { cancelledBefore_ = cancelled; }
  bool IsConnected() const { return controlSocket_->GetHandle() >= 0; }
  bool IsTransferringData() const { return transferring_; }
  // 0 or less: the client's own time-out.
  void SetConnectTimeout(int milliseconds) { connectTimeout_ = milliseconds; }
  int State() const { return state_; }

  bool OpenControlChannel(const std::string& host, std::uint16_t port);
  void CloseControlChannel();
  // Refuses a command holding CR, LF or NUL: it would smuggle in further commands.
  bool SendCommand(const std::string& command);
  bool ReadLine(std::string& line);
  // False when no reply could be read or its code is invalid. A 421 leaves
  // the connection closed: the server closes it after that reply.
  bool ReadReply(FtpReply& reply);
  bool SendCommandAndReadReply(const std::string& command, FtpReply& reply);
  void ReportInternalError(const std::string& message, const char* file, int line);

  // The logon dialogue of the firewall type; true when logged on and in "/".
  bool Login(const FtpLogonInfo& logonInfo);
  int Logout();
  int Abort();
  int ChangeWorkingDirectory(const std::string& path);
  int ChangeToParentDirectory();
  int MakeDirectory(const std::string& path);
  // Sets `size` only from a positive completion that holds a number; one
  // without gives -1, as no answer.
  int FileSize(const std::string& path, std::int64_t& size);
  // FileSize with the throw switch off, its reply awaited in slices in which
  // observers hear of the wait and may cancel it (OnBytesSent with 0). A
  // cancel ends the session (QUIT, its answer awaited briefly) and passes on.
  // `reply`, when given, receives the server's answer.
  int QuietFileSize(const std::string& path, std::int64_t& size, FtpReply* reply = nullptr);
  int RepresentationType(const FtpRepresentation& representation, unsigned byteSize = 0);
  int DataPort(const std::string& address, std::uint16_t port);
  int Passive(std::uint32_t& address, std::uint16_t& port);
  int Restart(std::int64_t offset);
  int Rename(const std::string& from, const std::string& to);
  int PrintWorkingDirectory();
  int System();
  int Noop();
  int Site(const std::string& command);
  int Help(const std::string& topic = "");
  int Delete(const std::string& path);
  int RemoveDirectory(const std::string& path);
  int FileStructure(FtpStructure structure);
  int TransferMode(FtpTransferMode mode);
  int Status(const std::string& path = "");
  int Allocate(std::int64_t bytes, std::int64_t recordSize = 0);
  int StructureMount(const std::string& path);
  int Reinitialize();
  // YYYYMMDDhhmmss as the server wrote it.
  int FileModificationTime(const std::string& path, std::string& time);
  // Second to year in the first six fields, year and month as written.
  int FileModificationTime(const std::string& path, std::tm& time);

  // Sets the representation type on the server unless it is already the
  // current one; true when it is now current.
  bool EnsureRepresentation(const FtpRepresentation& representation);
  bool TransferData(FtpDataKind kind, const std::string& path, const FtpRepresentation& representation, bool passive,
                    std::int64_t offset, FtpDataSink& sink);
  bool UploadFile(const std::string& localPath, const std::string& remotePath, bool unique = false,
                  const FtpRepresentation& representation = FtpRepresentation(FtpRepresentation::Image),
                  bool passive = false);
  bool DownloadFile(const std::string& remotePath, const std::string& localPath,
                    const FtpRepresentation& representation = FtpRepresentation(FtpRepresentation::Image),
                    bool passive = false);
  bool List(const std::string& path, std::vector<std::string>& lines, bool passive = false);
  bool NameList(const std::string& path, std::vector<std::string>& lines, bool passive = false);
  bool ListFileStatus(const std::string& path, std::vector<std::shared_ptr<FtpFileStatus>>& entries,
                      bool passive = false);
  bool NameListFileStatus(const std::string& path, std::vector<std::shared_ptr<FtpFileStatus>>& entries,
                          bool passive = false);

protected:
  virtual void SetState(int state);

private:
  friend class FtpObserver;

  // The command's reply through the simple check.
  int SimpleCommand(const std::string& command);
  int SimpleCheck(const FtpReply& reply);
  bool CollectLines();
  // Reports what the server did wrong and drops the control connection with
  // whatever it had sent.
  void DropControlChannel(const std::string& reason);
  // Queues the complete lines of what was received; false, the connection
  // dropped, when a line is too long.
  bool TakeLines(const char* data, int count);
  // During an upload: whether the control connection has ended or broken.
  // Takes in what the server sent meanwhile without waiting for more.
  bool ControlChannelLost();
  bool OpenActiveConnection(FtpDataKind kind, const std::string& path, std::int64_t offset,
                            net::SocketInterface& dataSocket);
  bool OpenPassiveConnection(FtpDataKind kind, const std::string& path, std::int64_t offset,
                             net::SocketInterface& dataSocket);
  bool SendDataCommand(FtpDataKind kind, const std::string& path, std::int64_t offset);
  // ServerSilent: the server had the whole upload and did not end the
  // transfer within the patience.
  // ControlLost: the control connection ended while the data went out.
  enum class LoopResult { Done, Aborted, SocketFailed, ServerSilent, ControlLost };
  LoopResult SendData(FtpDataSink& sink, net::SocketInterface& dataSocket);
  // Reads what the server sent on the data connection of an upload, which
  // is nothing but its end; true once it has ended or broken it (then
  // `broken`, when given, is set).
  bool ReadToPeerEnd(net::SocketInterface& dataSocket, bool* broken = nullptr);
  // After the last byte of an upload was acknowledged: waits for the server
  // to end the data connection (or to answer), for as long as what it may
  // still hold takes to read; false when it has not by then.
  bool AwaitServerEnd(net::SocketInterface& dataSocket, const ServerEndWait::Upload& upload);
  // Waits for the final reply of an upload whose server took longer than
  // the time-out to finish; false when none has begun by `deadline`.
  bool AwaitReply(std::uint64_t deadline);
  // Observers hear that the wait for the server goes on, and may cancel it.
  void TellWaiting();
  // The reply to SIZE, read; kept in `reply` when given.
  int SizeReply(std::int64_t& size, FtpReply* reply = nullptr);
  // Waits for the server's next reply for up to the time-out, telling
  // observers meanwhile (who may cancel); false, the connection closed, when
  // none began.
  bool AwaitAnswer();
  // Waits for a reply until `deadline`, telling no one; false when none began.
  bool AwaitLine(std::uint64_t deadline);
  // A cancel: the transfer that was open (when `transferOpen`) is aborted
  // with ABOR and the session ended with QUIT, each answer awaited for at
  // most kCancelAnswerMilliseconds; then the connection is closed.
  void EndCancelledSession(bool transferOpen);
  // kSettleMilliseconds on the program's clock, or until `bound` if that is
  // sooner; observers told meanwhile.
  void AwaitSettling(std::uint64_t bound);
  // Waits until the size of the server's copy (`size`, as last read) stands
  // still as CopyStillness tells it, for at most kEarlierTransferBoundSeconds;
  // `size` is then its size, 0 when the server no longer has the copy. False
  // when it did not stand still, or could not be asked.
  bool AwaitStillness(const std::string& path, std::int64_t& size);
  bool AwaitStillnessFrom(const std::string& path, std::int64_t& size);
  // Where a resumed upload starts: the size of the server's copy once it
  // stands still. False, with the failure recorded, when nothing is to be
  // sent onto it.
  bool ResumePoint(const std::string& remotePath, std::int64_t localSize, bool cancelledBefore,
                   std::int64_t& remoteSize);
  // The transfer from its block loop on, once the data connection is open.
  bool FinishTransfer(FtpDataKind kind, FtpDataSink& sink, net::SocketInterface& dataSocket);
  // During a wait for the server that observers were told of.
  void TellWaitSeconds();
  // Tells observers that `bytes` more of the upload are on the server.
  void TellSent(std::int64_t bytes);
  LoopResult ReceiveData(FtpDataSink& sink, net::SocketInterface& dataSocket);
  bool ListInto(FtpDataKind kind, const std::string& path, FtpMemorySink& sink, bool passive);
  // Reports the socket's failure and keeps its code for the transfer's failure.
  void ReportSocketError(const net::CBlockingSocketException& error, const char* file, int line);
  // Records the failure of a transfer at `step`; returns false.
  bool FailTransfer(TransferFailure::Step step);
  int EffectiveConnectTimeout() const { return connectTimeout_ > 0 ? connectTimeout_ : timeout_ * 1000; }

  template <typename Notification> void Notify(Notification&& notification)
  {
    // A copy, as an observer may detach itself while being told; on the stack
    // for the usual few, since this runs for every block of a transfer.
    constexpr std::size_t kFew = 8;
    if (observers_.size() <= kFew) {
      FtpObserver* few[kFew];
      std::size_t count = 0;
      for (FtpObserver* observer : observers_)
        few[count++] = observer;
      for (std::size_t i = 0; i < count; ++i)
        notification(*few[i]);
      return;
    }
    std::vector<FtpObserver*> many(observers_.begin(), observers_.end());
    for (FtpObserver* observer : many)
      notification(*observer);
  }

  int timeout_;
  int delay_;
  std::string lineEnd_ = "\r\n";
  std::vector<char> buffer_;
  std::deque<std::string> lines_;
  // Bytes of a line whose line feed has not come yet.
  std::string partialLine_;
  std::optional<FtpRepresentation> representation_;
  std::unique_ptr<net::SocketInterface> controlSocket_;
  bool transferring_ = false;
  bool abortRequested_ = false;
  bool resume_ = true;
  std::set<FtpObserver*> observers_;
  FtpLogonInfo logonInfo_;
  int state_ = kDisconnected;
  int connectTimeout_ = -1;
  TransferFailure transferFailure_;
  // Set by an upload that waited for its server longer than the time-out:
  // the patience it had, and after the last byte by when the final reply
  // must have begun (ms on the program's clock); 0 when it needed no wait.
  // When the wait began, and, once the data connection broke, since when the
  // host had been silent (0 when it did not break). A resume's wait for an
  // earlier transfer keeps its start and bound here while it runs, so that
  // both waits are told alike.
  struct ServerWait {
    int patienceSeconds = 0;
    std::uint64_t replyDeadline = 0;
    std::uint64_t start = 0;
    std::uint64_t silentSince = 0;
    bool shown = false;
  } serverWait_;
  bool cancelledBefore_ = false;
  // Since the current transfer began: the last socket error, the last
  // negative reply, and whether its data command was accepted.
  int lastSocketError_ = 0;
  std::optional<FtpReply> lastNegativeReply_;
  bool dataAccepted_ = false;
};

// The PORT command for an IPv4 address in dotted form and a port.
std::string PortCommandText(const std::string& address, std::uint16_t port);
// Reads "(h1,h2,h3,h4,p1,p2)" out of a PASV reply; each number 0 to 255.
bool ParsePassiveReply(const std::string& text, std::uint32_t& address, std::uint16_t& port);

} // namespace ftp
