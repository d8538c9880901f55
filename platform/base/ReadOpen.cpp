#include "platform/base/ReadOpen.h"

#include "platform/base/FileUtil.h"
#include "platform/base/SystemError.h"

#include <cerrno>
#include <ios>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file another process holds a lease on (a share served by Samba with
// kernel oplocks) refuses an open that may not wait, where a plain open waits
// for the holder to let go. Such a file is opened again waiting, but only
// once it is known to be a regular file: the name is taken without opening
// the file, looked at, and the file it names then opened through this
// process's own handle on it, so that nothing put in its place meanwhile is
// opened instead.
int OpenHeldRegularFile(const std::string& path)
{
  const int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (handle < 0)
    return -1;
  struct stat st;
  int error = StatOpenFile(handle, path, st);
  if (error == 0 && S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (error == 0 && !S_ISREG(st.st_mode))
    error = kNotRegularFile;
  int fd = -1;
  if (error == 0) {
    const std::string same = "/proc/self/fd/" + std::to_string(handle);
    do
      fd = ::open(same.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
      error = errno;
  }
  ::close(handle);
  errno = error;
  return fd;
}

} // namespace

int OpenFileForReading(const std::string& path)
{
  // Without O_NONBLOCK the open of a FIFO waits for a writer; O_NOCTTY keeps a
  // terminal named here from becoming the program's.
  int fd = -1;
  FileFaults* const faults = InstalledFileFaults();
  const int injected = faults ? faults->BeforeOpenForReading(path) : 0;
  if (injected != 0)
    errno = injected;
  else
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EWOULDBLOCK)
    fd = OpenHeldRegularFile(path);
  if (fd < 0)
    return -1;
  struct stat st;
  int error = StatOpenFile(fd, path, st);
  if (error == 0 && S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (error == 0 && !S_ISREG(st.st_mode))
    error = kNotRegularFile;
  if (error == 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
      error = errno;
  }
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::FILE* OpenStdioForReading(const std::string& path)
{
  const int fd = OpenFileForReading(path);
  if (fd < 0)
    return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

InputFile::InputFile(const std::string& path) : std::istream(nullptr)
{
  init(&buffer_);
  buffer_.fd = OpenFileForReading(path);
  if (buffer_.fd < 0) {
    buffer_.error = errno;
    setstate(std::ios::failbit);
  }
}

InputFile::~InputFile()
{
  if (buffer_.fd >= 0)
    ::close(buffer_.fd);
}

InputFile::Buffer::int_type InputFile::Buffer::underflow()
{
  if (gptr() < egptr())
    return traits_type::to_int_type(*gptr());
  if (fd < 0)
    return traits_type::eof();
  // What arrived before a failure is delivered first; the failure then
  // reaches the reader as the stream's badbit, which the stream sets for an
  // exception its buffer throws.
  std::size_t got = 0;
  if (error == 0)
    error = ReadFully(fd, bytes, sizeof bytes, &got);
  if (got == 0) {
    if (error != 0)
      throw std::ios::failure("read failed");
    return traits_type::eof();
  }
  setg(bytes, bytes, bytes + got);
  return traits_type::to_int_type(*gptr());
}
