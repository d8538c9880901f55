// A file or folder name shown inside one line of a control, beside words of
// the program's own (the status line, a style's note on a picture it cannot
// read). Names are outside data: they may hold line breaks and other control
// characters, bytes that are not UTF-8, and up to 255 bytes of one word.
#pragma once

#include "platform/win/UserTypes.h"

#include <functional>
#include <string>

// The line `compose` makes of `name`, fitted to the control's width in its
// font. The name is made readable first: a control character or a byte that
// is not UTF-8 shows as U+FFFD, so a line break can no longer push the rest
// of the line out of sight. A line still too wide gets the name cut in its
// middle at whole characters, "..." in place of what is cut: the start and
// the end, which tell names apart, stay in view with the rest of the line.
std::string FitNameInLine(HWND control, const std::string& name,
                          const std::function<std::string(const std::string& shown)>& compose);
