// A stand-in for the application model in the command tests: a program
// folder of the test's choosing, registered commands by name, and the lists
// of saved image sizes and file lengths with their job indexes, kept under a lock because the save
// command reports from the job's worker thread. It registers itself for its
// lifetime.
#pragma once

#include "commands/FileCopy.h"
#include "commands/GenericCommand.h"
#include "commands/ModelServices.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace commands_test {

class FakeModelServices : public ModelServices {
public:
  explicit FakeModelServices(std::string programFolder = "/opt/quillix") : programFolder_(std::move(programFolder))
  {
    SetModelServices(this);
  }
  ~FakeModelServices() override { SetModelServices(nullptr); }
  FakeModelServices(const FakeModelServices&) = delete;
  FakeModelServices& operator=(const FakeModelServices&) = delete;

  std::string GetProgramFolder() const override { return programFolder_; }
  GenericCommand* FindCommand(const std::string& commandName) override
  {
    const auto found = commands_.find(commandName);
    return found == commands_.end() ? nullptr : found->second;
  }
  const TemplateDescription* GetCurrentTemplate() override { return currentTemplate_; }
  int GetCurrentTemplateIndex() override { return currentTemplate_ ? 0 : -1; }
  void AddSavedImageSize(std::size_t jobIndex, int width, int height) override
  {
    const std::lock_guard<std::mutex> hold(lock_);
    savedSizes_.emplace_back(width, height);
    savedIndexes_.push_back(jobIndex);
  }
  void AddImageFileSize(std::size_t jobIndex, std::uint64_t length) override
  {
    const std::lock_guard<std::mutex> hold(lock_);
    fileSizes_.push_back(length);
    fileIndexes_.push_back(jobIndex);
  }
  ErrorResult CopyFileCreatingFolder(const std::string& source, const std::string& target) override
  {
    return ::CopyFileCreatingFolder(source, target);
  }

  // The template GetCurrentTemplate answers; not owned.
  void SetCurrentTemplate(const TemplateDescription* description) { currentTemplate_ = description; }

  // Makes FindCommand answer `command` under its name; not owned.
  void Register(GenericCommand* command) { commands_[command->GetName()] = command; }

  std::vector<std::pair<int, int>> SavedSizes() const
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return savedSizes_;
  }
  std::vector<std::uint64_t> FileSizes() const
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return fileSizes_;
  }
  // The job index each record above came with, in the same order.
  std::vector<std::size_t> SavedIndexes() const
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return savedIndexes_;
  }
  std::vector<std::size_t> FileIndexes() const
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return fileIndexes_;
  }

private:
  std::string programFolder_;
  std::map<std::string, GenericCommand*> commands_;
  const TemplateDescription* currentTemplate_ = nullptr;
  mutable std::mutex lock_;
  std::vector<std::pair<int, int>> savedSizes_;
  std::vector<std::uint64_t> fileSizes_;
  std::vector<std::size_t> savedIndexes_;
  std::vector<std::size_t> fileIndexes_;
};

} // namespace commands_test
