/*
 * Copies a file in pieces of 1 MiB through a FileReplacer, creating the target's folder if the
 * first attempt to begin fails. The source is opened first, so an unreadable source creates
 * neither folder nor target. Only the final Commit puts the new content in place.
 */
#include "commands/FileCopy.h"

#include "platform/base/FileUtil.h"
#include "platform/base/ReadOpen.h"

#include <cerrno>
#include <cstdint>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kCopyPiece = 1 << 20;

// Owns the descriptor and closes it on every return path. Copying is deleted because two owners
// would close it twice.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor()
  {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

private:
  int fd_;
};

// The part of the path before its last '/'; a backslash is part of a name
// on this system.
std::string FolderPart(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

ErrorResult CopyFileCreatingFolder(const std::string& source, const std::string& target)
{
  const auto failed = [](std::uint32_t code, int error) {
    SetLastFileError(error);
    return ErrorResult(code);
  };
  const Descriptor in(OpenFileForReading(source));
  if (in.Get() < 0)
    return failed(kErrFileOpen, errno);

  FileReplacer out;
  if (int error = out.Begin(target)) {
    const std::string folder = FolderPart(target);
    // Empty for a bare "a.png" and also for "/a.png", where there is no folder to create.
    if (folder.empty())
      return failed(kErrFileCreate, error);
    ::mkdir(folder.c_str(), 0777);
    // The result of mkdir is not looked at: this second attempt decides, and its error is the one
    // reported.
    if ((error = out.Begin(target)))
      return failed(kErrFileCreate, error);
  }

  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyPiece]);
  if (!buffer)
    return ErrorResult(kErrOutOfMemory);
  for (;;) {
    std::size_t done = 0;
    if (const int error = ReadFully(in.Get(), buffer.get(), kCopyPiece, &done))
      return failed(kErrFileOpen, error);
    if (done == 0)
      break;
    if (const int error = out.Write(buffer.get(), done))
      return failed(kErrFileCreate, error);
    // A short piece is the end of the file: 1.5 MiB takes two reads. A file of exactly 2 MiB takes
    // a third, which yields 0 bytes and ends the loop above.
    if (done < kCopyPiece)
      break;
  }
  if (const int error = out.Commit())
    return failed(kErrFileCreate, error);
  return ErrorResult();
}
