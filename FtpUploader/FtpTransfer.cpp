// Data transfers: the representation type, the data connection in active
// (PORT) or passive (PASV) mode, the resume offset, the data command, the
// block loops and the final reply.
#include "FtpUploader/FTPClient.h"

#include "FtpUploader/ServerPatience.h"
#include "platform/base/Clock.h"
#include "platform/base/Waits.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace ftp {

namespace {

const char* DataCommandName(FtpDataKind kind)
{
  switch (kind) {
  case FtpDataKind::List:
    return "LIST";
  case FtpDataKind::NameList:
    return "NLST";
  case FtpDataKind::Retrieve:
    return "RETR";
  case FtpDataKind::Store:
    return "STOR";
  case FtpDataKind::StoreUnique:
    return "STOU";
  case FtpDataKind::Append:
    return "APPE";
  }
  return "";
}

bool Receives(FtpDataKind kind)
{
  return kind == FtpDataKind::List || kind == FtpDataKind::NameList || kind == FtpDataKind::Retrieve;
}

// Thrown inside an upload's block loop when the control connection has
// ended: whatever is sent after it cannot be confirmed.
struct ControlConnectionLost {};

// Closes a socket of the transfer however the transfer ends.
struct SocketCleanup {
  net::SocketInterface& socket;
  ~SocketCleanup() { socket.Cleanup(); }
};

} // namespace

bool FTPClient::EnsureRepresentation(const FtpRepresentation& representation)
{
  if (!representation_)
    representation_ = FtpRepresentation(FtpRepresentation::ASCII, FtpRepresentation::NonPrint);
  if (*representation_ == representation)
    return true;
  if (RepresentationType(representation) != 0)
    return false;
  representation_ = representation;
  return true;
}

bool FTPClient::TransferData(FtpDataKind kind, const std::string& path, const FtpRepresentation& representation,
                             bool passive, std::int64_t offset, FtpDataSink& sink)
{
  if (transferring_)
    return false;
  using Step = TransferFailure::Step;
  transferFailure_ = TransferFailure();
  lastSocketError_ = 0;
  lastNegativeReply_.reset();
  dataAccepted_ = false;
  serverWait_ = ServerWait();
  if (!IsConnected() || !EnsureRepresentation(representation))
    return FailTransfer(Step::kStarting);
  std::unique_ptr<net::SocketInterface> dataSocket = controlSocket_->Clone();
  SocketCleanup dataCleanup{*dataSocket};
  bool opened = passive ? OpenPassiveConnection(kind, path, offset, *dataSocket)
                        : OpenActiveConnection(kind, path, offset, *dataSocket);
  if (!opened)
    return FailTransfer(Step::kStarting);
  try {
    return FinishTransfer(kind, sink, *dataSocket);
  } catch (...) {
    // Cancelled by an observer: the server is told, so that it stops the
    // transfer where it honours ABOR, and the session ends.
    transferring_ = false;
    dataSocket->Reset();
    EndCancelledSession(true);
    throw;
  }
}

bool FTPClient::FinishTransfer(FtpDataKind kind, FtpDataSink& sink, net::SocketInterface& dataSocketRef)
{
  using Step = TransferFailure::Step;
  net::SocketInterface* dataSocket = &dataSocketRef;
  LoopResult loop = Receives(kind) ? ReceiveData(sink, *dataSocket) : SendData(sink, *dataSocket);
  if (loop == LoopResult::ControlLost)
    return FailTransfer(Step::kSending);
  if (loop == LoopResult::SocketFailed && lastSocketError_ == net::kErrorTimedOut && !Receives(kind)) {
    // The server stopped taking data: it will not answer on the control
    // connection either, and a second wait there would only double the
    // time the user waits for the same verdict.
    transferFailure_.waitedSeconds = serverWait_.patienceSeconds;
    CloseControlChannel();
    return FailTransfer(Step::kSending);
  }
  if (loop == LoopResult::ServerSilent) {
    // Its reply may still come, and would then be taken for the answer to
    // the next command.
    transferFailure_.waitedSeconds = serverWait_.patienceSeconds;
    lastSocketError_ = net::kErrorTimedOut;
    CloseControlChannel();
    return FailTransfer(Step::kAwaitingServer);
  }
  bool closed = true;
  try {
    dataSocket->Close();
  } catch (const net::CBlockingSocketException& e) {
    ReportSocketError(e, __FILE__, __LINE__);
    closed = false;
  }
  if (loop == LoopResult::Aborted) {
    transferFailure_.note = "The transfer was cancelled.";
    return FailTransfer(Step::kSending);
  }
  if (loop == LoopResult::Done && serverWait_.replyDeadline != 0 && !AwaitReply(serverWait_.replyDeadline)) {
    // A broken data connection: silent since the host last answered, which
    // may be long before the break.
    transferFailure_.waitedSeconds =
        serverWait_.silentSince != 0
            ? static_cast<int>((ClockMilliseconds() - std::min(serverWait_.silentSince, ClockMilliseconds()) + 999) /
                               1000)
            : serverWait_.patienceSeconds;
    lastSocketError_ = net::kErrorTimedOut;
    CloseControlChannel();
    return FailTransfer(Step::kConfirming);
  }
  // The server answers a broken transfer too (426, 451, ...): that reply is
  // read here, or the next command would take it for its own.
  FtpReply reply;
  bool finished = ReadReply(reply) && reply.IsPositiveCompletion();
  if (loop != LoopResult::Done || !closed)
    return FailTransfer(Step::kSending);
  if (!finished)
    return FailTransfer(Step::kConfirming);
  return true;
}

