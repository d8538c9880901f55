#include "platform/base/SystemError.h"

#include <cstring>

namespace {

// The GNU strerror_r returns the text, which may be a static string rather
// than our buffer; the XSI one fills our buffer and returns 0 or an error
// number. Whichever the C library declares, overloading picks its reading.
[[maybe_unused]] const char* TextOf(const char* text, const char*)
{
  return text;
}

[[maybe_unused]] const char* TextOf(int failed, const char* buffer)
{
  return failed == 0 ? buffer : nullptr;
}

} // namespace

std::string SystemErrorText(int error)
{
  if (error == kNotRegularFile)
    return "not a regular file";
  char buffer[256] = {};
  const char* text = TextOf(strerror_r(error, buffer, sizeof buffer), buffer);
  if (!text || !*text)
    return "Unknown error " + std::to_string(error);
  return text;
}
