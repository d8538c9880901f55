// The whole-file copy behind the web-image command (pictures that need no
// change) and the gallery's template files.
#pragma once

#include "imaging/core/ErrorResult.h"

#include <string>

// Copies `source` to `target` byte for byte. When the target cannot be created
// because its folder is missing, that folder (one level: the part of the path
// before the last '/' or '\') is created and the copy tried once more.
// The bytes go through a temporary file beside the target and are renamed
// over it at the end, so a failure leaves no file and an existing target
// untouched, and copying a file onto itself keeps it.
// 0; 201 when the source cannot be opened or read; 200 when the target cannot
// be created or written. A failure leaves the system's errno with the thread
// (GetLastFileError).
ErrorResult CopyFileCreatingFolder(const std::string& source, const std::string& target);
