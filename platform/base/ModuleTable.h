// Modules loaded at run time by name. There are no shared libraries to load
// here: a module is a named table of entry points built into the program,
// entered with RegisterBuiltInModule. A name that no table carries is a
// module the system does not have, and the caller takes its path for a
// missing one.
#pragma once

#include "platform/base/WinTypes.h"

#include <initializer_list>

// An entry point as GetProcAddress hands it out; callers cast it to the
// entry's own type.
using FARPROC = void (*)();

// Module names compare without regard to ASCII case and are taken whole (no
// folders are searched and no extension is added). Each load counts; null,
// when no module of that name is built in.
HMODULE LoadLibraryA(LPCSTR name);
inline HMODULE LoadLibrary(LPCSTR name)
{
  return LoadLibraryA(name);
}
// The entry of a loaded module, its name compared without regard to ASCII
// case; null for an unknown or no longer loaded module, an absent entry and
// an entry asked for by ordinal.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Takes back one load; FALSE for a handle that is no loaded module.
BOOL FreeLibrary(HMODULE module);

struct BuiltInEntry {
  const char* name;
  FARPROC address;
};

// Enters a module with its entries (the names are copied), replacing one of
// the same name: handles to the replaced one stop working.
void RegisterBuiltInModule(LPCSTR name, std::initializer_list<BuiltInEntry> entries);
// Removes the module, and with it its handles; false when there was none.
bool UnregisterBuiltInModule(LPCSTR name);
