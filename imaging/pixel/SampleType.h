// The sample types of the filter accumulators, and their widths.
#pragma once

enum SampleType : int {
  kSampleInt16 = 0,
  kSampleInt32 = 1,
  kSampleFloat = 2,
  kSampleDouble = 3,
};

// Bytes of one sample of the type; 0 for a value that is no sample type.
int GetSampleTypeSize(SampleType type);
