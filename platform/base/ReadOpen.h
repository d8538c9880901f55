// The one way a file is opened for reading. A path the user named, or one a
// list, a style or a template names, can have become anything since it was
// chosen: a FIFO in its place would hold a plain open until some other
// program wrote to it, and a terminal or device would give bytes without end.
// Such a file is refused before anything is read from it.
#pragma once

#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>

// Opens `path` for reading without waiting on it, then keeps it only when it
// is a regular file; its descriptor then reads as any other (blocking,
// closed on exec). A regular file that another process holds a lease on
// (a file served by Samba) is the one thing opened waiting, as a plain open
// would, until the holder lets go. Returns the descriptor, or -1 with errno saying why: the
// open's own errno, EISDIR for a folder, kNotRegularFile (SystemError.h)
// for anything else that is not a regular file.
int OpenFileForReading(const std::string& path);
// The same as a stdio stream in binary mode; null with errno as above.
std::FILE* OpenStdioForReading(const std::string& path);

// An input stream over a file opened by OpenFileForReading, for the readers
// that parse with the standard streams. It starts failed when the open was
// refused, and a read error part-way through sets its badbit; Error() holds
// the errno of either, or 0.
class InputFile : public std::istream {
public:
  explicit InputFile(const std::string& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int Descriptor() const { return buffer_.fd; }
  int Error() const { return buffer_.error; }

private:
  struct Buffer : std::streambuf {
    int_type underflow() override;
    int fd = -1;
    int error = 0;
    char bytes[16384];
  };
  Buffer buffer_;
};
