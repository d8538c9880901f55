/*
 * Implements a byte string over std::string and an array of such strings. Positions and counts
 * from callers are int or INT_PTR and pass through one clamp before they reach the standard
 * containers, which would throw or misbehave on bad values. Slicing builds new strings, while case
 * mapping, trimming and replacing change the text in place. A caller that writes through a raw
 * buffer has to end with ReleaseBuffer, because the buffer is the string's own storage and its
 * length is already stretched.
 */
#include "platform/afx/Strings.h"

#include "platform/base/Resources.h"

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

// Positions and counts from callers, held to [0, size].
std::size_t Hold(std::int64_t value, std::size_t size)
{
  // Negatives must go first: cast to unsigned, -1 would become a huge value and come out as `size`
  // instead of 0.
  if (value < 0)
    return 0;
  return static_cast<std::uint64_t>(value) > size ? size : static_cast<std::size_t>(value);
}

char AsciiUpper(char ch)
{
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

char AsciiLower(char ch)
{
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

constexpr const char* kWhiteSpace = " \t\n\v\f\r";

// The C locale, for formatting numbers the same way whatever the program's
// locale is. Never freed: formatting may happen during static destruction.
locale_t CLocale()
{
  static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

} // namespace

// Copies exactly `length` bytes, zero bytes included, so `text` must have that many readable
// bytes.
CString::CString(LPCSTR text, int length)
{
  if (text && length > 0)
    text_.assign(text, static_cast<std::size_t>(length));
}

char CString::GetAt(int index) const
{
  return index >= 0 && static_cast<std::size_t>(index) < text_.size() ? text_[static_cast<std::size_t>(index)] : '\0';
}

void CString::SetAt(int index, char ch)
{
  if (index >= 0 && static_cast<std::size_t>(index) < text_.size())
    text_[static_cast<std::size_t>(index)] = ch;
}

// Stops at the first zero byte, unlike operator== between two CStrings, which compares the full
// lengths.
int CString::Compare(LPCSTR other) const
{
  return std::strcmp(text_.c_str(), other ? other : "");
}

int CString::CompareNoCase(LPCSTR other) const
{
  const auto* a = reinterpret_cast<const unsigned char*>(text_.c_str());
  const auto* b = reinterpret_cast<const unsigned char*>(other ? other : "");
  // Bytes compare as unsigned, so those from 0x80 up sort after ASCII. Letters compare in lower
  // case, which puts "_" (95) before "A" (taken as 97).
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
    int cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
    if (ca != cb || ca == 0)
      return ca - cb;
  }
}

CString CString::Left(int count) const
{
  return CString(text_.substr(0, Hold(count, text_.size())));
}

CString CString::Right(int count) const
{
  std::size_t n = Hold(count, text_.size());
  return CString(text_.substr(text_.size() - n));
}

CString CString::Mid(int first) const
{
  return CString(text_.substr(Hold(first, text_.size())));
}

CString CString::Mid(int first, int count) const
{
  std::size_t start = Hold(first, text_.size());
  // The count is held to what is left after `start`: Mid(3, 10) of "hello" starts at 3, takes 2
  // and gives "lo".
  return CString(text_.substr(start, Hold(count, text_.size() - start)));
}

int CString::Find(char ch, int start) const
{
  std::size_t at = text_.find(ch, Hold(start, text_.size()));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR sub, int start) const
{
  // Without this check a start past the end would be held to the end, where an empty `sub`
  // matches: in "hello" a start of 5 finds "" at 5, a start of 6 gives -1.
  if (!sub || start > GetLength())
    return -1;
  std::size_t at = text_.find(sub, Hold(start, text_.size()));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const
{
  std::size_t at = text_.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString& CString::MakeUpper()
{
  std::transform(text_.begin(), text_.end(), text_.begin(), AsciiUpper);
  return *this;
}

CString& CString::MakeLower()
{
  std::transform(text_.begin(), text_.end(), text_.begin(), AsciiLower);
  return *this;
}

CString& CString::TrimLeft()
{
  return TrimLeft(kWhiteSpace);
}

CString& CString::TrimLeft(char ch)
{
  const char set[2] = {ch, '\0'};
  return ch ? TrimLeft(set) : *this;
}

CString& CString::TrimLeft(LPCSTR set)
{
  // When the whole text is in the set the search returns npos, which min turns into the size, so
  // everything is erased.
  if (set)
    text_.erase(0, std::min(text_.find_first_not_of(set), text_.size()));
  return *this;
}

CString& CString::TrimRight()
{
  return TrimRight(kWhiteSpace);
}

CString& CString::TrimRight(char ch)
{
  const char set[2] = {ch, '\0'};
  return ch ? TrimRight(set) : *this;
}

CString& CString::TrimRight(LPCSTR set)
{
  if (set) {
    std::size_t last = text_.find_last_not_of(set);
    text_.erase(last == std::string::npos ? 0 : last + 1);
  }
  return *this;
}

int CString::Replace(char from, char to)
{
  int count = 0;
  for (char& ch : text_) {
    if (ch == from) {
      ch = to;
      ++count;
    }
  }
  return count;
}

int CString::Replace(LPCSTR from, LPCSTR to)
{
  if (!from || !*from)
    return 0;
  std::string_view old(from);
  std::string_view replacement(to ? to : "");
  std::string result;
  int count = 0;
  std::size_t done = 0;
  // The search resumes behind each match in the old text, so replacements are not searched again:
  // "aa" to "a" in "aaa" gives "aa" with a count of 1. text_ stays untouched until the loop is
  // over, so `from` and `to` may point into it.
  for (std::size_t at = text_.find(old); at != std::string::npos; at = text_.find(old, done)) {
    result.append(text_, done, at - done);
    result.append(replacement);
    done = at + old.size();
    ++count;
  }
  if (count) {
    result.append(text_, done, std::string::npos);
    text_ = std::move(result);
  }
  return count;
}

LPSTR CString::GetBuffer(int minLength)
{
  // Growing pads with zero bytes, and GetLength counts them until ReleaseBuffer cuts the text.
  if (minLength > 0 && static_cast<std::size_t>(minLength) > text_.size())
    text_.resize(static_cast<std::size_t>(minLength));
  return text_.data();
}

LPSTR CString::GetBufferSetLength(int length)
{
  text_.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text_.data();
}

void CString::ReleaseBuffer(int newLength)
{
  if (newLength < 0)
    text_.resize(std::strlen(text_.c_str()));
  else
    text_.resize(Hold(newLength, text_.size()));
}

BOOL CString::LoadString(UINT id)
{
  // Strings of the table are short; a longer one is read again in full.
  for (int capacity = 256;; capacity *= 4) {
    std::string buffer(static_cast<std::size_t>(capacity), '\0');
    int length = ::LoadStringA(nullptr, id, buffer.data(), capacity);
    if (length <= 0) {
      text_.clear();
      return FALSE;
    }
    // A character that did not fit leaves a few bytes of room unused.
    if (length < capacity - 4 || capacity >= (1 << 24)) {
      buffer.resize(static_cast<std::size_t>(length));
      text_ = std::move(buffer);
      return TRUE;
    }
  }
}

void CString::FormatText(LPCSTR format, ...)
{
  if (!format) {
    text_.clear();
    return;
  }
  // uselocale switches the calling thread only, so other threads keep their locale; the previous
  // one is put back at the end.
  locale_t previous = uselocale(CLocale());
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up `args`; the second pass needs its own copy.
  va_copy(again, args);
  char small[256];
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    text_.clear();
  } else if (static_cast<std::size_t>(length) < sizeof small) {
    text_.assign(small, static_cast<std::size_t>(length));
  } else {
    std::string result(static_cast<std::size_t>(length), '\0');
    // The extra byte is the terminating zero, which lands on the string's own terminator.
    // Formatting goes to a separate string because an argument may point into text_.
    std::vsnprintf(result.data(), result.size() + 1, format, again);
    text_ = std::move(result);
  }
  va_end(again);
  uselocale(previous);
}

void CStringArray::SetSize(INT_PTR size)
{
  items_.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
}

INT_PTR CStringArray::Add(const CString& text)
{
  items_.push_back(text);
  return GetUpperBound();
}

void CStringArray::InsertAt(INT_PTR index, const CString& text, INT_PTR count)
{
  if (count <= 0)
    return;
  std::size_t at = index < 0 ? 0 : static_cast<std::size_t>(index);
  // Fills the gap with empty strings first: index 5 in an array of 2 adds three, then the text
  // lands at 5.
  if (at > items_.size())
    items_.resize(at);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(count), text);
}

void CStringArray::RemoveAt(INT_PTR index, INT_PTR count)
{
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
    return;
  std::size_t first = static_cast<std::size_t>(index);
  // A negative count becomes 0 and removes nothing; in an array of 4, index 2 with count 10
  // removes the last 2.
  std::size_t n = Hold(count, items_.size() - first);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(first),
               items_.begin() + static_cast<std::ptrdiff_t>(first + n));
}
