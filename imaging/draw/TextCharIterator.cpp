/*
 * Hands out a zero-terminated text as character codes, one a call, through a single cursor. Next
 * gives wide text out unit by unit and sends narrow text to the reading that SetCodePage chose,
 * UTF-8 until then. The cursor is the position together with a pending low surrogate, so Rewind
 * and GetLength treat the two as one. GetLength counts by running Next over the whole text and
 * then puts the cursor back.
 */
#include "imaging/draw/TextCharIterator.h"

#include "platform/base/CodePages.h"

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b)
{
  return (b & 0xC0) == 0x80;
}

} // namespace

TextCharIterator::TextCharIterator(const char* text) : narrow_(reinterpret_cast<const unsigned char*>(text ? text : ""))
{
}

TextCharIterator::TextCharIterator(const char16_t* text) : wide_(text ? text : u"") {}

void TextCharIterator::Rewind()
{
  position_ = 0;
  // A half pair left from before the rewind would otherwise come out ahead of the first character.
  pendingLow_ = 0;
}

std::uint32_t TextCharIterator::Next()
{
  if (wide_) {
    const std::uint32_t unit = wide_[position_];
    // The position stays on the terminator, so a further call gives 0 again instead of reading
    // past the end.
    if (unit != 0)
      ++position_;
    return unit;
  }
  switch (reading_) {
  case Reading::kUtf8:
    return NextUtf8();
  case Reading::kDoubleByte:
    return NextDoubleByte();
  case Reading::kSingleByte:
    break;
  }
  const std::uint32_t byte = narrow_[position_];
  if (byte != 0)
    ++position_;
  return byte;
}

std::uint32_t TextCharIterator::NextDoubleByte()
{
  const unsigned char lead = narrow_[position_];
  if (lead == 0)
    return 0;
  ++position_;
  // A lead byte right before the end stands alone: the terminator is never
  // taken as its trail byte.
  if (!IsDBCSLeadByteEx(codePage_, lead) || narrow_[position_] == 0)
    return lead;
  const unsigned char trail = narrow_[position_++];
  return static_cast<std::uint32_t>(lead) << 8 | trail;
}

std::uint32_t TextCharIterator::NextUtf8()
{
  // This comes before the test for the terminator: a pair that ends the text still owes its second
  // half when the position already stands on the 0.
  if (pendingLow_) {
    const std::uint32_t low = pendingLow_;
    pendingLow_ = 0;
    return low;
  }
  const unsigned char first = narrow_[position_];
  if (first == 0)
    return 0;
  ++position_;
  if (first < 0x80)
    return first;

  int extra;
  std::uint32_t code;
  std::uint32_t least;
  if ((first & 0xE0) == 0xC0) {
    extra = 1;
    code = first & 0x1F;
    least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    extra = 2;
    code = first & 0x0F;
    least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    extra = 3;
    code = first & 0x07;
    least = 0x10000;
  } else {
    return kReplacement;
  }
  // A sequence cut short or spoiled takes only its first byte; the rest is
  // read again as characters of their own. The terminator stops the look
  // ahead because it is no continuation byte.
  for (int i = 0; i < extra; ++i)
    if (!IsContinuation(narrow_[position_ + i]))
      return kReplacement;
  for (int i = 0; i < extra; ++i)
    code = code << 6 | (narrow_[position_ + i] & 0x3F);
  // Refuses overlong forms, codes past U+10FFFF and encoded surrogates. C0 80 would decode to 0,
  // which callers take for the end of the text; being below 0x80 it gives U+FFFD, and the 80 is
  // then read alone and gives another.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return kReplacement;
  position_ += extra;
  if (code < 0x10000)
    return code;
  // U+1F600 leaves 0xF600 here: the low ten bits, 0x200, make 0xDE00 for the next call, and the
  // rest, 0x3D, makes 0xD83D for this one.
  code -= 0x10000;
  pendingLow_ = 0xDC00 | (code & 0x3FF);
  return 0xD800 | (code >> 10);
}

int TextCharIterator::GetLength()
{
  if (length_ >= 0)
    return length_;
  const std::int64_t savedPosition = position_;
  const std::uint32_t savedLow = pendingLow_;
  Rewind();
  int count = 0;
  while (Next() != 0)
    ++count;
  position_ = savedPosition;
  pendingLow_ = savedLow;
  length_ = count;
  return count;
}

std::uint32_t TextCharIterator::SetCodePage(std::uint32_t codePage)
{
  const std::uint32_t previous = codePage_;
  codePage_ = codePage;
  // For wide text the code page is merely remembered; it changes neither the reading nor the
  // length.
  if (!wide_) {
    CPINFO info{};
    bool leadBytes = false;
    if (GetCPInfo(codePage, &info))
      for (int i = 0; i < MAX_LEADBYTES; ++i)
        leadBytes = leadBytes || info.LeadByte[i] != 0;
    // The UTF-8 pages are picked by number, whatever lead bytes were reported for them. For other
    // pages a failed GetCPInfo leaves leadBytes false, which means a byte a character.
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8)
      reading_ = Reading::kUtf8;
    else
      reading_ = leadBytes ? Reading::kDoubleByte : Reading::kSingleByte;
    // The length is in characters, which the reading decides.
    if (previous != codePage)
      length_ = -1;
  }
  return previous;
}
