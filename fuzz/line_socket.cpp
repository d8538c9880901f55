// Feeds peer bytes to LineSocket's line and buffered reads through a socket
// double, in whatever pieces the input says, and checks every result against
// the byte stream the peer sent: a line is the stream up to its next newline,
// cut to the destination; buffered bytes are the stream in order; nothing is
// written past a destination, no receive asks for more room than the buffer
// has or for none, and no read hangs (the double never blocks).
//
// Input: a step count N, then N steps of two bytes (operation, size): an even
// operation reads a line into a destination of `size` bytes, an odd one
// reads size * 16 + (operation / 2) % 16 buffered bytes. Then the peer's
// receives: a length byte L and L bytes; L = 0 is the peer closing the
// connection, L = 255 a receive that times out.
#include "FtpUploader/LineSocket.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace {

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

constexpr std::uint8_t kTimeOutLength = 255;

// One receive of the peer: bytes, the connection's end, or a time-out.
struct Record {
  enum Kind { kBytes, kClose, kTimeOut } kind;
  std::string bytes;
};

class ScriptedLineSocket : public net::LineSocket {
public:
  explicit ScriptedLineSocket(std::deque<Record> receives) : receives_(std::move(receives)) {}

  int Receive(char* buffer, int size, int) override
  {
    Check(size >= 1 && size <= kBufferSize);
    timedOut_ = false;
    if (!closed_ && !receives_.empty() && receives_.front().kind == Record::kTimeOut) {
      receives_.pop_front();
      timedOut_ = true;
      throw net::CBlockingSocketException("Receive timeout", net::kErrorTimedOut);
    }
    // Once ended, a connection stays ended, as does one whose script ran out.
    if (closed_ || receives_.empty() || receives_.front().kind == Record::kClose) {
      closed_ = true;
      return 0;
    }
    std::string& next = receives_.front().bytes;
    const std::size_t count = std::min(next.size(), static_cast<std::size_t>(size));
    std::memcpy(buffer, next.data(), count);
    delivered_.append(next, 0, count);
    next.erase(0, count);
    if (next.empty())
      receives_.pop_front();
    return static_cast<int>(count);
  }

  const std::string& Delivered() const { return delivered_; }
  bool Closed() const { return closed_; }
  bool TimedOut() const { return timedOut_; }

private:
  std::deque<Record> receives_;
  std::string delivered_;
  bool closed_ = false;
  bool timedOut_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1)
    return 0;
  const std::size_t steps = std::min<std::size_t>(data[0], (size - 1) / 2);
  std::size_t at = 1 + 2 * steps;
  std::deque<Record> receives;
  while (at < size) {
    const std::uint8_t length = data[at++];
    if (length == kTimeOutLength || length == 0) {
      receives.push_back({length ? Record::kTimeOut : Record::kClose, {}});
      continue;
    }
    const std::size_t take = std::min<std::size_t>(length, size - at);
    if (take > 0)
      receives.push_back({Record::kBytes, std::string(reinterpret_cast<const char*>(data + at), take)});
    at += take;
  }

  ScriptedLineSocket socket(std::move(receives));
  // What of the peer's stream the reads have taken so far; everything after
  // it is in the socket's buffer.
  std::size_t taken = 0;
  for (std::size_t i = 0; i < steps; ++i) {
    const std::uint8_t operation = data[1 + 2 * i];
    const std::uint8_t amount = data[2 + 2 * i];
    const std::string& stream = socket.Delivered();
    if (operation % 2 == 0) {
      const int room = amount;
      auto line = std::make_unique<char[]>(room);
      try {
        const int length = socket.ReadLine(line.get(), room, 1);
        const std::size_t end = stream.find('\n', taken);
        Check(end != std::string::npos);
        const std::size_t whole = end - taken + 1;
        Check(whole <= static_cast<std::size_t>(net::LineSocket::kBufferSize));
        Check(length == static_cast<int>(std::min<std::size_t>(whole, std::max(room - 1, 0))));
        if (room > 0)
          Check(std::memcmp(line.get(), stream.data() + taken, length) == 0 && line[length] == '\0');
        taken = end + 1;
      } catch (const net::CBlockingSocketException& e) {
        Check(stream.find('\n', taken) == std::string::npos);
        if (e.GetMessage() == "Receive timeout")
          Check(socket.TimedOut());
        else
          Check(e.GetMessage() == "ReadHeaderLine" &&
                (socket.Closed() || stream.size() - taken == net::LineSocket::kBufferSize));
      }
    } else {
      const int wanted = amount * 16 + (operation / 2) % 16;
      auto bytes = std::make_unique<char[]>(wanted);
      try {
        const int count = socket.ReadBuffered(bytes.get(), wanted, 1);
        Check(count >= 0 && count <= wanted && (count == wanted || socket.Closed()));
        Check(std::memcmp(bytes.get(), stream.data() + taken, count) == 0);
        taken += static_cast<std::size_t>(count);
      } catch (const net::CBlockingSocketException& e) {
        Check(e.GetMessage() == "Receive timeout" && socket.TimedOut());
        // Whatever had been received went to the destination with it.
        taken = stream.size();
      }
    }
    Check(taken <= stream.size() && stream.size() - taken <= net::LineSocket::kBufferSize);
  }
  return 0;
}
