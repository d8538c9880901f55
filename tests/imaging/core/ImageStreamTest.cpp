/*
 * Runs the file stream against real files in a temporary folder and the memory stream against its
 * own block, checking returned bytes, sizes and positions as well as the error codes thrown. For
 * files, the central rule is that a write goes to a temporary file beside the target and Close
 * merely finishes it; the target is replaced when the stream is destroyed or opened again. A
 * failure, a Delete or a passing exception before that point discards the new content. Memory
 * streams keep their content across Close and Open, and use different codes for calls made in the
 * wrong state.
 */
#include "imaging/core/ImageStream.h"

#include "platform/base/Allocation.h"
#include "tests/InjectedFileFaults.h"
#include "tests/TempFolder.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using imaging_test::ThrownCode;
class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("stream") {}
};

void WriteFile(const std::string& path, const std::string& bytes)
{
  // Binary mode keeps the bytes exact, and truncation lets a test write a shorter content over a
  // longer one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the whole content whatever the current position, and leaves the position at the end. The
// stream must be open in a mode that allows reading. The string is cut to what Read returned, so a
// short read shows up as a mismatch and not as trailing zeros.
std::string ReadAll(ImageStream& stream)
{
  std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
  stream.Seek(0, kSeekBegin);
  bytes.resize(stream.Read(bytes.data(), bytes.size(), false));
  return bytes;
}

void Write(ImageStream& stream, const std::string& bytes)
{
  stream.Write(bytes.data(), bytes.size());
}

// Lets writes to regular files fail with EFBIG past `limit` bytes, the way a
// full disk makes them fail, for as long as it lives.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t limit)
  {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ ends the process by default. Ignoring it makes the write return EFBIG, which the
    // stream can then turn into its own code.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Lowering just the soft limit leaves the hard limit alone, so an ordinary process may raise
    // it again in the destructor.
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit()
  {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    // The handler comes back after the limit, so the signal stays ignored for as long as the low
    // limit is in force.
    std::signal(SIGXFSZ, oldHandler_);
  }

private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};
} // namespace

// ---------------------------------------------------------------------------
// FileStream

TEST(FileStream, PathsUpTo512BytesAreAccepted)
{
  // The slash and 511 letters make exactly 512 bytes, the longest name taken; one more letter
  // makes 513 and gives 101. Construction does not need the file to exist.
  std::string longest = "/" + std::string(511, 'a');
  EXPECT_EQ(ThrownCode([&] { EXPECT_EQ(FileStream(longest.c_str()).GetName(), longest); }), 0u);
  std::string tooLong = longest + "a";
  EXPECT_EQ(ThrownCode([&] { FileStream s(tooLong.c_str()); }), 101u);

  FileStream unnamed;
  // A refused name is not stored, not even cut short, so the stream can still be named afterwards.
  EXPECT_EQ(ThrownCode([&] { unnamed.SetName(tooLong.c_str()); }), 101u);
  EXPECT_EQ(unnamed.GetName(), "");
  EXPECT_EQ(ThrownCode([&] { unnamed.Open(kStreamRead); }), 101u); // still unnamed
  unnamed.SetName("/tmp/x");
  EXPECT_EQ(ThrownCode([&] { unnamed.SetName("/tmp/y"); }), 101u); // already named
  EXPECT_EQ(unnamed.GetName(), "/tmp/x");
}

