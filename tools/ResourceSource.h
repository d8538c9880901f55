// The writer: a compiled script as C++ source, one ResourceModule of constant
// tables behind an accessor function, and the list of files it came from.
#pragma once

#include "tools/ResourceScript.h"

#include <string>

namespace rc {

// The source of a file that defines `const ResourceModule& <accessor>()`.
std::string WriteModuleSource(const Script& script, const std::string& scriptName, const std::string& accessor);

// A make-style dependency line: the output depends on every file the script
// read.
std::string WriteDependencies(const Script& script, const std::string& output);

// Writes the text to a temporary file beside `path` and renames it over
// `path`, so that a failure never leaves a half-written file; throws
// std::runtime_error with the reason.
void ReplaceFile(const std::string& path, const std::string& text);

} // namespace rc
