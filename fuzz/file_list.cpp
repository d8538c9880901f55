// Numbers in presets and EXIF date-times in photographs are read by the file-
// list helpers, and stored paths carrying "{APP_PATH}" come from presets and
// projects. Whatever the text: the leading number is what strtol reads,
// saturated to int; a date-time is read or refused without touching the
// result; a path written with the token and forward slashes, expanded and
// made relative again, comes back as it was.
#include "commands/FileListUtilities.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

int Reference(const char* text)
{
  const long long value = std::strtoll(text, nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The readers see C strings: up to the first zero byte.
  const char* cText = text.c_str();
  Check(ParseLeadingInt(cText) == Reference(cText));

  std::time_t time = 12345;
  const bool read = ParseExifDateTime(cText, &time);
  Check(read == (std::string(cText).find(':') != std::string::npos));
  if (!read)
    Check(time == 12345);

  const std::string folder = "/opt/Quillix";
  const std::string expanded = ExpandAppPath(folder, text);
  const std::string relative = MakeAppRelativePath(folder, expanded);
  if (text.compare(0, 10, "{APP_PATH}") == 0 && (text.size() == 10 || text[10] == '/') &&
      text.find('\\') == std::string::npos)
    Check(relative == text);
  return 0;
}
