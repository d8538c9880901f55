// The sample types of the filter accumulators, their widths, and the
// arithmetic a filter uses on them.
#pragma once

struct FilterSampleOps;

enum SampleType : int {
  kSampleInt16 = 0,
  kSampleInt32 = 1,
  kSampleFloat = 2,
  kSampleDouble = 3,
};

// Bytes of one sample of the type; 0 for a value that is no sample type.
int GetSampleTypeSize(SampleType type);

// Fills the record with the row arithmetic of the type (the tables of
// KernelWindow.h, with their SIMD functions where HasMmx allows them); a
// value that is no sample type leaves the record untouched.
void CopySampleOps(SampleType type, FilterSampleOps* record);
