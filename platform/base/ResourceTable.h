// The program's binary resources (pictures for buttons and the like), looked
// up by type name and integer id. Until the resource compiler's generated
// tables exist, whoever owns a picture registers its bytes here at start-up.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>

// The type under which packed DIBs (header, colour table, pixels, no file
// header) are kept, in the place of the standard bitmap resource type.
inline constexpr const char kBitmapResourceType[] = "#2";

// Where a resource's bytes lie; they stay valid until the entry is replaced
// or removed.
struct ResourceBytes {
  const void* data = nullptr;
  std::size_t size = 0;
};

// Copies the bytes in under (type, id), replacing an entry of the same key.
// Only the low 16 bits of the id count, as with integer resource ids.
void RegisterResource(const char* type, UINT id, const void* data, std::size_t size);
// Removes the entry; false when there was none.
bool UnregisterResource(const char* type, UINT id);
// False, with `out` untouched, when no entry has that type and id.
bool FindResourceBytes(const char* type, UINT id, ResourceBytes* out);
