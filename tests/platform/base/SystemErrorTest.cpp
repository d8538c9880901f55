/*
 * Pins the wording of SystemErrorText: fixed English text for known error numbers, and "Unknown
 * error" followed by the number itself for an unknown or negative one.
 */
#include "platform/base/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SystemError, KnownAndUnknownNumbersReadInWords)
{
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EROFS, "Read-only file system"},
      {ENOSPC, "No space left on device"},
      {ECONNREFUSED, "Connection refused"},
      {98765, "Unknown error 98765"},
      {-3, "Unknown error -3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SystemErrorText(c.error), c.text) << c.error;
}

} // namespace
