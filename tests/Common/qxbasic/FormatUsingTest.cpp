#include "Common/qxbasic/function.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UsingCase {
  double value;
  const char* picture;
  const char* separators;
  bool valid;
  const char* result;
};

TEST(FormatUsingTest, PicturesAndPrintfFormats)
{
  const UsingCase cases[] = {
      {1234.5, "#,###.##", "", true, "1,234.50"},
      {1234.5, "#,###.##", ".,", true, "1.234,50"},
      {234, "#,###", "", true, "  234"},
      {-234, "#,###", "", true, " -234"},
      {-0.001, "##.##", "", true, " 0.00"}, // rounds to zero: no sign
      {-0.25, "##.##", "", true, "-0.25"},
      {0.995, "#.##", "", true, "1.00"},
      {12345, "###", "", true, "###"}, // does not fit: the picture itself
      {-5, "#", "", true, "#"},        // no room for the sign
      {7, ".##", "", true, ".##"},     // integer digits without a place do not fit
      {0.5, ".##", "", true, ".50"},
      {1e300, "###.#", "", true, "###.#"},
      {3.14159, "%8.3f", "", true, "   3.142"},
      {3.14159, "%-+8.2e", "", true, "+3.14e+00"},
      {2, "%5.f", "", true, "    2"},
      {2, "%.2G", "", true, "2"},
      {2, "%f", "", false, ""}, // neither width nor precision
      {2, "%.f", "", false, ""},
      {2, "%--5f", "", false, ""}, // a flag twice
      {2, "%5d", "", false, ""},
      {2, "%5.2fx", "", false, ""},
      {3.14159, "%8.3f", ".,", true, "   3,142"}, // separators apply to printf formats too
      {-1e6, "%+.1e", ",.", true, "-1.0e+06"},
      {2, "%999999999f", "", false, ""}, // an unbounded width is refused
      {2, "%4097.1f", "", false, ""},
      {2, "%.4097f", "", false, ""},
      {2, "#.#.#", "", false, ""},
      {2, "#.#,", "", false, ""},
      {2, "#a#", "", false, ""},
  };
  for (const UsingCase& c : cases) {
    SCOPED_TRACE(c.picture);
    std::string result;
    EXPECT_EQ(FormatUsing(c.value, c.picture, c.separators, result), c.valid);
    if (c.valid) {
      EXPECT_EQ(result, c.result);
    }
  }
}

// Wide printf pictures format in full up to the width cap.
TEST(FormatUsingTest, WidePrintfPicturesAreFormattedUpToTheCap)
{
  struct Case {
    const char* picture;
    std::size_t length;
  } const cases[] = {{"%256.1f", 256}, {"%4096.2f", 4096}, {"%-1000.3e", 1000}, {"%.4096f", 4098}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    std::string result;
    ASSERT_TRUE(FormatUsing(2.5, c.picture, "", result));
    EXPECT_EQ(result.size(), c.length);
    EXPECT_NE(result.find("2.5"), std::string::npos);
  }
}

} // namespace
