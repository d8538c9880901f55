// Our GDI: device contexts over DIB surfaces, bitmaps, palettes, DIB
// transfers, pens, brushes, shapes, blits, 3-D edges, icons, fonts and text,
// under the Windows names the program uses.
#pragma once

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/Blits.h"
#include "platform/gdi/DcState.h"
#include "platform/gdi/DialogUnits.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DibTransfer.h"
#include "platform/gdi/Edges.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Icons.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/Shapes.h"
#include "platform/gdi/Text.h"
