// What the commands need of the application model, as one interface: the
// model implements it and registers itself when it is built, and tests put a
// fake in its place. The commands reach it through GetModelServices.
//
// The save and web-image commands call AddSavedImageSize and AddImageFileSize
// on the job's worker threads, so an implementation keeps those lists under a
// lock of its own. Both record at the run's index of the job (workers finish
// in any order, and a failed image records nothing).
#pragma once

#include "imaging/core/ErrorResult.h"

#include <cstddef>
#include <cstdint>
#include <string>

class GenericCommand;
class TemplateDescription;

class ModelServices {
public:
  virtual ~ModelServices() = default;

  // The folder of the program file, without a trailing separator: what
  // "{APP_PATH}" in stored paths stands for.
  virtual std::string GetProgramFolder() const = 0;
  // The registered command of that name, or null.
  virtual GenericCommand* FindCommand(const std::string& commandName) = 0;
  // The gallery template at the current template index, or null when the
  // index is out of range.
  virtual const TemplateDescription* GetCurrentTemplate() = 0;
  virtual int GetCurrentTemplateIndex() = 0;
  // Records the size of the image job `jobIndex` wrote. Worker thread.
  virtual void AddSavedImageSize(std::size_t jobIndex, int width, int height) = 0;
  // Records the length in bytes of the file job `jobIndex` wrote. Worker
  // thread.
  virtual void AddImageFileSize(std::size_t jobIndex, std::uint64_t length) = 0;
  // Copies a file byte for byte, creating the target's folder (one level)
  // when the target cannot be created at first: 201 when the source cannot be
  // opened, 200 when the target still cannot be created.
  virtual ErrorResult CopyFileCreatingFolder(const std::string& source, const std::string& target) = 0;
};

// Null until the model (or a test) registers; registering null withdraws it.
void SetModelServices(ModelServices* services);
ModelServices* GetModelServices();
