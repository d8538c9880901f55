// Blocking TCP sockets with time-outs. Every failing operation throws
// CBlockingSocketException; the FTP client catches them all, so they never
// reach the upload job. Codes follow the Windows Sockets numbering the rest of
// the FTP library was written against (see SocketErrorCode).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

namespace net {

// Windows Sockets error numbers the callers test or show.
constexpr int kErrorInterrupted = 10004;
constexpr int kErrorWouldBlock = 10035;
constexpr int kErrorMessageSize = 10040;
constexpr int kErrorConnectionReset = 10054;
constexpr int kErrorTimedOut = 10060;
constexpr int kErrorConnectionRefused = 10061;
constexpr int kErrorHostNotFound = 11001;

// The failure a socket error code (one of the values above, else an errno
// value) stands for, in words.
std::string SocketErrorText(int code);

// errno in Windows Sockets numbering where the library names the error;
// any other errno is kept as it is.
int SocketErrorCode(int error);

class CBlockingSocketException {
public:
  // `code` defaults to the translated errno of the moment.
  explicit CBlockingSocketException(std::string message);
  CBlockingSocketException(std::string message, int code);
  virtual ~CBlockingSocketException() = default;

  // "<message> error 0x<code>" or "<message> error" when the code is 0,
  // at most 511 characters.
  virtual std::string GetErrorMessage() const;
  // The same text into the caller's buffer, cut to its size; returns 1.
  virtual int GetErrorMessage(char* buffer, unsigned size, unsigned* helpContext = nullptr) const;

  int GetErrorCode() const { return code_; }
  const std::string& GetMessage() const { return message_; }

private:
  int code_;
  std::string message_;
};

// An IPv4 address and port laid out as sockaddr_in, usable wherever a
// sockaddr pointer is expected.
class SocketAddress {
public:
  SocketAddress();
  // Both in host order.
  SocketAddress(std::uint32_t address, std::uint16_t port);
  explicit SocketAddress(const sockaddr_in& address) : address_(address) {}

  std::string DottedDecimal() const;
  std::uint16_t Port() const;
  // In host order.
  std::uint32_t Address() const;

  sockaddr* Get() { return reinterpret_cast<sockaddr*>(&address_); }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  operator sockaddr*() { return Get(); }
  operator const sockaddr*() const { return Get(); }

private:
  sockaddr_in address_;
};

// The socket as its users see it. The FTP client receives one socket and
// makes every further one by Clone, so whoever builds the client chooses the
// kind of socket once.
class SocketInterface {
public:
  virtual ~SocketInterface() = default;
  // A new, unopened socket of the same kind.
  virtual std::unique_ptr<SocketInterface> Clone() const = 0;
  virtual void Create(int type = SOCK_STREAM) = 0;
  // A time-out of 0 or less connects without one.
  virtual void Connect(const sockaddr* address, int timeoutMilliseconds) = 0;
  virtual void Bind(const sockaddr* address) = 0;
  virtual void Listen() = 0;
  // Closes without reporting anything; for error paths.
  virtual void Cleanup() noexcept = 0;
  // Takes a connection into `connection`. A time-out below 0 waits without
  // one. Returns false when interrupted by a signal.
  virtual bool Accept(SocketInterface& connection, sockaddr* peer, int timeoutSeconds) = 0;
  virtual void Close() = 0;
  // Sends everything; returns the count.
  virtual int Write(const char* data, int length, int timeoutSeconds) = 0;
  // Hands the socket what it takes of the data now, waiting at most
  // `timeoutMilliseconds` for room only when it has none; returns the count,
  // 0 when it took nothing in that time. A socket without such a wait sends
  // everything.
  virtual int SendSome(const char* data, int length, int timeoutMilliseconds)
  {
    return Write(data, length, timeoutMilliseconds <= 0 ? 0 : (timeoutMilliseconds + 999) / 1000);
  }
  // Bytes handed to the socket that the peer has not yet acknowledged (after
  // ShutdownSending this includes the end-of-data mark); -1 when the socket
  // cannot tell, and whatever was handed to it then counts as gone.
  virtual std::int64_t UnacknowledgedBytes() { return -1; }
  // The receive window the peer last advertised, in bytes: about what its
  // side may take in before its program reads any of it. -1 when unknown.
  virtual std::int64_t PeerWindow() { return -1; }
  // Has the socket ask the peer every `intervalSeconds` while nothing comes
  // from it; each answer brings the peer's window up to date, and a peer
  // that no longer answers breaks the connection.
  virtual void ProbePeer(int /*intervalSeconds*/) {}
  // Ends the sending side: the peer reads the end of the data, and the
  // socket can still tell what it has not yet delivered.
  virtual void ShutdownSending() {}
  // Closes the connection at once, dropping what has not been sent: the
  // peer sees it reset.
  virtual void Reset() noexcept { Cleanup(); }
  // Milliseconds of real time since the peer last acknowledged anything,
  // -1 when the socket cannot tell.
  virtual std::int64_t SinceLastHeardMilliseconds() { return -1; }
  // Waits at most `timeoutMilliseconds` until a read would not block: data
  // has come, or the peer has ended or broken the connection. True when so.
  virtual bool WaitReadable(int /*timeoutMilliseconds*/) { return true; }
  // Returns the count received; 0 when the peer closed the connection.
  virtual int Receive(char* buffer, int size, int timeoutSeconds) = 0;
  virtual void GetSockName(sockaddr* address) = 0;
  virtual void GetPeerName(sockaddr* address) = 0;
  // -1 when no socket is held.
  virtual int GetHandle() const = 0;
  // Whether a read would not block now.
  virtual bool CheckReadability() = 0;
  virtual SocketAddress GetHostByName(const char* name, std::uint16_t port) = 0;
  virtual std::string GetHostByAddr(const sockaddr* address) = 0;
  // Hands a connected descriptor to this socket (Accept's receiving side).
  virtual void Attach(int handle) = 0;
};

// A blocking TCP socket. Destroying it does not close the descriptor: owners
// close explicitly with Close or Cleanup.
class BlockingSocket : public SocketInterface {
public:
  BlockingSocket() = default;

