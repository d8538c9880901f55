/*
 * Decodes one UTF-8 character per call: the lead byte picks the sequence length and the smallest
 * value allowed for it, and the position moves past the whole sequence only once every check has
 * passed.
 */
#include "platform/gdi/Utf8.h"

namespace gdi {

char32_t NextCharacter(const char* text, std::size_t size, std::size_t* pos)
{
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const std::size_t i = *pos;
  const unsigned char lead = s[i];
  *pos = i + 1;
  if (lead < 0x80)
    return lead;
  int length;
  char32_t code, minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    return kReplacementCharacter;
  }
  if (size - i < static_cast<std::size_t>(length))
    return kReplacementCharacter;
  for (int k = 1; k < length; ++k) {
    const unsigned char c = s[i + static_cast<std::size_t>(k)];
    if ((c & 0xC0) != 0x80)
      return kReplacementCharacter;
    code = (code << 6) | (c & 0x3F);
  }
  // The minimum catches overlong forms that the lead byte lets through: E0 80 80 decodes to 0,
  // below 0x800.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return kReplacementCharacter;
  *pos = i + static_cast<std::size_t>(length);
  return code;
}

} // namespace gdi
