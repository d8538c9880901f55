/*
 * Checks the contents and the lifetime of the four lookup tables that GetLibraryTable serves by
 * number. The content tests pair hand-picked entries with a bound checked at every index, or pin a
 * hash where no formula applies. The lifetime tests start, stop, starve and race
 * InitImagingLibrary, comparing table addresses and hashes across those steps. Since the fixture
 * stops the library before each test, a test that reads the product table has to start it first;
 * the other three tables are read here without a start.
 */
#include "imaging/pixel/LibraryTables.h"

#include "imaging/core/RowConverters.h"
#include "imaging/pixel/PixelEngine.h"
#include "platform/base/Allocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

const std::uint8_t* Product()
{
  return static_cast<const std::uint8_t*>(GetLibraryTable(kProductTableId));
}

const std::int32_t* Quotient()
{
  return static_cast<const std::int32_t*>(GetLibraryTable(kQuotientTableId));
}

const std::uint8_t* SquareRoot()
{
  return static_cast<const std::uint8_t*>(GetLibraryTable(kSquareRootTableId));
}

const std::uint8_t* Noise()
{
  return static_cast<const std::uint8_t*>(GetLibraryTable(kNoiseTableId));
}

// The xor comes before the multiply, so the result depends on byte order as well as on values. The
// product wraps modulo 2^32, which is well defined only because hash is unsigned.
std::uint32_t Fnv1a(const std::uint8_t* bytes, std::size_t count)
{
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < count; ++i)
    hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

// Every test starts and ends with the library stopped.
class LibraryTablesTest : public ::testing::Test {
protected:
  void SetUp() override { ShutdownImagingLibrary(); }
  void TearDown() override
  {
    // A failed ASSERT leaves a test early, possibly with an allocation failure still armed.
    // Clearing it here keeps it from reaching the next test.
    testing_hooks::ResetAllocationFailure();
    ShutdownImagingLibrary();
  }
};

TEST_F(LibraryTablesTest, ProductTableDividesProductsBy255Rounded)
{
  ASSERT_EQ(InitImagingLibrary(), 0);
  const std::uint8_t* product = Product();
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(GetProductTable(), product);

  // These sit on the rounding steps: 126/255 is 0.494 and gives 0, while 127/255 is 0.498 and
  // already gives 1. One step of 255 further on, 381 still gives 1 and 382 gives 2.
  const std::pair<int, int> telling[] = {{0, 0}, {126, 0}, {127, 1}, {381, 1}, {382, 2}, {65025, 255}};
  for (auto [index, value] : telling)
    EXPECT_EQ(product[index], value) << "entry " << index;

  // A product with 255 must come back as the other factor, so full coverage leaves a channel
  // unchanged.
  for (int a = 0; a < 256; ++a)
    EXPECT_EQ(product[255 * a], a);
  // Rounded to nearest, except that a fraction of exactly 127/255 already
  // rounds up (entry 127 is 1); the blend rows' results depend on it.
  for (int p = 0; p < static_cast<int>(kProductTableSize); ++p) {
    const int k = product[p];
    // The two bounds leave 255 consecutive indices for each k, 127 to 381 for k = 1 and 382 to 636
    // for k = 2. The windows neither overlap nor leave gaps, so each entry is fixed exactly.
    ASSERT_LE(255 * k - 128, p) << "entry " << p;
    ASSERT_LE(p, 255 * k + 126) << "entry " << p;
  }
}

TEST_F(LibraryTablesTest, QuotientTableIsFixedPointDivisionRoundedHalfUp)
{
  const std::int32_t* q = Quotient();
  ASSERT_NE(q, nullptr);
  // Rows are numerators and columns are divisors; an entry is a / j scaled by 65536.
  auto at = [q](int a, int j) { return q[a * kQuotientTableSide + j]; };

  EXPECT_EQ(at(1, 1), 65536);
  EXPECT_EQ(at(255, 1), 255 * 65536);
  // 65536 / 3 is 21845.33 and goes down, 131072 / 3 is 43690.67 and goes up, and 128 * 65536 / 255
  // is 32896.502, just past the half.
  EXPECT_EQ(at(1, 3), 21845);
  EXPECT_EQ(at(2, 3), 43691);
  EXPECT_EQ(at(128, 255), 32897);

  for (int a = 0; a < 256; ++a) {
    // Division by zero is defined as 0, which is why the bound check below starts at j = 1.
    EXPECT_EQ(at(a, 0), 0) << "row " << a;
    EXPECT_EQ(at(a, 1), a * 65536);
    for (int j = 1; j < 256; ++j) {
      // Rounded half up: q * j - j/2 <= a * 65536 < q * j + j/2, doubled to stay in integers.
      const std::int64_t twice = 2 * (static_cast<std::int64_t>(a) * 65536 - static_cast<std::int64_t>(at(a, j)) * j);
      // For 2 / 3 the entry 43691 gives 2 * (131072 - 131073) = -2, inside the allowed range from
      // -3 up to but not including 3.
      ASSERT_GE(twice, -j) << a << " / " << j;
      ASSERT_LT(twice, j) << a << " / " << j;
    }
  }
}

