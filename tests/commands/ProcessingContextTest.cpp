// The processing context and its result cache: what copies share, what a
// store keeps and what a restore changes.
#include "commands/ProcessingContext.h"

#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using commands_test::GreyImage;
using commands_test::IntOf;
using commands_test::PixelOf;

ParameterSet SetWithValue(int value)
{
  ParameterSet set;
  set.SetName("Add");
  auto amount = std::make_unique<CIntegerParameter>();
  amount->SetName("Amount");
  amount->SetInt(value);
  set.Add(0, "Amount", std::move(amount));
  return set;
}

TEST(ProcessingContext, RestoreNeedsTheCacheAndAnEntry)
{
  std::unique_ptr<Image> image = GreyImage(5);
  ProcessingContext context;
  context.image = image.get();
  context.cacheEnabled = true;
  EXPECT_EQ(context.RestoreResult("Add"), -2);
  EXPECT_EQ(PixelOf(*image), 5);

  ASSERT_EQ(context.StoreResult("Add", SetWithValue(1)), 0);
  context.cacheEnabled = false;
  EXPECT_EQ(context.RestoreResult("Add"), -1);
  EXPECT_EQ(context.StoreResult("Other", SetWithValue(1)), -1);
  EXPECT_EQ(context.cache->count("Other"), 0u);

  context.cacheEnabled = true;
  context.image = nullptr;
  EXPECT_EQ(context.StoreResult("Add", SetWithValue(2)), -1) << "nothing to store";
  EXPECT_EQ(context.RestoreResult("Add"), -1);
}

// An entry whose picture was let go keeps what its command ran with but
// restores nothing; the current image stays as it was, and the cache holds
// no share of the pixels any more.
TEST(ProcessingContext, AReleasedEntryKeepsItsSetButRestoresNothing)
{
  std::unique_ptr<Image> image = GreyImage(5);
  ProcessingContext context;
  context.image = image.get();
  context.cacheEnabled = true;
  EXPECT_FALSE(context.ReleaseResult("Add")) << "nothing cached";
  ASSERT_EQ(context.StoreResult("Add", SetWithValue(3)), 0);
  ASSERT_TRUE(image->SharesPixels());

  EXPECT_TRUE(context.ReleaseResult("Add"));
  EXPECT_FALSE(image->SharesPixels()) << "the entry still holds the pixels";
  ASSERT_EQ(context.cache->count("Add"), 1u);
  EXPECT_FALSE(context.cache->at("Add").image.HasPixels());
  EXPECT_EQ(IntOf(context.cache->at("Add").parameters, 0), 3);

  MakePixelsPrivate(*image);
  *image->PixelAddress(0, 0, 1) = 9;
  EXPECT_EQ(context.RestoreResult("Add"), -2);
  EXPECT_EQ(PixelOf(*image), 9);
}

TEST(ProcessingContext, StoringTwiceKeepsOneEntryWithTheSecondResult)
{
  std::unique_ptr<Image> image = GreyImage(5);
  ProcessingContext context;
  context.image = image.get();
  context.cacheEnabled = true;
  ASSERT_EQ(context.StoreResult("Add", SetWithValue(1)), 0);
  MakePixelsPrivate(*image);
  *image->PixelAddress(0, 0, 1) = 6;
  ASSERT_EQ(context.StoreResult("Add", SetWithValue(2)), 0);
  ASSERT_EQ(context.cache->size(), 1u);
  CacheEntry& entry = context.cache->at("Add");
  EXPECT_EQ(PixelOf(entry.image), 6);
  EXPECT_EQ(IntOf(entry.parameters, 0), 2);

  // A writer that takes pixels of its own first leaves the entry alone.
  MakePixelsPrivate(*image);
  *image->PixelAddress(0, 0, 1) = 7;
  EXPECT_EQ(PixelOf(entry.image), 6);
}

