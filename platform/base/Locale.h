// The user's locale as the program asks for it. The program's narrow text is
// UTF-8 throughout, so its code page is 65001 whatever the environment says.
#pragma once

#include "platform/base/WinTypes.h"

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;

// Writes the answer with its terminating zero and returns the characters
// written, the zero included. A `size` of 0 only returns the size needed; a
// smaller buffer, an unknown locale or an unknown question give 0, the
// buffer untouched.
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);
