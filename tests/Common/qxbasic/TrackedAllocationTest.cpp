#include "Common/qxbasic/graphic.h"
#include "InterpreterFixture.h"

#include <fstream>
#include <memory>

namespace {

TEST(TrackedAllocationTest, ReleasesOnlyWhatItRecorded)
{
  FreeAllTracked();
  void* first = TrackedAlloc(16);
  void* second = TrackedAlloc(0);
  ASSERT_NE(first, second);
  EXPECT_EQ(TrackedBlockCount(), 2u);

  int local = 0;
  TrackedFree(nullptr);
  TrackedFree(&local); // never tracked: neither released nor reported
  EXPECT_EQ(TrackedBlockCount(), 2u);

  TrackedFree(first);
  TrackedFree(first); // the second release finds no record
  EXPECT_EQ(TrackedBlockCount(), 1u);

  FreeAllTracked();
  EXPECT_EQ(TrackedBlockCount(), 0u);
}

TEST(TrackedAllocationTest, FreeAllTrackedAlsoDropsTheLiteralChunks)
{
  std::string program;
  ASSERT_EQ(SplitTemplate("one<?qxb x=1 qxb?>two", program), 0);
  ASSERT_EQ(LiteralChunkCount(), 2);
  FreeAllTracked();
  EXPECT_EQ(LiteralChunkCount(), 0);
  EXPECT_EQ(TrackedBlockCount(), 0u);
}

struct Watched : GraphicsObject {
  explicit Watched(bool* released) : released_(released) {}
  ~Watched() override { *released_ = true; }
  bool* released_;
};

using TrackedRunTest = InterpreterTest;

// The run dies inside a print item that has already taken two long texts
// off the stack; nothing of it may survive the host's clean-up, and the next
// run must start from nothing.
TEST_F(TrackedRunTest, RunAbortedInsideAStatementLeavesNothingBehind)
{
  std::string path = Folder() + "/open.txt";
  bool fontReleased = false;
  qxGraphics.screenFont = std::make_unique<Watched>(&fontReleased);

  AddDim("main.names$", 'S', {50});
  AddString("a value long enough to live on the heap");
  Add(T::POPSTRSYM, "main.v$");
  AddString(path.c_str());
  AddString("w");
  Add(T::OPEN)->tag = kOpenModeGiven;
  Add(T::CHECKOPEN);
  // print using with separators pops separators, picture and number: the
  // number is missing, so the third pop ends the run.
  AddString("a picture text long enough for the heap");
  AddString("separators long enough for the heap too");
  AddPrint('U');
  AddText("never printed");

  EXPECT_EQ(Run(), 1);
  EXPECT_STREQ(qxRun.lastMessage, "Popped too much.");
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Fatal);
  EXPECT_EQ(output, "");
  // The run's end closed what the script left open and dropped the fonts.
  EXPECT_EQ(qxStreams.slots[1].mode, kStreamClosed);
  EXPECT_EQ(qxStreams.slots[1].file, nullptr);
  EXPECT_TRUE(fontReleased);

  EXPECT_GT(TrackedBlockCount(), 0u);
  FreeAllTracked();
  EXPECT_EQ(TrackedBlockCount(), 0u);

  Prepare();
  AddString("fresh");
  AddPrint('s');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "fresh");
  EXPECT_EQ(qxRun.errorCount, 0);
  EXPECT_TRUE(std::ifstream(path).good());
}

} // namespace
