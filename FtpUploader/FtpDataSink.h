// Sources and sinks of the bytes of a data transfer: a local file or memory.
#pragma once

#include "platform/base/SystemError.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace ftp {

class FtpDataSink {
public:
  virtual ~FtpDataSink() = default;
  // Takes a received block.
  virtual void WriteBlock(const char* /*buffer*/, int /*count*/) {}
  // Fills the buffer with the next block to send; a count of 0 ends the sending.
  virtual void ReadBlock(char* /*buffer*/, int /*size*/, int& count) { count = 0; }
};

class FtpFileSink : public FtpDataSink {
public:
  FtpFileSink() = default;
  FtpFileSink(const FtpFileSink&) = delete;
  FtpFileSink& operator=(const FtpFileSink&) = delete;
  ~FtpFileSink() override { Close(); }

  bool Open(const std::string& path, const char* mode);
  // True when a file was closed without error.
  bool Close();
  bool Seek(std::int64_t offset, int origin);
  // -1 when no file is open.
  std::int64_t Tell() const;
  // Whether every received block reached the file.
  bool WriteFailed() const { return writeFailed_; }

  void WriteBlock(const char* buffer, int count) override;
  void ReadBlock(char* buffer, int size, int& count) override;

private:
  std::FILE* file_ = nullptr;
  bool writeFailed_ = false;
};

// Collects received bytes; lines are read back by their separator.
class FtpMemorySink : public FtpDataSink {
public:
  explicit FtpMemorySink(std::string separator = "\r\n") : separator_(std::move(separator)) {}

  void WriteBlock(const char* buffer, int count) override { data_.append(buffer, static_cast<std::size_t>(count)); }

  void StartReading() { position_ = 0; }
  // The text up to the next separator; false when none follows, so a last
  // piece without one is never returned.
  bool NextLine(std::string& line);
  const std::string& Data() const { return data_; }

private:
  std::string separator_;
  std::string data_;
  std::size_t position_ = 0;
};

// The system's message for an errno value.
using ::SystemErrorText;

} // namespace ftp
