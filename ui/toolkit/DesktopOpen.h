// Handing a file or address to the desktop where the user waits for it to
// appear: the wait cursor while the desktop answers (the window goes on
// repainting and taking input meanwhile), and a box naming what could not
// be opened, and why, when nothing will appear: at once, or when the
// program left running fails within its watch.
#pragma once

#include "platform/base/Shell.h"

#include <cstdint>
#include <string>

// "Could not open <target>" and the reason, in a box.
void TellCannotOpen(const std::string& target, std::intptr_t result);

// A late failure that is told on the calling thread, from its message loop,
// as TellCannotOpen.
ShellLateFailure TellLateCannotOpen(const std::string& target);

// The desktop's default action for a file or address (xdg-open), told as
// TellCannotOpen when it fails, at once or while watched. For links.
void OpenOrTell(const std::string& target);

// OpenUrl with its arguments; true when the desktop took the target (or
// still works on it: a failure within the watch is told later).
bool OpenUrlOrTell(std::string& command, const std::string& target, bool useBrowser);
