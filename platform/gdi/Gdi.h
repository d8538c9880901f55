// Our GDI: device contexts over 32-bit DIB surfaces, bitmaps, palettes and DIB
// transfers, under the Windows names the program uses.
#pragma once

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DibTransfer.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Palettes.h"
