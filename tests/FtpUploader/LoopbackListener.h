// A listening socket on an ephemeral port of 127.0.0.1, for tests that need a
// connected pair of sockets.
#pragma once

#include "FtpUploader/BlockingSocket.h"

#include <cstdint>

namespace ftp_test {

constexpr std::uint32_t kLoopback = 0x7F000001;

struct LoopbackListener {
  net::BlockingSocket socket;
  net::SocketAddress address;
  LoopbackListener()
  {
    socket.Create();
    net::SocketAddress local(kLoopback, 0);
    socket.Bind(local);
    socket.Listen();
    socket.GetSockName(address);
  }
  ~LoopbackListener() { socket.Cleanup(); }
};

} // namespace ftp_test
