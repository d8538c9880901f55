#include "imaging/core/ImageStream.h"

#include "platform/base/Allocation.h"
#include "platform/base/ReadOpen.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void Fail(std::uint32_t code)
{
  throw CBException(code);
}

// A failure the system gave a reason for: the reason stays with the thread
// for whoever tells the user.
[[noreturn]] void FailWith(std::uint32_t code, int error)
{
  SetLastFileError(error);
  throw CBException(code);
}
} // namespace

std::uint8_t ImageStream::ReadByte()
{
  std::uint8_t value = 0;
  Read(&value, 1, false);
  return value;
}

void ImageStream::WriteByte(std::uint8_t value)
{
  Write(&value, 1);
}

// ---------------------------------------------------------------------------
// FileStream

FileStream::FileStream(const char* path)
{
  SetName(path);
}

FileStream::~FileStream()
{
  if (readFd_ >= 0)
    ::close(readFd_);
  // A write still open is abandoned: the replacer drops it when it goes.
  if (!IsWriting() && output_.IsFinished()) {
    if (UnwindingWrite())
      output_.Discard();
    else
      output_.Commit(); // nobody is left to tell; the temporary file is gone either way
  }
}

void FileStream::SetName(const char* path)
{
  if (!name_.empty())
    Fail(kErrInvalidArgument);
  std::size_t length = path ? std::strlen(path) : 0;
  // The reason goes with it: the user is told the name is too long, not
  // only that the file could not be written or read.
  if (length > kMaxPathLength)
    FailWith(kErrInvalidArgument, ENAMETOOLONG);
  name_.assign(path ? path : "", length);
}

bool FileStream::UnwindingWrite() const
{
  return std::uncaught_exceptions() > exceptionsAtOpen_;
}

void FileStream::Open(int mode)
{
  if (name_.empty() || mode_ != kStreamClosed)
    Fail(kErrInvalidArgument);
  Commit();

  if (mode == kStreamRead) {
    const int fd = OpenFileForReading(name_);
    if (fd < 0)
      FailWith(kErrFileOpen, errno);
    readFd_ = fd;
  } else if (mode == kStreamReadWrite || mode == kStreamWrite) {
    // Mode 3 replaces a read-only file and keeps it read-only; mode 2 would
    // change it in place, which a read-only file refuses.
    if (mode == kStreamReadWrite && IsReadOnlyFile(name_.c_str()))
      FailWith(kErrFileCreate, EACCES);
    if (const int error = output_.Begin(name_, mode == kStreamReadWrite))
      FailWith(kErrFileCreate, error);
    writeFailed_ = false;
    exceptionsAtOpen_ = std::uncaught_exceptions();
  } else {
    Fail(kErrFileCreate);
  }
  mode_ = mode;
}

void FileStream::Close()
{
  if (mode_ == kStreamRead) {
    ::close(readFd_);
    readFd_ = -1;
  }
  bool wasWriting = IsWriting();
  mode_ = kStreamClosed;
  if (!wasWriting)
    return;
  if (writeFailed_ || UnwindingWrite())
    output_.Discard();
  else if (const int error = output_.Finish())
    FailWith(kErrFileWrite, error);
}

void FileStream::Commit()
{
  if (IsWriting() || !output_.IsFinished())
    return;
  if (const int error = output_.Commit())
    FailWith(kErrFileWrite, error);
}

std::size_t FileStream::Read(void* buffer, std::size_t count, bool exact)
{
  if ((mode_ != kStreamRead && mode_ != kStreamReadWrite) || !buffer)
    Fail(kErrInvalidArgument);
  std::size_t done = 0;
  // An error is an error even when nothing came: only a read of 0 bytes is the end.
  if (const int error = ReadFileFully(Descriptor(), name_, buffer, count, &done))
    FailWith(kErrFileRead, error);
  if (exact && done != count)
    Fail(kErrFileRead);
  return done;
}

void FileStream::Write(const void* data, std::size_t count)
{
  if (!IsWriting() || !data)
    Fail(kErrInvalidArgument);
  if (const int error = output_.Write(data, count)) {
    writeFailed_ = true;
    FailWith(kErrFileWrite, error);
  }
}

void FileStream::Flush()
{
  if (!IsWriting())
    Fail(kErrInvalidArgument);
  if (::fsync(Descriptor()) != 0) {
    writeFailed_ = true;
    FailWith(kErrFileWrite, errno);
  }
}

std::int64_t FileStream::GetSize()
{
  if (mode_ == kStreamClosed)
    Fail(kErrInvalidArgument);
  struct stat st;
  if (::fstat(Descriptor(), &st) != 0)
    Fail(kErrFileSeek);
  return st.st_size;
}