bool FTPClient::SendDataCommand(FtpDataKind kind, const std::string& path, std::int64_t offset)
{
  bool resumable = kind == FtpDataKind::Store || kind == FtpDataKind::Retrieve || kind == FtpDataKind::Append;
  if (resume_ && resumable && offset != 0 && Restart(offset) != 0)
    return false;
  std::string command = DataCommandName(kind);
  if (!(path.empty() && (kind == FtpDataKind::List || kind == FtpDataKind::NameList)))
    command += " " + path;
  FtpReply reply;
  dataAccepted_ = SendCommandAndReadReply(command, reply) && reply.IsPositivePreliminary();
  return dataAccepted_;
}

bool FTPClient::OpenActiveConnection(FtpDataKind kind, const std::string& path, std::int64_t offset,
                                     net::SocketInterface& dataSocket)
{
  std::unique_ptr<net::SocketInterface> listener = controlSocket_->Clone();
  SocketCleanup listenerCleanup{*listener};
  try {
    listener->Create(SOCK_STREAM);
    net::SocketAddress any;
    listener->Bind(any);
    net::SocketAddress listening;
    listener->GetSockName(listening);
    listener->Listen();
    net::SocketAddress local;
    controlSocket_->GetSockName(local);
    if (DataPort(local.DottedDecimal(), listening.Port()) != 0)
      return false;
    if (!SendDataCommand(kind, path, offset))
      return false;
    // A server that never connects back ends in the time-out, not in a hang.
    return listener->Accept(dataSocket, nullptr, timeout_);
  } catch (const net::CBlockingSocketException& e) {
    ReportSocketError(e, __FILE__, __LINE__);
    return false;
  }
}

bool FTPClient::OpenPassiveConnection(FtpDataKind kind, const std::string& path, std::int64_t offset,
                                      net::SocketInterface& dataSocket)
{
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  if (Passive(address, port) != 0)
    return false;
  try {
    // The data connection goes to the server we are talking to, whatever
    // address its reply names.
    net::SocketAddress peer;
    controlSocket_->GetPeerName(peer);
    dataSocket.Create(SOCK_STREAM);
    dataSocket.Connect(net::SocketAddress(peer.Address(), port), EffectiveConnectTimeout());
  } catch (const net::CBlockingSocketException& e) {
    ReportSocketError(e, __FILE__, __LINE__);
    dataSocket.Cleanup();
    return false;
  }
  return SendDataCommand(kind, path, offset);
}

void FTPClient::TellSent(std::int64_t bytes)
{
  while (bytes > 0) {
    const int count = static_cast<int>(std::min<std::int64_t>(bytes, INT_MAX));
    bytes -= count;
    Notify([&](FtpObserver& o) { o.OnBytesSent(nullptr, count); });
  }
}

bool FTPClient::ReadToPeerEnd(net::SocketInterface& dataSocket, bool* broken)
{
  try {
    // A server has nothing to say here; whatever it sends is dropped, as
    // leaving it unread would break the connection under it when closed. A
    // few blocks at a time, so one that keeps sending cannot hold the
    // caller's waits.
    for (int blocks = 0; blocks < 64 && dataSocket.WaitReadable(0); ++blocks) {
      if (dataSocket.Receive(buffer_.data(), static_cast<int>(buffer_.size()), 0) == 0)
        return true;
    }
    return false;
  } catch (const net::CBlockingSocketException&) {
    // Broken rather than ended: the final reply tells whether the file is whole.
    if (broken)
      *broken = true;
    return true;
  }
}

