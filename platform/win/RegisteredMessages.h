// Message numbers registered by name, for windows that agree on a message
// without sharing a header.
#pragma once

#include "platform/base/WinTypes.h"

// Equal names (without regard to ASCII letter case) give equal numbers, from
// 0xC000 to 0xFFFF; 0 for a null or empty name, or when the range is used up.
UINT RegisterWindowMessage(LPCSTR name);
