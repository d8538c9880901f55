// The views and previews, headless, in one run: each view's section is a
// header of its own.
#include "ViewsGrid.h"
#include "ViewsPreview.h"
