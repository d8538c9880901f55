/*
 * Carries IPv4 traffic over one Linux descriptor, using poll to put time-outs around calls that
 * would otherwise block. Sends, receives, accepts and timed connects go through WaitFor first and
 * make the system call once it reports the descriptor ready. A failing call leaves its cause in
 * errno, which is translated to Windows Sockets numbers and thrown with the operation's name; the
 * queries about the peer's state answer -1 instead. The descriptor in handle_ is the state the
 * methods share: Create or Attach fills it, and Close, Cleanup or Reset sets it back to -1.
 */
#include "FtpUploader/BlockingSocket.h"

#include "platform/base/Clock.h"
#include "platform/base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace net {

// A code already translated, such as 10060, matches no case on Linux and comes back unchanged.
int SocketErrorCode(int error)
{
  switch (error) {
  case EINTR:
    return kErrorInterrupted;
  case EINPROGRESS:
  case EAGAIN:
#if EWOULDBLOCK != EAGAIN
  // Linux gives both names the same value, and a repeated case label would not compile, hence the
  // guard.
  case EWOULDBLOCK:
#endif
    return kErrorWouldBlock;
  case ECONNRESET:
  case EPIPE:
    return kErrorConnectionReset;
  case ETIMEDOUT:
    return kErrorTimedOut;
  case ECONNREFUSED:
    return kErrorConnectionRefused;
  case EMSGSIZE:
    return kErrorMessageSize;
  default:
    return error;
  }
}

// Takes the numbers SocketErrorCode produces, so an errno it left untranslated falls through to
// the system's own wording.
std::string SocketErrorText(int code)
{
  switch (code) {
  case 0:
    return "the connection failed";
  case kErrorInterrupted:
    return "the wait was interrupted";
  case kErrorWouldBlock:
    return "the connection was not ready";
  case kErrorMessageSize:
    return "a message was too long";
  case kErrorConnectionReset:
    return "the connection was reset";
  case kErrorTimedOut:
    return "the connection timed out";
  case kErrorConnectionRefused:
    return "the connection was refused";
  case kErrorHostNotFound:
    return "the server's name was not found";
  default:
    return SystemErrorText(code);
  }
}

// Reads errno while being constructed, so it must be thrown straight after the failing call;
// anything run in between, even a clean-up, may overwrite the cause.
CBlockingSocketException::CBlockingSocketException(std::string message)
    : CBlockingSocketException(std::move(message), SocketErrorCode(errno))
{
}

CBlockingSocketException::CBlockingSocketException(std::string message, int code)
    : code_(code), message_(std::move(message))
{
}

std::string CBlockingSocketException::GetErrorMessage() const
{
  char buffer[512] = {};
  GetErrorMessage(buffer, sizeof buffer);
  return buffer;
}

// The result is 1 even when there is no buffer to fill, and the help context is left untouched.
int CBlockingSocketException::GetErrorMessage(char* buffer, unsigned size, unsigned*) const
{
  if (!buffer || size == 0)
    return 1;
  // Connect timing out has code 10060, which gives "Connect error 0x0000274c".
  if (code_ != 0)
    std::snprintf(buffer, size, "%s error 0x%08x", message_.c_str(), static_cast<unsigned>(code_));
  else
    std::snprintf(buffer, size, "%s error", message_.c_str());
  return 1;
}

// Any local address with port 0: bound like this, the socket gets a free port from the system,
// which GetSockName can then tell.
SocketAddress::SocketAddress() : SocketAddress(INADDR_ANY, 0) {}

// The empty braces also zero the structure's padding; address and port are stored in network
// order, and the getters convert back.
SocketAddress::SocketAddress(std::uint32_t address, std::uint16_t port) : address_{}
{
  address_.sin_family = AF_INET;
  address_.sin_port = htons(port);
  address_.sin_addr.s_addr = htonl(address);
}

std::string SocketAddress::DottedDecimal() const
{
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address_.sin_addr, text, sizeof text);
  return text;
}

std::uint16_t SocketAddress::Port() const
{
  return ntohs(address_.sin_port);
}

std::uint32_t SocketAddress::Address() const
{
  return ntohl(address_.sin_addr.s_addr);
}

