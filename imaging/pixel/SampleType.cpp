/*
 * Gives the byte width of a sample type and copies the row arithmetic that GetSampleOps finds for
 * it into a record.
 */
#include "imaging/pixel/SampleType.h"

#include "imaging/pixel/KernelWindow.h"

int GetSampleTypeSize(SampleType type)
{
  switch (type) {
  case kSampleInt16:
    return 2;
  case kSampleInt32:
  case kSampleFloat:
    return 4;
  case kSampleDouble:
    return 8;
  default:
    return 0;
  }
}

void CopySampleOps(SampleType type, FilterSampleOps* record)
{
  if (const SampleOps* ops = GetSampleOps(type))
    ops->CopyTo(record);
}
