// The program's binary resources (pictures, icons, cursors, help texts),
// looked up by type and integer id. The tables the resource compiler generates
// register themselves here (ResourceModule.h); tests may add entries of their
// own with RegisterResource.
//
// There is one resource module, the program: the module handle the lookups
// take is not looked at.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>

// Integer resource ids and types travel in name pointers whose value is below
// 0x10000, as MAKEINTRESOURCE makes them.
inline LPCSTR MAKEINTRESOURCE(WORD id)
{
  return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name)
{
  return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// Resource types by number.
constexpr WORD kResourceTypeCursorGroup = 12;
constexpr WORD kResourceTypeIconGroup = 14;
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(kResourceTypeCursorGroup)
#define RT_GROUP_ICON MAKEINTRESOURCE(kResourceTypeIconGroup)
#define RT_HTML MAKEINTRESOURCE(23)

// PNG pictures are kept under a type of their own name.
inline constexpr const char kPngResourceType[] = "PNGImage";
// The numbered types as names: "#" and the number, which the lookups treat as
// the number itself. Packed DIBs (header, colour table, pixels, no file
// header) are kept under the bitmap type.
inline constexpr const char kBitmapResourceType[] = "#2";
inline constexpr const char kCursorGroupResourceType[] = "#12";
inline constexpr const char kIconGroupResourceType[] = "#14";
inline constexpr const char kHtmlResourceType[] = "#23";

// Where a resource's bytes lie; they stay valid until the entry is replaced
// or removed (compiled entries stay for the life of the program).
struct ResourceBytes {
  const void* data = nullptr;
  std::size_t size = 0;
};

// Copies the bytes in under (type, id), replacing an entry of the same key.
// Type names compare without regard to ASCII case. Only the low 16 bits of the
// id count, as with integer resource ids.
void RegisterResource(const char* type, UINT id, const void* data, std::size_t size);
// Enters bytes that stay where they are for the life of the program (the
// compiled tables), replacing an entry of the same key.
void RegisterStaticResource(const char* type, UINT id, const void* data, std::size_t size);
// Removes the entry; false when there was none.
bool UnregisterResource(const char* type, UINT id);
// False, with `out` untouched, when no entry has that type and id.
bool FindResourceBytes(const char* type, UINT id, ResourceBytes* out);

// The lookups in the Windows manner. A found resource needs no loading or
// freeing here, but the calls keep their separate failures so that callers'
// paths for each can be tested (see testing_hooks).
struct HRSRC__;
using HRSRC = HRSRC__*;

// `name` is an integer id (MAKEINTRESOURCE, or "#" and digits); `type` an
// integer type or a type name. NULL when there is no such resource.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
inline HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type)
{
  return FindResourceA(module, name, type);
}
// The handle LockResource takes; NULL for a null resource. It is no movable
// memory block: the Global* calls do not take it.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's first byte, or NULL.
LPVOID LockResource(HGLOBAL loaded);
// 0 for a null resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources are never unloaded: FALSE, as for a resource that is released.
BOOL FreeResource(HGLOBAL loaded);

namespace testing_hooks {
// Makes the calling thread's next LoadResource, or next LockResource, fail
// once (it answers NULL); the switch then disarms itself.
void FailNextResourceLoad();
void FailNextResourceLock();
} // namespace testing_hooks