std::int64_t FileStream::Seek(std::int64_t offset, int origin)
{
  if (mode_ == kStreamClosed)
    Fail(kErrInvalidArgument);
  int whence;
  switch (origin) {
  case kSeekBegin:
    whence = SEEK_SET;
    break;
  case kSeekCurrent:
    whence = SEEK_CUR;
    break;
  case kSeekEnd:
    whence = SEEK_END;
    break;
  default:
    Fail(kErrFileSeek);
  }
  // Writing after a seek past the end leaves a hole, which reads as zeros.
  off_t position = ::lseek(Descriptor(), static_cast<off_t>(offset), whence);
  if (position < 0)
    Fail(kErrFileSeek);
  return position;
}

void FileStream::Delete()
{
  if (name_.empty())
    Fail(kErrInvalidArgument);
  if (IsWriting() || output_.IsFinished()) {
    mode_ = kStreamClosed;
    output_.Discard();
    return;
  }
  Close();
  if (::unlink(name_.c_str()) != 0)
    Fail(kErrFileDelete);
}

ErrorResult CommitWrite(FileStream& stream, ErrorResult written)
{
  if (written.Peek())
    return written;
  try {
    stream.Commit();
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
  return written;
}

// ---------------------------------------------------------------------------
// MemoryStream

MemoryStream::~MemoryStream()
{
  std::free(data_);
}

void MemoryStream::Open(int mode)
{
  if (mode_ != kStreamClosed)
    Fail(kErrWrongState);
  position_ = 0;
  mode_ = mode;
}

void MemoryStream::Close()
{
  mode_ = kStreamClosed;
  position_ = 0;
}

void MemoryStream::Delete()
{
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
  mode_ = kStreamClosed;
}

void MemoryStream::Write(const void* data, std::size_t count)
{
  if (mode_ != kStreamReadWrite && mode_ != kStreamWrite)
    Fail(kErrWrongState);
  if (count == 0)
    return;
  if (!data)
    Fail(kErrInvalidArgument);
  if (position_ > kMaxSize || count > kMaxSize - position_)
    Fail(kErrOutOfMemory);
  std::size_t end = position_ + count;
  if (end > size_) {
    void* grown = ShouldFailAllocation() ? nullptr : std::realloc(data_, end);
    if (!grown)
      Fail(kErrOutOfMemory);
    data_ = static_cast<std::uint8_t*>(grown);
    // A seek past the end leaves a gap; it must not show what the heap held.
    if (position_ > size_)
      std::memset(data_ + size_, 0, position_ - size_);
    size_ = end;
  }
  std::memcpy(data_ + position_, data, count);
  position_ = end;
}

std::size_t MemoryStream::Read(void* buffer, std::size_t count, bool exact)
{
  if (mode_ != kStreamRead && mode_ != kStreamReadWrite)
    Fail(kErrWrongState);
  if (!data_)
    Fail(kErrFileRead);
  std::size_t available = position_ < size_ ? size_ - position_ : 0;
  std::size_t copied = count < available ? count : available;
  if (copied > 0) {
    if (!buffer)
      Fail(kErrInvalidArgument);
    std::memcpy(buffer, data_ + position_, copied);
    position_ += copied;
  }
  if (exact && copied != count)
    Fail(kErrFileRead);
  return copied;
}

std::int64_t MemoryStream::GetSize()
{
  if (mode_ == kStreamClosed)
    Fail(kErrWrongState);
  return static_cast<std::int64_t>(size_);
}

std::int64_t MemoryStream::Seek(std::int64_t offset, int origin)
{
  if (mode_ == kStreamClosed)
    Fail(kErrWrongState);
  constexpr auto kMax = static_cast<std::int64_t>(kMaxSize);
  std::int64_t base;
  switch (origin) {
  case kSeekBegin:
    base = 0;
    break;
  case kSeekCurrent:
    base = static_cast<std::int64_t>(position_);
    break;
  case kSeekEnd:
    // From the end only backwards: the end is where the data stops.
    if (offset > 0)
      Fail(kErrFileSeek);
    base = static_cast<std::int64_t>(size_);
    break;
  default:
    Fail(kErrFileSeek);
  }
  // base never exceeds kMax, so with the offset bounded the sum cannot overflow.
  if (offset > kMax)
    Fail(kErrOutOfMemory);
  std::int64_t target = base + offset;
  if (target < 0)
    Fail(kErrFileSeek);
  if (target > kMax)
    Fail(kErrOutOfMemory);
  position_ = static_cast<std::size_t>(target);
  return target;
}
