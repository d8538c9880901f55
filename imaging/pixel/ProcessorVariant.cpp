#include "imaging/pixel/ProcessorVariant.h"

#include <atomic>

namespace {

std::atomic<int> gProcessorVariantMode{kProcessorVariantProbe};

bool ProbeProcessor()
{
#if defined(__SSE2__)
  // The build already targets SSE2, which every x86-64 processor has.
  return true;
#elif defined(__i386__)
  // A 32-bit build may run on a processor without SSE2; ask the processor.
  return __builtin_cpu_supports("sse2");
#else
  // No SIMD rows are built here: the variant-1 rows are the plain code, so
  // the plain rows are chosen directly.
  return false;
#endif
}

} // namespace

bool ProcessorHasSimdRows()
{
  // The processor's features cannot change while the program runs.
  static const bool answer = ProbeProcessor();
  return answer;
}

bool HasMmx()
{
  switch (gProcessorVariantMode.load(std::memory_order_relaxed)) {
  case kProcessorVariantAlways:
    return true;
  case kProcessorVariantProbe:
    return ProcessorHasSimdRows();
  default:
    return false;
  }
}

int SetProcessorVariantMode(int mode)
{
  return gProcessorVariantMode.exchange(mode, std::memory_order_relaxed);
}

int GetProcessorVariantMode()
{
  return gProcessorVariantMode.load(std::memory_order_relaxed);
}
