// Byte-level text helpers shared by the parser and the writer: the XML
// notion of whitespace and name characters, the two trimming routines,
// growing heap texts, line ends, and character references.
#pragma once

namespace vell::ext::xml {

// Every byte from 1 to 32; bytes from 0x80 up never are.
inline bool IsXmlSpace(unsigned char c)
{
  return c >= 1 && c <= 32;
}

// ASCII letters and digits and "-", ".", ":", "_"; never a byte from 0x80 up.
inline bool IsXmlNameChar(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '_';
}

// Moves `*text` past leading whitespace and ends it after its last other
// byte. False for a null text.
bool TrimText(char** text);
// As TrimText, and every run of whitespace inside becomes one space, in
// place. False for a null text.
bool CollapseWhitespace(char** text);
// Grows the heap text `*text` (malloc'ed, or null for none yet) by
// `addition`. False when memory fails, leaving the old text.
bool AppendText(char** text, const char* addition);
// Replaces, in place, the five predefined entity references and decimal and
// hexadecimal character references (code points 1 to 0x10FFFF, surrogates
// excepted) by their UTF-8 bytes. Anything else that starts with "&" stays
// as it is, so texts written by earlier versions, which escaped nothing, read
// back as they were written. Decoding only shortens a text.
void DecodeCharacterReferences(char* text);
// Turns every line end into one LF, in place, as XML reads text: CR LF and
// a CR alone each become LF. A run of CRs directly before an LF is one line
// end as well: earlier versions wrote a text's CR LF as CR CR LF, one CR more
// on every save, and those files must read back with single line breaks.
// Returns the new end of the text (its NUL); it only ever gets shorter.
char* NormalizeLineEnds(char* text);

} // namespace vell::ext::xml
