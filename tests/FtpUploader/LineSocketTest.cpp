/*
 * Runs a LineSocket against scripted peers over loopback and checks what its line and buffered
 * reads return or throw. A script pairs the pieces a peer thread sends with the reads the test
 * thread makes, and gets a fresh connection of its own. The steps of one script share that
 * connection, so what one read leaves behind is what the next one meets. The two threads meet at
 * the reader's handle, which the peer polls to pace its sends, and at a stop flag.
 */
#include "FtpUploader/LineSocket.h"
#include "tests/FtpUploader/LoopbackListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/ioctl.h>

using net::BlockingSocket;
using net::CBlockingSocketException;
using net::LineSocket;

namespace {

// A LineSocket connected over loopback to a peer thread that sends pieces.
class LineConnection {
public:
  LineConnection()
  {
    reader.Create();
    // Connecting before accepting works on one thread, because the kernel completes the handshake
    // for a socket that is already listening.
    reader.Connect(listener_.address, 1000);
    EXPECT_TRUE(listener_.socket.Accept(writer_, nullptr, 1));
  }
  ~LineConnection()
  {
    // Must come before the join: the peer may be waiting for bytes that nobody will read any more.
    // The sockets are released only after it, since the thread uses both.
    stopping_ = true;
    if (peer_.joinable())
      peer_.join();
    reader.Cleanup();
    writer_.Cleanup();
  }

  // Sends each piece only once the reader has taken everything sent before
  // it, so every piece arrives in a receive of its own; then closes the
  // connection when asked to, or leaves it open and quiet.
  void Play(std::vector<std::string> pieces, bool closeAtEnd)
  {
    // The thread owns its pieces but borrows this object, which the destructor's join keeps alive.
    // Call this once per connection: assigning over a thread still joinable ends the program.
    peer_ = std::thread([this, pieces = std::move(pieces), closeAtEnd] {
      try {
        for (const std::string& piece : pieces) {
          while (Unread() > 0) {
            // The reader has stopped reading (it threw on a line too long).
            if (stopping_)
              return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          writer_.Write(piece.data(), static_cast<int>(piece.size()), 5);
        }
        // Bytes already sent are still delivered before the end of the stream, so this need not
        // wait for the last piece to be read.
        if (closeAtEnd)
          writer_.Close();
      } catch (const CBlockingSocketException& e) {
        // Reported here because an exception that leaves a thread's function terminates the whole
        // test program.
        ADD_FAILURE() << "peer: " << e.GetErrorMessage();
      }
    });
  }

  LineSocket reader;

private:
  // Counts what waits in the kernel, not what LineSocket has already moved to its own buffer. A
  // failed query counts as nothing waiting, so the peer goes on instead of polling for ever.
  int Unread() const
  {
    int count = 0;
    return ::ioctl(reader.GetHandle(), FIONREAD, &count) == 0 ? count : 0;
  }

  ftp_test::LoopbackListener listener_;
  BlockingSocket writer_;
  std::atomic<bool> stopping_ = false;
  std::thread peer_;
};

// One read of a script: a line into a destination of `size` bytes, or `size`
// buffered bytes, with the text it must give or the exception it must throw.
struct Step {
  enum Kind { kLine, kBuffered } kind;
  int size;
  std::string expected;
  // Null means that the read must return normally; otherwise the message must match exactly.
  const char* error = nullptr;
};

std::string Run(LineSocket& socket, const Step& step, int timeoutSeconds)
{
  // Exactly the size asked for, so that a write past it is caught.
  auto destination = std::make_unique<char[]>(static_cast<std::size_t>(step.size));
  if (step.kind == Step::kLine) {
    const int length = socket.ReadLine(destination.get(), step.size, timeoutSeconds);
    // A destination of no bytes has no room even for the terminator, so only the length can be
    // checked.
    if (step.size > 0) {
      EXPECT_LT(length, step.size);
      EXPECT_EQ(destination[static_cast<std::size_t>(length)], '\0');
    } else {
      EXPECT_EQ(length, 0);
    }
    return std::string(destination.get(), static_cast<std::size_t>(length));
  }
  // May be less than asked for when the peer closes: 10 bytes wanted after "ab" and "cd" give 4,
  // and the next read gives 0.
  const int count = socket.ReadBuffered(destination.get(), step.size, timeoutSeconds);
  EXPECT_LE(count, step.size);
  return std::string(destination.get(), static_cast<std::size_t>(count));
}

// The flag decides what a read past the last piece meets: the end of the stream, or silence until
// the time-out.
struct Script {
  const char* name;
  std::vector<std::string> pieces;
  bool closeAtEnd;
  std::vector<Step> steps;
};

void Play(const Script& script, int timeoutSeconds)
{
  SCOPED_TRACE(script.name);
  LineConnection connection;
  connection.Play(script.pieces, script.closeAtEnd);
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& step = script.steps[i];
    // Caught per step, so the steps after an expected exception still run and can check what the
    // reader kept.
    try {
      EXPECT_EQ(Run(connection.reader, step, timeoutSeconds), step.expected);
      EXPECT_EQ(step.error, nullptr) << "no exception";
    } catch (const CBlockingSocketException& e) {
      EXPECT_EQ(e.GetMessage(), step.error ? step.error : "(none)");
    }
  }
}

// One short of the buffer: a newline fills it exactly, and any other byte fills it with no line
// end in it.
const std::string kLong(LineSocket::kBufferSize - 1, 'x');

} // namespace

