/*
 * Implements a byte string whose handles each hold a view, a pointer and a length, beside pointers
 * to a shared buffer, its capacity and its count. New text goes through `allocate`, which makes
 * the buffer and lets `own` install the counts; copies and substrings go through `share`, which
 * only takes a reference. `own` and `share` overwrite the fields without freeing what they held,
 * so a handle must be empty before either runs.
 */
#include "xml/BString.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <locale.h>
#include <stdlib.h>

namespace vell::common {

namespace {
// Buffers are malloc blocks so that an adopted text and our own are freed alike.
char* NewBuffer(std::size_t characters)
{
  auto* buffer = static_cast<char*>(std::malloc(characters + 1));
  if (!buffer)
    throw std::bad_alloc();
  return buffer;
}

int CheckedLength(std::size_t length)
{
  // The limit leaves room for one more: length plus the NUL still fits an int.
  if (length > static_cast<std::size_t>(INT_MAX) - 1)
    throw std::length_error("BString too long");
  return static_cast<int>(length);
}

bool IsSpace(char c)
{
  // isspace is defined only for unsigned char values and EOF, so a negative char must be converted
  // first.
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Number readers stop at 129 characters: the scratch copy keeps strtol and
// strtod from reading past a view that has no NUL of its own.
constexpr int kNumberScratch = 130;

int CopyForNumber(const char* view, int length, char (&scratch)[kNumberScratch])
{
  int n = std::min(length, kNumberScratch - 1);
  std::memcpy(scratch, view, static_cast<std::size_t>(n));
  scratch[n] = '\0';
  return n;
}

// Numbers are read and written the same whatever locale the process runs in:
// project and template files always use a point as the decimal separator.
locale_t CLocale()
{
  // Made once and never freed. If it fails, the null stays and every later call throws too.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (!locale)
    throw std::bad_alloc();
  return locale;
}

int Find(const char* view, int length, const char* text, int textLength, int start)
{
  if (length == 0 || textLength == 0 || start > length - 1)
    return -1;
  // With 5 characters and a text of 2, the last index tried is 3, so memcmp stays inside the view.
  for (int i = std::max(start, 0); i + textLength <= length; ++i) {
    if (std::memcmp(view + i, text, static_cast<std::size_t>(textLength)) == 0)
      return i;
  }
  return -1;
}

int Compare(const char* view, int length, const char* text, int textLength)
{
  int common = std::min(length, textLength);
  // Nothing in common means one side may have a null view, which must not reach strncmp. "ab"
  // against "abc" ties over 2 characters, and the lengths then give -1.
  if (common > 0) {
    int result = std::strncmp(view, text, static_cast<std::size_t>(common));
    if (result != 0)
      return result;
  }
  return length < textLength ? -1 : length > textLength ? 1 : 0;
}
} // namespace

// Has no count, so copying it writes to nothing shared.
const BString BString::empty;

BString::BString(const BString& other)
{
  share(other);
}

BString::BString(const char* text, int mode)
{
  if (mode == 0) {
    copyFrom(text, CheckedLength(std::strlen(text)));
  } else if (mode == 1) {
    // No count is set, so `release` never frees the caller's text. Copies and substrings of this
    // string are views of that text too, and depend on it just as long.
    view_ = text;
    length_ = CheckedLength(std::strlen(text));
  }
}

BString::BString(const char* text)
{
  if (text)
    copyFrom(text, CheckedLength(std::strlen(text)));
}

BString::BString(char* text, bool adopt)
{
  assign(text, adopt);
}

BString::BString(char c)
{
  copyFrom(&c, 1);
}

BString::BString(int value)
{
  // The longest 32-bit value, "-2147483648", takes 11 characters and a NUL.
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d", value);
  copyFrom(text, n);
}

BString::BString(double value)
{
  // The "%.6e" form. Always fits: sign, one digit, point, six digits and a
  // three-digit exponent.
  char text[16];
  // to_chars ignores the locale and writes no NUL, so the length comes from the end pointer: 1.5
  // gives "1.500000e+00", 12 characters.
  auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 6);
  copyFrom(text, static_cast<int>(written.ptr - text));
}

BString& BString::operator=(const BString& other)
{
  if (this != &other) {
    // Take the reference first: `other` may be a substring of this string.
    BString keep(other);
    // `keep` holds a count of its own, so this cannot free a buffer that `other` shares. Its
    // destructor gives that count back after `share` has added one for this handle.
    release();
    share(keep);
  }
  return *this;
}

BString& BString::operator=(const char* text)
{
  release();
  if (text)
    copyFrom(text, CheckedLength(std::strlen(text)));
  return *this;
}

void BString::copyFrom(const char* text, int count)
{
  // The handle is left as it was, which is empty for every caller: constructors start that way and
  // the others release first.
  if (count <= 0)
    return;
  char* buffer = allocate(count);
  std::memcpy(buffer, text, static_cast<std::size_t>(count));
}

int BString::find(const char* text, int start) const
{
  return Find(view_, length_, text, CheckedLength(std::strlen(text)), start);
}

int BString::find(const BString& text, int start) const
{
  return Find(view_, length_, text.view_, text.length_, start);
}

bool BString::startsWith(const char* text) const
{
  std::size_t n = std::strlen(text);
  if (n == 0)
    return true;
  // The length test comes before memcmp, which would otherwise read past a view shorter than
  // `text`.
  return length_ > 0 && static_cast<std::size_t>(length_) >= n && std::memcmp(view_, text, n) == 0;
}

bool BString::startsWith(const BString& text) const
{
  if (text.length_ == 0)
    return true;
  return length_ >= text.length_ && std::memcmp(view_, text.view_, static_cast<std::size_t>(text.length_)) == 0;
}

bool BString::endsWith(const char* text) const
{
  std::size_t n = std::strlen(text);
  if (n == 0)
    return true;
  return length_ > 0 && static_cast<std::size_t>(length_) >= n &&
         std::memcmp(view_ + length_ - static_cast<int>(n), text, n) == 0;
}

int BString::compare(const char* text) const
{
  return Compare(view_, length_, text, CheckedLength(std::strlen(text)));
}

int BString::compare(const BString& other) const
{
  return Compare(view_, length_, other.view_, other.length_);
}

bool BString::isInteger(int base) const
{
  // Without this an empty string would pass, since strtol would stop at offset 0 and the length is
  // 0 as well.
  if (length_ == 0)
    return false;
  char scratch[kNumberScratch];
  CopyForNumber(view_, length_, scratch);
  char* end = nullptr;
  // `end` marks the first character not used: "12x" stops at 2, not 3, and fails. A view of 200
  // characters is cut to 129, so its offset can never reach 200.
  strtol_l(scratch, &end, base, CLocale());
  // Compared as offsets: a pointer past the scratch buffer is undefined.
  return end - scratch == length_;
}

bool BString::isDouble() const
{
  if (length_ == 0)
    return false;
  char scratch[kNumberScratch];
  CopyForNumber(view_, length_, scratch);
  char* end = nullptr;
  strtod_l(scratch, &end, CLocale());
  return end - scratch == length_;
}

double BString::toDouble() const
{
  if (!view_)
    return 0.0;
  char scratch[kNumberScratch];
  CopyForNumber(view_, length_, scratch);
  return strtod_l(scratch, nullptr, CLocale());
}

// The copy takes a reference to the whole buffer and only its view is narrowed, so even a short
// substring keeps all of the buffer alive. `view` and `length` are not checked here; callers must
// keep them inside this view.
BString BString::sub(const char* view, int length) const
{
  if (length <= 0)
    return empty;
  BString result(*this);
  result.view_ = view;
  result.length_ = length;
  return result;
}

BString BString::left(int n) const
{
  // `chopRight` relies on the negative case: cutting 5 from 3 characters arrives as -2 and gives
  // an empty string.
  if (length_ <= 0 || n < 0)
    return empty;
  return sub(view_, std::min(n, length_));
}

BString BString::mid(int start, int count) const
{
  // A start past the end becomes the end: `mid(10)` of 4 characters has start 4 and rest 0, hence
  // an empty result.
  start = std::clamp(start, 0, length_);
  int rest = length_ - start;
  if (count == -1 || count > rest)
    count = rest;
  return sub(view_ + start, count);
}

BString BString::trimLeft() const
{
  int skip = 0;
  // Text that is all space stops at `length_`, and `sub` turns the zero length into `empty`.
  while (skip < length_ && IsSpace(view_[skip]))
    ++skip;
  return sub(view_ + skip, length_ - skip);
}

BString BString::trimRight() const
{
  int n = length_;
  while (n > 0 && IsSpace(view_[n - 1]))
    --n;
  return sub(view_, n);
}

BString BString::trim() const
{
  return trimLeft().trimRight();
}

BString BString::concat(const char* text) const
{
  if (length_ == 0)
    return BString(text);
  int add = CheckedLength(std::strlen(text));
  // Compared by subtraction because the sum itself could overflow an int.
  if (add > INT_MAX - 1 - length_)
    throw std::length_error("BString too long");
  BString result;
  char* buffer = result.allocate(length_ + add);
  std::memcpy(buffer, view_, static_cast<std::size_t>(length_));
  std::memcpy(buffer + length_, text, static_cast<std::size_t>(add));
  return result;
}

BString BString::concat(const BString& other) const
{
  if (length_ == 0)
    return other;
  if (other.length_ > INT_MAX - 1 - length_)
    throw std::length_error("BString too long");
  BString result;
  char* buffer = result.allocate(length_ + other.length_);
  std::memcpy(buffer, view_, static_cast<std::size_t>(length_));
  if (other.length_ > 0)
    std::memcpy(buffer + length_, other.view_, static_cast<std::size_t>(other.length_));
  return result;
}

BString& BString::operator+=(const char* text)
{
  return *this = concat(text);
}

BString& BString::operator+=(const BString& other)
{
  // `concat` finishes its new buffer before the assignment releases the old one, so a string can
  // be appended to itself. Each call copies all characters again.
  return *this = concat(other);
}

void BString::addRef()
{
  if (refCount_)
    ++*refCount_;
}

void BString::release()
{
  // Frees `buffer_`, not `view_`, which may point into the middle of the block. Clearing the
  // fields afterwards makes a second release, such as the destructor's, do nothing.
  if (refCount_ && --*refCount_ == 0) {
    delete refCount_;
    delete capacity_;
    std::free(buffer_);
  }
  refCount_ = nullptr;
  buffer_ = nullptr;
  capacity_ = nullptr;
  view_ = nullptr;
  length_ = 0;
}

char* BString::allocate(int n)
{
  release();
  if (n <= 0)
    return nullptr;
  char* buffer = NewBuffer(static_cast<std::size_t>(n));
  buffer[n] = '\0';
  // Until `own` succeeds no handle refers to the buffer, so it has to be freed here.
  try {
    own(buffer, n);
  } catch (...) {
    std::free(buffer);
    throw;
  }
  return buffer;
}

void BString::own(char* buffer, int n)
{
  try {
    // If the second allocation throws, the first is undone and the handle stays empty; the buffer
    // remains the caller's.
    capacity_ = new int(n);
    refCount_ = new int(1);
  } catch (...) {
    delete capacity_;
    capacity_ = nullptr;
    throw;
  }
  buffer_ = buffer;
  view_ = buffer;
  length_ = n;
}

void BString::share(const BString& other)
{
  refCount_ = other.refCount_;
  buffer_ = other.buffer_;
  capacity_ = other.capacity_;
  view_ = other.view_;
  length_ = other.length_;
  addRef();
}

void BString::assign(char* text, bool adopt)
{
  release();
  if (!text)
    return;
  int n = CheckedLength(std::strlen(text));
  if (!adopt) {
    copyFrom(text, n);
    return;
  }
  // Freed at once instead of owned, so an empty text never holds a buffer or a count.
  if (n == 0) {
    std::free(text);
    return;
  }
  own(text, n);
}

BString operator+(const BString& left, const BString& right)
{
  return left.concat(right);
}

BString operator+(const char* left, const BString& right)
{
  // A null or empty `left` makes `concat` return `right` itself, sharing its buffer.
  return BString(left).concat(right);
}

} // namespace vell::common
