/*
 * Moves transfer bytes to and from one stdio file, or cuts lines out of bytes collected in memory.
 * The file methods share a handle that Open replaces, and without one they fail or do nothing.
 */
#include "FtpUploader/FtpDataSink.h"

#include "platform/base/ReadOpen.h"

#include <cstring>

namespace ftp {

bool FtpFileSink::Open(const std::string& path, const char* mode)
{
  Close();
  // A file to send is opened as every file read is: a FIFO in its place
  // would hold the upload until someone wrote to it.
  file_ = mode[0] == 'r' ? OpenStdioForReading(path) : std::fopen(path.c_str(), mode);
  writeFailed_ = false;
  return file_ != nullptr;
}

bool FtpFileSink::Close()
{
  if (!file_)
    return false;
  // The member is cleared first because fclose ends the stream even when it fails; a later Close
  // or the destructor then finds nothing to close.
  std::FILE* file = file_;
  file_ = nullptr;
  return std::fclose(file) == 0;
}

bool FtpFileSink::Seek(std::int64_t offset, int origin)
{
  return file_ && fseeko(file_, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t FtpFileSink::Tell() const
{
  return file_ ? static_cast<std::int64_t>(ftello(file_)) : -1;
}

void FtpFileSink::WriteBlock(const char* buffer, int count)
{
  // A short write is only remembered; the flag stays set until the next Open.
  if (file_ && count > 0 &&
      std::fwrite(buffer, 1, static_cast<std::size_t>(count), file_) != static_cast<std::size_t>(count))
    writeFailed_ = true;
}

void FtpFileSink::ReadBlock(char* buffer, int size, int& count)
{
  count = file_ && size > 0 ? static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(size), file_)) : 0;
}

bool FtpMemorySink::NextLine(std::string& line)
{
  if (separator_.empty())
    return false;
  std::size_t end = data_.find(separator_, position_);
  if (end == std::string::npos)
    return false;
  line.assign(data_, position_, end - position_);
  position_ = end + separator_.size();
  return true;
}

} // namespace ftp
