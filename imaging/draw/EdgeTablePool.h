// The drawing engine's cached pool of edge tables for its fills. The imaging
// library releases it when it shuts down.
#pragma once

// Frees the cached pool and every entry's buffer when the pool was allocated;
// does nothing otherwise. Always 0.
int ReleaseEdgeTablePool();
