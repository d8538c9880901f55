// Plain file work of the model: the wildcard copy behind the gallery's
// template files. The single-file copy is CopyFileCreatingFolder.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "platform/base/Wildcard.h"

#include <string>

// Without '*' or '?' in `source`, CopyFileCreatingFolder(source, target).
// Otherwise copies every entry of the source's folder that matches the
// pattern after its last separator into the target's folder; a matching
// folder is copied whole (its pattern "*"), each file creating at most one
// missing folder level. A folder already being walked (reached again through
// a link) is skipped. 0 (also when nothing matches); 101 when source or
// target has no folder part; otherwise the first failing copy's result,
// which ends the walk.
ErrorResult CopyFilesMatching(const std::string& source, const std::string& target);
