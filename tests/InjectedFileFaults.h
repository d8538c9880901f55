// Failures of the file layer for tests that run as root, where a folder
// without write permission still takes files and no disk fills: while the
// object lives, every file the program writes or reads below `folder` meets them as
// if the system had reported them.
#pragma once

#include "platform/base/FileUtil.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class InjectedFileFaults : public FileFaults {
public:
  explicit InjectedFileFaults(std::string folder) : folder_(std::move(folder)) { SetFileFaultsForTesting(this); }
  ~InjectedFileFaults() override { SetFileFaultsForTesting(nullptr); }
  InjectedFileFaults(const InjectedFileFaults&) = delete;
  InjectedFileFaults& operator=(const InjectedFileFaults&) = delete;

  // Creating a file fails (a read-only mount: EROFS; a folder the user may
  // not write: EACCES). The folder itself, asked whether it takes files,
  // gives the same answer.
  int createError = 0;
  // Renaming over the target fails (an immutable file: EPERM).
  int replaceError = 0;
  // Looking at a file opened for reading fails (EIO, EOVERFLOW).
  int statError = 0;
  // The file system makes no file without a name (a network share).
  bool namelessRefused = false;
  // Removing the name of a file still open fails (EBUSY on some shares).
  int removeOpenError = 0;
  // The open for reading that may not wait fails (EWOULDBLOCK: a lease held
  // by another process).
  int readOpenError = 0;
  // Reading a file fails with `error` once a read would reach past its first
  // `bytes` (a bad sector of a failing disk, a share that went away: EIO);
  // every read before that point gets its bytes.
  void FailReadsAfter(std::uint64_t bytes, int error = EIO)
  {
    readable_.store(static_cast<std::int64_t>(bytes));
    readError_.store(error);
  }
  // The disk has room for this many more bytes below the folder: a file's
  // write fails with `error` once the file would pass what is left. A file
  // renamed into place keeps its bytes; one that failed gives them back, as
  // its temporary file is removed. EDQUOT makes the room a quota's.
  void FillAfter(std::uint64_t bytes, int error = ENOSPC)
  {
    const std::lock_guard<std::mutex> hold(lock_);
    room_ = static_cast<std::int64_t>(bytes);
    roomError_ = error;
  }

  int BeforeCreate(const std::string& target) override
  {
    if (!Below(target))
      return 0;
    const std::lock_guard<std::mutex> hold(lock_);
    writing_.erase(target);
    return createError;
  }
  int BeforeWrite(const std::string& target, std::size_t count) override
  {
    if (!Below(target))
      return 0;
    const std::lock_guard<std::mutex> hold(lock_);
    if (room_ < 0)
      return 0;
    std::int64_t& taken = writing_[target];
    if (taken + static_cast<std::int64_t>(count) > room_) {
      writing_.erase(target);
      return roomError_;
    }
    taken += static_cast<std::int64_t>(count);
    return 0;
  }
  int BeforeReplace(const std::string& target) override
  {
    if (!Below(target))
      return 0;
    const std::lock_guard<std::mutex> hold(lock_);
    const auto file = writing_.find(target);
    const std::int64_t taken = file != writing_.end() ? file->second : 0;
    if (file != writing_.end())
      writing_.erase(file);
    if (replaceError == 0 && room_ >= 0)
      room_ -= taken;
    return replaceError;
  }
  int BeforeStat(const std::string& target) override { return Below(target) ? statError : 0; }
  int BeforeOpenForReading(const std::string& target) override { return Below(target) ? readOpenError : 0; }
  int BeforeRead(const std::string& target, std::uint64_t offset, std::size_t count) override
  {
    const std::int64_t readable = readable_.load();
    if (!Below(target) || readable < 0 || offset + count <= static_cast<std::uint64_t>(readable))
      return 0;
    return readError_.load();
  }
  int FolderAccess(const std::string& folder) override { return Below(folder) ? createError : -1; }
  bool NamelessFilesRefused(const std::string& folder) override { return Below(folder) && namelessRefused; }
  int BeforeRemoveOpen(const std::string& path) override { return Below(path) ? removeOpenError : 0; }

private:
  bool Below(const std::string& target) const { return target.compare(0, folder_.size(), folder_) == 0; }

  const std::string folder_;
  std::mutex lock_;
  // Negative: no limit.
  std::int64_t room_ = -1;
  int roomError_ = ENOSPC;
  // The bytes of each file being written, by target.
  std::map<std::string, std::int64_t> writing_;
  // Negative: every read gets its bytes.
  std::atomic<std::int64_t> readable_{-1};
  std::atomic<int> readError_{EIO};
};
