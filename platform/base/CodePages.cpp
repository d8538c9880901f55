#include "platform/base/CodePages.h"

#include <cstring>

namespace {

struct CodePageEntry {
  UINT codePage;
  UINT maxCharSize;
  BYTE leadBytes[MAX_LEADBYTES];
};

// The double-byte code pages with their lead-byte ranges, then the
// single-byte ones the text of fonts can be in.
constexpr CodePageEntry kCodePages[] = {
    {932, 2, {0x81, 0x9F, 0xE0, 0xFC}},
    {936, 2, {0x81, 0xFE}},
    {949, 2, {0x81, 0xFE}},
    {950, 2, {0x81, 0xFE}},
    {1361, 2, {0x84, 0xD3, 0xD8, 0xDE, 0xE0, 0xF9}},
    {874, 1, {}},
    {1250, 1, {}},
    {1251, 1, {}},
    {1252, 1, {}},
    {1253, 1, {}},
    {1254, 1, {}},
    {1255, 1, {}},
    {1256, 1, {}},
    {1257, 1, {}},
    {1258, 1, {}},
    // UTF-8 has no lead bytes in the double-byte sense: its sequences are
    // longer than two bytes and are decoded as such by the text walkers.
    {CP_ACP, 4, {}},
    {CP_OEMCP, 4, {}},
    {CP_UTF8, 4, {}},
};

const CodePageEntry* FindCodePage(UINT codePage)
{
  for (const CodePageEntry& entry : kCodePages)
    if (entry.codePage == codePage)
      return &entry;
  return nullptr;
}

} // namespace

BOOL GetCPInfo(UINT codePage, CPINFO* info)
{
  const CodePageEntry* entry = FindCodePage(codePage);
  if (!entry || !info)
    return FALSE;
  info->MaxCharSize = entry->maxCharSize;
  info->DefaultChar[0] = '?';
  info->DefaultChar[1] = 0;
  std::memcpy(info->LeadByte, entry->leadBytes, sizeof info->LeadByte);
  return TRUE;
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar)
{
  const CodePageEntry* entry = FindCodePage(codePage);
  if (!entry)
    return FALSE;
  for (int i = 0; i + 1 < MAX_LEADBYTES && entry->leadBytes[i] != 0; i += 2)
    if (testChar >= entry->leadBytes[i] && testChar <= entry->leadBytes[i + 1])
      return TRUE;
  return FALSE;
}
