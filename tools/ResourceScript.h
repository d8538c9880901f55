// The resource compiler's picture of a script: what the statements declared,
// with every name resolved, every file read and checked, ready to be written
// out as C++ tables. Stages: ResourceScanner (characters to tokens, with the
// directives), ResourceParser (tokens to this model), ResourceFiles (the
// files that statements refer to), ResourceSource (this model to C++).
#pragma once

#include "platform/base/ResourceModule.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace rc {

// Where a token or a statement stands, for error messages.
struct SourcePlace {
  std::string file;
  int line = 0;
};

// Any fault in a script or in a file it names. what() is the message as the
// build shows it: "file:line: message".
class ScriptError : public std::runtime_error {
public:
  ScriptError(const SourcePlace& place, const std::string& message)
      : std::runtime_error(place.file + ":" + std::to_string(place.line) + ": " + message)
  {
  }
};

struct ScriptString {
  UINT id;
  std::string text;
};

struct ScriptBinary {
  std::string type; // as the platform's lookups name it ("PNGImage", "#2", ...)
  UINT id;
  std::vector<unsigned char> bytes;
};

struct ScriptControl {
  std::string className;
  std::string text;
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
};

struct ScriptDialog {
  UINT id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charSet = 0;
  std::string faceName;
  std::vector<ScriptControl> controls;
};

struct ScriptMenuItem {
  std::string text;
  UINT id = 0;
  bool popup = false;
  bool separator = false;
  std::vector<ScriptMenuItem> items;
};

struct ScriptMenu {
  UINT id = 0;
  std::vector<ScriptMenuItem> items;
};

struct ScriptAccelerators {
  UINT id = 0;
  std::vector<ACCEL> entries;
};

struct ScriptIconGroup {
  UINT id = 0;
  bool cursor = false;
  std::vector<IconImageTemplate> images;
};

struct Script {
  std::vector<ScriptString> strings;
  std::vector<ScriptBinary> binaries;
  std::vector<ScriptDialog> dialogs;
  std::vector<ScriptMenu> menus;
  std::vector<ScriptAccelerators> accelerators;
  std::vector<ScriptIconGroup> iconGroups;
  // Every file the script read (itself, its includes, the files it refers
  // to), so that the build runs the compiler again when one changes.
  std::vector<std::string> files;
};

// Reads and checks the script and everything it names; throws ScriptError.
Script CompileScript(const std::string& path);

} // namespace rc
