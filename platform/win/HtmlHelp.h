// Help. Compiled help has no viewer here: the help is a folder of HTML pages
// beside the help file's place, "help/index.html" in the folder of the path
// the caller names, shown in the desktop's browser through the shell action
// (so tests record it).
#pragma once

#include "platform/win/UserTypes.h"

#include <cstdint>

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;

// HH_DISPLAY_TOPIC opens the index page in the folder of `file`; when that
// page is not there, or no browser can be started, a message box owned by
// `owner` names the page. Other commands do nothing. No window of ours shows
// the page, so the answer is always null.
HWND HtmlHelpA(HWND owner, LPCSTR file, UINT command, std::uintptr_t data);
