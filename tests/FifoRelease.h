// Lets a stand-in program that reads its exit status from a fifo end with
// `status`, once it is reading: the test, not the clock, decides when it ends.
#pragma once

#include "tests/HangCeiling.h"

#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace test_support {

// False when no reader came within the hang ceiling or the write failed.
inline bool ReleaseThroughFifo(const std::string& fifo, int status)
{
  const auto until = std::chrono::steady_clock::now() + kHangCeiling;
  int writer = -1;
  while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string line = std::to_string(status) + "\n";
  const bool written = ::write(writer, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(writer);
  return written;
}

} // namespace test_support