// A failed open for reading gives 201 and one for writing gives 200. Modes that name no way of
// opening also give 200, even though the file exists. GetSize is used as the probe for a closed
// stream, because it throws 101 on one.
TEST(FileStream, OpenFailuresGiveTheirCodesAndLeaveTheStreamClosed)
{
  TempFolder dir;
  WriteFile(dir.File("present"), "content");
  fs::create_directory(dir.File("folder"));
  struct Case {
    const char* name;
    int mode;
    std::uint32_t code;
  } cases[] = {
      {"missing", kStreamRead, 201},
      {"no-folder/new", kStreamWrite, 200},
      {"no-folder/new", kStreamReadWrite, 200},
      {"folder", kStreamRead, 201},
      {"folder", kStreamWrite, 200},
      {"present", kStreamClosed, 200},
      {"present", 7, 200},
      {"present", -1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    FileStream stream(dir.File(c.name).c_str());
    EXPECT_EQ(ThrownCode([&] { stream.Open(c.mode); }), c.code);
    EXPECT_EQ(ThrownCode([&] { stream.GetSize(); }), 101u); // closed
  }
  EXPECT_EQ(ReadFile(dir.File("present")), "content");
  // The two entries are the file and the folder made at the start of the test.
  EXPECT_EQ(dir.Entries().size(), 2u); // no temporary file left by the failed opens

  // A failed open leaves a stream that opens normally afterwards.
  FileStream stream(dir.File("present").c_str());
  // Mode 9 is refused, yet the same object then opens for reading and sees the seven bytes of
  // "content".
  EXPECT_EQ(ThrownCode([&] { stream.Open(9); }), 200u);
  stream.Open(kStreamRead);
  EXPECT_EQ(stream.GetSize(), 7);
}

// An open for reading gives the system's own reason: a folder is EISDIR,
// and a file the system cannot look at keeps the errno it gave.
TEST(FileStream, AFileThatCannotBeLookedAtGivesTheSystemsReason)
{
  TempFolder dir;
  WriteFile(dir.File("present"), "content");
  fs::create_directory(dir.File("folder"));
  const struct {
    const char* name;
    int statError;
    int reason;
  } cases[] = {
      {"folder", 0, EISDIR},
      {"present", EIO, EIO},
      {"present", EOVERFLOW, EOVERFLOW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.statError));
    // The faults live for one row of the table, so the open after the loop meets the real file
    // again.
    InjectedFileFaults faults(dir.Path().string());
    faults.statError = c.statError;
    // Cleared first, so that the reason checked below cannot be one left over from the row before.
    SetLastFileError(0);
    FileStream stream(dir.File(c.name).c_str());
    EXPECT_EQ(ThrownCode([&] { stream.Open(kStreamRead); }), 201u);
    EXPECT_EQ(GetLastFileError(), c.reason);
  }
  FileStream stream(dir.File("present").c_str());
  stream.Open(kStreamRead);
  EXPECT_EQ(stream.GetSize(), 7);
}

TEST(FileStream, OperationsOutsideTheirModeGive101)
{
  TempFolder dir;
  WriteFile(dir.File("f"), "abc");
  FileStream stream(dir.File("f").c_str());
  char buffer[4];
  EXPECT_EQ(ThrownCode([&] { stream.Read(buffer, 1, false); }), 101u);
  EXPECT_EQ(ThrownCode([&] { stream.Seek(0, kSeekBegin); }), 101u);
  EXPECT_EQ(ThrownCode([&] { stream.GetSize(); }), 101u);
  EXPECT_EQ(ThrownCode([&] { stream.Flush(); }), 101u);

  stream.Open(kStreamRead);
  // Opening an open stream is refused; it must be closed before its mode can change.
  EXPECT_EQ(ThrownCode([&] { stream.Open(kStreamRead); }), 101u);
  EXPECT_EQ(ThrownCode([&] { stream.Write("x", 1); }), 101u);
  EXPECT_EQ(ThrownCode([&] { stream.Flush(); }), 101u);
  // A null buffer with a nonzero count is refused with the same code as a wrong mode.
  EXPECT_EQ(ThrownCode([&] { stream.Read(nullptr, 1, false); }), 101u);
  stream.Close();

  stream.Open(kStreamWrite);
  EXPECT_EQ(ThrownCode([&] { stream.Read(buffer, 1, false); }), 101u);
  EXPECT_EQ(ThrownCode([&] { stream.Write(nullptr, 1); }), 101u);
  stream.Flush();
  stream.Close();
}

TEST(FileStream, ShortExactReadGives202AndPlainReadsStopAtTheEnd)
{
  TempFolder dir;
  WriteFile(dir.File("six"), "123456");
  FileStream stream(dir.File("six").c_str());
  char buffer[10];
  stream.Open(kStreamRead);
  // An exact read asks for all or nothing: 10 bytes wanted and 6 present gives 202. The same
  // request without the flag returns 6.
  EXPECT_EQ(ThrownCode([&] { stream.Read(buffer, 10, true); }), 202u);
  stream.Close();

  // Closing and opening again puts the position back to 0 after the failed read.
  stream.Open(kStreamRead);
  EXPECT_EQ(stream.Read(buffer, 10, false), 6u);
  EXPECT_EQ(std::string(buffer, 6), "123456");
  EXPECT_EQ(stream.Read(buffer, 10, false), 0u);
  // At the end ReadByte returns 0, which looks the same as a stored zero byte. Callers that must
  // tell them apart have to compare sizes or use Read.
  EXPECT_EQ(stream.ReadByte(), 0);
  // Two before the end of six bytes is position 4, which holds '5'; the exact read after it takes
  // the last byte.
  stream.Seek(-2, kSeekEnd);
  EXPECT_EQ(stream.ReadByte(), '5');
  EXPECT_EQ(stream.Read(buffer, 1, true), 1u);
}

