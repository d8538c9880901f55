// The settings file comes from disk, where anyone may have edited it. Whatever
// the bytes, the store either sets the text aside as damaged or reads it; what
// it reads it writes in a form that reads back to the very same text.
#include "platform/base/Registry.h"

#include <cstdint>
#include <string>

namespace {
void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string written;
  std::string problem;
  if (!RewriteSettingsText(text, written, problem)) {
    Check(!problem.empty());
    return 0;
  }
  std::string again;
  Check(RewriteSettingsText(written, again, problem));
  Check(again == written);
  return 0;
}
