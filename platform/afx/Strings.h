// CString: the framework's text, UTF-8 bytes. Lengths and positions count
// bytes. A position or count outside the string is held to it, so no call
// reads outside the text. Case mapping and CompareNoCase change ASCII letters
// only, which keeps UTF-8 sequences whole.
//
// Format is checked when it is compiled: a CString argument passes as its
// text, numbers, pointers and enumerations pass as they are, and any other
// class type does not compile (it would reach "..." as raw bytes). Numbers are
// formatted in the C locale whatever the program's locale is.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class CString;

// What Format passes on: numbers, pointers, enumerations, character arrays
// and CString.
template <class T>
concept Formattable = std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_enum_v<T> ||
                      std::is_null_pointer_v<T> || std::is_same_v<T, CString> ||
                      (std::is_array_v<T>&& std::is_same_v<std::remove_extent_t<T>, const char>) ||
                      (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>);

// As the window layer has it.
using INT_PTR = std::intptr_t;

class CString {
public:
  CString() = default;
  CString(LPCSTR text) : text_(text ? text : "") {}
  CString(LPCSTR text, int length);
  CString(char ch, int count = 1) : text_(count > 0 ? static_cast<std::size_t>(count) : 0, ch) {}
  CString(std::string text) : text_(std::move(text)) {}
  CString(std::string_view text) : text_(text) {}

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  // The byte at `index`; 0 outside the string.
  char GetAt(int index) const;
  char operator[](int index) const { return GetAt(index); }
  // Ignored outside the string.
  void SetAt(int index, char ch);

  operator LPCSTR() const { return text_.c_str(); }
  LPCSTR GetString() const { return text_.c_str(); }
  const std::string& str() const { return text_; }

  CString& operator=(LPCSTR text)
  {
    text_ = text ? text : "";
    return *this;
  }
  CString& operator+=(const CString& other)
  {
    text_ += other.text_;
    return *this;
  }
  CString& operator+=(LPCSTR text)
  {
    if (text)
      text_ += text;
    return *this;
  }
  CString& operator+=(char ch)
  {
    text_ += ch;
    return *this;
  }

  // Byte order: < 0, 0 or > 0.
  int Compare(LPCSTR other) const;
  int CompareNoCase(LPCSTR other) const;

  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;

  // The position of the first match at or after `start`, else -1.
  int Find(char ch, int start = 0) const;
  int Find(LPCSTR sub, int start = 0) const;
  int ReverseFind(char ch) const;

  CString& MakeUpper();
  CString& MakeLower();
  // Without an argument, ASCII white space; otherwise the byte or any byte
  // of the set.
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(LPCSTR set);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(LPCSTR set);
  // The number of replacements; an empty `from` replaces nothing.
  int Replace(char from, char to);
  int Replace(LPCSTR from, LPCSTR to);

  // A buffer of at least `minLength` bytes plus a terminating zero, holding
  // the text; valid until the next call that changes the string.
  LPSTR GetBuffer(int minLength = 0);
  LPSTR GetBufferSetLength(int length);
  // Ends a GetBuffer: the length is `newLength`, or up to the first zero byte
  // when it is -1; held to the buffer's size.
  void ReleaseBuffer(int newLength = -1);

  // String `id` of the string table; FALSE (and the string empty) when there
  // is none.
  BOOL LoadString(UINT id);

  template <class... Args>
  requires(Formattable<Args>&&...) void Format(LPCSTR format, const Args&... args)
  {
    FormatText(format, PassArgument(args)...);
  }
  // The format is string `formatId` of the string table.
  template <class... Args>
  requires(Formattable<Args>&&...) void Format(UINT formatId, const Args&... args)
  {
    CString format;
    format.LoadString(formatId);
    FormatText(format.GetString(), PassArgument(args)...);
  }

  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
  friend bool operator<(const CString& a, const CString& b) { return a.text_ < b.text_; }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.text_ + b.text_); }
  friend CString operator+(const CString& a, LPCSTR b)
  {
    CString result(a);
    result += b;
    return result;
  }
  friend CString operator+(LPCSTR a, const CString& b)
  {
    CString result(a);
    result += b;
    return result;
  }
  friend CString operator+(const CString& a, char b)
  {
    CString result(a);
    result += b;
    return result;
  }

private:
  static LPCSTR PassArgument(const CString& value) { return value.GetString(); }
  template <class T> static T PassArgument(const T& value) { return value; }
  // Arrays of characters (string literals) pass as pointers.
  template <std::size_t N> static const char* PassArgument(const char (&value)[N]) { return value; }

  void FormatText(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));

  std::string text_;
};

inline bool operator!=(const CString& a, const CString& b)
{
  return !(a == b);
}
inline bool operator!=(const CString& a, LPCSTR b)
{
  return !(a == b);
}

// A growing array of strings. An index outside the array is a programming
// error: GetAt, SetAt and ElementAt throw std::out_of_range rather than reach
// past the end.
class CStringArray {
public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return items_.empty(); }
  // Grows with empty strings or drops the tail; a negative size empties it.
  void SetSize(INT_PTR size);

  const CString& GetAt(INT_PTR index) const { return items_.at(Index(index)); }
  void SetAt(INT_PTR index, const CString& text) { items_.at(Index(index)) = text; }
  CString& ElementAt(INT_PTR index) { return items_.at(Index(index)); }
  CString& operator[](INT_PTR index) { return ElementAt(index); }
  const CString& operator[](INT_PTR index) const { return GetAt(index); }

  // The new element's index.
  INT_PTR Add(const CString& text);
  // Inserting at or past the end appends, growing with empty strings.
  void InsertAt(INT_PTR index, const CString& text, INT_PTR count = 1);
  // Nothing when `index` is outside the array; the count is held to it.
  void RemoveAt(INT_PTR index, INT_PTR count = 1);
  void RemoveAll() { items_.clear(); }

private:
  static std::size_t Index(INT_PTR index)
  {
    return index < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(index);
  }

  std::vector<CString> items_;
};
