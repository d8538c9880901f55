// The views and previews, headless, in one run: each part's benchmarks with
// the floor they are measured against.
#include "ViewsGrid.h"