TEST(FileStream, SeeksFromEachOriginAndRejectsBadOnesWith208)
{
  TempFolder dir;
  WriteFile(dir.File("ten"), "0123456789");
  FileStream stream(dir.File("ten").c_str());
  stream.Open(kStreamRead);
  EXPECT_EQ(stream.GetSize(), 10);
  EXPECT_EQ(stream.Seek(3, kSeekBegin), 3);
  EXPECT_EQ(stream.ReadByte(), '3');
  // ReadByte moved the position from 3 to 4, and 2 more makes 6.
  EXPECT_EQ(stream.Seek(2, kSeekCurrent), 6);
  EXPECT_EQ(stream.Seek(-1, kSeekEnd), 9);
  // 3 is not one of the three origins.
  EXPECT_EQ(ThrownCode([&] { stream.Seek(0, 3); }), 208u);
  EXPECT_EQ(ThrownCode([&] { stream.Seek(-1, kSeekBegin); }), 208u);
  // Eleven back from an end at 10 would be position -1. Positions before the start are refused,
  // while those past the end are allowed.
  EXPECT_EQ(ThrownCode([&] { stream.Seek(-11, kSeekEnd); }), 208u);
  // Positions are 64-bit.
  EXPECT_EQ(stream.Seek(std::int64_t{5} << 32, kSeekBegin), std::int64_t{5} << 32);
}

TEST(FileStream, GapAfterASeekPastTheEndReadsAsZeros)
{
  TempFolder dir;
  std::string path = dir.File("gap");
  {
    FileStream stream(path.c_str());
    stream.Open(kStreamWrite);
    Write(stream, "ab");
    // The position moves past the end without writing. The byte put at 10 makes the size 11, and
    // positions 2 to 9 become the eight zeros expected below.
    EXPECT_EQ(stream.Seek(10, kSeekBegin), 10);
    stream.WriteByte('z');
    EXPECT_EQ(stream.GetSize(), 11);
    stream.Close();
  }
  EXPECT_EQ(ReadFile(path), std::string("ab") + std::string(8, '\0') + "z");
}

TEST(FileStream, WriteReplacesTheFileOnlyOnceFinishedAndLeavesNothingBeside)
{
  TempFolder dir;
  std::string path = dir.File("picture.bmp");
  WriteFile(path, "previous");
  {
    FileStream stream(path.c_str());
    stream.Open(kStreamWrite);
    Write(stream, "new picture");
    EXPECT_EQ(stream.GetSize(), 11);
    EXPECT_EQ(ReadFile(path), "previous"); // written beside, not into it
    // The second entry is the temporary file that takes the new bytes.
    EXPECT_EQ(dir.Entries().size(), 2u);
    // Close completes the temporary file but does not move it into place. The owner can still call
    // Delete to cancel, which is why the old content is read once more before the scope ends.
    stream.Close();
    EXPECT_EQ(ReadFile(path), "previous");
  }
  EXPECT_EQ(ReadFile(path), "new picture");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"picture.bmp"});

  // Reopening the same stream takes the finished write first.
  FileStream stream(path.c_str());
  stream.Open(kStreamWrite);
  Write(stream, "third");
  stream.Close();
  // Opening for reading must first put "third" in place; otherwise the stream would read back "new
  // picture".
  stream.Open(kStreamRead);
  EXPECT_EQ(ReadAll(stream), "third");
  stream.Close();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"picture.bmp"});
}

TEST(FileStream, ReadOnlyFileIsOverwrittenAndStaysReadOnly)
{
  TempFolder dir;
  std::string path = dir.File("locked.jpg");
  WriteFile(path, "old");
  // The replacement puts a new file in the old one's place, so the old file itself need not be
  // writable. Its permissions have to be carried over, or the picture would become writable by
  // being saved.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
  {
    FileStream stream(path.c_str());
    stream.Open(kStreamWrite);
    Write(stream, "new");
    stream.Close();
  }
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_TRUE(IsReadOnlyFile(path.c_str()));
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::group_read);

  // Changing a read-only file in place is refused.
  FileStream inPlace(path.c_str());
  EXPECT_EQ(ThrownCode([&] { inPlace.Open(kStreamReadWrite); }), 200u);
  EXPECT_EQ(dir.Entries().size(), 1u);
}

