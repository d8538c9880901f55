// The framework's text: formatting, searching, trimming and the buffer
// handshake, with UTF-8 text and positions outside the string.
#include "platform/afx/Strings.h"

#include "platform/base/Resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Format takes numbers, pointers and CString; any other class is refused at
// compile time instead of reaching "..." as raw bytes.
template <class T>
concept FormatAccepts = requires(CString s, T value)
{
  s.Format("%s", value);
};
static_assert(FormatAccepts<CString>);
static_assert(FormatAccepts<const char*>);
static_assert(FormatAccepts<double>);
static_assert(!FormatAccepts<std::string>);
static_assert(!FormatAccepts<std::string_view>);

TEST(CString, FormatsNumbersAndText)
{
  CString name("Größe");
  CString s;
  // The third decimal decides the rounding: 2.345678 at two places gives 2.35, where cutting off
  // would give 2.34.
  s.Format("%.2f", 2.345678);
  EXPECT_EQ(s, "2.35");
  // This value is above the largest 32-bit signed int, 2147483647, so reading it as signed would
  // print a negative number.
  s.Format("%u", 4000000000u);
  EXPECT_EQ(s, "4000000000");
  s.Format("%i|%d%%", -12, 75);
  EXPECT_EQ(s, "-12|75%");
  s.Format("[%s] %s", name, "x");
  EXPECT_EQ(s, "[Größe] x");
  // Longer than any first guess at the length.
  CString longText('a', 1000);
  s.Format("%s%d", longText, 7);
  EXPECT_EQ(s.GetLength(), 1001);
  EXPECT_EQ(s.Right(2), "a7");
}

TEST(CString, FormatsFromTheStringTable)
{
  static const ResourceString strings[] = {{7001, "Image %d of %d"}};
  SetResourceStringTable(strings, std::size(strings));
  CString s;
  // The first argument is a string id here: the table's text becomes the pattern, and 3 and 10
  // fill its two %d.
  s.Format(7001u, 3, 10);
  EXPECT_EQ(s, "Image 3 of 10");
  EXPECT_TRUE(s.LoadString(7001));
  EXPECT_EQ(s, "Image %d of %d");
  // A failed load empties the string, so the text of 7001 loaded just before does not linger.
  EXPECT_FALSE(s.LoadString(7002));
  EXPECT_TRUE(s.IsEmpty());
  // The table is set for the whole process, so each test that installs one takes it out again at
  // its end.
  SetResourceStringTable(nullptr, 0);
}

TEST(CString, LoadsAStringLongerThanTheFirstBuffer)
{
  std::string text(3000, 'x');
  // The two-byte ü starts at byte 3000, so the text is 3006 bytes long and a load cut short would
  // lose its end.
  text += "ü end";
  const ResourceString strings[] = {{7003, text.c_str()}};
  SetResourceStringTable(strings, std::size(strings));
  CString s;
  EXPECT_TRUE(s.LoadString(7003));
  EXPECT_EQ(s.str(), text);
  SetResourceStringTable(nullptr, 0);
}

