// Failures of the file layer for tests that run as root, where a folder
// without write permission still takes files and no disk fills: while the
// object lives, every file the program writes below `folder` meets them as
// if the system had reported them.
#pragma once

#include "platform/base/FileUtil.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

class InjectedFileFaults : public FileFaults {
public:
  explicit InjectedFileFaults(std::string folder) : folder_(std::move(folder)) { SetFileFaultsForTesting(this); }
  ~InjectedFileFaults() override { SetFileFaultsForTesting(nullptr); }
  InjectedFileFaults(const InjectedFileFaults&) = delete;
  InjectedFileFaults& operator=(const InjectedFileFaults&) = delete;

  // Creating a file fails (a read-only mount: EROFS; a folder the user may
  // not write: EACCES).
  int createError = 0;
  // Renaming over the target fails (an immutable file: EPERM).
  int replaceError = 0;
  // Looking at a file opened for reading fails (EIO, EOVERFLOW).
  int statError = 0;
  // The disk fills: writes fail with ENOSPC once this many bytes have gone
  // to files below the folder, counted over all of them.
  void FillAfter(std::uint64_t bytes) { room_ = static_cast<std::int64_t>(bytes); }

  int BeforeCreate(const std::string& target) override { return Below(target) ? createError : 0; }
  int BeforeWrite(const std::string& target, std::size_t count) override
  {
    if (!Below(target) || room_.load() < 0)
      return 0;
    const auto wanted = static_cast<std::int64_t>(count);
    std::int64_t left = room_.load();
    while (left >= wanted && !room_.compare_exchange_weak(left, left - wanted)) {
    }
    return left >= wanted ? 0 : ENOSPC;
  }
  int BeforeReplace(const std::string& target) override { return Below(target) ? replaceError : 0; }
  int BeforeStat(const std::string& target) override { return Below(target) ? statError : 0; }

private:
  bool Below(const std::string& target) const { return target.compare(0, folder_.size(), folder_) == 0; }

  const std::string folder_;
  // Negative: no limit.
  std::atomic<std::int64_t> room_{-1};
};
