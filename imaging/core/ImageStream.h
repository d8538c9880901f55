// The byte streams every image reader and writer works on: one abstract
// stream with an explicit open mode, over a file or over memory. Streams
// report every failure by throwing a CBException whose code is one of 101,
// 102, 110, 200 to 204 and 208; the codecs catch them at their entry points.
// A file stream's failure that the system gave a reason for also leaves its
// errno with the thread (GetLastFileError).
#pragma once

#include "imaging/core/ErrorResult.h"
#include "platform/base/FileUtil.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum StreamMode : int {
  kStreamClosed = 0,
  kStreamRead = 1,
  kStreamReadWrite = 2,
  kStreamWrite = 3,
};

enum SeekOrigin : int {
  kSeekBegin = 0,
  kSeekCurrent = 1,
  kSeekEnd = 2,
};

class ImageStream {
public:
  ImageStream() = default;
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;
  virtual ~ImageStream() = default;

  // `mode` is a StreamMode; anything else is refused.
  virtual void Open(int mode) = 0;
  virtual void Write(const void* data, std::size_t count) = 0;
  virtual void Flush() = 0;
  // Returns the bytes read, 0 at the end. With `exact`, anything short of
  // `count` throws 202.
  virtual std::size_t Read(void* buffer, std::size_t count, bool exact) = 0;
  virtual void Close() = 0;
  virtual void Delete() = 0;
  virtual std::int64_t GetSize() = 0;
  // `origin` is a SeekOrigin. Returns the new position from the beginning.
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
  virtual std::string GetName() const = 0;

  // One byte, not exact: 0 when the stream has ended.
  std::uint8_t ReadByte();
  void WriteByte(std::uint8_t value);
};

// A stream over a named file. A path is at most kMaxPathLength bytes of UTF-8.
//
// Opening for writing (modes 2 and 3) never touches the file the user has:
// the stream writes a temporary file beside it (mode 2 starts it as a copy of
// the file), and the file is replaced by it only when the write finished
// well. Close ends the write: it flushes the temporary file to disk and keeps
// it ready. The replacement then happens when the stream is destroyed or
// opened again. Delete (what a writer does after a cancelled or failed write)
// drops the temporary file and leaves the user's file as it was. So does
// Close after a failed Write or Flush, destruction while the write is still
// open, and Close or destruction while an exception thrown during the write
// is passing by.
class FileStream : public ImageStream {
public:
  static constexpr std::size_t kMaxPathLength = 512;

  FileStream() = default;
  // A longer path leaves the stream unnamed and throws 101.
  explicit FileStream(const char* path);
  ~FileStream() override;

  // Names an unnamed stream; 101 when it has a name or the path is too long.
  void SetName(const char* path);

  // 101 when the stream has no name or is open. Mode 1 opens the file for
  // reading (201 when that fails), modes 2 and 3 start a write (200 when the
  // temporary file cannot be made beside the target, or mode 2 meets a
  // read-only file), any other mode throws 200. A finished write still waiting
  // for its replacement gets it first (203 when the rename fails).
  void Open(int mode) override;
  // Modes 2 and 3; 203 when not all bytes went out.
  void Write(const void* data, std::size_t count) override;
  // Modes 2 and 3; flushes to disk, 203 on failure.
  void Flush() override;
  // Modes 1 and 2; 202 for a read error or a short exact read.
  std::size_t Read(void* buffer, std::size_t count, bool exact) override;
  // Ends reading or writing. Throws 203 only when the finished temporary file
  // cannot be flushed to disk; it is then dropped.
  void Close() override;
  // Replaces the file by a finished write now, rather than at the next Open or
  // at destruction, where a failure has nobody to tell: 203 when the rename
  // fails (the temporary file is then gone and the file as it was). Nothing
  // to do while writing or without a finished write.
  void Commit();
  // Drops a write in progress or waiting for its replacement; otherwise closes
  // the stream and deletes the file (204 when it cannot).
  void Delete() override;
  // 208 when the size cannot be obtained.
  std::int64_t GetSize() override;
  // 208 for an unknown origin or a position before the start.
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::string GetName() const override { return name_; }

private:
  bool IsWriting() const { return mode_ == kStreamReadWrite || mode_ == kStreamWrite; }
  int Descriptor() const { return IsWriting() ? output_.Descriptor() : readFd_; }
  // True when the write session is ending because of an exception thrown
  // since it began.
  bool UnwindingWrite() const;

