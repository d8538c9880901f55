// The path of the program file, which names the program folder (the folder
// that holds the program's styles, textures, masks and templates).
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

// The program file's full path for a null module (any other module is the
// program too: it is one file). Copies at most size - 1 bytes and a NUL.
// Returns the length copied without the NUL; when the path does not fit,
// the copy is cut and `size` is returned. 0 when the path cannot be read or
// the buffer is empty.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// The whole path, however long; empty when it cannot be read.
std::string GetModuleFilePath();

// Tests point the program file at a path of their own (the program folder is
// then its folder); an empty path restores /proc/self/exe.
void SetModuleFilePathForTesting(std::string path);
