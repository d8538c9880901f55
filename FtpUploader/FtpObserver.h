// The notification interface of FTPClient. A client and an observer each keep
// the set of the other side, so either may be destroyed first.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "FtpUploader/FtpReply.h"

namespace ftp {

class FTPClient;

class FtpObserver {
public:
  FtpObserver() = default;
  FtpObserver(const FtpObserver&) = delete;
  FtpObserver& operator=(const FtpObserver&) = delete;
  virtual ~FtpObserver();

  virtual void OnInternalError(const std::string& /*message*/, const std::string& /*file*/, int /*line*/) {}
  virtual void OnBeginReceivingData() {}
  virtual void OnEndReceivingData(std::int64_t /*total*/) {}
  virtual void OnBytesReceived(const char* /*buffer*/, int /*count*/) {}
  // During an upload: `count` more bytes have reached the server (it has
  // acknowledged them), or 0 while the link stands still; no buffer is given.
  virtual void OnBytesSent(const char* /*buffer*/, int /*count*/) {}
  // During an upload: every byte has reached the server, which has not yet
  // ended the transfer; the client waits up to `patienceSeconds` for it to,
  // telling OnBytesSent with 0 meanwhile.
  virtual void OnAwaitingServer(int /*patienceSeconds*/) {}
  // During the wait OnAwaitingServer or OnAwaitingEarlierTransfer told of:
  // how long it has lasted and the most it may last now, in seconds.
  virtual void OnWaitSeconds(int /*waitedSeconds*/, int /*patienceSeconds*/) {}
  // A resume found the server's copy (of `copyBytes`) growing: an earlier
  // transfer is still writing it, and the client waits for it to end before
  // it appends. Told again whenever the copy has grown; OnWaitSeconds tells
  // the wait's seconds and bound meanwhile.
  virtual void OnAwaitingEarlierTransfer(std::int64_t /*copyBytes*/) {}
  // That wait is over: the copy stood still, or is gone.
  virtual void OnEarlierTransferEnded() {}
  virtual void OnPreReceiveFile(const std::string& /*remote*/, const std::string& /*local*/, std::int64_t /*size*/) {}
  virtual void OnPreSendFile(const std::string& /*local*/, const std::string& /*remote*/, std::int64_t /*size*/) {}
  virtual void OnPostReceiveFile(const std::string& /*remote*/, const std::string& /*local*/, std::int64_t /*size*/) {}
  virtual void OnPostSendFile(const std::string& /*local*/, const std::string& /*remote*/, std::int64_t /*size*/) {}
  // The command line without its line end; a password is shown as asterisks.
  virtual void OnSendCommand(const std::string& /*command*/) {}
  virtual void OnResponse(const FtpReply& /*reply*/) {}
  virtual void OnStateChange(int /*state*/) {}

  void AttachClient(FTPClient* client);
  void DetachClient(FTPClient* client);

private:
  friend class FTPClient;
  std::set<FTPClient*> clients_;
};

} // namespace ftp
