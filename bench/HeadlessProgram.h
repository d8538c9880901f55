// The program's model and windows set up headless for a command-line bench:
// settings in a private folder, the program "living" there so what the model
// writes beside it stays out of the source tree, and every message box
// printed as one line and answered as a user backing out would.
#pragma once

#include "imaging/pixel/LibraryTables.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/MessageBox.h"
#include "resources/ProgramResources.h"
#include "tests/MessageBoxAnswers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace bench_program {

// Boxes the program showed since the start.
inline int gMessageBoxes = 0;

// The private folder, or "" when it could not be made.
inline std::string StartHeadlessProgram(const char* folderPrefix)
{
  std::string settings = (std::filesystem::temp_directory_path() / (std::string(folderPrefix) + "-XXXXXX")).string();
  if (!::mkdtemp(settings.data()))
    return {};
  ::setenv("QUILLIX_CONFIG_DIR", settings.c_str(), 1);
  ReloadSettingsStore();
  InitImagingLibrary();
  RegisterProgramResources();
  SetModuleFilePathForTesting(settings + "/quillix");
  SetMessageBoxHandler([](const MessageBoxRequest& request) {
    // One line a box, whatever its text holds.
    std::string text;
    for (const char c : request.text)
      text += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::fprintf(stderr, "message box: %s\n", text.c_str());
    ++gMessageBoxes;
    return BackingOutAnswer(request.type);
  });
  return settings;
}

} // namespace bench_program
