// Helpers for the command and job tests: a private settings store, small
// images, test commands that record where and how they ran, commands that
// block until a test lets them go, and a progress sink that records its
// calls.
#pragma once

#include "commands/GenericCommand.h"
#include "commands/ProcessingContext.h"
#include "commands/ProgressWorker.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ProgressContext.h"
#include "platform/base/Allocation.h"
#include "platform/base/Events.h"
#include "platform/base/Registry.h"
#include "platform/base/Threads.h"
#include "platform/base/Waits.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace commands_test {

using win_test::kBound;

// A settings store of its own in a temporary folder for each test.
class SettingsStore {
public:
  SettingsStore()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillix-commands-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    ::setenv("QUILLIX_CONFIG_DIR", folder_.c_str(), 1);
    ReloadSettingsStore();
  }
  ~SettingsStore()
  {
    ReloadSettingsStore();
    ::unsetenv("QUILLIX_CONFIG_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // "Software\Quillix\<path>", created with read and write access.
  static HKEY CreateKey(const std::string& path)
  {
    HKEY key = nullptr;
    const std::string full = "Software\\Quillix\\" + path;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }

private:
  std::filesystem::path folder_;
};

// A 1x1 grey picture holding `value`.
inline std::unique_ptr<Image> GreyImage(int value)
{
  auto image = std::make_unique<Image>();
  EXPECT_EQ(image->CreateGrey8(1, 1, nullptr).GetCode(), 0u);
  *image->PixelAddress(0, 0, 1) = static_cast<std::uint8_t>(value);
  return image;
}

inline int PixelOf(Image& image)
{
  return *image.PixelAddress(0, 0, 1);
}

inline int IntOf(const ParameterSet& set, int index)
{
  int value = -12345;
  set.GetParameter(index)->GetInt(&value);
  return value;
}

// What a test command saw when it ran.
struct Execution {
  std::string command;
  int amount;
  DWORD thread;
};

class ExecutionLog {
public:
  void Add(Execution execution)
  {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.push_back(std::move(execution));
  }
  std::vector<Execution> Entries()
  {
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_;
  }
  std::vector<std::string> Commands()
  {
    std::vector<std::string> names;
    for (const Execution& e : Entries())
      names.push_back(e.command);
    return names;
  }
  void Clear()
  {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.clear();
  }

private:
  std::mutex mutex_;
  std::vector<Execution> entries_;
};

// What a test command does besides its arithmetic.
enum Outcome {
  kSucceed = 0,
  kReturnBadInput = 1,
  kReturnCancelled = 2,
  kReturnLibraryCancelled = 3,
  kThrowLibraryError = 4,
  kThrowLibraryCancelled = 5,
  kThrowBadAlloc = 6,
  kThrowOther = 7,
  // Makes the picture it is missing (when it makes pictures), then fails.
  kFailAfterCreating = 8,
};

// Parameters: 0 "Amount" (int), 1 "Active" (bool), 2 "Outcome" (int). Adds the
// amount to the picture, or with `sets` stores it, as a load would; with no
// picture it makes one when `creates` is set, else fails as bad input.
class ArithmeticCommand : public GenericCommand {
public:
  ArithmeticCommand(std::string name, ExecutionLog* log, bool sets = false, bool creates = false)
      : log_(log), sets_(sets), creates_(creates)
  {
    name_ = std::move(name);
    parameters_.SetName(name_);
    ArithmeticCommand::DefineParameters();
  }

  void DefineParameters() override
  {
    auto amount = std::make_unique<CIntegerParameter>();
    amount->SetName("Amount");
    amount->SetRange(0, 255).SetDefault(1);
    amount->SetInt(1);
    parameters_.Add(0, "Amount", std::move(amount));
    auto active = std::make_unique<CBooleanParameter>();
    active->SetName("Active");
    active->SetDefault(true);
    active->SetBool(true, true);
    parameters_.Add(1, "Active", std::move(active));
    auto outcome = std::make_unique<CIntegerParameter>();
    outcome->SetName("Outcome");
    parameters_.Add(2, "Outcome", std::move(outcome));
  }

  int Execute(ProcessingContext* context) const override
  {
    const int amount = IntOf(*context->parameters, 0);
    log_->Add({name_, amount, GetCurrentThreadId()});
    switch (IntOf(*context->parameters, 2)) {
    case kReturnBadInput:
      return kBadInput;
    case kReturnCancelled:
      return kCancelled;
    case kReturnLibraryCancelled:
      return 100;
    case kThrowLibraryError:
      throw CBException(101);
    case kThrowLibraryCancelled:
      throw CBException(100);
    case kThrowBadAlloc:
      throw std::bad_alloc();
    case kThrowOther:
      throw std::runtime_error("a command's own failure");
    default:
      break;
    }
    if (!context->image && creates_)
      context->image = new Image;
    if (IntOf(*context->parameters, 2) == kFailAfterCreating)
      return kBadInput;
    if (!context->image)
      return kBadInput;
    if (!context->image->HasPixels() && context->image->CreateGrey8(1, 1, nullptr).GetCode() != 0)
      return kBadInput;
    // A step writes in place only into pixels of its own.
    MakePixelsPrivate(*context->image);
    std::uint8_t* pixel = context->image->PixelAddress(0, 0, 1);
    *pixel = static_cast<std::uint8_t>(sets_ ? amount : *pixel + amount);
    if (context->progress)
      context->progress->SetPosition(context->progress->GetRange() / 2);
    return kSucceeded;
  }

  bool IsActive(const ParameterSet* set) const override
  {
    bool active = true;
    set->GetParameter(1)->GetBool(&active);
    return active;
  }

private:
  ExecutionLog* log_;
  bool sets_;
  bool creates_;
};

inline void SetAmount(ProcessingStyle& style, const std::string& command, int amount)
{
  style.Find(command)->GetParameter(0)->SetInt(amount);
}

inline void SetActive(ProcessingStyle& style, const std::string& command, bool active)
{
  style.Find(command)->GetParameter(1)->SetBool(active, true);
}

inline void SetOutcome(ProcessingStyle& style, const std::string& command, Outcome outcome)
{
  style.Find(command)->GetParameter(2)->SetInt(outcome);
}

// A manual-reset event a test waits on or sets.
class Signal {
public:
  Signal() : event_(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~Signal() { CloseHandle(event_); }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  void Set() { SetEvent(event_); }
  bool IsSet() const { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }
  // Tests that could hang on a fault hold a win_test::Watchdog.
  bool Wait() const { return WaitForSingleObject(event_, INFINITE) == WAIT_OBJECT_0; }
  HANDLE Handle() const { return event_; }

private:
  HANDLE event_;
};

// How a blocking command treats cancellation.
enum class Blocking {
  // Polls for cancellation while it waits to be released; ends with -6.
  kCancellable,
  // Waits to be released and ignores cancellation; then succeeds.
  kIgnoresCancel,
  // Waits for cancellation, then to be released; then ends with -6.
  kNoticesThenBlocks,
};

struct Gate {
  Signal started;
  Signal noticedCancel;
  Signal release;
  Signal finished;
  std::atomic<bool> sawCancel{false};
};

// Runs until its gate lets it go.
class BlockingCommand : public GenericCommand {
public:
  BlockingCommand(std::string name, Gate* gate, Blocking mode) : gate_(gate), mode_(mode)
  {
    name_ = std::move(name);
    parameters_.SetName(name_);
  }

  int Execute(ProcessingContext* context) const override
  {
    gate_->started.Set();
    const auto cancelled = [context] { return context->progress && context->progress->IsCancelled(); };
    int result = kSucceeded;
    switch (mode_) {
    case Blocking::kCancellable:
      // A poll of the release, so that cancellation is seen while waiting.
      while (WaitForSingleObject(gate_->release.Handle(), 1) != WAIT_OBJECT_0) {
        if (cancelled()) {
          gate_->sawCancel = true;
          result = kCancelled;
          break;
        }
      }
      break;
    case Blocking::kIgnoresCancel:
      WaitForSingleObject(gate_->release.Handle(), INFINITE);
      gate_->sawCancel = cancelled();
      break;
    case Blocking::kNoticesThenBlocks:
      while (!cancelled())
        WaitForSingleObject(gate_->release.Handle(), 1);
      gate_->sawCancel = true;
      gate_->noticedCancel.Set();
      WaitForSingleObject(gate_->release.Handle(), INFINITE);
      result = kCancelled;
      break;
    }
    gate_->finished.Set();
    return result;
  }

private:
  Gate* gate_;
  Blocking mode_;
};

// Records what the collector hands it, on the UI thread.
class RecordingSink : public ProgressWorker {
public:
  void OnBegin() override
  {
    ++begins;
    ProgressWorker::OnBegin();
  }
  void OnProgress(int percent) override { reports.push_back(percent); }
  void OnEnd() override
  {
    ++ends;
    ProgressWorker::OnEnd();
  }

  int begins = 0;
  int ends = 0;
  std::vector<int> reports;
};

// Sets of every command of a chain, as the model puts them into a style.
inline ProcessingStyle StyleOf(const std::vector<GenericCommand*>& chain)
{
  ProcessingStyle style;
  for (GenericCommand* command : chain)
    style[command->GetName()] = command->GetParameters();
  return style;
}

// Runs the command once on the image with the set, as a job step would.
inline int RunCommandOn(const GenericCommand& command, Image& image, const ParameterSet& set,
                        ProgressContext* progress = nullptr)
{
  ProcessingContext context;
  context.image = &image;
  context.parameters = &set;
  context.progress = progress;
  return command.Execute(&context);
}

// What a run did with one allocation made to fail.
struct FailedAllocationRun {
  int result = 0;      // what the run returned, when it returned
  bool threw = false;  // it threw instead (never as a cancellation)
  bool failed = false; // the run came as far as the failing allocation
};

// Runs `run` with allocation `after` (counted from 0) failing.
template <typename Run> FailedAllocationRun RunFailingAllocation(int after, Run&& run)
{
  FailedAllocationRun outcome;
  testing_hooks::FailAllocationAfter(after);
  try {
    outcome.result = run();
  } catch (const CBException& e) {
    outcome.threw = true;
    EXPECT_NE(e.GetCode(), 100u);
  }
  outcome.failed = testing_hooks::ResetAllocationFailure();
  return outcome;
}

} // namespace commands_test