TEST_F(LibraryTablesTest, SquareRootTableIsTruncatedRootOf255TimesIndex)
{
  const std::uint8_t* root = SquareRoot();
  ASSERT_NE(root, nullptr);
  const int first[] = {0, 15, 22, 27, 31, 35, 39, 42};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(root[i], first[i]) << "entry " << i;
  // 255 * 64 is 16320, between 127 squared (16129) and 128 squared (16384), so truncation gives
  // 127 where rounding would give 128.
  EXPECT_EQ(root[64], 127);
  EXPECT_EQ(root[255], 255);

  // Only the truncated root satisfies both bounds, so the loop fixes every entry.
  for (int i = 0; i < 256; ++i) {
    const int r = root[i];
    EXPECT_LE(r * r, 255 * i) << "entry " << i;
    EXPECT_GT((r + 1) * (r + 1), 255 * i) << "entry " << i;
  }
}

TEST_F(LibraryTablesTest, NoiseTableHoldsEveryValueUpTo253AndIsPinned)
{
  const std::uint8_t* noise = Noise();
  ASSERT_NE(noise, nullptr);
  std::set<int> seen(noise, noise + kNoiseTableSize);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), kNoiseMaximum);
  // The smallest value is 0 and the largest is kNoiseMaximum, so this many distinct integers
  // leaves no value in between missing.
  EXPECT_EQ(seen.size(), kNoiseMaximum + 1u);

  // The table is part of what the dissolve mode paints: these values must not
  // change between runs, machines or C libraries.
  const int start[] = {82, 125, 129, 155, 148, 120, 80, 21};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(noise[i], start[i]) << "byte " << i;
  EXPECT_EQ(noise[127], 40);
  EXPECT_EQ(noise[128], 130);
  EXPECT_EQ(noise[8191], 93);
  EXPECT_EQ(noise[kNoiseTableSize - 1], 207);
  // The hash covers every byte, while the single entries above help to show where a changed table
  // differs.
  EXPECT_EQ(Fnv1a(noise, kNoiseTableSize), 0xb4faef7bu);
}

TEST_F(LibraryTablesTest, UnknownTableNumbersGiveNull)
{
  // The library is running here, so a null below comes from the number and not from a stopped
  // library.
  ASSERT_EQ(InitImagingLibrary(), 0);
  EXPECT_EQ(GetLibraryTable(4), nullptr);
  EXPECT_EQ(GetLibraryTable(-1), nullptr);
  EXPECT_EQ(GetLibraryTableProvider(), &GetLibraryTable);
}

TEST_F(LibraryTablesTest, ProductTableExistsOnlyWhileTheLibraryRuns)
{
  EXPECT_EQ(Product(), nullptr);
  EXPECT_EQ(GetProductTable(), nullptr);

  ASSERT_EQ(InitImagingLibrary(), 0);
  EXPECT_TRUE(IsPixelEngineStarted());
  // Kept as a hash because the block itself must not be read once the library has stopped.
  const std::uint32_t contents = Fnv1a(Product(), kProductTableSize);

  // A second start keeps the table the engine already holds.
  const std::uint8_t* first = Product();
  ASSERT_EQ(InitImagingLibrary(), 0);
  EXPECT_EQ(Product(), first);
  EXPECT_EQ(GetProductTable(), first);

  // Starts are not counted: one stop ends the library although it was started twice.
  ShutdownImagingLibrary();
  EXPECT_FALSE(IsPixelEngineStarted());
  EXPECT_EQ(Product(), nullptr);
  EXPECT_EQ(GetProductTable(), nullptr);
  ShutdownImagingLibrary();

  // Starting again builds a new, identical table (under ASan a freed block
  // reused or freed twice would show here).
  ASSERT_EQ(InitImagingLibrary(), 0);
  // The new address is not compared with the old one, because an allocator may hand out the same
  // block again.
  ASSERT_NE(Product(), nullptr);
  EXPECT_EQ(GetProductTable(), Product());
  EXPECT_EQ(Fnv1a(Product(), kProductTableSize), contents);
}

