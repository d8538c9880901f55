/*
 * Drives the blocking socket class over real loopback connections and datagrams. It checks byte
 * counts, how the end of a stream shows, and the operation name and error code carried by each
 * exception. A listener supplies the accepting side for streams, and a small helper that binds
 * itself to a free port supplies both sides for datagrams. Time-outs are checked against real
 * waiting and against the program's own clock, which one test holds still and moves by hand.
 */
#include "FtpUploader/BlockingSocket.h"
#include "platform/base/Clock.h"
#include "tests/FtpUploader/LoopbackListener.h"
#include "tests/HangCeiling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using net::BlockingSocket;
using net::CBlockingSocketException;
using net::SocketAddress;

namespace {

using ftp_test::kLoopback;
using Listener = ftp_test::LoopbackListener;

// A loopback port that nothing listens on.
std::uint16_t ClosedPort()
{
  // The listener is destroyed on return, after its port number has been read, so nothing accepts
  // on that port any more.
  Listener listener;
  return listener.address.Port();
}

// Runs the operation and requires an exception with exactly this message. A negative code means
// that the code is not compared, for failures whose cause can vary.
void ExpectThrows(const char* message, int code, auto&& operation)
{
  try {
    operation();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const CBlockingSocketException& e) {
    EXPECT_EQ(e.GetMessage(), message);
    if (code >= 0) {
      EXPECT_EQ(e.GetErrorCode(), code);
    }
  }
}

} // namespace

TEST(BlockingSocketTest, ErrorMessageHasTwoForms)
{
  // Code 0 stands for a failure without a system number, so the text carries none. Otherwise the
  // code follows as eight hex digits: 10061 is 0x0000274d.
  EXPECT_EQ(CBlockingSocketException("Receive timeout", 0).GetErrorMessage(), "Receive timeout error");
  EXPECT_EQ(CBlockingSocketException("Connect", 10061).GetErrorMessage(), "Connect error 0x0000274d");
  char small[8];
  // Eight bytes hold the seven letters of "Connect" and the closing null, so the text is cut
  // there, and the call still returns 1.
  EXPECT_EQ(CBlockingSocketException("Connect", 10061).GetErrorMessage(small, sizeof small), 1);
  EXPECT_STREQ(small, "Connect");
  // The string form is cut at 511 characters.
  EXPECT_EQ(CBlockingSocketException(std::string(600, 'x'), 1).GetErrorMessage().size(), 511u);
}

TEST(BlockingSocketTest, ErrnoMapsToWindowsSocketsNumbers)
{
  EXPECT_EQ(net::SocketErrorCode(EINTR), 10004);
  EXPECT_EQ(net::SocketErrorCode(EWOULDBLOCK), 10035);
  EXPECT_EQ(net::SocketErrorCode(EINPROGRESS), 10035);
  EXPECT_EQ(net::SocketErrorCode(ECONNRESET), 10054);
  EXPECT_EQ(net::SocketErrorCode(ETIMEDOUT), 10060);
  EXPECT_EQ(net::SocketErrorCode(ECONNREFUSED), 10061);
  EXPECT_EQ(net::SocketErrorCode(EMSGSIZE), 10040);
  // A number without a counterpart in the table is passed through unchanged.
  EXPECT_EQ(net::SocketErrorCode(EMFILE), EMFILE);
}

TEST(BlockingSocketTest, EmptySocketHoldsMinusOne)
{
  BlockingSocket socket;
  EXPECT_EQ(socket.GetHandle(), -1);
  // Closing or cleaning up a socket that was never created must not throw, so both can be called
  // without checking the handle first.
  socket.Close();
  socket.Cleanup();
  EXPECT_EQ(socket.GetHandle(), -1);
}

TEST(BlockingSocketTest, RefusedConnectIsReportedWithAndWithoutTimeOut)
{
  SocketAddress target(kLoopback, ClosedPort());
  // The connect is tried without a time-out and with one, and a refusal must give the same message
  // and code both ways.
  for (int timeout : {0, 1000}) {
    BlockingSocket socket;
    socket.Create();
    ExpectThrows("Connect", net::kErrorConnectionRefused, [&] { socket.Connect(target, timeout); });
    socket.Cleanup();
  }
}

