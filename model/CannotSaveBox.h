// The one box that tells the user a file they asked to keep was not saved:
// "Could not save <file>" on the first line, the reason in words below. Every
// command that saves such a file (Save As, Save Style) tells its failures
// through it, so they read alike.
#pragma once

#include <string>

// The box's text. A reason that starts in lower case (the run reports' texts)
// is given its capital, as the line starts a sentence.
std::string CannotSaveText(const std::string& path, const std::string& reason);
// Shows the box with the stop icon; `error` is the errno of the failure,
// told in the C library's words.
void TellCannotSave(const std::string& path, int error);
void TellCannotSave(const std::string& path, const std::string& reason);