namespace {

// Passed with every address below, so a sockaddr pointer handed to these methods must refer to a
// whole sockaddr_in.
constexpr socklen_t kAddressLength = sizeof(sockaddr_in);

// How often a wait looks at a test clock, which moves only when the test
// moves it.
constexpr long long kTestClockLookMilliseconds = 5;

// What a wait's time is measured on.
enum class WaitClock {
  // A time-out: the program's clock, which a test may drive, so that on a
  // busy machine nothing times out that the test did not mean to.
  kProgram,
  // A slice of the caller's own loop, which keeps its time-out itself: real
  // time whatever the clock.
  kReal,
};

// poll, resumed after signals, until the events come or the time has passed.
// Returns its revents, 0 on time-out; a failure throws `failure`.
short WaitFor(int handle, short events, long long timeoutMilliseconds, const char* failure,
              WaitClock clock = WaitClock::kProgram)
{
  // The handle must be open: poll ignores a negative descriptor and would just sit out the time.
  // The returned events can include POLLERR or POLLHUP unasked, so callers test for nonzero and
  // let the following call report the error.
  pollfd entry{handle, events, 0};
  std::uint64_t (*now)() = clock == WaitClock::kProgram ? &ClockMilliseconds : &MonotonicMilliseconds;
  // poll knows nothing of a test clock: the wait looks at it again every
  // few milliseconds.
  const bool testClock = clock == WaitClock::kProgram && IsTestClockOn();
  const std::uint64_t start = now();
  for (;;) {
    // A negative time-out stays negative and waits without end, and 0 makes a single look. A
    // positive one is recomputed on each round, so a signal after 300 of 1000 ms leaves 700, not a
    // fresh 1000.
    long long left = timeoutMilliseconds;
    if (timeoutMilliseconds > 0)
      left = std::max(0LL, timeoutMilliseconds - static_cast<long long>(now() - start));
    // With a test clock and 1000 ms left, poll gets 5 ms of real time at a time. The upper limit
    // keeps the cast to int in range.
    const long long wait = testClock && left > 0 ? kTestClockLookMilliseconds : left;
    int result = poll(&entry, 1, wait < 0 ? -1 : static_cast<int>(std::min<long long>(wait, INT_MAX)));
    if (result > 0)
      return entry.revents;
    if (result < 0 && errno != EINTR)
      throw CBlockingSocketException(failure);
    // On a test clock an empty 5 ms slice is no time-out: the loop goes on until that clock has
    // used up the time, then makes one last look with 0.
    if (result == 0 && (!testClock || left == 0))
      return 0;
  }
}

// The long long factor matters: 2,147,484 seconds would already overflow an int once in
// milliseconds. Any negative value becomes -1, WaitFor's endless wait.
long long SecondsToMilliseconds(int seconds)
{
  return seconds < 0 ? -1 : seconds * 1000LL;
}

// Changes the one flag and keeps the descriptor's others. A failure is silently ignored.
void SetBlocking(int handle, bool blocking)
{
  int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0)
    return;
  fcntl(handle, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

} // namespace

std::unique_ptr<SocketInterface> BlockingSocket::Clone() const
{
  return std::make_unique<BlockingSocket>();
}

std::unique_ptr<SocketInterface> CreateBlockingSocket()
{
  return std::make_unique<BlockingSocket>();
}

void BlockingSocket::Create(int type)
{
  // SOCK_CLOEXEC keeps programs started by this process from inheriting the connection and holding
  // it open.
  int handle = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (handle < 0)
    throw CBlockingSocketException("Create");
  // The previous value is overwritten without being closed, so the object must hold no socket when
  // this is called.
  handle_ = handle;
}

void BlockingSocket::Connect(const sockaddr* address, int timeoutMilliseconds)
{
  if (timeoutMilliseconds <= 0) {
    int result;
    do
      result = connect(handle_, address, kAddressLength);
    while (result < 0 && errno == EINTR);
    if (result < 0)
      throw CBlockingSocketException("Connect");
    return;
  }
  // Non-blocking mode makes connect return at once, so that the wait can be bounded by poll. Every
  // way out from here has to restore blocking mode, which the other methods rely on.
  SetBlocking(handle_, false);
  int code = 0;
  if (connect(handle_, address, kAddressLength) < 0) {
    // These two mean that the attempt continues in the background; anything else is final. A
    // connect that succeeds at once skips all this with code still 0.
    if (errno != EINPROGRESS && errno != EINTR) {
      code = SocketErrorCode(errno);
    } else {
      try {
        short events = WaitFor(handle_, POLLOUT, timeoutMilliseconds, "Connect");
        if (events == 0) {
          // The descriptor stays open with its attempt unfinished; closing it is up to the caller.
          code = kErrorTimedOut;
        } else {
          // Writable also means "failed" here: the verdict is in SO_ERROR.
          int error = 0;
          socklen_t length = sizeof error;
          if (getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
            error = errno;
          // A refused connection, for instance, shows up as ECONNREFUSED here and leaves as 10061.
          code = error ? SocketErrorCode(error) : 0;
        }
      } catch (...) {
        SetBlocking(handle_, true);
        throw;
      }
    }
  }
  // Restoring the mode may itself change errno, which is why the failure was saved in `code`
  // beforehand and is thrown with it explicitly.
  SetBlocking(handle_, true);
  if (code != 0)
    throw CBlockingSocketException("Connect", code);
}

void BlockingSocket::Bind(const sockaddr* address)
{
  if (bind(handle_, address, kAddressLength) < 0)
    throw CBlockingSocketException("Bind");
}

void BlockingSocket::Listen()
{
  if (listen(handle_, 5) < 0)
    throw CBlockingSocketException("Listen");
}

// Setting the handle to -1 makes a second call harmless, whereas closing the same number twice
// could hit a descriptor opened since.
void BlockingSocket::Cleanup() noexcept
{
  if (handle_ >= 0) {
    ::close(handle_);
    handle_ = -1;
  }
}

bool BlockingSocket::Accept(SocketInterface& connection, sockaddr* peer, int timeoutSeconds)
{
  short events = WaitFor(handle_, POLLIN, SecondsToMilliseconds(timeoutSeconds), "Accept");
  if (events == 0)
    throw CBlockingSocketException("Accept", kErrorTimedOut);
  // Receives the peer's address when the caller does not want it.
  sockaddr_in ignored{};
  socklen_t length = kAddressLength;
  // The new descriptor does not inherit close-on-exec from the listening one, so it is asked for
  // again.
  int handle = accept4(handle_, peer ? peer : reinterpret_cast<sockaddr*>(&ignored), &length, SOCK_CLOEXEC);
  if (handle < 0) {
    if (errno == EINTR)
      return false;
    throw CBlockingSocketException("Accept");
  }
  // From here `connection` owns the descriptor and has to close it.
  connection.Attach(handle);
  return true;
}

void BlockingSocket::Close()
{
  if (handle_ < 0)
    return;
  // The descriptor is gone whatever close reports; closing it again could
  // close a file someone else has opened since.
  int handle = handle_;
  handle_ = -1;
  if (::close(handle) < 0)
    throw CBlockingSocketException("Close");
}

// Each round gets the full time-out anew, so the whole may take longer than `timeoutSeconds`. If
// the first Send takes 6000 of 10000 bytes, the next starts at offset 6000 with 4000 left. A
// length of 0 still makes one Send, which can time out.
int BlockingSocket::Write(const char* data, int length, int timeoutSeconds)
{
  int total = 0;
  do
    total += Send(data + total, length - total, timeoutSeconds);
  while (total < length);
  return total;
}

int BlockingSocket::SendSome(const char* data, int length, int timeoutMilliseconds)
{
  // A negative length counts as 0; cast directly it would become an enormous size.
  const std::size_t size = static_cast<std::size_t>(std::max(length, 0));
  // Never blocks: what does not fit now waits for the next call, so a peer
  // that stops reading cannot hold the caller beyond its wait. The socket is
  // asked for room only once it has none, so a link that keeps up costs one
  // call per block.
  for (bool waited = false;; waited = true) {
    ssize_t sent;
    // MSG_DONTWAIT applies to this call alone and leaves the descriptor in blocking mode.
    // MSG_NOSIGNAL turns a broken connection into EPIPE, where SIGPIPE would by default end the
    // process.
    do
      sent = send(handle_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
    if (sent >= 0)
      return static_cast<int>(sent);
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      throw CBlockingSocketException("Send");
    // One wait at most: if the socket is still full after it reported room, the answer is 0 and
    // the caller decides whether to try again.
    if (waited || WaitFor(handle_, POLLOUT, std::max(timeoutMilliseconds, 0), "Send", WaitClock::kReal) == 0)
      return 0;
  }
}

std::int64_t BlockingSocket::UnacknowledgedBytes()
{
  int unacknowledged = 0;
  if (handle_ < 0 || ioctl(handle_, SIOCOUTQ, &unacknowledged) < 0)
    return -1;
  return unacknowledged;
}

std::int64_t BlockingSocket::PeerWindow()
{
  tcp_info info{};
  // getsockopt changes `length` to the number of bytes it filled in; the field counts only if it
  // ends within them.
  socklen_t length = sizeof info;
  // Kernels before 5.4 hand back a shorter record, without the window.
  if (handle_ < 0 || getsockopt(handle_, IPPROTO_TCP, TCP_INFO, &info, &length) < 0 ||
      length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd)
    return -1;
  return info.tcpi_snd_wnd;
}

void BlockingSocket::ProbePeer(int intervalSeconds)
{
  // Best effort: a socket that cannot probe is only watched less closely.
  const int on = 1;
  // The kernel rejects an interval of 0, so 1 second is the least.
  const int interval = std::max(intervalSeconds, 1);
  // With an interval of 30, an idle connection whose peer has gone silent is given up after about
  // 330 seconds: 30 before the first probe, then ten unanswered ones 30 apart.
  const int unanswered = 10;
  setsockopt(handle_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(handle_, IPPROTO_TCP, TCP_KEEPIDLE, &interval, sizeof interval);
  setsockopt(handle_, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(handle_, IPPROTO_TCP, TCP_KEEPCNT, &unanswered, sizeof unanswered);
}

void BlockingSocket::ShutdownSending()
{
  if (shutdown(handle_, SHUT_WR) < 0) {
    // A connection the peer has reset is no longer connected: the failure to
    // tell is the reset.
    throw CBlockingSocketException("Shutdown", SocketErrorCode(errno == ENOTCONN ? ECONNRESET : errno));
  }
}

void BlockingSocket::Reset() noexcept
{
  if (handle_ < 0)
    return;
  // Lingering switched on with a time of 0 makes close discard unsent data and send a reset, so it
  // must be set before Cleanup closes the descriptor.
  const linger abortive{1, 0};
  setsockopt(handle_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  Cleanup();
}

// Uses the same length test as PeerWindow, against the end of a different field.
std::int64_t BlockingSocket::SinceLastHeardMilliseconds()
{
  tcp_info info{};
  socklen_t length = sizeof info;
  if (handle_ < 0 || getsockopt(handle_, IPPROTO_TCP, TCP_INFO, &info, &length) < 0 ||
      length < offsetof(tcp_info, tcpi_last_ack_recv) + sizeof info.tcpi_last_ack_recv)
    return -1;
  return info.tcpi_last_ack_recv;
}

// A negative time-out is treated as 0 here, unlike in Receive, where it waits without end.
bool BlockingSocket::WaitReadable(int timeoutMilliseconds)
{
  return WaitFor(handle_, POLLIN, std::max(timeoutMilliseconds, 0), "Receive", WaitClock::kReal) != 0;
}

int BlockingSocket::Send(const char* data, int length, int timeoutSeconds)
{
  return SendTo(data, length, nullptr, timeoutSeconds, "Send");
}

int BlockingSocket::SendDatagram(const char* data, int length, const sockaddr* receiver, int timeoutSeconds)
{
  return SendTo(data, length, receiver, timeoutSeconds, "SendDatagram");
}

int BlockingSocket::SendTo(const char* data, int length, const sockaddr* receiver, int timeoutSeconds,
                           const char* failure)
{
  // The time-out bounds this wait for room, not the send that follows.
  if (WaitFor(handle_, POLLOUT, SecondsToMilliseconds(timeoutSeconds), failure) == 0)
    throw CBlockingSocketException("Send timeout", kErrorTimedOut);
  ssize_t sent;
  do
    sent = sendto(handle_, data, static_cast<std::size_t>(std::max(length, 0)), MSG_NOSIGNAL, receiver,
                  receiver ? kAddressLength : 0);
  while (sent < 0 && errno == EINTR);
  if (sent < 0)
    throw CBlockingSocketException(failure);
  return static_cast<int>(sent);
}

int BlockingSocket::Receive(char* buffer, int size, int timeoutSeconds)
{
  return ReceiveFrom(buffer, size, nullptr, timeoutSeconds, "Receive");
}

int BlockingSocket::ReceiveDatagram(char* buffer, int size, sockaddr* sender, int timeoutSeconds)
{
  return ReceiveFrom(buffer, size, sender, timeoutSeconds, "ReceiveDatagram");
}

// Serves streams and datagrams alike. On a stream, bytes beyond `size` stay queued for the next
// call, and a result of 0 means the end of the data only if `size` was above 0.
int BlockingSocket::ReceiveFrom(char* buffer, int size, sockaddr* sender, int timeoutSeconds, const char* failure)
{
  if (WaitFor(handle_, POLLIN, SecondsToMilliseconds(timeoutSeconds), failure) == 0)
    throw CBlockingSocketException("Receive timeout", kErrorTimedOut);
  iovec piece{buffer, static_cast<std::size_t>(std::max(size, 0))};
  msghdr message{};
  // recvmsg is used because it reports in msg_flags whether a datagram was cut: 1500 bytes
  // arriving for a 1024-byte buffer end in kErrorMessageSize, and that datagram is gone from the
  // queue.
  message.msg_name = sender;
  message.msg_namelen = sender ? kAddressLength : 0;
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  ssize_t received;
  do
    received = recvmsg(handle_, &message, 0);
  while (received < 0 && errno == EINTR);
  if (received < 0)
    throw CBlockingSocketException(failure);
  // A datagram that did not fit has lost its tail; handing out the head as
  // if it were whole would pass on a corrupted message.
  if (message.msg_flags & MSG_TRUNC)
    throw CBlockingSocketException(failure, kErrorMessageSize);
  return static_cast<int>(received);
}

void BlockingSocket::GetSockName(sockaddr* address)
{
  // The call reads this as the room available and writes back the address's real size, so it needs
  // a variable.
  socklen_t length = kAddressLength;
  if (getsockname(handle_, address, &length) < 0)
    throw CBlockingSocketException("GetSockName");
}

void BlockingSocket::GetPeerName(sockaddr* address)
{
  socklen_t length = kAddressLength;
  if (getpeername(handle_, address, &length) < 0)
    throw CBlockingSocketException("GetPeerName");
}

bool BlockingSocket::CheckReadability()
{
  // A time-out of 0 looks once without waiting. The end of the connection counts as readable too,
  // so true does not promise data.
  return WaitFor(handle_, POLLIN, 0, "Socket Error") != 0;
}

SocketAddress BlockingSocket::GetHostByName(const char* name, std::uint16_t port)
{
  addrinfo hints{};
  // SocketAddress can hold nothing but IPv4, so other families are not asked for; naming the
  // socket type avoids the same address coming back once per type.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int result = getaddrinfo(name, nullptr, &hints, &found);
  if (result != 0 || !found) {
    // EAI_SYSTEM means the cause is in errno; every other resolver failure is reported as a name
    // not found.
    int code = result == EAI_SYSTEM ? SocketErrorCode(errno) : kErrorHostNotFound;
    throw CBlockingSocketException("GetHostByName", code);
  }
  // Takes the first address found, copied before the list that holds it is freed. No service was
  // looked up, so the port is filled in afterwards.
  sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  address.sin_port = htons(port);
  return SocketAddress(address);
}

std::string BlockingSocket::GetHostByAddr(const sockaddr* address)
{
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD makes an address without a name fail; otherwise its digits would be returned as if
  // they were the name.
  int result = getnameinfo(address, kAddressLength, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  if (result != 0)
    throw CBlockingSocketException("GetHostByAddr", result == EAI_SYSTEM ? SocketErrorCode(errno) : kErrorHostNotFound);
  return host;
}

} // namespace net