FTPClient::LoopResult FTPClient::SendData(FtpDataSink& sink, net::SocketInterface& dataSocket)
{
  transferring_ = true;
  serverWait_ = ServerWait();
  try {
    const int size = static_cast<int>(buffer_.size());
    // On the program's clock, as every other time-out of the client.
    const std::uint64_t timeout = static_cast<std::uint64_t>(std::max(timeout_, 0)) * 1000;
    // The socket takes far more than the link carries in a moment: bytes
    // count as sent once the server has acknowledged them, and the time-out
    // runs from the last byte that moved, so a slow link that keeps moving
    // never runs into it and one that stopped always does (later when the
    // server's side is full, which it empties in bursts). The socket is
    // asked only every kProgressStepBytes, or when it has no room, or until
    // the server has acknowledged something: block by block it would cost
    // more than the sending.
    std::int64_t handed = 0;
    std::int64_t told = 0;
    std::int64_t handedWhenAsked = 0;
    std::int64_t largestWindow = 0;
    std::int64_t lastWindow = 0;
    // Whether its side was ever seen full: only then is the pace it
    // acknowledged at the pace it reads.
    bool sideFilled = false;
    std::uint64_t lastMove = ClockMilliseconds();
    std::uint64_t askedAt = lastMove;
    AckRateMeter rate;
    rate.Start(lastMove);
    // `idle`: a wait passed without the socket taking anything.
    // The control connection is looked at a few times a second, in real
    // time: a poll per block would cost a fast link more than it tells.
    std::uint64_t controlLookedAt = 0;
    auto tell = [&](bool idle) {
      const std::int64_t unacknowledged = dataSocket.UnacknowledgedBytes();
      const std::int64_t window = dataSocket.PeerWindow();
      largestWindow = std::max(largestWindow, window);
      const std::int64_t gone = unacknowledged < 0 ? handed : handed - std::min(unacknowledged, handed);
      const std::uint64_t now = ClockMilliseconds();
      handedWhenAsked = handed;
      askedAt = now;
      // A window that opens is the server reading too, a moment before the
      // bytes it makes room for are acknowledged.
      if (gone > told || window > lastWindow)
        lastMove = now;
      lastWindow = window;
      const bool full = unacknowledged > 0 && window >= 0 && window * 16 <= largestWindow;
      sideFilled = sideFilled || full;
      rate.Add(now, gone);
      if (gone > told) {
        const std::int64_t more = gone - told;
        told = gone;
        TellSent(more);
      } else if (idle) {
        // Nothing moved: observers hear of it all the same, so a cancel is
        // seen while the link stands still.
        Notify([&](FtpObserver& o) { o.OnBytesSent(nullptr, 0); });
      }
      // After what reached the server is told: it keeps that much.
      const std::uint64_t real = MonotonicMilliseconds();
      if (real - controlLookedAt >= static_cast<std::uint64_t>(kProgressSliceMilliseconds)) {
        controlLookedAt = real;
        if (ControlChannelLost())
          throw ControlConnectionLost();
      }
      if (timeout_ >= 0 && now - lastMove > timeout) {
        std::uint64_t still = timeout;
        if (full) {
          // Its side is full (what is left of its window it offered before):
          // the server reads what it holds for a while before it takes more.
          const int seconds = FullServerPatienceSeconds(largestWindow, rate.BytesPerSecond(), timeout_);
          still = static_cast<std::uint64_t>(seconds) * 1000;
          serverWait_.patienceSeconds = seconds;
        }
        if (now - lastMove > still)
          throw net::CBlockingSocketException("Send timeout", net::kErrorTimedOut);
        serverWait_.patienceSeconds = 0;
      }
      return unacknowledged;
    };
    // Near the end of the time-out the socket is asked every tenth of a
    // second, so that the failure comes when the wait it tells has passed,
    // not a second later.
    auto standing = [&] {
      const std::uint64_t stood = ClockMilliseconds() - lastMove + kStandingSliceMilliseconds;
      return timeout_ >= 0 && stood > timeout ? kProgressSliceMilliseconds : kStandingSliceMilliseconds;
    };
    int count = 0;
    sink.ReadBlock(buffer_.data(), size, count);
    while (!abortRequested_ && count > 0) {
      for (int offset = 0; offset < count && !abortRequested_;) {
        const int taken = dataSocket.SendSome(buffer_.data() + offset, count - offset, standing());
        if (taken > 0) {
          offset += taken;
          handed += taken;
        }
        // Also a tenth of a second after the last look, so that the last
        // move is known to that: a slow link hands little at a time.
        if (taken == 0 || told == 0 || handed - handedWhenAsked >= kProgressStepBytes ||
            ClockMilliseconds() - askedAt >= static_cast<std::uint64_t>(kProgressSliceMilliseconds))
          tell(taken == 0);
      }
      sink.ReadBlock(buffer_.data(), size, count);
    }
    bool ended = false;
    if (!abortRequested_) {
      // The end of the data goes out behind it; the link has done its part
      // once the server has acknowledged all of it, or has ended the
      // connection.
      dataSocket.ShutdownSending();
      bool idle = false;
      while (!abortRequested_ && tell(idle) > 0) {
        if (dataSocket.WaitReadable(standing()) && ReadToPeerEnd(dataSocket)) {
          tell(false);
          ended = true;
          break;
        }
        idle = true;
      }
    }
    ServerEndWait::Upload upload;
    upload.fileBytes = told;
    upload.largestWindow = largestWindow;
    upload.readingBytesPerSecond = sideFilled ? rate.BytesPerSecond() : 0;
    if (!ended && !abortRequested_ && !AwaitServerEnd(dataSocket, upload)) {
      transferring_ = false;
      return LoopResult::ServerSilent;
    }
  } catch (const net::CBlockingSocketException& e) {
    transferring_ = false;
    ReportSocketError(e, __FILE__, __LINE__);
    dataSocket.Cleanup();
    return LoopResult::SocketFailed;
  } catch (const ControlConnectionLost&) {
    // A server that drops a transfer drops its data connection before it
    // closes the control connection: a data connection reset or closed by
    // then is the reason to tell, as the next block sent would have found.
    pollfd data{dataSocket.GetHandle(), POLLIN | POLLRDHUP, 0};
    if (data.fd >= 0 && ::poll(&data, 1, 0) == 1) {
      int pending = 0;
      socklen_t length = sizeof pending;
      if (::getsockopt(data.fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0)
        lastSocketError_ = net::SocketErrorCode(pending);
      else if (data.revents & (POLLHUP | POLLRDHUP | POLLERR))
        lastSocketError_ = net::kErrorConnectionReset;
    }
    // Broken off, so the server does not take what it has for the whole file.
    transferring_ = false;
    dataSocket.Reset();
    return LoopResult::ControlLost;
  }
  transferring_ = false;
  if (abortRequested_) {
    Abort();
    return LoopResult::Aborted;
  }
  return LoopResult::Done;
}

void FTPClient::TellWaiting()
{
  // A cancel passes on to whoever ends the session.
  Notify([&](FtpObserver& o) { o.OnBytesSent(nullptr, 0); });
}

void FTPClient::TellWaitSeconds()
{
  if (!serverWait_.shown)
    return;
  const int waited = static_cast<int>((ClockMilliseconds() - serverWait_.start) / 1000);
  // A bound is never told below what has passed: a last look may run over
  // it by the time its answer takes.
  const int patience = std::max(serverWait_.patienceSeconds, waited);
  Notify([&](FtpObserver& o) { o.OnWaitSeconds(waited, patience); });
}

bool FTPClient::AwaitLine(std::uint64_t deadline)
{
  try {
    while (lines_.empty() && IsConnected() && !controlSocket_->WaitReadable(kProgressSliceMilliseconds)) {
      if (ClockMilliseconds() >= deadline)
        return false;
    }
  } catch (const net::CBlockingSocketException& e) {
    ReportSocketError(e, __FILE__, __LINE__);
    controlSocket_->Cleanup();
    return false;
  }
  return !lines_.empty() || IsConnected();
}

bool FTPClient::AwaitAnswer()
{
  const std::uint64_t deadline = ClockMilliseconds() + static_cast<std::uint64_t>(std::max(timeout_, 0)) * 1000;
  try {
    while (lines_.empty() && IsConnected() && !controlSocket_->WaitReadable(kProgressSliceMilliseconds)) {
      if (timeout_ >= 0 && ClockMilliseconds() >= deadline) {
        ReportSocketError(net::CBlockingSocketException("Receive timeout", net::kErrorTimedOut), __FILE__, __LINE__);
        controlSocket_->Cleanup();
        return false;
      }
      TellWaiting();
    }
  } catch (const net::CBlockingSocketException& e) {
    ReportSocketError(e, __FILE__, __LINE__);
    controlSocket_->Cleanup();
    return false;
  }
  return true;
}

void FTPClient::EndCancelledSession(bool transferOpen)
{
  // Observers hear the commands and answers; none of them may cancel again.
  try {
    std::uint64_t deadline = ClockMilliseconds() + kCancelAnswerMilliseconds;
    if (transferOpen && SendCommand("ABOR")) {
      // The transfer's own answer (426) may come first, then ABOR's.
      FtpReply reply;
      while (AwaitLine(deadline) && ReadReply(reply) && (reply.Code() == "426" || reply.IsPositivePreliminary())) {
      }
    }
    deadline = ClockMilliseconds() + kCancelAnswerMilliseconds;
    if (IsConnected() && SendCommand("QUIT")) {
      // Whatever was still owed comes before QUIT's answer.
      FtpReply reply;
      while (AwaitLine(deadline) && ReadReply(reply) && reply.Code() != "221") {
      }
    }
  } catch (...) {
  }
  CloseControlChannel();
  SetState(kDisconnected);
}

bool FTPClient::AwaitServerEnd(net::SocketInterface& dataSocket, const ServerEndWait::Upload& upload)
{
  // The server has the whole file, but its side may hold much of it unread,
  // and with the end of the data there it no longer tells how far it has
  // read. Its end of the connection (or its reply) says it has finished;
  // till then it gets as long as reading what it may hold takes. Asked every
  // second, its side still answers with its window, which widens as the
  // server reads what it holds: while it does, the wait goes on; a host
  // that no longer answers breaks the connection.
  ServerEndWait wait(upload, ClockMilliseconds());
  serverWait_.start = ClockMilliseconds();
  dataSocket.ProbePeer(1);
  wait.SeeWindow(ClockMilliseconds(), dataSocket.PeerWindow());
  bool broken = false;
  // When the host last answered anything, as far as the socket tells.
  std::uint64_t lastHeard = serverWait_.start;
  for (;;) {
    const std::int64_t since = dataSocket.SinceLastHeardMilliseconds();
    if (since >= 0) {
      const std::uint64_t now = ClockMilliseconds();
      lastHeard = std::max(lastHeard, now - std::min<std::uint64_t>(static_cast<std::uint64_t>(since), now));
    }
    if (dataSocket.WaitReadable(kProgressSliceMilliseconds) && ReadToPeerEnd(dataSocket, &broken))
      break;
    // Some servers answer before they close.
    if (!lines_.empty() || controlSocket_->CheckReadability())
      break;
    if (!serverWait_.shown) {
      // Only a wait that lasts is worth showing.
      serverWait_.shown = true;
      serverWait_.patienceSeconds = wait.PatienceSeconds();
      Notify([&](FtpObserver& o) { o.OnAwaitingServer(wait.PatienceSeconds()); });
    }
    const std::uint64_t now = ClockMilliseconds();
    wait.SeeWindow(now, dataSocket.PeerWindow());
    serverWait_.patienceSeconds = wait.PatienceSeconds();
    if (wait.Expired(now))
      return false;
    TellWaitSeconds();
    TellWaiting();
    if (abortRequested_)
      return true;
  }
  if (broken)
    serverWait_.silentSince = lastHeard;
  if (serverWait_.patienceSeconds > 0) {
    const std::uint64_t now = ClockMilliseconds();
    const std::uint64_t timeout = static_cast<std::uint64_t>(std::max(timeout_, 0)) * 1000;
    // A server that ended the transfer may still be writing the file out
    // before it answers, for as long as its patience has left. A broken
    // connection is no end: a host that answers at all answers at once.
    serverWait_.replyDeadline = broken ? now + timeout : std::max(wait.Deadline(), now + timeout);
    // The bound told is the whole wait's, from its start, never what is
    // left of it.
    serverWait_.patienceSeconds = static_cast<int>((serverWait_.replyDeadline - serverWait_.start + 999) / 1000);
  }
  return true;
}

bool FTPClient::AwaitReply(std::uint64_t deadline)
{
  try {
    while (lines_.empty() && IsConnected() && !controlSocket_->WaitReadable(kProgressSliceMilliseconds)) {
      if (ClockMilliseconds() >= deadline)
        return false;
      TellWaitSeconds();
      TellWaiting();
    }
  } catch (const net::CBlockingSocketException& e) {
    // Reading the reply reports the broken connection.
    ReportSocketError(e, __FILE__, __LINE__);
  }
  return true;
}

FTPClient::LoopResult FTPClient::ReceiveData(FtpDataSink& sink, net::SocketInterface& dataSocket)
{
  transferring_ = true;
  Notify([&](FtpObserver& o) { o.OnBeginReceivingData(); });
  std::int64_t total = 0;
  try {
    const int size = static_cast<int>(buffer_.size());
    int count = dataSocket.Receive(buffer_.data(), size, timeout_);
    total += count;
    while (!abortRequested_ && count > 0) {
      Notify([&](FtpObserver& o) { o.OnBytesReceived(buffer_.data(), count); });
      sink.WriteBlock(buffer_.data(), count);
      count = dataSocket.Receive(buffer_.data(), size, timeout_);
      total += count;
    }
  } catch (const net::CBlockingSocketException& e) {
    transferring_ = false;
    ReportSocketError(e, __FILE__, __LINE__);
    dataSocket.Cleanup();
    return LoopResult::SocketFailed;
  }
  Notify([&](FtpObserver& o) { o.OnEndReceivingData(total); });
  transferring_ = false;
  if (abortRequested_) {
    Abort();
    return LoopResult::Aborted;
  }
  return LoopResult::Done;
}

int FTPClient::QuietFileSize(const std::string& path, std::int64_t& size, FtpReply* reply)
{
  // A refusal is an answer here, not a failure of the upload.
  ThrowSwitch quiet(false);
  if (!SendCommand("SIZE " + path))
    return -1;
  try {
    if (!AwaitAnswer())
      return -1;
  } catch (...) {
    EndCancelledSession(false);
    throw;
  }
  return SizeReply(size, reply);
}

void FTPClient::AwaitSettling(std::uint64_t bound)
{
  // Observers hear of the wait, and may cancel it (or, in tests, move the
  // clock); the wait runs on the program's clock.
  const std::uint64_t end = std::min(ClockMilliseconds() + kSettleMilliseconds, bound);
  for (;;) {
    if (ClockMilliseconds() >= end)
      return;
    TellWaitSeconds();
    TellWaiting();
    const std::uint64_t now = ClockMilliseconds();
    if (now >= end)
      return;
    Sleep(static_cast<DWORD>(std::min<std::uint64_t>(end - now, kProgressSliceMilliseconds)));
  }
}

bool FTPClient::AwaitStillness(const std::string& path, std::int64_t& size)
{
  serverWait_ = ServerWait();
  serverWait_.start = ClockMilliseconds();
  serverWait_.patienceSeconds = kEarlierTransferBoundSeconds;
  try {
    const bool still = AwaitStillnessFrom(path, size);
    if (serverWait_.shown)
      Notify([&](FtpObserver& o) { o.OnEarlierTransferEnded(); });
    serverWait_ = ServerWait();
    return still;
  } catch (...) {
    serverWait_ = ServerWait();
    // Cancelled: the session ends, unless asking the size ended it already.
    if (IsConnected())
      EndCancelledSession(false);
    throw;
  }
}

bool FTPClient::AwaitStillnessFrom(const std::string& path, std::int64_t& size)
{
  const std::uint64_t bound = serverWait_.start + static_cast<std::uint64_t>(kEarlierTransferBoundSeconds) * 1000;
  CopyStillness copy(size, serverWait_.start, kSettleMilliseconds);
  for (;;) {
    AwaitSettling(bound);
    std::int64_t now = -1;
    FtpReply reply;
    if (QuietFileSize(path, now, &reply) != 0) {
      if (!IsConnected())
        return false;
      // The server no longer has a copy (it removes what an aborted
      // transfer left): nothing is being written, and the file goes whole.
      if (reply.Code() == "550") {
        size = 0;
        return true;
      }
      // No size this time: whether it stood still is not known.
      now = -1;
    }
    const std::uint64_t at = ClockMilliseconds();
    if (now >= 0)
      copy.See(at, now);
    const bool grown = copy.Size() != size;
    size = copy.Size();
    if (now >= 0 && copy.Still(at))
      return true;
    if (!serverWait_.shown || grown) {
      // Told when the wait begins and whenever the copy has grown.
      serverWait_.shown = true;
      Notify([&](FtpObserver& o) { o.OnAwaitingEarlierTransfer(size); });
    }
    TellWaitSeconds();
    if (at >= bound)
      return false;
  }
}

bool FTPClient::UploadFile(const std::string& localPath, const std::string& remotePath, bool unique,
                           const FtpRepresentation& representation, bool passive)
{
  using Step = TransferFailure::Step;
  transferFailure_ = TransferFailure();
  FtpFileSink file;
  if (!file.Open(localPath, "rb")) {
    transferFailure_.step = Step::kLocalFile;
    transferFailure_.fileError = errno;
    ReportInternalError(SystemErrorText(errno), __FILE__, __LINE__);
    return false;
  }
  // Servers may refuse SIZE in ASCII mode, which would hide the remote file:
  // the transfer's type goes first.
  if (!EnsureRepresentation(representation)) {
    transferFailure_.step = Step::kStarting;
    transferFailure_.connectionClosed = !IsConnected();
    return false;
  }
  file.Seek(0, SEEK_END);
  const std::int64_t localSize = file.Tell();
  Notify([&](FtpObserver& o) { o.OnPreSendFile(localPath, remotePath, localSize); });
  const bool cancelledBefore = cancelledBefore_;
  cancelledBefore_ = false;
  std::int64_t remoteSize = 0;
  bool result = false;
  if (resume_ && !ResumePoint(remotePath, localSize, cancelledBefore, remoteSize)) {
    Notify([&](FtpObserver& o) { o.OnPostSendFile(localPath, remotePath, localSize); });
    return false;
  }
  const FtpDataKind kind = remoteSize >= 1 ? FtpDataKind::Append
                           : unique        ? FtpDataKind::StoreUnique
                                           : FtpDataKind::Store;
  file.Seek(remoteSize, SEEK_SET);
  // What a resumed file already has on the server counts as sent.
  TellSent(remoteSize);
  result = TransferData(kind, remotePath, representation, passive, 0, file);
  // The server's confirmation is taken at its word, but where something
  // else may have written the copy (an append, an earlier transfer this run
  // cancelled) or the server took long to finish, its size is asked too.
  const bool doubtful = kind == FtpDataKind::Append || cancelledBefore || serverWait_.shown;
  if (result && doubtful && kind != FtpDataKind::StoreUnique &&
      representation.TypeValue() == FtpRepresentation::Image) {
    std::int64_t copied = -1;
    if (QuietFileSize(remotePath, copied) == 0 && copied != localSize) {
      transferFailure_ = TransferFailure();
      transferFailure_.step = Step::kChecking;
      transferFailure_.dataAccepted = true;
      transferFailure_.sizeOnServer = copied;
      transferFailure_.sizeHere = localSize;
      ReportInternalError("The server's copy has " + std::to_string(copied) + " bytes, the file " +
                              std::to_string(localSize) + ".",
                          __FILE__, __LINE__);
      result = false;
    }
  }
  Notify([&](FtpObserver& o) { o.OnPostSendFile(localPath, remotePath, localSize); });
  return result;
}

bool FTPClient::ResumePoint(const std::string& remotePath, std::int64_t localSize, bool cancelledBefore,
                            std::int64_t& remoteSize)
{
  using Step = TransferFailure::Step;
  remoteSize = 0;
  QuietFileSize(remotePath, remoteSize);
  // An earlier transfer of the file that the server is still writing (its
  // control connection gone, its data connection not; or one that did not
  // honour ABOR) would go on writing under anything written now: the rest
  // goes only onto a copy whose size stands still, for longer than the
  // pauses it was seen to make, and nothing at all while it moves. A copy of
  // full length is taken as it is, unless this run cancelled a transfer of
  // it: that one may still be filling it in. A copy the server has removed
  // meanwhile is no longer written, and the file goes whole. What the looks
  // cannot catch is a writer that pauses longer than it ever did while
  // watched: the size asked after the append tells of one that has written
  // by then (the copy is longer than the file), which fails the file rather
  // than count it whole; one that writes later still, or only over bytes
  // already there, goes unseen.
  if (remoteSize > 0 && (remoteSize < localSize || cancelledBefore)) {
    const std::uint64_t start = ClockMilliseconds();
    if (!AwaitStillness(remotePath, remoteSize)) {
      transferFailure_.step = IsConnected() ? Step::kEarlierTransfer : Step::kStarting;
      transferFailure_.connectionClosed = !IsConnected();
      transferFailure_.waitedSeconds = static_cast<int>((ClockMilliseconds() - start) / 1000);
      transferFailure_.sizeOnServer = remoteSize;
      transferFailure_.sizeHere = localSize;
      transferFailure_.dataAccepted = true;
      return false;
    }
  }
  if (remoteSize > localSize) {
    // Appending would add nothing and call another file complete; replacing
    // it is what Overwrite is for.
    transferFailure_.step = Step::kLargerCopy;
    transferFailure_.sizeOnServer = remoteSize;
    transferFailure_.sizeHere = localSize;
    ReportInternalError("The server's copy has " + std::to_string(remoteSize) + " bytes, more than the file's " +
                            std::to_string(localSize) + ".",
                        __FILE__, __LINE__);
    return false;
  }
  return true;
}

bool FTPClient::DownloadFile(const std::string& remotePath, const std::string& localPath,
                             const FtpRepresentation& representation, bool passive)
{
  // A fresh download goes to a temporary file beside the target, so a failure
  // never leaves the target truncated; a resumed one extends the partial file.
  const std::string target = resume_ ? localPath : localPath + ".part";
  FtpFileSink file;
  if (!file.Open(target, resume_ ? "ab" : "wb")) {
    ReportInternalError(SystemErrorText(errno), __FILE__, __LINE__);
    return false;
  }
  file.Seek(0, SEEK_END);
  std::int64_t localSize = file.Tell();
  std::int64_t remoteSize = 0;
  if (EnsureRepresentation(representation))
    FileSize(remotePath, remoteSize);
  Notify([&](FtpObserver& o) { o.OnPreReceiveFile(remotePath, localPath, remoteSize); });
  bool result = TransferData(FtpDataKind::Retrieve, remotePath, representation, passive, localSize, file);
  Notify([&](FtpObserver& o) { o.OnPostReceiveFile(remotePath, localPath, remoteSize); });
  result = file.Close() && !file.WriteFailed() && result;
  if (!resume_) {
    if (result && std::rename(target.c_str(), localPath.c_str()) != 0) {
      ReportInternalError(SystemErrorText(errno), __FILE__, __LINE__);
      result = false;
    }
    if (!result)
      std::remove(target.c_str());
  }
  return result;
}

bool FTPClient::ListInto(FtpDataKind kind, const std::string& path, FtpMemorySink& sink, bool passive)
{
  return TransferData(kind, path, FtpRepresentation(FtpRepresentation::ASCII), passive, 0, sink);
}

bool FTPClient::List(const std::string& path, std::vector<std::string>& lines, bool passive)
{
  FtpMemorySink sink(lineEnd_);
  if (!ListInto(FtpDataKind::List, path, sink, passive))
    return false;
  lines.clear();
  sink.StartReading();
  for (std::string line; sink.NextLine(line);)
    lines.push_back(path + line);
  return true;
}

bool FTPClient::NameList(const std::string& path, std::vector<std::string>& lines, bool passive)
{
  FtpMemorySink sink(lineEnd_);
  if (!ListInto(FtpDataKind::NameList, path, sink, passive))
    return false;
  lines.clear();
  sink.StartReading();
  for (std::string line; sink.NextLine(line);)
    lines.push_back(line);
  return true;
}

bool FTPClient::ListFileStatus(const std::string& path, std::vector<std::shared_ptr<FtpFileStatus>>& entries,
                               bool passive)
{
  FtpMemorySink sink(lineEnd_);
  if (!ListInto(FtpDataKind::List, path, sink, passive))
    return false;
  entries.clear();
  FtpListingParser parser;
  sink.StartReading();
  for (std::string line; sink.NextLine(line);) {
    auto status = std::make_shared<FtpFileStatus>();
    if (parser.Parse(*status, line)) {
      status->path = path;
      entries.push_back(std::move(status));
    }
  }
  return true;
}

bool FTPClient::NameListFileStatus(const std::string& path, std::vector<std::shared_ptr<FtpFileStatus>>& entries,
                                   bool passive)
{
  FtpMemorySink sink(lineEnd_);
  if (!ListInto(FtpDataKind::NameList, path, sink, passive))
    return false;
  entries.clear();
  sink.StartReading();
  for (std::string line; sink.NextLine(line);) {
    auto status = std::make_shared<FtpFileStatus>();
    status->name = line;
    status->path = path;
    entries.push_back(std::move(status));
  }
  return true;
}

} // namespace ftp
