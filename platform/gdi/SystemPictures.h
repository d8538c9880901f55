// The system's own pictures, drawn here: the four cursors, the generic
// document icon and the check mark bitmap.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/PictureFiles.h"

namespace gdi {

// A system cursor (IDC_ARROW, IDC_HAND, IDC_SIZEWE, IDC_WAIT) as a two-colour
// picture, black and white with fully transparent pixels, 32 x 32, with its
// hot spot; false for other ids.
bool SystemCursorImage(UINT id, IconImage* out);

// The generic document icon at 32 x 32: a page with a folded corner and a few
// lines of text, with soft alpha at its shadow.
IconImage GenericDocumentImage();

// OBM_CHECK's 13 x 13 rows: '#' is the mark (0 bits), '.' the rest (1 bits).
const char* const* CheckMarkRows();
constexpr int kCheckMarkSize = 13;

} // namespace gdi
