// The program's string table, looked up by id. The resource compiler's
// generated tables register themselves here; until something registers, every
// lookup misses.
#pragma once

#include "platform/base/WinTypes.h"

struct ResourceString {
  UINT id;
  const char* text;
};

// The table must stay alive while it is registered; entries need not be sorted.
void SetResourceStringTable(const ResourceString* entries, std::size_t count);

// Copies string `id` into the buffer (at most capacity - 1 characters and a
// terminating zero) and returns the characters copied; 0 when there is no
// such string or no room.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity);
