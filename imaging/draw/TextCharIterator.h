// Walks a text character by character for the glyph code: wide text in
// 16-bit units, narrow text by its code page. Code pages 0 and 1 stand for
// the program's own narrow text, which is UTF-8: it is decoded into UTF-16
// units (two for a character beyond U+FFFF, U+FFFD for each invalid byte).
// Double-byte code pages give a lead byte and its trail as
// (lead << 8) | trail; the others give one byte a character.
#pragma once

#include <cstdint>

class TextCharIterator {
public:
  // The text is not copied and must end with a 0 (byte or unit) and outlive
  // the iterator. A null text is an empty one. The code page starts as 0.
  explicit TextCharIterator(const char* text);
  explicit TextCharIterator(const char16_t* text);

  // The next character code; 0 at the end of the text, where the iterator
  // then stays.
  std::uint32_t Next();
  void Rewind();
  // The number of characters, found once and kept.
  int GetLength();
  // Returns the previous code page. Narrow text in a code page without lead
  // bytes is read a byte a character, except in the UTF-8 ones.
  std::uint32_t SetCodePage(std::uint32_t codePage);
  std::uint32_t GetCodePage() const { return codePage_; }
  bool IsWide() const { return wide_ != nullptr; }

private:
  enum class Reading { kSingleByte, kDoubleByte, kUtf8 };
  std::uint32_t NextUtf8();
  std::uint32_t NextDoubleByte();

  const unsigned char* narrow_ = nullptr;
  const char16_t* wide_ = nullptr;
  std::int64_t position_ = 0;
  int length_ = -1;
  std::uint32_t codePage_ = 0;
  Reading reading_ = Reading::kUtf8;
  // The second half of a surrogate pair, handed out on the next call.
  std::uint32_t pendingLow_ = 0;
};
