// Handing a file or address to the desktop where the user waits for it to
// appear: the wait cursor while the desktop answers, and a box naming what
// could not be opened, and why, when nothing will appear.
#pragma once

#include <string>

// OpenUrl with its arguments; true when the desktop took the target.
bool OpenUrlOrTell(std::string& command, const std::string& target, bool useBrowser);
