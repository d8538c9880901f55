// Plain file work of the model: the wildcard copy behind the gallery's
// template files (the single-file copy is CopyFileCreatingFolder), and the
// writing of the text files the user keeps.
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

// Text as the files the user keeps hold it on disk: every LF becomes CR LF,
// and a CR LF stays as it is.
std::string WithCrLf(const std::string& text);
// Writes `text` (LF line ends) as such a file, through a temporary file that
// replaces the old one only once it is whole. 0, or the errno of the failure,
// the old file kept.
int WriteKeptTextFile(const std::string& path, const std::string& text);