  std::string name_;
  int mode_ = kStreamClosed;
  int readFd_ = -1;
  FileReplacer output_;
  bool writeFailed_ = false;
  int exceptionsAtOpen_ = 0;
};

// Ends a writer's work on a file stream: a write that went well replaces the
// file now, so that a rename that fails is the writer's failure (203) and not
// lost at the stream's destruction. A failed write is handed back as it came.
ErrorResult CommitWrite(FileStream& stream, ErrorResult written);

// A stream over a growable block of memory. The content survives Close and
// Open (Close only rewinds) and goes with Delete or destruction.
class MemoryStream : public ImageStream {
public:
  // Nothing larger is ever allocated: positions and sizes beyond it throw 102.
  static constexpr std::size_t kMaxSize = 0x7FFFFFFF;

  MemoryStream() = default;
  // An empty stream already open in `mode`.
  explicit MemoryStream(int mode) { Open(mode); }
  ~MemoryStream() override;

  // 110 when already open.
  void Open(int mode) override;
  // Modes 2 and 3, else 110; 102 when the block cannot grow. Bytes between the
  // old end and a position sought beyond it read as zeros.
  void Write(const void* data, std::size_t count) override;
  void Flush() override {}
  // Modes 1 and 2, else 110; 202 when nothing was ever written, or for a
  // short exact read.
  std::size_t Read(void* buffer, std::size_t count, bool exact) override;
  void Close() override;
  void Delete() override;
  // 110 when closed.
  std::int64_t GetSize() override;
  // 110 when closed; 208 for a target before the start, after the end when
  // seeking from the end, or an unknown origin; 102 beyond kMaxSize. Seeking
  // past the end allocates nothing.
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::string GetName() const override { return {}; }

private:
  // malloc/realloc block, owned; null until the first byte is written.
  std::uint8_t* data_ = nullptr;
  // The highest end ever written; the block holds exactly this many bytes.
  std::size_t size_ = 0;
  std::size_t position_ = 0;
  int mode_ = kStreamClosed;
};

// Opens a stream for reading and closes it on every way out. Closing a read
// loses nothing, so a failure to close is not reported over the one that
// ended the read.
class StreamReadSession {
public:
  explicit StreamReadSession(ImageStream& stream) : stream_(stream) { stream_.Open(kStreamRead); }
  StreamReadSession(const StreamReadSession&) = delete;
  StreamReadSession& operator=(const StreamReadSession&) = delete;
  ~StreamReadSession()
  {
    try {
      stream_.Close();
    } catch (const CBException&) {
    }
  }

private:
  ImageStream& stream_;
};

// Opens a stream for writing and drops the write unless Close is reached, so
// that a file it was to replace stays as it was.
class StreamWriteSession {
public:
  explicit StreamWriteSession(ImageStream& stream) : stream_(stream) { stream_.Open(kStreamWrite); }
  StreamWriteSession(const StreamWriteSession&) = delete;
  StreamWriteSession& operator=(const StreamWriteSession&) = delete;
  ~StreamWriteSession()
  {
    if (!open_)
      return;
    try {
      stream_.Delete();
    } catch (const CBException&) {
      // The failure that stopped the write is the one reported.
    }
  }
  // A failing Close has dropped the write itself; Delete must not follow it.
  void Close()
  {
    open_ = false;
    stream_.Close();
  }

private:
  ImageStream& stream_;
  bool open_ = true;
};

// For the callbacks of the C codec libraries, which no exception may cross:
// runs a stream call and answers 0, or the code it failed with (`otherwise`
// for an exception that carries none). The exception is gone by the time the
// caller long-jumps out.
template <typename Call> std::uint32_t StreamFailureOf(std::uint32_t otherwise, Call&& call)
{
  try {
    call();
  } catch (const CBException& e) {
    return e.GetCode();
  } catch (...) {
    return otherwise;
  }
  return 0;
}