  std::unique_ptr<SocketInterface> Clone() const override;
  void Create(int type = SOCK_STREAM) override;
  void Connect(const sockaddr* address, int timeoutMilliseconds) override;
  void Bind(const sockaddr* address) override;
  void Listen() override;
  void Cleanup() noexcept override;
  bool Accept(SocketInterface& connection, sockaddr* peer, int timeoutSeconds) override;
  void Close() override;
  int Write(const char* data, int length, int timeoutSeconds) override;
  int SendSome(const char* data, int length, int timeoutMilliseconds) override;
  std::int64_t UnacknowledgedBytes() override;
  std::int64_t PeerWindow() override;
  void ProbePeer(int intervalSeconds) override;
  void ShutdownSending() override;
  void Reset() noexcept override;
  std::int64_t SinceLastHeardMilliseconds() override;
  bool WaitReadable(int timeoutMilliseconds) override;
  int Receive(char* buffer, int size, int timeoutSeconds) override;
  void GetSockName(sockaddr* address) override;
  void GetPeerName(sockaddr* address) override;
  int GetHandle() const override { return handle_; }
  bool CheckReadability() override;
  SocketAddress GetHostByName(const char* name, std::uint16_t port) override;
  std::string GetHostByAddr(const sockaddr* address) override;
  void Attach(int handle) override { handle_ = handle; }

  // One send of at most `length` bytes once the socket is writable.
  int Send(const char* data, int length, int timeoutSeconds);
  // One datagram into `buffer`; its sender goes to `sender` when given. A
  // datagram larger than the buffer is discarded and reported, never handed
  // out cut short.
  int ReceiveDatagram(char* buffer, int size, sockaddr* sender, int timeoutSeconds);
  // One datagram to `receiver`, or to the connected peer when that is null.
  int SendDatagram(const char* data, int length, const sockaddr* receiver, int timeoutSeconds);

private:
  int SendTo(const char* data, int length, const sockaddr* receiver, int timeoutSeconds, const char* failure);
  int ReceiveFrom(char* buffer, int size, sockaddr* sender, int timeoutSeconds, const char* failure);

  int handle_ = -1;
};

// A new, unopened BlockingSocket.
std::unique_ptr<SocketInterface> CreateBlockingSocket();

} // namespace net
