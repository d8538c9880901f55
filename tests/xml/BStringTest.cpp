/*
 * Tests a string class whose copies and substrings share one buffer. Comparing data() addresses
 * tells sharing from copying; other tests cover concatenation, borrowed and adopted memory,
 * searching, number checks, trimming and direct filling. A substring is a start and a length
 * within the buffer, so it need not end in a NUL, and its text has to be read by length().
 */
#include "xml/BString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using vell::common::BString;

namespace {
// Reads by length() rather than up to a NUL, and leaves data() alone when the string is empty,
// where it is null.
std::string Text(const BString& s)
{
  return s.length() ? std::string(s.data(), static_cast<std::size_t>(s.length())) : std::string();
}
} // namespace

TEST(BStringTest, CopiesAndSubstringsShareTheBuffer)
{
  BString original("abcdef");
  BString copy(original);
  EXPECT_EQ(copy.data(), original.data());

  BString tail = original.mid(2, -1);
  EXPECT_EQ(Text(tail), "cdef");
  EXPECT_EQ(tail.data(), original.data() + 2);
  EXPECT_EQ(original.left(3).data(), original.data());
  EXPECT_EQ(Text(original.chopRight(2)), "abcd");
  EXPECT_EQ(Text(original.mid(1, 2)), "bc");
  EXPECT_EQ(Text(original.mid(4, 10)), "ef");
  // A negative start counts as 0 and the length stays 2, so the result is "ab" and not empty.
  EXPECT_EQ(Text(original.mid(-3, 2)), "ab");

  // The views keep the buffer alive after the string they came from is gone.
  original = "other";
  copy.release();
  EXPECT_EQ(Text(tail), "cdef");
  EXPECT_EQ(tail.data()[4], '\0');
}

TEST(BStringTest, EmptyResultsHaveNoCharacters)
{
  BString s("abcdef");
  // Unlike -1, which means up to the end, a length of -5 gives nothing, as does a start past the
  // end.
  for (const BString& empty : {s.mid(10), s.left(0), s.mid(2, -5), s.chopRight(6), BString("   ").trim()}) {
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.data(), nullptr);
  }
  EXPECT_EQ(BString("", 0).data(), nullptr);
  EXPECT_EQ(BString("x", 7).length(), 0);
  EXPECT_EQ(BString(static_cast<const char*>(nullptr)).length(), 0);
}

TEST(BStringTest, ConcatenationMakesANewBuffer)
{
  BString left("ab");
  BString joined = left + BString("cd");
  EXPECT_NE(joined.data(), left.data());
  EXPECT_EQ(Text(left), "ab");
  EXPECT_STREQ(joined.data(), "abcd");

  // A substring view has no NUL of its own; the concatenation has one.
  BString word = BString("xyz").left(2);
  BString more = word.concat("!");
  EXPECT_STREQ(more.data(), "xy!");

  BString right("tail");
  // An empty left side adds nothing, so the right side's buffer is handed on instead of a new one.
  EXPECT_EQ((BString() + right).data(), right.data());
  EXPECT_STREQ(("pre-" + right).data(), "pre-tail");

  BString grown("a");
  grown += "b";
  grown += BString("c");
  EXPECT_STREQ(grown.data(), "abc");
}

TEST(BStringTest, ViewsAdoptionAndNumbers)
{
  const char* foreign = "outside";
  // The 1 is not a length: the view covers all seven characters. They are borrowed, so foreign
  // must outlive the view and its copies.
  BString view(foreign, 1);
  EXPECT_EQ(view.data(), foreign);
  EXPECT_EQ(view.length(), 7);
  EXPECT_EQ(BString(view).data(), foreign);

  char* heap = static_cast<char*>(std::malloc(4));
  std::strcpy(heap, "own");
  // With true the string takes over the malloc block at its own address, so the test must not free
  // it.
  BString adopted(heap, true);
  EXPECT_EQ(adopted.data(), heap);

  char text[] = "copy";
  EXPECT_NE(BString(text, false).data(), text);

  EXPECT_STREQ(BString('x').data(), "x");
  EXPECT_STREQ(BString(-42).data(), "-42");
  EXPECT_STREQ(BString(1.5).data(), "1.500000e+00");
  EXPECT_STREQ(BString(-1.0e-300).data(), "-1.000000e-300");
}