// Each scenario gets a path and must leave that path as it found it. It runs twice, over an
// existing file and with no file, so both a damaged target and a stray temporary file would be
// noticed.
TEST(FileStream, FailedCancelledOrAbandonedWritesKeepThePreviousFile)
{
  using Scenario = std::function<void(const std::string& path)>;
  struct Case {
    const char* name;
    Scenario run;
  } cases[] = {
      {"destroyed while open",
       [](const std::string& path) {
         FileStream stream(path.c_str());
         stream.Open(kStreamWrite);
         Write(stream, "partial");
       }},
      {"closed then deleted, as a cancelled writer does",
       [](const std::string& path) {
         FileStream stream(path.c_str());
         stream.Open(kStreamWrite);
         Write(stream, "partial");
         stream.Close();
         // Here Delete drops the finished write that has not landed. It must not remove the file
         // under the stream's own name, which still holds the previous picture.
         stream.Delete();
       }},
      {"deleted while open",
       [](const std::string& path) {
         FileStream stream(path.c_str());
         stream.Open(kStreamWrite);
         Write(stream, "partial");
         stream.Delete();
       }},
      {"a write failed",
       [](const std::string& path) {
         FileStream stream(path.c_str());
         stream.Open(kStreamWrite);
         std::string big(64 * 1024, 'x');
         {
           // The limit of 1000 bytes is far below the 65536 written, so the write fails partway.
           // It is lifted before Close, so Close could succeed; the stream has to remember the
           // earlier failure and discard the partial content.
           FileSizeLimit limit(1000);
           EXPECT_EQ(ThrownCode([&] { Write(stream, big); }), 203u);
         }
         stream.Close(); // the writer's ordinary clean-up
       }},
      {"read-write session abandoned",
       [](const std::string& path) {
         FileStream stream(path.c_str());
         stream.Open(kStreamReadWrite);
         // Changes in read-write mode also need a Close before they count; destruction without one
         // drops them.
         Write(stream, "XX");
       }},
      {"closed, then an exception left the owner",
       [](const std::string& path) {
         try {
           auto stream = std::make_unique<FileStream>(path.c_str());
           stream->Open(kStreamWrite);
           Write(*stream, "complete but unwanted");
           stream->Close();
           // The write is complete and closed, so the exception in flight while the stream is
           // destroyed is the sole sign that it is unwanted.
           throw CBException(551);
         } catch (const CBException&) {
         }
       }},
      {"closed by a guard while an exception passed",
       [](const std::string& path) {
         FileStream stream(path.c_str());
         try {
           // The guard calls Close while the exception passes, but the stream itself is destroyed
           // later, after the catch, when no exception is in flight. Close must therefore notice
           // the exception itself, or the partial content would replace the picture.
           struct Closer {
             ImageStream& s;
             ~Closer() { s.Close(); }
           } closer{stream};
           stream.Open(kStreamWrite);
           Write(stream, "partial");
           throw CBException(100);
         } catch (const CBException&) {
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    std::string path = dir.File("keep.png");
    WriteFile(path, "previous picture");
    c.run(path);
    EXPECT_EQ(ReadFile(path), "previous picture");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.png"});

    // Without a previous file, nothing is left behind at all.
    fs::remove(path);
    c.run(path);
    EXPECT_TRUE(dir.Entries().empty());
  }
}

TEST(FileStream, ReadWriteModeStartsFromTheFileAndCreatesAMissingOne)
{
  TempFolder dir;
  std::string path = dir.File("rw");
  WriteFile(path, "0123456789");
  {
    FileStream stream(path.c_str());
    stream.Open(kStreamReadWrite);
    char head[3];
    // Reading three bytes leaves the position at 3, shared by reads and writes, so "ab" overwrites
    // positions 3 and 4 and the size stays 10.
    EXPECT_EQ(stream.Read(head, 3, true), 3u);
    EXPECT_EQ(std::string(head, 3), "012");
    Write(stream, "ab");
    EXPECT_EQ(stream.Seek(0, kSeekEnd), 10);
    stream.Close();
  }
  EXPECT_EQ(ReadFile(path), "012ab56789");

  std::string fresh = dir.File("fresh");
  {
    FileStream stream(fresh.c_str());
    stream.Open(kStreamReadWrite);
    EXPECT_EQ(stream.GetSize(), 0);
    Write(stream, "made");
    stream.Close();
  }
  EXPECT_EQ(ReadFile(fresh), "made");
}

TEST(FileStream, DeleteRemovesTheFileOr204)
{
  TempFolder dir;
  std::string path = dir.File("gone");
  WriteFile(path, "x");
  FileStream stream(path.c_str());
  stream.Open(kStreamRead);
  stream.Delete(); // closes first
  EXPECT_FALSE(fs::exists(path));
  // The file is already gone, so there is nothing to remove and the second call gives 204.
  EXPECT_EQ(ThrownCode([&] { stream.Delete(); }), 204u);
  FileStream unnamed;
  EXPECT_EQ(ThrownCode([&] { unnamed.Delete(); }), 101u);
}

TEST(FileStream, AReplacementThatCannotLandIsReportedWith203)
{
  TempFolder dir;
  std::string path = dir.File("target");
  FileStream stream(path.c_str());
  stream.Open(kStreamWrite);
  Write(stream, "data");
  // The content is finished but still waits beside the target; the name is taken before it can
  // land.
  stream.Close();
  // Something else took the name meanwhile.
  fs::create_directory(path);
  // A file inside keeps the folder from being replaced.
  WriteFile(dir.File("target/inside"), "y");
  // The waiting write is settled before the new open begins, so the caller gets the write error
  // 203 and not the 201 that reading a folder would give.
  EXPECT_EQ(ThrownCode([&] { stream.Open(kStreamRead); }), 203u);
  // The content that could not land is removed, not left beside the folder.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"target"});
}

// ---------------------------------------------------------------------------
// MemoryStream

TEST(MemoryStream, ReadsBackWhatWasWrittenAcrossCloseAndOpen)
{
  MemoryStream stream;
  stream.Open(kStreamRead);
  char buffer[150];
  // Reading a stream that holds nothing throws even for a plain read. Once there is content, a
  // plain read at the end returns 0 instead.
  EXPECT_EQ(ThrownCode([&] { stream.Read(buffer, 1, false); }), 202u); // nothing written yet
  stream.Close();

  stream.Open(kStreamWrite);
  std::string hundred(100, 'q');
  Write(stream, hundred);
  stream.Close();
  stream.Open(kStreamRead);
  EXPECT_EQ(stream.GetSize(), 100);
  EXPECT_EQ(stream.Read(buffer, 150, false), 100u);
  EXPECT_EQ(stream.Read(buffer, 150, false), 0u);
  EXPECT_EQ(stream.ReadByte(), 0);
  stream.Seek(90, kSeekBegin);
  // From position 90 of 100 there are 10 bytes left, one fewer than asked.
  EXPECT_EQ(ThrownCode([&] { stream.Read(buffer, 11, true); }), 202u);
  stream.Close();

  // Writing again starts at 0 and keeps the rest.
  stream.Open(kStreamReadWrite);
  // Opening for writing does not truncate: one byte is replaced and the size stays 100.
  stream.WriteByte('A');
  EXPECT_EQ(stream.GetSize(), 100);
  stream.Seek(0, kSeekBegin);
  EXPECT_EQ(stream.ReadByte(), 'A');
  EXPECT_EQ(stream.ReadByte(), 'q');
  EXPECT_EQ(stream.GetName(), "");
}

TEST(MemoryStream, SeekTargets)
{
  // Giving a mode to the constructor opens the stream at once.
  MemoryStream stream(kStreamReadWrite);
  Write(stream, std::string(100, 'z'));
  EXPECT_EQ(stream.Seek(0, kSeekEnd), 100);
  EXPECT_EQ(stream.Seek(-100, kSeekEnd), 0);
  // A target past the end is refused when counted from the end, though the same place may be
  // reached from the beginning, as the seek to 500 shows.
  EXPECT_EQ(ThrownCode([&] { stream.Seek(1, kSeekEnd); }), 208u);
  EXPECT_EQ(ThrownCode([&] { stream.Seek(-101, kSeekEnd); }), 208u);
  EXPECT_EQ(ThrownCode([&] { stream.Seek(-1, kSeekBegin); }), 208u);
  EXPECT_EQ(stream.Seek(10, kSeekBegin), 10);
  EXPECT_EQ(ThrownCode([&] { stream.Seek(-11, kSeekCurrent); }), 208u);
  EXPECT_EQ(ThrownCode([&] { stream.Seek(0, 3); }), 208u);
  EXPECT_EQ(stream.Seek(5, kSeekCurrent), 15); // a failed seek left the position alone
  // Seeking past the end does not grow the content: the size stays 100 and a plain read there
  // returns 0.
  EXPECT_EQ(stream.Seek(500, kSeekBegin), 500);
  EXPECT_EQ(stream.GetSize(), 100);
  char buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4, false), 0u);
}

TEST(MemoryStream, WrongStateGives110)
{
  MemoryStream stream;
  char buffer[1];
  EXPECT_EQ(ThrownCode([&] { stream.GetSize(); }), 110u);
  EXPECT_EQ(ThrownCode([&] { stream.Seek(0, kSeekBegin); }), 110u);
  EXPECT_EQ(ThrownCode([&] { stream.Read(buffer, 1, false); }), 110u);
  EXPECT_EQ(ThrownCode([&] { stream.Write("x", 1); }), 110u);

  // An open stream refuses another Open, even in the same mode. Unlike the file stream's 101,
  // wrong-state calls here give 110.
  MemoryStream writing(kStreamWrite);
  EXPECT_EQ(ThrownCode([&] { writing.Open(kStreamWrite); }), 110u);
  EXPECT_EQ(ThrownCode([&] { writing.Read(buffer, 1, false); }), 110u);
  writing.WriteByte(1);
  writing.Close();
  writing.Open(kStreamRead);
  EXPECT_EQ(ThrownCode([&] { writing.Open(kStreamRead); }), 110u);
  EXPECT_EQ(ThrownCode([&] { writing.Write("x", 1); }), 110u);
  EXPECT_EQ(writing.ReadByte(), 1);
}

TEST(MemoryStream, GapAfterASeekPastTheEndReadsAsZeros)
{
  MemoryStream stream(kStreamReadWrite);
  Write(stream, "head");
  stream.Seek(300, kSeekBegin);
  // The four bytes start at 300, so the size becomes 304 and the gap from 4 to 299 is 296 zeros.
  Write(stream, "tail");
  EXPECT_EQ(stream.GetSize(), 304);
  EXPECT_EQ(ReadAll(stream), "head" + std::string(296, '\0') + "tail");
}

TEST(MemoryStream, HugeSizesGive102WithoutAllocating)
{
  MemoryStream stream(kStreamReadWrite);
  EXPECT_EQ(ThrownCode([&] { stream.Seek(std::int64_t{1} << 40, kSeekBegin); }), 102u);
  // The position is still 0 here. The target is therefore INT64_MAX, above the size limit and
  // refused with 102, while INT64_MIN lands before the start and gives 208.
  EXPECT_EQ(ThrownCode([&] { stream.Seek(INT64_MAX, kSeekCurrent); }), 102u);
  EXPECT_EQ(ThrownCode([&] { stream.Seek(INT64_MIN, kSeekCurrent); }), 208u);
  EXPECT_EQ(stream.Seek(MemoryStream::kMaxSize, kSeekBegin), static_cast<std::int64_t>(MemoryStream::kMaxSize));
  // The limit itself is a valid position, but one byte written there would end beyond it.
  EXPECT_EQ(ThrownCode([&] { stream.WriteByte(0); }), 102u);
  stream.Seek(0, kSeekBegin);
  // The count is refused before the source is read, since the literal holds far fewer bytes.
  EXPECT_EQ(ThrownCode([&] { stream.Write("x", SIZE_MAX); }), 102u);
  EXPECT_EQ(stream.GetSize(), 0);

  // The block that cannot grow leaves the stream as it was.
  Write(stream, "kept");
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(ThrownCode([&] { Write(stream, "more"); }), 102u);
  // True tells that the injected failure was really used, so the 102 came from the failed growth.
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  EXPECT_EQ(ReadAll(stream), "kept");
}

TEST(MemoryStream, DeleteDropsTheContent)
{
  MemoryStream stream(kStreamWrite);
  Write(stream, "something");
  stream.Delete();
  EXPECT_EQ(ThrownCode([&] { stream.GetSize(); }), 110u); // closed
  // The emptied stream can be opened again and behaves like a new one, down to the 202 on a read.
  stream.Open(kStreamRead);
  EXPECT_EQ(stream.GetSize(), 0);
  char buffer[1];
  EXPECT_EQ(ThrownCode([&] { stream.Read(buffer, 1, false); }), 202u);
}
