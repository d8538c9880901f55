// The per-user temporary folder: "quillix-<uid>/" under $TMPDIR (or /tmp),
// made with mode 0700 on first use. Another user's folder of that name (or a
// link or file in its place) is refused, since whatever we write there would
// be theirs to read or replace.
#pragma once

#include "platform/base/WinTypes.h"

// Copies the folder, ending with '/', into the buffer and returns its length
// without the terminating zero. A buffer too small gets nothing and the
// result is the size it needs, terminating zero included; 0 when the folder
// cannot be made or is refused.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