TEST(BStringTest, FindAndCompare)
{
  BString abc("abc");
  EXPECT_EQ(abc.find("b", -5), 1);
  EXPECT_EQ(abc.find("c", 3), -1);
  EXPECT_EQ(abc.find("bc"), 1);
  EXPECT_EQ(abc.find("cd"), -1);
  EXPECT_EQ(abc.find(""), -1);
  EXPECT_EQ(BString().find("a"), -1);
  // A view must not be searched past its end.
  EXPECT_EQ(BString("abcabc").left(4).find("bc", 2), -1);

  struct Case {
    const char* left;
    const char* right;
    int sign;
  } cases[] = {{"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0}, {"abc", "abd", -1}, {"b", "abc", 1}};
  for (const Case& c : cases) {
    int result = BString(c.left).compare(c.right);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.left << " vs " << c.right;
    result = BString(c.left).compare(BString(c.right));
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.left << " vs " << c.right;
  }

  EXPECT_TRUE(abc.startsWith(""));
  EXPECT_TRUE(abc.startsWith("ab"));
  EXPECT_FALSE(abc.startsWith("abcd"));
  EXPECT_FALSE(BString().startsWith("a"));
  EXPECT_TRUE(abc.endsWith("bc"));
  EXPECT_FALSE(abc.endsWith("ab"));
}

TEST(BStringTest, NumberTests)
{
  EXPECT_TRUE(BString(" 12").isInteger(10));
  EXPECT_FALSE(BString("12 ").isInteger(10));
  EXPECT_TRUE(BString("ff").isInteger(16));
  EXPECT_FALSE(BString("").isInteger(10));
  // The bound lies between 129 and 130 digits, far beyond what a built-in integer holds, so
  // passing isInteger() does not promise that the value fits one.
  EXPECT_TRUE(BString(std::string(129, '1').c_str()).isInteger(10));
  EXPECT_FALSE(BString(std::string(130, '1').c_str()).isInteger(10));
  // Only the view is read, not what follows it in the buffer.
  EXPECT_TRUE(BString("12x").left(2).isInteger(10));

  EXPECT_TRUE(BString("1.5e3").isDouble());
  EXPECT_FALSE(BString("1.5 ").isDouble());
  EXPECT_DOUBLE_EQ(BString("12abc").toDouble(), 12.0);
  EXPECT_DOUBLE_EQ(BString("3.25").left(3).toDouble(), 3.2);
  EXPECT_DOUBLE_EQ(BString().toDouble(), 0.0);
}

TEST(BStringTest, TrimmingGivesViews)
{
  BString padded("  two words  ");
  BString words = padded.trim();
  EXPECT_EQ(Text(words), "two words");
  EXPECT_EQ(words.data(), padded.data() + 2);
  // A view inside the buffer: the next character is a space, not a NUL.
  EXPECT_EQ(words.data()[words.length()], ' ');
  EXPECT_EQ(Text(padded.trimLeft()), "two words  ");
  EXPECT_EQ(Text(padded.trimRight()), "  two words");
  EXPECT_EQ(Text(BString("\t\n x \r").trim()), "x");
}

TEST(BStringTest, AllocateGivesAFillableBuffer)
{
  BString s("old");
  char* buffer = s.allocate(3);
  ASSERT_NE(buffer, nullptr);
  // Three characters are written and no NUL: allocate(3) has to provide the closing one itself for
  // the next check to hold.
  std::memcpy(buffer, "new", 3);
  EXPECT_STREQ(s.data(), "new");
  EXPECT_EQ(s.allocate(0), nullptr);
  EXPECT_EQ(s.length(), 0);
}
