// Logical palettes. On a true-colour display they never change how anything
// is drawn: a DC's palette only decides the colour table of 8-bit bits that
// GetDIBits reads from a bitmap without a table of its own.
#pragma once

#include "platform/gdi/GdiTypes.h"

// Version 0x300 and 1 to 65535 entries; null otherwise.
HPALETTE CreatePalette(const LOGPALETTE* palette);

// The DC's previous palette, or null when either handle is invalid. There is
// no foreground or background on a true-colour display, so the flag is ignored.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);

// Maps no entries on a true-colour display: 0, or GDI_ERROR for an invalid DC.
UINT RealizePalette(HDC dc);

// A true-colour display has no hardware palette; this answers with the 256
// slots of a palette display as it starts: the static colours in slots 0-9 and
// 246-255, black between them. Copies slots start .. start + count - 1 that
// exist and returns how many; with null `entries`, returns 256. 0 for an
// invalid DC.
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
