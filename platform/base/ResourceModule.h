// The tables a compiled resource script consists of, and their registration.
// The resource compiler (tools/) turns a script into one ResourceModule of
// constant data; registering it makes its strings, binary resources, dialog
// templates, menus, accelerator tables and icon groups visible to the lookups.
// Nothing reads template bytes: dialogs, menus and accelerators stay tables.
#pragma once

#include "platform/base/Resources.h"
#include "platform/base/WinTypes.h"

#include <cstddef>

// A binary resource: a PNG under "PNGImage", a packed DIB under the bitmap
// type, a whole .ico or .cur file under the icon or cursor group type, raw
// bytes under the HTML type (ResourceTable.h names the types).
struct BinaryResourceTemplate {
  const char* type;
  UINT id;
  const unsigned char* data; // null when size is 0
  std::size_t size;
};

// Positions and sizes are in dialog units.
struct DialogItemTemplate {
  const char* className; // "Button", "Static", "Edit", "ComboBox", "ListBox" or a CONTROL's class
  const char* text;
  int id;
  DWORD style;
  DWORD exStyle;
  int x;
  int y;
  int cx;
  int cy;
};

struct DialogTemplate {
  UINT id;
  DWORD style;
  DWORD exStyle;
  int x;
  int y;
  int cx;
  int cy;
  const char* caption;
  // The template font: point size 0 and an empty face when the script gives
  // none.
  WORD pointSize;
  WORD weight;
  BYTE italic;
  BYTE charSet;
  const char* faceName;
  const DialogItemTemplate* items;
  std::size_t itemCount;
};

// A menu as a tree: a popup has items of its own (possibly none), a separator
// has neither text nor id. A shortcut follows the item's text after a tab.
struct MenuItemTemplate {
  const char* text;
  UINT id;
  bool popup;
  bool separator;
  const MenuItemTemplate* items;
  std::size_t itemCount;
};

struct MenuTemplate {
  UINT id;
  const MenuItemTemplate* items;
  std::size_t itemCount;
};

// Accelerator flags and entries with the Windows values and layout.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
  BYTE fVirt;
  WORD key; // a virtual-key code with FVIRTKEY, else a character code
  WORD cmd;
};

struct AcceleratorTableTemplate {
  UINT id;
  const ACCEL* entries;
  std::size_t count;
};

// What the compiler read from each picture of an .ico or .cur file, in the
// file's order. An icon's hot spot is its centre; a cursor's comes from the
// file.
struct IconImageTemplate {
  WORD width;
  WORD height;
  WORD bitCount;
  WORD hotSpotX;
  WORD hotSpotY;
  bool png; // stored as a PNG stream, else as a DIB with its mask
};

struct IconGroupTemplate {
  UINT id;
  bool cursor;
  const IconImageTemplate* images;
  std::size_t imageCount;
};

struct ResourceModule {
  const ResourceString* strings;
  std::size_t stringCount;
  const BinaryResourceTemplate* binaries;
  std::size_t binaryCount;
  const DialogTemplate* dialogs;
  std::size_t dialogCount;
  const MenuTemplate* menus;
  std::size_t menuCount;
  const AcceleratorTableTemplate* accelerators;
  std::size_t acceleratorCount;
  const IconGroupTemplate* iconGroups;
  std::size_t iconGroupCount;
};

// Makes the module's resources visible to every lookup; an entry replaces an
// earlier one of the same type and id. Registering a module again changes
// nothing. The module must stay alive for the life of the program.
void RegisterResourceModule(const ResourceModule& module);

// Null when no registered module has the resource.
const DialogTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenuTemplate(UINT id);
const AcceleratorTableTemplate* FindAcceleratorTable(UINT id);
const IconGroupTemplate* FindIconGroup(UINT id, bool cursor);
