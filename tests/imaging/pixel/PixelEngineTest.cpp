/*
 * Checks how the pixel engine obtains its tables from a provider function, and the contents of the
 * unpremultiply table. The fake provider hands out static arrays, logs each request and can
 * withhold one table, so the tests can follow what was asked for and compare installed addresses.
 * Its log and its withheld number are globals, which the fixture resets, after stopping the
 * library, before each test.
 */
#include "imaging/pixel/PixelEngine.h"

#include "imaging/core/RowConverters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A provider over tables owned by the test, recording what it is asked for.
std::uint8_t gFakeNoise[kNoiseTableSize];
std::int32_t gFakeQuotient[kQuotientTableSide * kQuotientTableSide];
std::uint8_t gFakeRoot[kSquareRootTableSize];
std::uint8_t gFakeProduct[kProductTableSize];
std::vector<int> gAsked;
// No table has the number -1, so with this value nothing is withheld.
int gMissing = -1;

const void* FakeProvider(int which)
{
  // Logged before the check for a withheld table, so refused requests are recorded too.
  gAsked.push_back(which);
  if (which == gMissing)
    return nullptr;
  switch (which) {
  case kProductTableId:
    return gFakeProduct;
  case kQuotientTableId:
    return gFakeQuotient;
  case kSquareRootTableId:
    return gFakeRoot;
  case kNoiseTableId:
    return gFakeNoise;
  default:
    return nullptr;
  }
}

class PixelEngineTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ShutdownImagingLibrary();
    gAsked.clear();
    gMissing = -1;
  }
  void TearDown() override { ShutdownImagingLibrary(); }
};

bool NoTablesInstalled()
{
  return !GetProductTable() && !GetQuotientTable() && !GetSquareRootTable() && !GetNoiseTable();
}

TEST_F(PixelEngineTest, StartsWithTheProvidersTablesAskedInOrder)
{
  ASSERT_TRUE(NoTablesInstalled());
  EXPECT_EQ(InitPixelEngine(FakeProvider), 0);
  EXPECT_TRUE(IsPixelEngineStarted());
  // Noise, quotient, square root, then product.
  EXPECT_EQ(gAsked, (std::vector<int>{3, 1, 2, 0}));
  EXPECT_EQ(GetNoiseTable(), gFakeNoise);
  EXPECT_EQ(GetQuotientTable(), gFakeQuotient);
  EXPECT_EQ(GetSquareRootTable(), gFakeRoot);
  EXPECT_EQ(GetProductTable(), gFakeProduct);

  // Started already: the provider is not asked again.
  gAsked.clear();
  // A different provider is passed on purpose: the fake tables must stay in place.
  EXPECT_EQ(InitPixelEngine(GetLibraryTableProvider()), 0);
  EXPECT_TRUE(gAsked.empty());
  EXPECT_EQ(GetProductTable(), gFakeProduct);

  EXPECT_EQ(ShutdownPixelEngine(), 0);
  EXPECT_FALSE(IsPixelEngineStarted());
  EXPECT_TRUE(NoTablesInstalled());
  EXPECT_EQ(ShutdownPixelEngine(), 0);
}

TEST_F(PixelEngineTest, AMissingTableInstallsNothingAndGives101)
{
  // Withholding 0 is the hardest case. The product table is asked for last, so the other three
  // have already been obtained and still must not be installed.
  for (int missing = 0; missing < 4; ++missing) {
    SCOPED_TRACE(missing);
    gMissing = missing;
    EXPECT_FALSE(InstallLibraryTables(FakeProvider));
    EXPECT_TRUE(NoTablesInstalled());
    EXPECT_EQ(InitPixelEngine(FakeProvider), kErrInvalidArgument);
    EXPECT_FALSE(IsPixelEngineStarted());
    EXPECT_TRUE(NoTablesInstalled());
  }
  gMissing = -1;
  EXPECT_EQ(InitPixelEngine(FakeProvider), 0);
  EXPECT_TRUE(IsPixelEngineStarted());
}

TEST_F(PixelEngineTest, NullProviderChangesNothing)
{
  EXPECT_TRUE(InstallLibraryTables(nullptr));
  EXPECT_TRUE(NoTablesInstalled());

  // Installs tables without starting the engine, so the null call that follows has something it
  // could wrongly clear.
  ASSERT_TRUE(InstallLibraryTables(FakeProvider));
  EXPECT_TRUE(InstallLibraryTables(nullptr));
  EXPECT_EQ(GetProductTable(), gFakeProduct);

  // The engine starts, with whatever is installed.
  EXPECT_EQ(InitPixelEngine(nullptr), 0);
  EXPECT_TRUE(IsPixelEngineStarted());
}

TEST(UnpremultiplyTableTest, DividesByAlphaTruncatingAndClamps)
{
  const std::uint8_t* table = GetUnpremultiplyTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(GetUnpremultiplyTable(), table);
  auto at = [table](int a, int v) { return table[a * 256 + v]; };

  // 64 * 255 / 128 is 127.5 and truncates to 127; 127 * 255 / 128 is 253.008 and gives 253. From v
  // = 128 on, the quotient reaches 255 or more and is clamped.
  EXPECT_EQ(at(128, 64), 127);
  EXPECT_EQ(at(128, 127), 253);
  for (int v = 128; v < 256; ++v)
    EXPECT_EQ(at(128, v), 255) << v;

  for (int v = 0; v < 256; ++v) {
    // Alpha 0 has no quotient and gives 0 for every value.
    EXPECT_EQ(at(0, v), 0) << v;
    EXPECT_EQ(at(1, v), v ? 255 : 0) << v;
    EXPECT_EQ(at(255, v), v) << v;
  }
  for (int a = 1; a < 255; ++a) {
    for (int v = 0; v < 256; ++v) {
      const int u = at(a, v);
      // Below the clamp, u is the only integer with u * a <= v * 255 < (u + 1) * a. An entry of
      // 255 may be clamped, so only the lower bound is checked there.
      if (u < 255) {
        ASSERT_LE(u * a, v * 255) << a << ", " << v;
        ASSERT_GT((u + 1) * a, v * 255) << a << ", " << v;
      } else {
        ASSERT_GE(v * 255, 255 * a) << a << ", " << v;
      }
    }
  }

  // Not the views' rounded table: the blend and filter rows truncate.
  EXPECT_EQ(GetRoundedUnpremultiplyTable()[128 * 256 + 64], 128);
}

} // namespace
