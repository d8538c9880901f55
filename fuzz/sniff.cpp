// Identifies the input's format twice, from a MemoryStream and from a temporary
// file, and requires both ways to agree. Inputs shorter than 16
// bytes must fail with 202; longer ones must succeed.
#include "FuzzTempFile.h"
#include "imaging/core/FormatSniffer.h"

#include <cstdint>
#include <cstdlib>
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
  MemoryStream stream(kStreamWrite);
  stream.Write(data, size);
  stream.Close();
  ImageFormatCode fromMemory = kImageFormatGif;
  std::uint32_t memoryCode = IdentifyImageFormat(stream, &fromMemory).GetCode();
  Check(memoryCode == (size < 16 ? 202u : 0u));

  ImageFormatCode fromFile = kImageFormatGif;
  const FuzzTempFile file(data, size);
  std::uint32_t fileCode = SniffImageFormat(file.Path().c_str(), &fromFile).GetCode();
  Check(fileCode == memoryCode && fromFile == fromMemory);

  if (size >= 4) {
    int length = -1;
    if (IsMpegAudioFrameHeader(data, &length))
      Check(length > 0);
  }
  return 0;
}
