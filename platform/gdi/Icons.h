// Icons and cursors as GDI objects, pictures loaded from files and resources,
// and the system's own pictures (the cursors, the generic document icon,
// OBM_CHECK), which are drawn by this layer.
//
// An icon is a 32-bit colour bitmap holding the colour premultiplied on black
// (black where the icon is transparent, the alpha in the fourth byte) and a
// monochrome mask with 1 where it is transparent, so drawing the mask with
// SRCAND and then the colour with SRCPAINT shows it right. Icons and cursors
// from LoadIcon, LoadCursor and the system set are shared: DestroyIcon and
// DestroyCursor refuse them and they stay valid. Those from LoadImage,
// CopyIcon, CreateIconIndirect and SHGetFileInfo belong to the caller.
#pragma once

#include "platform/base/ResourceTable.h" // RT_GROUP_ICON and RT_GROUP_CURSOR hold whole .ico and .cur files
#include "platform/gdi/GdiTypes.h"

// The size DrawIcon draws at.
constexpr int kDefaultIconSize = 32;

// With a null module: the system pictures (the IDC_ cursors; IDI_HAND,
// IDI_QUESTION, IDI_EXCLAMATION and IDI_ASTERISK for message boxes;
// IDI_APPLICATION is the generic document icon). Otherwise the
// program's icon or cursor resource of that id, at 32 x 32.
HICON LoadIcon(HINSTANCE module, UINT id);
HICON LoadIcon(HINSTANCE module, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE module, UINT id);
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name);

// OBM_CHECK with a null module (13 x 13, monochrome: the mark 0, the rest 1);
// otherwise the program's RT_BITMAP resource as a 32-bit bitmap.
HBITMAP LoadBitmap(HINSTANCE module, UINT id);
HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name);

// IMAGE_BITMAP: an RT_BITMAP resource by id or, with LR_LOADFROMFILE, a BMP
// file by path; with LR_CREATEDIBSECTION a DIB section of the file's own
// size and depth (16 bits become 24), otherwise a 32-bit bitmap.
// IMAGE_ICON and IMAGE_CURSOR: a resource by id or, with LR_LOADFROMFILE, an
// .ico or .cur file, at cx by cy (0 means 32), from the closest entry.
// Null for anything that cannot be read.
HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags)
{
  return LoadImage(module, name, type, cx, cy, flags);
}

HICON CopyIcon(HICON icon);
// New colour and mask bitmaps that the caller deletes; the hot spot of an
// icon is at half its width and height, a cursor's is its own.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// Copies the bitmaps. A mask of another depth converts as a blit to
// monochrome does (its white pixels become 1); a 32-bit colour bitmap with
// alpha keeps it, any other takes its alpha from the mask.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
// Blends the icon, scaled to 32 x 32, over the DC at (x, y).
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

constexpr UINT SHGFI_ICON = 0x100;
constexpr UINT SHGFI_OPENICON = 0x2;
constexpr std::size_t MAX_PATH = 260;

struct SHFILEINFO {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  CHAR szDisplayName[MAX_PATH];
  CHAR szTypeName[80];
};
using SHFILEINFOA = SHFILEINFO;

// SHGFI_ICON: a new copy of the generic document icon in hIcon, whatever the
// path, which the caller destroys. Returns 1, or 0 without SHGFI_ICON.
std::uintptr_t SHGetFileInfo(LPCSTR path, DWORD attributes, SHFILEINFO* info, UINT size, UINT flags);
inline std::uintptr_t SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFO* info, UINT size, UINT flags)
{
  return SHGetFileInfo(path, attributes, info, size, flags);
}
