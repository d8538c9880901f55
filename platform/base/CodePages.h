// What the program needs to know of a code page to walk narrow text in it:
// its lead bytes. Code pages 0 (CP_ACP) and 1 (CP_OEMCP) stand for the
// program's own narrow text, which is UTF-8 here.
#pragma once

#include "platform/base/WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;
constexpr int MAX_LEADBYTES = 12;
constexpr int MAX_DEFAULTCHAR = 2;

struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  // Pairs of first and last lead byte, ended by a pair of zeros.
  BYTE LeadByte[MAX_LEADBYTES];
};

// FALSE (info untouched) for a code page this system does not know.
BOOL GetCPInfo(UINT codePage, CPINFO* info);
// Whether the byte starts a two-byte character in the code page; FALSE for
// code pages without lead bytes and for unknown ones.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
