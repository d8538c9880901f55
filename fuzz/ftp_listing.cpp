// Runs every line of the input through the listing parser (EPLF, UNIX, VMS,
// MS-DOS) with a fixed present, and the input through the memory sink that
// cuts listings into lines. An accepted line must give a sane record; a
// rejected one a cleared record.
//
// Input: listing text; lines end with LF (a CR before it stays in the line).
#include "FtpUploader/FtpDataSink.h"
#include "FtpUploader/FtpListingParser.h"

#include <cstdint>
#include <string>

using namespace ftp;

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
  // 10 December 2026.
  FtpListingParser parser(1796904000);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    FtpFileStatus status;
    status.name = "stale";
    if (parser.Parse(status, line)) {
      Check(status.name.size() < line.size());
      Check(status.size >= -1);
      Check(status.timeType >= FtpFileStatus::kTimeUnknown && status.timeType <= FtpFileStatus::kTimeRemoteDay);
    } else {
      Check(status == FtpFileStatus());
    }
    start = end + 1;
  }

  FtpMemorySink sink;
  sink.WriteBlock(text.data(), static_cast<int>(text.size()));
  sink.StartReading();
  std::size_t total = 0;
  for (std::string line; sink.NextLine(line);)
    total += line.size() + 2;
  Check(total <= text.size());
  return 0;
}
