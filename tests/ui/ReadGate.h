#pragma once

#include "../model/ModelTestSupport.h"

#include "platform/base/FileUtil.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

// A photo in the list whose first read by a job is held: the job's reader
// waits in the file layer's look at the opened file until the test opens
// the gate, and every later read of it goes through, until the test holds it
// again. Only readers on other threads than the test's wait, as a job's do.
// Nothing here waits for time: a reader waits for as long as the test needs.
class ReadGate : public FileFaults {
public:
  explicit ReadGate(const std::filesystem::path& path) : path_(path)
  {
    model_test::WriteJpeg(path_.string(), 48, 32);
    SetFileFaultsForTesting(this);
  }
  ~ReadGate() override
  {
    SetFileFaultsForTesting(nullptr);
    {
      const std::lock_guard<std::mutex> hold(lock_);
      held_ = false;
    }
    changed_.notify_all();
    // A reader still in the gate reads this object until it goes on.
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return waiting_ == 0; });
  }
  ReadGate(const ReadGate&) = delete;
  ReadGate& operator=(const ReadGate&) = delete;

  int BeforeCreate(const std::string&) override { return 0; }
  int BeforeWrite(const std::string&, std::size_t) override { return 0; }
  int BeforeReplace(const std::string&) override { return 0; }
  int BeforeStat(const std::string& path) override
  {
    if (path != path_.string() || std::this_thread::get_id() == testThread_)
      return 0;
    std::unique_lock<std::mutex> hold(lock_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(hold, [this] { return !held_; });
    --waiting_;
    changed_.notify_all();
    return 0;
  }

  // False while no reader waits in the gate; else lets it go on, and every
  // later reader too.
  bool Open()
  {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (waiting_ == 0)
        return false;
      held_ = false;
    }
    changed_.notify_all();
    return true;
  }
  // Whether a reader waits in the gate.
  bool Waiting()
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return waiting_ > 0;
  }
  // Readers wait again. Between runs only.
  void Hold()
  {
    const std::lock_guard<std::mutex> hold(lock_);
    held_ = true;
  }
  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
  const std::thread::id testThread_ = std::this_thread::get_id();
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = true;
  int waiting_ = 0;
};

} // namespace test_support