TEST(CString, PartsHeldToTheString)
{
  const CString s("añb"); // 4 bytes: 'a', two for 'ñ', 'b'
  struct Case {
    CString got;
    const char* expected;
  };
  // Positions count bytes. A negative start is held to 0 without shortening the count, so Mid(-5,
  // 2) gives bytes 0 and 1: 'a' and the first half of 'ñ'. The last case has a start and count
  // whose sum overflows an int, and must still give an empty string.
  const Case cases[] = {
      {s.Mid(1), "ñb"},
      {s.Mid(9), ""},
      {s.Mid(-3), "añb"},
      {s.Mid(3, 100), "b"},
      {s.Mid(2, -1), ""},
      {s.Mid(4, 1), ""},
      {s.Mid(-5, 2), "a\xC3"},
      {s.Left(-1), ""},
      {s.Left(99), "añb"},
      {s.Right(1), "b"},
      {s.Right(99), "añb"},
      {s.Right(-2), ""},
      {s.Mid(0x7fffffff, 0x7fffffff), ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
  // Index 4 is the length, one past 'b'. Reads outside the string give '\0', and the SetAt calls
  // below leave it unchanged.
  EXPECT_EQ(s.GetAt(-1), '\0');
  EXPECT_EQ(s.GetAt(4), '\0');
  EXPECT_EQ(s[3], 'b');
  CString t(s);
  t.SetAt(4, 'z');
  t.SetAt(-1, 'z');
  EXPECT_EQ(t, s);
}

TEST(CString, FindsBytesAndText)
{
  // By bytes, 'ü' takes 0 and 1, "ber" starts at 2, the slashes are at 5 and 8, the second "ber"
  // starts at 9, and the length is 12.
  const CString s("über/ü/ber");
  EXPECT_EQ(s.Find('/'), 5);
  EXPECT_EQ(s.Find('/', 6), 8);
  EXPECT_EQ(s.Find('/', 99), -1);
  EXPECT_EQ(s.Find('/', -4), 5);
  EXPECT_EQ(s.Find("ber"), 2);
  EXPECT_EQ(s.Find("ber", 3), 9);
  EXPECT_EQ(s.Find("ber", 13), -1);
  EXPECT_EQ(s.Find("", 3), 3);
  EXPECT_EQ(s.Find(static_cast<LPCSTR>(nullptr)), -1);
  EXPECT_EQ(s.ReverseFind('/'), 8);
  EXPECT_EQ(s.ReverseFind('#'), -1);
}

TEST(CString, CaseChangesAsciiLettersOnly)
{
  CString s("Größe ÄÖÜ éa");
  s.MakeUpper();
  EXPECT_EQ(s, "GRößE ÄÖÜ éA");
  s.MakeLower();
  EXPECT_EQ(s, "größe ÄÖÜ éa");
  EXPECT_EQ(CString("ABC.jpg").CompareNoCase("abc.JPG"), 0);
  EXPECT_NE(CString("Ä.jpg").CompareNoCase("ä.jpg"), 0);
  EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
  EXPECT_GT(CString("abcd").CompareNoCase("ABC"), 0);
  EXPECT_LT(CString("ab").Compare("b"), 0);
  // A null pointer compares like an empty string.
  EXPECT_GT(CString("ab").Compare(nullptr), 0);
}

TEST(CString, TrimsWhiteSpaceBytesAndSets)
{
  CString s(" \t\r\n ñ x \n");
  s.TrimLeft();
  EXPECT_EQ(s, "ñ x \n");
  s.TrimRight();
  EXPECT_EQ(s, "ñ x");
  CString all("   ");
  all.TrimRight();
  EXPECT_TRUE(all.IsEmpty());
  all = " \t ";
  all.TrimLeft();
  EXPECT_TRUE(all.IsEmpty());
  CString path("//dir/file//");
  path.TrimRight('/');
  path.TrimLeft('/');
  EXPECT_EQ(path, "dir/file");
  CString digits("0012300");
  // The argument is a set of bytes, not a prefix or suffix: the left trim leaves "12300", then the
  // right trim takes 0, 0 and 3. The calls chain because each works on the string itself.
  digits.TrimLeft("0").TrimRight("03");
  EXPECT_EQ(digits, "12");
}

TEST(CString, Replaces)
{
  CString s("a-b-c");
  EXPECT_EQ(s.Replace('-', '+'), 2);
  EXPECT_EQ(s, "a+b+c");
  EXPECT_EQ(s.Replace("+", "ñ+"), 2);
  EXPECT_EQ(s, "añ+bñ+c");
  EXPECT_EQ(s.Replace("", "x"), 0);
  // A null replacement deletes each match.
  EXPECT_EQ(s.Replace("ñ+", nullptr), 2);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.Replace("zz", "y"), 0);
  EXPECT_EQ(s, "abc");
  CString again("aaaa");
  EXPECT_EQ(again.Replace("aa", "a"), 2); // replaced text is not matched again
  EXPECT_EQ(again, "aa");
}

TEST(CString, BufferHandshake)
{
  CString s("ab");
  char* buffer = s.GetBuffer(10);
  EXPECT_STREQ(buffer, "ab");
  // The size of 11 is the ten characters asked for plus the terminator.
  std::snprintf(buffer, 11, "%s", "0123456789");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "0123456789");

  buffer = s.GetBuffer(0);
  buffer[3] = '\0';
  // Without a length, the string ends at the first '\0' in the buffer, here at index 3.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "012");

  buffer = s.GetBuffer(5);
  buffer[3] = 'x';
  buffer[4] = 'y';
  // The 'x' overwrote the terminator at index 3, so the length has to be given.
  s.ReleaseBuffer(5);
  EXPECT_EQ(s, "012xy");
  s.GetBuffer(0);
  s.ReleaseBuffer(500); // held to the buffer
  EXPECT_EQ(s, "012xy");
  buffer = s.GetBufferSetLength(2);
  EXPECT_EQ(buffer[2], '\0');
  s.ReleaseBuffer();
  EXPECT_EQ(s, "01");
}

TEST(CStringArray, GrowsShrinksAndRefusesOutsideIndexes)
{
  CStringArray a;
  EXPECT_EQ(a.GetUpperBound(), -1);
  EXPECT_EQ(a.Add("one"), 0);
  EXPECT_EQ(a.Add("three"), 1);
  a.InsertAt(1, "two");
  // Inserting past the end of three entries fills indexes 3 and 4 with empty strings.
  a.InsertAt(5, "six");
  ASSERT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a[1], "two");
  EXPECT_EQ(a[3], "");
  EXPECT_EQ(a[5], "six");
  // The count is held to the three entries from index 3 on.
  a.RemoveAt(3, 100);
  EXPECT_EQ(a.GetSize(), 3);
  a.RemoveAt(-1);
  a.RemoveAt(3);
  EXPECT_EQ(a.GetSize(), 3);
  a.RemoveAt(0);
  EXPECT_EQ(a.GetAt(0), "two");
  EXPECT_THROW(a.GetAt(2), std::out_of_range);
  EXPECT_THROW(a.SetAt(-1, "x"), std::out_of_range);
  a.SetSize(-4);
  EXPECT_TRUE(a.IsEmpty());
}

} // namespace
