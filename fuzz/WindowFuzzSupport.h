// What the window fuzz targets share: draining the thread's queue after a
// step, and reading the input as bytes, small numbers and short texts.
#pragma once

#include "platform/win/User.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_support {

// Dispatches what is queued, at most 2000 messages, so that a handler that
// keeps posting cannot hang the target.
inline void DrainQueue()
{
  MSG msg;
  for (int i = 0; i < 2000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int Small() { return static_cast<int>(Byte()) - 8; }
  // One of the given edge values half the time, else any 32-bit int.
  template <std::size_t N>
  int AnyInt(const int (&edges)[N])
  {
    if (Byte() & 1)
      return edges[Byte() % N];
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits = bits << 8 | Byte();
    return static_cast<int>(bits);
  }
  // Up to 23 bytes, NULs left out.
  std::string Text()
  {
    const std::size_t length = Byte() % 24;
    std::string text;
    for (std::size_t i = 0; i < length && More(); ++i) {
      const char c = static_cast<char>(Byte());
      if (c)
        text.push_back(c);
    }
    return text;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

} // namespace fuzz_support
