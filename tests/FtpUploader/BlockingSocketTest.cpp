#include "FtpUploader/BlockingSocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using net::BlockingSocket;
using net::CBlockingSocketException;
using net::SocketAddress;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// A listening socket on an ephemeral loopback port.
struct Listener {
  BlockingSocket socket;
  SocketAddress address;
  Listener()
  {
    socket.Create();
    SocketAddress local(kLoopback, 0);
    socket.Bind(local);
    socket.Listen();
    socket.GetSockName(address);
  }
  ~Listener() { socket.Cleanup(); }
};

// A loopback port that nothing listens on.
std::uint16_t ClosedPort()
{
  Listener listener;
  return listener.address.Port();
}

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
  EXPECT_EQ(CBlockingSocketException("Receive timeout", 0).GetErrorMessage(), "Receive timeout error");
  EXPECT_EQ(CBlockingSocketException("Connect", 10061).GetErrorMessage(), "Connect error 0x0000274d");
  char small[8];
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
  EXPECT_EQ(net::SocketErrorCode(EMFILE), EMFILE);
}

TEST(BlockingSocketTest, EmptySocketHoldsMinusOne)
{
  BlockingSocket socket;
  EXPECT_EQ(socket.GetHandle(), -1);
  socket.Close();
  socket.Cleanup();
  EXPECT_EQ(socket.GetHandle(), -1);
}

TEST(BlockingSocketTest, RefusedConnectIsReportedWithAndWithoutTimeOut)
{
  SocketAddress target(kLoopback, ClosedPort());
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
  char buffer[16] = {};
  EXPECT_EQ(server.Receive(buffer, sizeof buffer, 1), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_FALSE(server.CheckReadability());
  client.Close();
  EXPECT_EQ(client.GetHandle(), -1);
  EXPECT_TRUE(server.CheckReadability());
  EXPECT_EQ(server.Receive(buffer, sizeof buffer, 1), 0);
  server.Close();
}

TEST(BlockingSocketTest, WaitsEndInTheirTimeOut)
{
  Listener listener;
  BlockingSocket idle;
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
  ExpectThrows("Close", EBADF, [&] { socket.Close(); });
  EXPECT_EQ(socket.GetHandle(), -1);
}

TEST(BlockingSocketTest, DescriptorZeroIsAWorkingSocket)
{
  Listener listener;
  int savedInput = ::dup(0);
  ASSERT_GE(savedInput, 0);
  ::close(0);
  BlockingSocket client;
  bool gotZero = false;
  std::string received;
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
  SocketAddress address = socket.GetHostByName("127.0.0.1", 2121);
  EXPECT_EQ(address.DottedDecimal(), "127.0.0.1");
  EXPECT_EQ(address.Port(), 2121);
  ExpectThrows("GetHostByName", net::kErrorHostNotFound, [&] { socket.GetHostByName("no-such-host.invalid", 21); });
}