TEST(LineSocketTest, ReadsLinesWhateverTheSendsLookLike)
{
  // A cut line is consumed whole: "abcdefgh\n" into 5 bytes gives "abcd" and a terminator, and
  // "efgh\n" is gone before the next read.
  const Script scripts[] = {
      {"a line split over three sends", {"USER an", "na\r", "\n"}, false, {{Step::kLine, 64, "USER anna\r\n"}}},
      {"several lines in one send",
       {"a\nbb\r\nccc\n"},
       false,
       {{Step::kLine, 64, "a\n"}, {Step::kLine, 64, "bb\r\n"}, {Step::kLine, 64, "ccc\n"}}},
      {"lines and their ends spread over sends",
       {"one\r\ntw", "o\nthr", "ee\n"},
       false,
       {{Step::kLine, 64, "one\r\n"}, {Step::kLine, 64, "two\n"}, {Step::kLine, 64, "three\n"}}},
      {"a carriage return alone ends no line", {"one\rtwo\n"}, false, {{Step::kLine, 64, "one\rtwo\n"}}},
      {"an empty line",
       {"\n\r\nx\n"},
       false,
       {{Step::kLine, 8, "\n"}, {Step::kLine, 8, "\r\n"}, {Step::kLine, 8, "x\n"}}},
      {"a long line is cut to the destination, the next kept",
       {"abcdefgh\nnext\n"},
       false,
       {{Step::kLine, 5, "abcd"}, {Step::kLine, 64, "next\n"}}},
      {"destinations of one and of no byte",
       {"first\nsecond\nthird\n"},
       false,
       {{Step::kLine, 1, ""}, {Step::kLine, 0, ""}, {Step::kLine, 64, "third\n"}}},
      {"a line that fills the buffer exactly",
       {kLong.substr(0, 500), kLong.substr(500) + "\n"},
       false,
       {{Step::kLine, 2000, kLong + "\n"}}},
      {"the peer closes mid-line",
       {"complete\npart"},
       true,
       {{Step::kLine, 64, "complete\n"}, {Step::kLine, 64, "", "ReadHeaderLine"}}},
      {"the peer closes after the last line",
       {"last\n"},
       true,
       {{Step::kLine, 64, "last\n"}, {Step::kLine, 64, "", "ReadHeaderLine"}}},
      {"a line longer than the buffer, more following",
       {std::string(700, 'y'), std::string(700, 'y'), std::string(700, 'y') + "\nafter\n"},
       false,
       {{Step::kLine, 4000, "", "ReadHeaderLine"},
        // What was received of it is not thrown away.
        {Step::kBuffered, LineSocket::kBufferSize, std::string(LineSocket::kBufferSize, 'y')}}},
      // The peer sends nothing more, so a reader that waited for room or
      // bytes would wait out the whole time-out and report that instead.
      {"a line that fills the buffer without its newline, then quiet",
       {kLong + "z"},
       false,
       {{Step::kLine, 4000, "", "ReadHeaderLine"}}},
  };
  for (const Script& script : scripts)
    Play(script, 5);
}

TEST(LineSocketTest, BufferedReadsTakeTheLeftoverFirst)
{
  // In the first script 9 bytes are made of the 5 left over from the header's receive, then 2 and
  // 2 from later sends.
  const Script scripts[] = {
      {"a header, then a body over several sends",
       {"HEAD\nbody1", "23", "45"},
       false,
       {{Step::kLine, 64, "HEAD\n"}, {Step::kBuffered, 9, "body12345"}}},
      {"less asked for than is buffered",
       {"H\nabcdef\n"},
       false,
       {{Step::kLine, 64, "H\n"}, {Step::kBuffered, 2, "ab"}, {Step::kBuffered, 3, "cde"}, {Step::kLine, 8, "f\n"}}},
      {"nothing asked for",
       {"H\nab"},
       false,
       {{Step::kLine, 64, "H\n"}, {Step::kBuffered, 0, ""}, {Step::kBuffered, 2, "ab"}}},
      {"a body larger than the buffer",
       {"H\n" + std::string(700, 'a'), std::string(700, 'b'), std::string(700, 'c') + "tail"},
       false,
       {{Step::kLine, 64, "H\n"},
        {Step::kBuffered, 2100, std::string(700, 'a') + std::string(700, 'b') + std::string(700, 'c')},
        {Step::kBuffered, 4, "tail"}}},
      {"the peer closes before the size is reached",
       {"H\nab", "cd"},
       true,
       {{Step::kLine, 64, "H\n"}, {Step::kBuffered, 10, "abcd"}, {Step::kBuffered, 10, ""}}},
      {"no line first", {"raw bytes"}, false, {{Step::kBuffered, 9, "raw bytes"}}},
  };
  for (const Script& script : scripts)
    Play(script, 5);
}

TEST(LineSocketTest, QuietPeerEndsInTheTimeOut)
{
  // The second script also shows that a time-out loses nothing: "half" can still be read
  // afterwards.
  const Script scripts[] = {
      {"no line at all", {}, false, {{Step::kLine, 64, "", "Receive timeout"}}},
      {"half a line", {"half"}, false, {{Step::kLine, 64, "", "Receive timeout"}, {Step::kBuffered, 4, "half"}}},
      {"a body that stops short",
       {"H\nab"},
       false,
       {{Step::kLine, 64, "H\n"}, {Step::kBuffered, 4, "", "Receive timeout"}}},
  };
  // One second, because each of these scripts waits its time-out in full.
  for (const Script& script : scripts)
    Play(script, 1);
}