TEST(BlockingSocketTest, TransfersBothWaysAndSeesTheEnd)
{
  Listener listener;
  BlockingSocket client;
  client.Create();
  client.Connect(SocketAddress(kLoopback, listener.address.Port()), 1000);
  BlockingSocket server;
  ASSERT_TRUE(listener.socket.Accept(server, nullptr, 1));

  EXPECT_EQ(client.Write("hello", 5, 1), 5);
  EXPECT_EQ(client.Write("", 0, 1), 0);
  // The buffer starts zeroed because a receive adds no closing null, and the comparison below
  // needs one.
  char buffer[16] = {};
  EXPECT_EQ(server.Receive(buffer, sizeof buffer, 1), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_FALSE(server.CheckReadability());
  client.Close();
  EXPECT_EQ(client.GetHandle(), -1);
  // A closed peer also makes the socket readable. Only the receive that follows tells the end from
  // data, by returning 0.
  EXPECT_TRUE(server.CheckReadability());
  EXPECT_EQ(server.Receive(buffer, sizeof buffer, 1), 0);
  server.Close();
}

TEST(BlockingSocketTest, WaitsEndInTheirTimeOut)
{
  Listener listener;
  BlockingSocket idle;
  // An accept that runs out of time is named after the operation, while a receive is named
  // "Receive timeout". The code is the same, so callers should compare the code.
  ExpectThrows("Accept", net::kErrorTimedOut, [&] { listener.socket.Accept(idle, nullptr, 1); });

  BlockingSocket client;
  client.Create();
  client.Connect(SocketAddress(kLoopback, listener.address.Port()), 1000);
  BlockingSocket server;
  ASSERT_TRUE(listener.socket.Accept(server, nullptr, 1));
  char buffer[4];
  ExpectThrows("Receive timeout", net::kErrorTimedOut, [&] { client.Receive(buffer, sizeof buffer, 1); });
  client.Cleanup();
  server.Cleanup();
}

// A time-out runs on the program's clock: while a test holds that clock
// still, no length of real time ends the wait, and moving the clock past the
// time-out does.
TEST(BlockingSocketTest, TimeOutsRunOnTheProgramClock)
{
  Listener listener;
  BlockingSocket client;
  client.Create();
  client.Connect(SocketAddress(kLoopback, listener.address.Port()), 1000);
  BlockingSocket server;
  ASSERT_TRUE(listener.socket.Accept(server, nullptr, 1));
  // The guard gives the real clock back on every way out of the test, so later tests do not run on
  // a clock that stands still.
  struct TestClock {
    TestClock() { UseTestClock(true); }
    ~TestClock() { UseTestClock(false); }
  } clock;
  // The count received, or the failure's code.
  const auto receive = [&] {
    char buffer[4];
    try {
      return client.Receive(buffer, sizeof buffer, 1);
    } catch (const CBlockingSocketException& e) {
      return -e.GetErrorCode();
    }
  };

  auto waiting = std::async(std::launch::async, receive);
  // 1500 real milliseconds exceed the one-second time-out, yet the receive must still be waiting.
  // The byte written next ends it normally.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
  EXPECT_EQ(server.Write("x", 1, 1), 1);
  EXPECT_EQ(waiting.get(), 1);

  const std::uint64_t start = ClockMilliseconds();
  auto timingOut = std::async(std::launch::async, receive);
  const auto hung = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  // Each round adds 100 ms to the test clock, so about ten rounds pass the one-second limit. The
  // clock is moved step by step because the other thread may not have begun its wait yet, and a
  // single jump could come too early.
  while (timingOut.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < hung)
    AdvanceTestClock(100);
  EXPECT_EQ(timingOut.get(), -net::kErrorTimedOut);
  EXPECT_GE(ClockMilliseconds() - start, 1000u);
  client.Cleanup();
  server.Cleanup();
}

TEST(BlockingSocketTest, SendingToAClosedPeerThrowsInsteadOfRaisingSigpipe)
{
  Listener listener;
  BlockingSocket client;
  client.Create();
  client.Connect(SocketAddress(kLoopback, listener.address.Port()), 1000);
  BlockingSocket server;
  ASSERT_TRUE(listener.socket.Accept(server, nullptr, 1));
  server.Close();
  std::string block(65536, 'x');
  // The first writes may still succeed, because the system takes the data before it learns that
  // the peer has gone. Hence the repetition, and the -1, since the failure may arrive under
  // different codes. An unhandled SIGPIPE would end the whole test program.
  ExpectThrows("Send", -1, [&] {
    for (int i = 0; i < 1000; ++i)
      client.Write(block.data(), static_cast<int>(block.size()), 1);
  });
  client.Cleanup();
}

TEST(BlockingSocketTest, FailedCloseStillReleasesTheHandle)
{
  BlockingSocket socket;
  socket.Create();
  ::close(socket.GetHandle());
  // The descriptor was closed behind the object's back, so its own close fails with EBADF. The
  // handle must still become -1, or a later close could hit an unrelated descriptor that has been
  // given the same number.
  ExpectThrows("Close", EBADF, [&] { socket.Close(); });
  EXPECT_EQ(socket.GetHandle(), -1);
}

TEST(BlockingSocketTest, DescriptorZeroIsAWorkingSocket)
{
  Listener listener;
  // A new descriptor gets the lowest free number, so closing standard input makes the next socket
  // number 0. The listener is created beforehand so that it does not take that number itself.
  int savedInput = ::dup(0);
  ASSERT_GE(savedInput, 0);
  ::close(0);
  BlockingSocket client;
  bool gotZero = false;
  std::string received;
  // Exceptions are caught here so that standard input is put back whatever happens. For the same
  // reason the results are kept in variables and checked only after that.
  try {
    client.Create();
    gotZero = client.GetHandle() == 0;
    client.Connect(SocketAddress(kLoopback, listener.address.Port()), 1000);
    BlockingSocket server;
    listener.socket.Accept(server, nullptr, 1);
    client.Write("ok", 2, 1);
    char buffer[4] = {};
    server.Receive(buffer, 2, 1);
    received = buffer;
    server.Close();
    client.Close();
  } catch (const CBlockingSocketException& e) {
    ADD_FAILURE() << e.GetErrorMessage();
  }
  client.Cleanup();
  ::dup2(savedInput, 0);
  ::close(savedInput);
  EXPECT_TRUE(gotZero);
  EXPECT_EQ(received, "ok");
}

TEST(BlockingSocketTest, ResolvesNamesThroughGetaddrinfo)
{
  BlockingSocket socket;
  // The lookup works on a socket that was never created. Names under .invalid are reserved and
  // never resolve, which makes the failure below repeatable.
  SocketAddress address = socket.GetHostByName("127.0.0.1", 2121);
  EXPECT_EQ(address.DottedDecimal(), "127.0.0.1");
  EXPECT_EQ(address.Port(), 2121);
  ExpectThrows("GetHostByName", net::kErrorHostNotFound, [&] { socket.GetHostByName("no-such-host.invalid", 21); });
}

namespace {

// A datagram socket bound to an ephemeral loopback port.
struct DatagramEnd {
  BlockingSocket socket;
  SocketAddress address;
  DatagramEnd()
  {
    socket.Create(SOCK_DGRAM);
    // Port 0 lets the system choose a free port, and the address read back afterwards is the one
    // other sockets can send to.
    socket.Bind(SocketAddress(kLoopback, 0));
    socket.GetSockName(address);
  }
  ~DatagramEnd() { socket.Cleanup(); }
};

} // namespace

TEST(BlockingSocketTest, DatagramsTravelBothWaysAndNameTheirSender)
{
  DatagramEnd a;
  DatagramEnd b;
  EXPECT_EQ(a.socket.SendDatagram("ping", 4, b.address, 1), 4);
  char buffer[16] = {};
  SocketAddress sender;
  EXPECT_EQ(b.socket.ReceiveDatagram(buffer, sizeof buffer, sender, 1), 4);
  EXPECT_STREQ(buffer, "ping");
  EXPECT_EQ(sender.DottedDecimal(), "127.0.0.1");
  EXPECT_EQ(sender.Port(), a.address.Port());

  // The answer goes back to whoever the datagram came from.
  EXPECT_EQ(b.socket.SendDatagram("pong!", 5, sender, 1), 5);
  std::memset(buffer, 0, sizeof buffer);
  // A null sender means that the caller does not want to know where the datagram came from.
  EXPECT_EQ(a.socket.ReceiveDatagram(buffer, sizeof buffer, nullptr, 1), 5);
  EXPECT_STREQ(buffer, "pong!");

  // An empty datagram is a datagram, not the end of anything.
  EXPECT_EQ(a.socket.SendDatagram("", 0, b.address, 1), 0);
  EXPECT_EQ(b.socket.ReceiveDatagram(buffer, sizeof buffer, sender, 1), 0);
  EXPECT_EQ(sender.Port(), a.address.Port());
}

TEST(BlockingSocketTest, DatagramLargerThanTheBufferIsReportedNotCut)
{
  DatagramEnd a;
  DatagramEnd b;
  std::string big(100, 'b');
  a.socket.SendDatagram(big.data(), static_cast<int>(big.size()), b.address, 1);
  a.socket.SendDatagram("next", 4, b.address, 1);
  char buffer[10] = {};
  // One receive takes one whole datagram. With 100 bytes arriving for a buffer of 10, the call
  // throws instead of returning a shortened text that looks complete.
  ExpectThrows("ReceiveDatagram", net::kErrorMessageSize,
               [&] { b.socket.ReceiveDatagram(buffer, sizeof buffer, nullptr, 1); });
  // The oversized datagram is gone whole; the one behind it is intact.
  EXPECT_EQ(b.socket.ReceiveDatagram(buffer, sizeof buffer, nullptr, 1), 4);
  EXPECT_EQ(std::string(buffer, 4), "next");
}

TEST(BlockingSocketTest, DatagramFailuresNameTheirOperation)
{
  // Each case runs on a fresh socket and gets an address whose port was just given up. The message
  // tells waiting failures, such as "Receive timeout", from failures of the call itself.
  const struct {
    const char* name;
    const char* message;
    int code;
    std::function<void(BlockingSocket&, const SocketAddress& closedPort)> operation;
  } cases[] = {
      {"nothing arrives", "Receive timeout", net::kErrorTimedOut,
       [](BlockingSocket& s, const SocketAddress&) {
         char buffer[8];
         s.ReceiveDatagram(buffer, sizeof buffer, nullptr, 1);
       }},
      {"the peer's port is closed", "ReceiveDatagram", net::kErrorConnectionRefused,
       [](BlockingSocket& s, const SocketAddress& closedPort) {
         // Only a connected datagram socket hears of the refusal.
         s.Connect(closedPort, 0);
         // The socket is connected, so no address is given. The send itself succeeds, and the
         // refusal shows only in the receive after it.
         s.SendDatagram("x", 1, nullptr, 1);
         char buffer[8];
         s.ReceiveDatagram(buffer, sizeof buffer, nullptr, 1);
       }},
      {"too large for a datagram", "SendDatagram", net::kErrorMessageSize,
       [](BlockingSocket& s, const SocketAddress& closedPort) {
         // A UDP datagram over IPv4 carries at most 65507 bytes, so 70000 can never be sent in one
         // piece.
         std::string huge(70000, 'h');
         s.SendDatagram(huge.data(), static_cast<int>(huge.size()), closedPort, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocketAddress closedPort;
    {
      // The address is copied out before the block ends and the destructor closes the socket,
      // which leaves a port that was valid a moment ago.
      DatagramEnd gone;
      closedPort = gone.address;
    }
    DatagramEnd end;
    ExpectThrows(c.message, c.code, [&] { c.operation(end.socket, closedPort); });
  }
}

TEST(BlockingSocketTest, DatagramSendWithoutRoomEndsInItsTimeOut)
{
  // A local datagram pair whose receiver never reads: its queue fills, and
  // the sender is no longer writable.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0);
  BlockingSocket sender;
  sender.Attach(ends[0]);
  // With a time-out of 0 the send fails as soon as there is no room. The count only bounds the
  // loop, since the queue fills long before it is reached.
  ExpectThrows("Send timeout", net::kErrorTimedOut, [&] {
    for (int i = 0; i < 100000; ++i)
      sender.SendDatagram("datagram", 8, nullptr, 0);
  });
  // The attached end is given up through the socket object, while the other end was never handed
  // over and is closed directly.
  sender.Cleanup();
  ::close(ends[1]);
}
