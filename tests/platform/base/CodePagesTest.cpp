/*
 * Checks that the two ways of asking about lead bytes agree. LeadRanges puts every byte value to
 * IsDBCSLeadByteEx and gathers the hits into ranges, which the tests compare with fixed tables and
 * with the list GetCPInfo fills in. Code pages without lead bytes and an unknown code page are
 * covered as well.
 */
#include "platform/base/CodePages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Every byte of 0..255 that IsDBCSLeadByteEx takes as a lead byte, as
// first-last ranges.
std::vector<std::pair<int, int>> LeadRanges(UINT codePage)
{
  std::vector<std::pair<int, int>> ranges;
  for (int b = 0; b < 256; ++b) {
    if (!IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)))
      continue;
    // Extends the last range when b follows it directly: for 932, 0x81 opens one, 0x82 to 0x9F
    // lengthen it, and 0xE0 opens the next.
    if (!ranges.empty() && ranges.back().second == b - 1)
      ranges.back().second = b;
    else
      ranges.emplace_back(b, b);
  }
  return ranges;
}

TEST(CodePages, LeadBytesOfTheDoubleByteCodePagesAgreeWithTheirInfo)
{
  struct Case {
    UINT codePage;
    std::vector<std::pair<int, int>> ranges;
  };
  const Case cases[] = {
      {932, {{0x81, 0x9F}, {0xE0, 0xFC}}},
      {936, {{0x81, 0xFE}}},
      {949, {{0x81, 0xFE}}},
      {950, {{0x81, 0xFE}}},
      {1361, {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(LeadRanges(c.codePage), c.ranges);
    CPINFO info{};
    ASSERT_TRUE(GetCPInfo(c.codePage, &info));
    EXPECT_EQ(info.MaxCharSize, 2u);
    std::vector<std::pair<int, int>> reported;
    // LeadByte holds first and last bytes in pairs, and a zero first byte ends the list early.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
      reported.emplace_back(info.LeadByte[i], info.LeadByte[i + 1]);
    EXPECT_EQ(reported, c.ranges);
  }
}

TEST(CodePages, SingleByteAndUtf8CodePagesHaveNoLeadBytes)
{
  for (UINT codePage : {0u, 1u, 874u, 1250u, 1251u, 1253u, 1254u, 1255u, 1256u, 1257u, 65001u}) {
    SCOPED_TRACE(codePage);
    CPINFO info;
    // Filled with nonzero bytes, so zeros found afterwards were written by GetCPInfo.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_TRUE(GetCPInfo(codePage, &info));
    for (BYTE lead : info.LeadByte)
      EXPECT_EQ(lead, 0);
    EXPECT_TRUE(LeadRanges(codePage).empty());
  }
}

TEST(CodePages, UnknownCodePageFailsAndLeavesTheRecord)
{
  CPINFO info{};
  // A marker that shows the failed call wrote nothing here.
  info.MaxCharSize = 7;
  EXPECT_FALSE(GetCPInfo(12345, &info));
  EXPECT_EQ(info.MaxCharSize, 7u);
  EXPECT_FALSE(GetCPInfo(932, nullptr));
  EXPECT_FALSE(IsDBCSLeadByteEx(12345, 0x81));
}

} // namespace
