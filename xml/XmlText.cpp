/*
 * Rewrites NUL-terminated texts byte by byte, mostly in place: a write position follows the read
 * position and cannot overtake it, because no step produces more bytes than it consumes. The
 * trimming routines also move the caller's pointer forward, so the owner of a heap block must keep
 * its start for freeing. AppendText is the one routine that reallocates, and it needs that block
 * start, not a trimmed pointer.
 */
#include "xml/XmlText.h"

#include "platform/base/AsciiCase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vell::ext::xml {

namespace {
// Reads the reference starting at `amp` ("&..."); returns its length and sets
// `codePoint`, or 0 when it is none we decode.
std::size_t ReadReference(const char* amp, std::uint32_t& codePoint)
{
  static constexpr struct {
    const char* text;
    std::size_t length;
    char value;
  } kNamed[] = {{"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
  // The named forms match by exact case, so "&LT;" stays as it is.
  if (amp[1] != '#') {
    for (const auto& named : kNamed) {
      if (std::strncmp(amp, named.text, named.length) == 0) {
        codePoint = static_cast<unsigned char>(named.value);
        return named.length;
      }
    }
    return 0;
  }
  // Only a small "x" marks hexadecimal; "&#X41;" finds no decimal digit and is left undecoded.
  bool hex = amp[2] == 'x';
  const char* p = amp + (hex ? 3 : 2);
  const char* digits = p;
  std::uint32_t value = 0;
  for (;; ++p) {
    int digit = hex ? HexDigitValue(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
    if (digit < 0)
      break;
    // For "&#x41;" the value goes from 4 to 4 * 16 + 1 = 65, and the returned length is 6.
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    // Stop before the value can wrap; it is out of range already.
    if (value > 0x10FFFF)
      return 0;
  }
  // A decoded zero would end the text early, so it is refused along with missing digits or a
  // missing semicolon.
  if (p == digits || *p != ';' || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  codePoint = value;
  return static_cast<std::size_t>(p + 1 - amp);
}

// Expects a code point ReadReference has accepted. 0x20AC becomes the three bytes E2 82 AC,
// shorter than its reference "&#x20AC;".
char* PutUtf8(char* out, std::uint32_t c)
{
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}
} // namespace

bool TrimText(char** text)
{
  if (!text || !*text)
    return false;
  auto* p = reinterpret_cast<unsigned char*>(*text);
  while (IsXmlSpace(*p))
    ++p;
  unsigned char* end = p + std::strlen(reinterpret_cast<char*>(p));
  // The bound at the new start makes a text of nothing but whitespace come out empty.
  while (end > p && IsXmlSpace(end[-1]))
    --end;
  *end = '\0';
  *text = reinterpret_cast<char*>(p);
  return true;
}

bool CollapseWhitespace(char** text)
{
  if (!text || !*text)
    return false;
  auto* p = reinterpret_cast<unsigned char*>(*text);
  while (IsXmlSpace(*p))
    ++p;
  *text = reinterpret_cast<char*>(p);
  // The write position never passes the read position, so no copy is needed.
  unsigned char* out = p;
  bool pendingSpace = false;
  for (; *p; ++p) {
    if (IsXmlSpace(*p)) {
      // The space is written only once another byte follows, which drops trailing whitespace: " a
      // \t b " becomes "a b".
      pendingSpace = true;
      continue;
    }
    if (pendingSpace) {
      *out++ = ' ';
      pendingSpace = false;
    }
    *out++ = *p;
  }
  *out = '\0';
  return true;
}

bool AppendText(char** text, const char* addition)
{
  if (!text)
    return false;
  std::size_t had = *text ? std::strlen(*text) : 0;
  std::size_t add = addition ? std::strlen(addition) : 0;
  // The block may move here, so `addition` must not point into the old text. A null `*text` with
  // nothing to add yields an allocated empty text.
  auto* grown = static_cast<char*>(std::realloc(*text, had + add + 1));
  if (!grown)
    return false;
  if (add)
    std::memcpy(grown + had, addition, add);
  grown[had + add] = '\0';
  *text = grown;
  return true;
}

void DecodeCharacterReferences(char* text)
{
  char* in = text ? std::strchr(text, '&') : nullptr;
  if (!in)
    return;
  char* out = in;
  while (*in) {
    std::uint32_t codePoint = 0;
    // Decoded output is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
    std::size_t length = *in == '&' ? ReadReference(in, codePoint) : 0;
    if (length) {
      out = PutUtf8(out, codePoint);
      in += length;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
}

char* NormalizeLineEnds(char* text)
{
  if (!text)
    return nullptr;
  char* in = std::strchr(text, '\r');
  if (!in)
    return text + std::strlen(text);
  char* out = in;
  for (;;) {
    // `in` is at a CR.
    char* run = in;
    // Takes the whole run of CRs before deciding: "a\r\r\nb" becomes "a\nb", but "a\r\rb" becomes
    // "a\n\nb".
    while (*in == '\r')
      ++in;
    if (*in == '\n') {
      ++in;
      *out++ = '\n';
    } else {
      // CRs without an LF after them are a line end each.
      for (; run < in; ++run)
        *out++ = '\n';
    }
    char* next = std::strchr(in, '\r');
    const std::size_t length = next ? static_cast<std::size_t>(next - in) : std::strlen(in);
    // Source and target overlap once the text has shrunk, hence memmove.
    std::memmove(out, in, length);
    out += length;
    in += length;
    if (!next)
      break;
  }
  *out = '\0';
  return out;
}

} // namespace vell::ext::xml
