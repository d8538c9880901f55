#include "platform/base/Locale.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LocaleTest, TheAnsiCodePageIsUtf8)
{
  char buffer[10] = {};
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "65001");
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0), 6);

  // Too small a buffer, an unknown question or locale: 0, the buffer as it was.
  char small[5] = {'x', 'x', 'x', 'x', 0};
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, small, sizeof small), 0);
  EXPECT_STREQ(small, "xxxx");
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x1005, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_IDEFAULTANSICODEPAGE, buffer, sizeof buffer), 0);
}

} // namespace
