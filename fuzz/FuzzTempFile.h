// The readers that take a path get the input as a file of its own in the
// temporary folder, made for one input and removed with the object, so a run
// of any length leaves nothing behind.
#pragma once

#include "platform/base/FileUtil.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

class FuzzTempFile {
public:
  FuzzTempFile(const std::uint8_t* data, std::size_t size)
  {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder && *folder ? folder : "/tmp") + "/quillix-fuzz-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0)
      __builtin_trap();
    const bool written = WriteFully(fd, data, size) == 0;
    ::close(fd);
    if (!written)
      __builtin_trap();
  }
  FuzzTempFile(const FuzzTempFile&) = delete;
  FuzzTempFile& operator=(const FuzzTempFile&) = delete;
  ~FuzzTempFile() { ::unlink(path_.c_str()); }

  const std::string& Path() const { return path_; }

private:
  std::string path_;
};
