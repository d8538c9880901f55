// The byte string of the shared library: a reference-counted buffer whose
// copies and substrings are views into it. Substrings, trimming and copies
// never copy characters; only construction from text and concatenation make a
// buffer. A view is followed by a NUL only when it reaches the end of its
// buffer, so `data()` is not a C string in general: always pair it with
// `length()`.
//
// Counts are plain integers: a string and its copies belong to one thread.
#pragma once

namespace vell::common {

class BString {
public:
  // Shared by every operation whose result has no characters.
  static const BString empty;

  BString() = default;
  BString(const BString& other);
  // Mode 0 copies `text` (an empty text gives an empty string); mode 1 makes
  // a view of the caller's text, which must outlive the string; any other mode
  // gives an empty string. `text` must not be null.
  BString(const char* text, int mode);
  BString(char* text, int mode) : BString(static_cast<const char*>(text), mode) {}
  // Copies `text`; null or empty gives an empty string.
  BString(const char* text);
  // With `adopt`, takes over a malloc'ed, NUL-terminated `text`; without it,
  // copies it. Null or empty gives an empty string (and an adopted empty
  // text is freed).
  BString(char* text, bool adopt);
  explicit BString(char c);
  // "%d".
  explicit BString(int value);
  // "%.6e", with a decimal point whatever the process locale.
  explicit BString(double value);
  ~BString() { release(); }

  BString& operator=(const BString& other);
  BString& operator=(const char* text);

  int length() const { return length_; }
  const char* data() const { return view_; }
  // No bounds check.
  const char* at(int i) const { return view_ + i; }

  // Index of the first occurrence at or after `start` (negative counts as 0),
  // or -1; -1 also when either side is empty.
  int find(const char* text, int start = 0) const;
  int find(const BString& text, int start = 0) const;
  bool startsWith(const char* text) const;
  bool startsWith(const BString& text) const;
  bool endsWith(const char* text) const;
  // strncmp over the common length; on a tie the shorter string is smaller.
  int compare(const char* text) const;
  int compare(const BString& other) const;

  // Only the first 129 characters are read, so longer strings are never
  // numbers; the number must end exactly at the end of the string. Numbers
  // are read as in the C locale (strtol, strtod), whatever the process locale.
  bool isInteger(int base) const;
  bool isDouble() const;
  // The leading number of the first 129 characters; 0 without characters.
  double toDouble() const;

  BString left(int n) const;
  // `count` -1 runs to the end; other negative counts give nothing.
  BString mid(int start, int count) const;
  BString mid(int start) const { return mid(start, -1); }
  BString chopRight(int n) const { return left(length_ - n); }
  BString trimLeft() const;
  BString trimRight() const;
  BString trim() const;

  BString concat(const char* text) const;
  BString concat(const BString& other) const;
  BString& operator+=(const char* text);
  BString& operator+=(const BString& other);

  void addRef();
  // Drops this handle's reference, freeing the buffer with the last one, and
  // empties the handle.
  void release();
  // Releases, then for n > 0 makes an owned buffer of n characters plus a NUL
  // and returns it for filling; null for n <= 0.
  char* allocate(int n);
  void share(const BString& other);
  // As the adopting constructor, on this string.
  void assign(char* text, bool adopt);

private:
  // Copies `count` bytes into a new owned buffer.
  void copyFrom(const char* text, int count);
  // Makes this empty handle the only owner of `buffer`, n characters long;
  // takes nothing when its counts cannot be allocated.
  void own(char* buffer, int n);
  BString sub(const char* view, int length) const;

  int* refCount_ = nullptr;
  char* buffer_ = nullptr;
  int* capacity_ = nullptr;
  const char* view_ = nullptr;
  int length_ = 0;
};

BString operator+(const BString& left, const BString& right);
BString operator+(const char* left, const BString& right);

} // namespace vell::common