TEST_F(LibraryTablesTest, OutOfMemoryForTheProductTableGives102AndLeavesTheEngineStopped)
{
  // The first allocation is the block itself, the second the handle's count.
  for (int after : {0, 1}) {
    SCOPED_TRACE(after);
    testing_hooks::FailAllocationAfter(after);
    EXPECT_EQ(InitImagingLibrary(), kErrOutOfMemory);
    EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
    EXPECT_EQ(Product(), nullptr);
    EXPECT_FALSE(IsPixelEngineStarted());
    EXPECT_EQ(GetProductTable(), nullptr);

    // The reset above disarmed the failure, so it is armed again to show that the table builder
    // itself reports the error.
    testing_hooks::FailAllocationAfter(after);
    ErrorResult result = BuildLibraryTables();
    testing_hooks::ResetAllocationFailure();
    EXPECT_TRUE(result.Is(kErrOutOfMemory));
  }
  // A failed start must not stick: once memory is available the next one succeeds.
  EXPECT_EQ(InitImagingLibrary(), 0);
  EXPECT_NE(GetProductTable(), nullptr);
}

TEST_F(LibraryTablesTest, ConcurrentStartsBuildOneSetOfTablesThatAllThreadsSee)
{
  constexpr int kThreads = 8;
  struct Seen {
    // The starting values are ones the checks below reject, so a thread that recorded nothing
    // fails the test.
    int result = -1;
    const void* tables[4] = {};
    const std::uint8_t* unpremultiply = nullptr;
    std::uint32_t hashes[5] = {};
  };
  // Sized before the threads start, so each writes its own element without a lock and no element
  // moves.
  std::vector<Seen> seen(kThreads);
  std::latch go(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Holds each thread until all eight have arrived, so that their starts overlap as much as
      // possible.
      go.arrive_and_wait();
      Seen& s = seen[t];
      s.result = InitImagingLibrary();
      s.tables[0] = GetProductTable();
      s.tables[1] = GetQuotientTable();
      s.tables[2] = GetSquareRootTable();
      s.tables[3] = GetNoiseTable();
      s.unpremultiply = GetUnpremultiplyTable();
      // Hashing a null table would crash the thread; returning leaves the null for the main thread
      // to report.
      if (!s.tables[0] || !s.tables[1] || !s.tables[2] || !s.tables[3])
        return;
      // Hashing inside the thread checks that it sees finished contents, not just the right
      // address.
      s.hashes[0] = Fnv1a(static_cast<const std::uint8_t*>(s.tables[0]), kProductTableSize);
      s.hashes[1] = Fnv1a(static_cast<const std::uint8_t*>(s.tables[1]),
                          kQuotientTableSide * kQuotientTableSide * sizeof(std::int32_t));
      s.hashes[2] = Fnv1a(static_cast<const std::uint8_t*>(s.tables[2]), kSquareRootTableSize);
      s.hashes[3] = Fnv1a(static_cast<const std::uint8_t*>(s.tables[3]), kNoiseTableSize);
      s.hashes[4] = Fnv1a(s.unpremultiply, 256 * 256);
    });
  }
  for (auto& thread : threads)
    thread.join();

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(seen[t].result, 0);
    EXPECT_EQ(seen[t].unpremultiply, seen[0].unpremultiply);
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(seen[t].tables[i], nullptr);
      EXPECT_EQ(seen[t].tables[i], seen[0].tables[i]);
      // The slots were filled in the order of the table numbers, so i serves as both.
      EXPECT_EQ(seen[t].tables[i], GetLibraryTable(i));
    }
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(seen[t].hashes[i], seen[0].hashes[i]);
  }
  // All threads agree with thread 0 by now, so this one check ties every noise hash to the pinned
  // value.
  EXPECT_EQ(seen[0].hashes[3], 0xb4faef7bu);
}

} // namespace
