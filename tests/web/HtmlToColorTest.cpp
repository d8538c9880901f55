/*
 * Checks that HtmlToColor turns "#" plus six hexadecimal digits into a COLORREF, and answers the
 * other listed texts with 0 and a cleared flag.
 */
#include "web/WebFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlToColorTest, ReadsRedGreenBlueInEitherCase)
{
  bool success = false;
  EXPECT_EQ(HtmlToColor("#996633", success), RGB(0x99, 0x66, 0x33));
  EXPECT_TRUE(success);
  EXPECT_EQ(HtmlToColor("#aBcDeF", success), RGB(0xAB, 0xCD, 0xEF));
  EXPECT_TRUE(success);
  EXPECT_EQ(HtmlToColor("#FFFFFF", success), 0xFFFFFFu);
  EXPECT_TRUE(success);
}

TEST(HtmlToColorTest, RefusesEverythingElse)
{
  // The last case has a NUL among its seven characters. Its literal is split because "\0233" would
  // start with the octal escape \023, and the explicit 7 keeps what follows the NUL.
  const std::string cases[] = {
      "996633",   // no "#"
      "#FFF",     // 4 characters
      "#FFFFFFF", // 8 characters
      "#12G456",  // a non-hexadecimal pair
      "#-1-1-1",  // signs that a number reader would take
      "#+1+1+1",  //
      "# 1 1 1",  // blanks
      "#0x1122",  // "0x" inside a pair
      "",         //
      std::string("#11\0"
                  "233",
                  7),
  };
  for (const std::string& text : cases) {
    bool success = true;
    EXPECT_EQ(HtmlToColor(text, success), 0u) << text;
    EXPECT_FALSE(success) << text;
  }
}

} // namespace
