/*
 * Exercises an array whose handles share storage: copying a handle shares the items, while copy()
 * and an append() that adds items leave the other handles on the old storage. The tests tell
 * sharing from copying by comparing element addresses, and count live items to see when storage is
 * given up.
 */
#include "xml/SharedArray.h"

#include <gtest/gtest.h>

using vell::common::BString;
using vell::common::BStringArray;
using vell::common::SharedArray;

namespace {
// Counts live instances, to see items made and destroyed with their storage.
struct Counted {
  static int live;
  Counted() { ++live; }
  Counted(const Counted&) { ++live; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --live; }
  int value = 0;
};
int Counted::live = 0;

SharedArray<int> Ints(std::initializer_list<int> values)
{
  SharedArray<int> array(static_cast<int>(values.size()));
  int i = 0;
  for (int v : values)
    array[i++] = v;
  return array;
}
} // namespace

TEST(SharedArrayTest, CopiesShareAndCopyDoesNot)
{
  SharedArray<int> a = Ints({1, 2, 3});
  SharedArray<int> shared(a);
  EXPECT_EQ(&shared[0], &a[0]);
  shared[1] = 20;
  EXPECT_EQ(a[1], 20);

  SharedArray<int> own = a.copy();
  EXPECT_NE(&own[0], &a[0]);
  own[0] = 10;
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(own.size(), 3);

  SharedArray<int> none;
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(SharedArray<int>(0).size(), 0);
  const SharedArray<int>& same = a;
  // Self-assignment through an alias: the handle must not drop the storage it is about to take.
  a = same;
  EXPECT_EQ(a.size(), 3);
  EXPECT_EQ(a[1], 20);
}

TEST(SharedArrayTest, Append)
{
  SharedArray<int> a = Ints({1, 2});
  // The address is remembered because appending an empty array must not reallocate, which the size
  // alone would not show.
  int* before = &a[0];
  a.append(SharedArray<int>());
  EXPECT_EQ(&a[0], before);

  SharedArray<int> empty;
  empty.append(a);
  ASSERT_EQ(empty.size(), 2);
  EXPECT_NE(&empty[0], &a[0]);
  EXPECT_EQ(empty[1], 2);

  SharedArray<int> keep(a);
  a.append(Ints({3}));
  a.append(4);
  ASSERT_EQ(a.size(), 4);
  EXPECT_EQ(a[3], 4);
  // The other handle keeps the old storage.
  EXPECT_EQ(keep.size(), 2);
}

TEST(SharedArrayTest, TakeOverMovesTheItems)
{
  SharedArray<int> target = Ints({7});
  SharedArray<int> source = Ints({1, 2, 3});
  target.takeOver(source);
  ASSERT_EQ(target.size(), 3);
  EXPECT_EQ(target[2], 3);
  // The source ends with the size the target had before: 1 here, and 0 for the default-built
  // target below.
  EXPECT_EQ(source.size(), 1);

  SharedArray<int> fresh;
  SharedArray<int> more = Ints({5, 6});
  fresh.takeOver(more);
  EXPECT_EQ(fresh.size(), 2);
  EXPECT_EQ(more.size(), 0);

  SharedArray<int> nothing;
  fresh.takeOver(nothing);
  EXPECT_EQ(fresh.size(), 0);
}

TEST(SharedArrayTest, ClassItemsLiveWithTheirStorage)
{
  {
    SharedArray<Counted> a(3);
    EXPECT_EQ(Counted::live, 3);
    SharedArray<Counted> b(a);
    // b still holds the storage, so letting go of one handle destroys no item.
    a.release();
    EXPECT_EQ(Counted::live, 3);
    b.append(Counted());
    // The temporary is gone by the end of the append statement, so three items plus the stored
    // copy give 4.
    EXPECT_EQ(Counted::live, 4);
  }
  EXPECT_EQ(Counted::live, 0);

  BString word("word");
  {
    BStringArray strings(2);
    strings[0] = word;
    strings[1] = word.mid(1);
    EXPECT_EQ(strings[1].data(), word.data() + 1);
  }
  // Releasing the array released its references: the buffer is still ours.
  EXPECT_STREQ(word.data(), "word");
}
