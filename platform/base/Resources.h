// The program's string table, looked up by id. The compiled resource tables
// add their strings when they are registered (ResourceModule.h); tests may set
// a table of their own beside them.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>

struct ResourceString {
  UINT id;
  const char* text;
};

// Adds the strings of a compiled table; an id already present takes the new
// text. The table must stay alive for the life of the program.
void RegisterResourceStrings(const ResourceString* entries, std::size_t count);

// A table of the caller's own, consulted after the registered strings and
// replacing the previous one (null to remove it). It must stay alive while it
// is set; entries need not be sorted.
void SetResourceStringTable(const ResourceString* entries, std::size_t count);

// Copies string `id` into the buffer (at most capacity - 1 bytes and a
// terminating zero, never splitting a UTF-8 character) and returns the bytes
// copied; 0 when there is no such string or no room. Only the low 16 bits of
// the id count.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity);
inline int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int capacity)
{
  return LoadStringA(instance, id, buffer, capacity);
}
