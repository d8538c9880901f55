#include "FtpUploader/LineSocket.h"

#include <algorithm>
#include <cstring>

namespace net {

int LineSocket::ReadLine(char* line, int size, int timeoutSeconds)
{
  const char* newline;
  while (!(newline = static_cast<const char*>(std::memchr(buffer_.data(), '\n', held_)))) {
    // A full buffer without a newline can only grow by more of the same
    // line: give up at once rather than wait for bytes there is no room for.
    // The bytes stay buffered for ReadBuffered.
    if (held_ == kBufferSize)
      throw CBlockingSocketException("ReadHeaderLine", 0);
    const int received = Receive(buffer_.data() + held_, kBufferSize - held_, timeoutSeconds);
    if (received <= 0)
      throw CBlockingSocketException("ReadHeaderLine", 0);
    held_ += received;
  }
  const int length = static_cast<int>(newline - buffer_.data()) + 1;
  const int copied = std::min(length, std::max(size - 1, 0));
  if (size > 0) {
    std::memcpy(line, buffer_.data(), static_cast<std::size_t>(copied));
    line[copied] = '\0';
  }
  Consume(length, nullptr);
  return copied;
}

int LineSocket::ReadBuffered(char* data, int size, int timeoutSeconds)
{
  int total = std::min(held_, std::max(size, 0));
  Consume(total, data);
  while (total < size) {
    const int received = Receive(data + total, std::min(size - total, kBufferSize), timeoutSeconds);
    if (received <= 0)
      break;
    total += received;
  }
  return total;
}

void LineSocket::Consume(int count, char* to)
{
  if (to)
    std::memcpy(to, buffer_.data(), static_cast<std::size_t>(count));
  std::memmove(buffer_.data(), buffer_.data() + count, static_cast<std::size_t>(held_ - count));
  held_ -= count;
}

} // namespace net
