/*
 * Checks the byte size given for the four sample types and that the unlisted codes 4 and -1 give
 * 0.
 */
#include "imaging/pixel/SampleType.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleTypeTest, SizeOfEachSampleType)
{
  const struct {
    int type;
    int bytes;
  } cases[] = {{kSampleInt16, 2}, {kSampleInt32, 4}, {kSampleFloat, 4}, {kSampleDouble, 8}, {4, 0}, {-1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(GetSampleTypeSize(static_cast<SampleType>(c.type)), c.bytes) << "type " << c.type;
}

} // namespace