// Caching a result costs no copy: the entry and the current image show the
// same pixels until a step that writes in place takes pixels of its own, and
// a restore brings the entry's pixels back the same way. Pixels nobody else
// holds are written where they are.
TEST(ProcessingContext, ResultsArePixelsSharedUntilAWriterTakesItsOwn)
{
  std::unique_ptr<Image> image = GreyImage(5);
  ProcessingContext context;
  context.image = image.get();
  context.cacheEnabled = true;
  std::uint8_t* const loaded = image->PixelAddress(0, 0, 1);
  EXPECT_FALSE(image->SharesPixels());
  MakePixelsPrivate(*image);
  EXPECT_EQ(image->PixelAddress(0, 0, 1), loaded) << "nothing to copy";

  ASSERT_EQ(context.StoreResult("Add", SetWithValue(1)), 0);
  Image& cached = context.cache->at("Add").image;
  EXPECT_EQ(cached.PixelAddress(0, 0, 1), loaded);
  EXPECT_TRUE(image->SharesPixels());

  MakePixelsPrivate(*image);
  EXPECT_NE(image->PixelAddress(0, 0, 1), loaded);
  EXPECT_EQ(PixelOf(*image), 5);
  *image->PixelAddress(0, 0, 1) = 9;
  EXPECT_EQ(PixelOf(cached), 5);
  EXPECT_FALSE(cached.SharesPixels());

  ASSERT_EQ(context.RestoreResult("Add"), 0);
  EXPECT_EQ(image->PixelAddress(0, 0, 1), loaded);
  EXPECT_EQ(PixelOf(*image), 5);
}

TEST(ProcessingContext, CopiesShareLockAndCacheButNotJobs)
{
  std::unique_ptr<Image> image = GreyImage(40);
  ProcessingContext original;
  original.image = image.get();
  original.cacheEnabled = true;
  original.jobs.emplace_back(image.get(), ProcessingStyle());
  original.style["Add"] = SetWithValue(3);

  ProcessingContext copy(original);
  EXPECT_TRUE(copy.jobs.empty());
  EXPECT_EQ(copy.lock, original.lock);
  EXPECT_EQ(copy.cache, original.cache);
  EXPECT_EQ(IntOf(*copy.style.Find("Add"), 0), 3);
  copy.style.Find("Add")->GetParameter(0)->SetInt(4);
  EXPECT_EQ(IntOf(*original.style.Find("Add"), 0), 3) << "the style is a deep copy";

  ASSERT_EQ(copy.StoreResult("Add", SetWithValue(3)), 0);
  MakePixelsPrivate(*image);
  *image->PixelAddress(0, 0, 1) = 0;
  ASSERT_EQ(original.RestoreResult("Add"), 0);
  EXPECT_EQ(PixelOf(*image), 40);

  ProcessingContext fresh;
  EXPECT_NE(fresh.lock, original.lock);
  EXPECT_NE(fresh.cache, original.cache);
}

// The preview shares one image object between its context and its job, and
// holders of that pointer see what a restore brings back.
TEST(ProcessingContext, RestoreChangesTheContentNotThePointer)
{
  std::unique_ptr<Image> image = GreyImage(9);
  ProcessingContext context;
  context.image = image.get();
  context.cacheEnabled = true;
  context.jobs.emplace_back(image.get(), ProcessingStyle());
  ASSERT_EQ(context.StoreResult("Add", SetWithValue(1)), 0);

  Image other;
  ASSERT_EQ(other.CreateBgr24(3, 2, nullptr).GetCode(), 0u);
  image->TakeOver(other);
  ASSERT_EQ(image->GetWidth(), 3);
  ASSERT_EQ(context.RestoreResult("Add"), 0);
  EXPECT_EQ(context.image, image.get());
  EXPECT_EQ(context.jobs[0].image->GetWidth(), 1);
  EXPECT_EQ(context.jobs[0].image->GetViewFormat(), 0);
  EXPECT_EQ(PixelOf(*context.jobs[0].image), 9);
}

TEST(ProcessingContext, FailedStoreLeavesNoEntryBehind)
{
  Image empty;
  ProcessingContext context;
  context.image = &empty;
  context.cacheEnabled = true;
  EXPECT_THROW(context.StoreResult("Add", SetWithValue(1)), CBException);
  EXPECT_EQ(context.cache->count("Add"), 0u);
}

} // namespace
