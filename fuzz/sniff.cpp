// Identifies the input's format twice, from a MemoryStream and from a file in
// a temporary folder, and requires both ways to agree. Inputs shorter than 16
// bytes must fail with 202; longer ones must succeed.
#include "imaging/core/FormatSniffer.h"
#include "platform/base/FileUtil.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {
void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

// One file, rewritten for every input, in a folder removed at exit.
class Scratch {
public:
  Scratch()
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillix-fuzz-sniff-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
    file_ = folder_ + "/input.jpg";
  }
  ~Scratch()
  {
    ::unlink(file_.c_str());
    ::rmdir(folder_.c_str());
  }
  const std::string& Put(const std::uint8_t* data, std::size_t size)
  {
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(fd >= 0);
    Check(WriteFully(fd, data, size) == 0);
    ::close(fd);
    return file_;
  }

private:
  std::string folder_;
  std::string file_;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static Scratch scratch;

  MemoryStream stream(kStreamWrite);
  stream.Write(data, size);
  stream.Close();
  ImageFormatCode fromMemory = kImageFormatGif;
  std::uint32_t memoryCode = IdentifyImageFormat(stream, &fromMemory).GetCode();
  Check(memoryCode == (size < 16 ? 202u : 0u));

  ImageFormatCode fromFile = kImageFormatGif;
  std::uint32_t fileCode = SniffImageFormat(scratch.Put(data, size).c_str(), &fromFile).GetCode();
  Check(fileCode == memoryCode && fromFile == fromMemory);

  if (size >= 4) {
    int length = -1;
    if (IsMpegAudioFrameHeader(data, &length))
      Check(length > 0);
  }
  return 0;
}
