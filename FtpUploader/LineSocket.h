// A blocking socket that reads text lines out of a receive buffer of its own,
// for protocols that send headers line by line and then a body of bytes.
#pragma once

#include "FtpUploader/BlockingSocket.h"

#include <array>

namespace net {

class LineSocket : public BlockingSocket {
public:
  // The longest line the socket can hold, newline included.
  static constexpr int kBufferSize = 1000;

  // Reads up to and including the next "\n" (a "\r" before it stays part of
  // the line) and copies it NUL-terminated into `line`, cut to `size` - 1
  // bytes; the cut-off part is dropped, the bytes after the newline stay for
  // the next read. Returns the count copied. A connection that ends before
  // the newline, and a line longer than the buffer, throw "ReadHeaderLine".
  int ReadLine(char* line, int size, int timeoutSeconds);
  // Fills `data` with `size` bytes, first those still buffered, then from
  // the connection; returns fewer only when the peer has closed it.
  int ReadBuffered(char* data, int size, int timeoutSeconds);

private:
  // Moves the first `count` buffered bytes out, to `to` when given.
  void Consume(int count, char* to);

  std::array<char, kBufferSize> buffer_{};
  int held_ = 0;
};

} // namespace net
