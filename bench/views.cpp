// The views and previews in one run, each beside its floor: the thumbnail
// grid, the preview window, and the JPEG options dialog.
#include "ViewsJpeg.h"
