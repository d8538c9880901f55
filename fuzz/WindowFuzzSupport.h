// What the window fuzz targets share: draining the thread's queue after a
// step, and reading the input as bytes, small numbers and short texts.
#pragma once

#include "platform/win/Input.h"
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

// A key pressed and released.
inline void PressKey(WORD key)
{
  win::InjectKey(key, true);
  win::InjectKey(key, false);
}

// A typed character, which may be no UTF-8, as the key that stands for "a
// character was typed".
inline void TypeCharacter(Reader& in)
{
  const char c = static_cast<char>(in.Byte() | 0x20);
  win::InjectKey(0xBD, true, std::string(1, c));
  win::InjectKey(0xBD, false);
}

// One of `keys` pressed; true when it edits the text (Backspace, Delete).
template <std::size_t N>
bool PressOneOf(Reader& in, const WORD (&keys)[N])
{
  const WORD key = keys[in.Byte() % N];
  PressKey(key);
  return key == VK_BACK || key == VK_DELETE;
}

} // namespace fuzz_support
