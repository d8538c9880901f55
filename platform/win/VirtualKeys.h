// Virtual-key codes with their Windows values. Letters and digits are their
// capital ASCII codes and have no names. Like the styles, the list is the one
// place a key is named: the resource compiler reads its accelerator key names
// from it.
#pragma once

#include "platform/base/WinTypes.h"

// X is the name of a macro taking a key's name and value, and the list expands to one call of it
// per row with nothing between the rows. A user that needs separators must put them in its own
// macro. A new key is one more row, and every row but the last ends in a backslash, or the list
// stops there. F1 to F12 run without a gap, so F5 is 0x70 + 4 = 0x74; the arrow keys run from 0x25
// to 0x28 in the order left, up, right, down.
#define QUILLIX_VIRTUAL_KEYS(X)                                                                                        \
  X(VK_BACK, 0x08)                                                                                                     \
  X(VK_TAB, 0x09)                                                                                                      \
  X(VK_RETURN, 0x0D)                                                                                                   \
  X(VK_SHIFT, 0x10)                                                                                                    \
  X(VK_CONTROL, 0x11)                                                                                                  \
  X(VK_MENU, 0x12)                                                                                                     \
  X(VK_ESCAPE, 0x1B)                                                                                                   \
  X(VK_SPACE, 0x20)                                                                                                    \
  X(VK_PRIOR, 0x21)                                                                                                    \
  X(VK_NEXT, 0x22)                                                                                                     \
  X(VK_END, 0x23)                                                                                                      \
  X(VK_HOME, 0x24)                                                                                                     \
  X(VK_LEFT, 0x25)                                                                                                     \
  X(VK_UP, 0x26)                                                                                                       \
  X(VK_RIGHT, 0x27)                                                                                                    \
  X(VK_DOWN, 0x28)                                                                                                     \
  X(VK_INSERT, 0x2D)                                                                                                   \
  X(VK_DELETE, 0x2E)                                                                                                   \
  X(VK_F1, 0x70)                                                                                                       \
  X(VK_F2, 0x71)                                                                                                       \
  X(VK_F3, 0x72)                                                                                                       \
  X(VK_F4, 0x73)                                                                                                       \
  X(VK_F5, 0x74)                                                                                                       \
  X(VK_F6, 0x75)                                                                                                       \
  X(VK_F7, 0x76)                                                                                                       \
  X(VK_F8, 0x77)                                                                                                       \
  X(VK_F9, 0x78)                                                                                                       \
  X(VK_F10, 0x79)                                                                                                      \
  X(VK_F11, 0x7A)                                                                                                      \
  X(VK_F12, 0x7B)

// The semicolon belongs to the macro because the rows have none: the first row becomes constexpr
// WORD VK_BACK = 0x08; and the others follow the same pattern.
#define QUILLIX_DECLARE_KEY(name, value) constexpr WORD name = value;
// The names become typed constants at global scope, not macros, so #ifdef cannot test for them,
// but they can serve as case labels and compare directly with the wParam of WM_KEYDOWN. Being
// constexpr, they have internal linkage, so several source files can include this header without
// clashing definitions. Only the helper macro is undefined afterwards; the list stays available
// for other expansions.
QUILLIX_VIRTUAL_KEYS(QUILLIX_DECLARE_KEY)
#undef QUILLIX_DECLARE_KEY
