#include "imaging/draw/EdgeTablePool.h"

// The scan converter that allocates the pool is not part of the engine yet,
// so there is never a pool to free.
int ReleaseEdgeTablePool()
{
  return 0;
}
