// The views and previews, headless, in one run, each beside its floor: the
// thumbnail grid, the preview window, and the JPEG options dialog.
#include "ViewsGrid.h"
#include "ViewsPreview.h"
#include "ViewsJpeg.h"
