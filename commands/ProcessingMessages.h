// The private window messages of the job runner. All are posted, never sent.
#pragma once

#include "platform/base/WinTypes.h"

// Worker thread to the progress collector as it starts: wParam the thread's
// serial, lParam 0.
constexpr UINT PCM_THREADSTART = 0x6BC;
// Worker thread to the progress collector on its way out, also after a
// cancellation: wParam the serial, lParam 0.
constexpr UINT PCM_THREADEND = 0x6BD;
// Progress callback on the worker thread to the collector: wParam the serial,
// lParam the overall progress 0 to 100.
constexpr UINT PCM_PROGRESS = 0x6BE;
// Worker thread to the context's notify window when all of its image jobs
// completed; never after a cancellation. wParam and lParam 0.
constexpr UINT JRM_JOBDONE = 0x702;
