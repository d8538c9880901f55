/*
 * Runs an FTPClient over loopback against a server that plays back prepared replies, then checks
 * what the client returned, what the observer was told and which commands arrived. The script
 * holds the greeting first and then one reply per command, so its order must match the order of
 * the calls. Connect leaves the greeting unread; a test has to read it first, or its first command
 * would be paired with the greeting instead of its own reply. The last tests need no connection
 * and check PORT texts, passive replies and the line splitting of the memory sink.
 */
#include "FtpUploader/FTPClient.h"

#include <gtest/gtest.h>

#include "tests/FtpUploader/FtpTestServers.h"
#include "tests/FtpUploader/RecordingObserver.h"

using namespace ftp;
using ftp_test::RecordingObserver;
using ftp_test::ScriptedServer;

namespace {

using Replies = std::vector<ScriptedServer::Reply>;

// A client with a 1-second time-out, connected to the scripted server.
std::unique_ptr<FTPClient> Connect(ScriptedServer& server, RecordingObserver& observer)
{
  auto client = std::make_unique<FTPClient>(net::CreateBlockingSocket(), 1, 2048, 0);
  // Passed by address and attached before the connection opens. Tests declare server and observer
  // ahead of the client, so the client, destroyed first, can still reach both while it closes.
  client->AttachObserver(&observer);
  // The ASSERT macros of gtest need a function that returns void, so a failed connection is
  // recorded here and the test carries on.
  EXPECT_TRUE(client->OpenControlChannel("127.0.0.1", server.Port()));
  return client;
}

} // namespace

TEST(FTPClientTest, MultiLineRepliesInOneReadOrInPieces)
{
  // The line breaks inside the reply are kept, the one that ends it is cut off.
  const std::string joined = "220-Welcome\r\n220-more\r\n220 ready";
  // The same bytes cut in three ways. The last one splits the code itself (22, then 0) and parts
  // CR from LF, so the client has to collect bytes until a line is complete.
  const ScriptedServer::Reply ways[] = {
      {"220-Welcome\r\n220-more\r\n220 ready\r\n"},
      {"220-Welcome\r\n", "220-more\r\n", "220 ready\r\n"},
      {"22", "0-Welcome\r", "\n220-more\r\n22", "0 ready\r\n"},
  };
  for (const auto& pieces : ways) {
    ScriptedServer server(pieces, {});
    RecordingObserver observer;
    auto client = Connect(server, observer);
    FtpReply reply;
    ASSERT_TRUE(client->ReadReply(reply));
    EXPECT_EQ(reply.Code(), "220");
    EXPECT_EQ(reply.Value(), joined);
  }
}

TEST(FTPClientTest, OnlyTheSameCodeAndABlankEndAMultiLineReply)
{
  // The reply opened by 211- runs past a line with another code and past one with 211 and a
  // hyphen; 211 followed by a blank ends it.
  ScriptedServer server({"211-Features\r\n", "150 not the end\r\n211-still not\r\n211 End\r\n"},
                        {{"220\r\n"}, {"\r\n", "999x\r\n"}});
  RecordingObserver observer;
  auto client = Connect(server, observer);
  FtpReply reply;
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ(reply.Value(), "211-Features\r\n150 not the end\r\n211-still not\r\n211 End");
  // A three-character line is a whole reply.
  ASSERT_TRUE(client->SendCommandAndReadReply("NOOP", reply));
  EXPECT_EQ(reply.Value(), "220");
  // An empty line and a line without a valid code are read, shown, and refused.
  EXPECT_FALSE(client->SendCommandAndReadReply("NOOP", reply));
  EXPECT_EQ(reply.Value(), "");
  // The second NOOP was answered with two lines and used up just the empty one. This call takes
  // the line left over, without sending a command.
  EXPECT_FALSE(client->ReadReply(reply));
  EXPECT_EQ(reply.Value(), "999x");
  EXPECT_EQ(observer.replies.back(), "999x");
}

TEST(FTPClientTest, NulBytesStayInTheLine)
{
  // The length is given because a string built from the bare literal would stop at the NUL: nine
  // bytes with CR LF, seven without.
  ScriptedServer server({std::string("220 a\0b\r\n", 9)}, {});
  RecordingObserver observer;
  auto client = Connect(server, observer);
  FtpReply reply;
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ(reply.Value(), std::string("220 a\0b", 7));
}

TEST(FTPClientTest, OverlongLineIsAFailureNotGrowth)
{
  // Longer than the limit and without any line end, so a client that waited for CR LF would go on
  // storing input. It has to give up, drop the connection and report an error.
  std::string flood(FTPClient::kMaxLineLength + 4096, 'x');
  ScriptedServer server({"220-" + flood}, {});
  RecordingObserver observer;
  auto client = Connect(server, observer);
  FtpReply reply;
  EXPECT_FALSE(client->ReadReply(reply));
  EXPECT_FALSE(client->IsConnected());
  ASSERT_FALSE(observer.errors.empty());
}

TEST(FTPClientTest, SilentServerEndsInTheTimeOut)
{
  ScriptedServer server({}, {});
  RecordingObserver observer;
  auto client = Connect(server, observer);
  FtpReply reply;
  EXPECT_FALSE(client->ReadReply(reply));
  EXPECT_FALSE(client->IsConnected());
  // A single report: the time-out closes the connection without a second error.
  ASSERT_EQ(observer.errors.size(), 1u);
  EXPECT_EQ(observer.errors[0], "Receive timeout error 0x0000274c");
}

TEST(FTPClientTest, SizeComesOnlyFromAPositiveReply)
{
  ScriptedServer server({"220 hi\r\n"},
                        {{"213 123456789012\r\n"}, {"550 1.txt: not found\r\n"}, {"550 1.txt: not found\r\n"}});
  RecordingObserver observer;
  auto client = Connect(server, observer);
  FtpReply greeting;
  ASSERT_TRUE(client->ReadReply(greeting));
  // A start value that no reply here contains, so an untouched size can be told from one that was
  // written. The first answer, 123456789012, also needs more than 32 bits.
  std::int64_t size = -7;
  EXPECT_EQ(client->FileSize("big", size), 0);
  EXPECT_EQ(size, 123456789012);
  size = -7;
  EXPECT_EQ(client->FileSize("1.txt", size), 1);
  EXPECT_EQ(size, -7);
  // With the switch on, the same 550 that returned 1 above is thrown with code 3 and carries the
  // reply. The size must stay untouched on this path too.
  ThrowSwitch on(true);
  try {
    client->FileSize("1.txt", size);
    ADD_FAILURE() << "no exception";
  } catch (const CFtpException& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_EQ(e.Reply().Code(), "550");
  }
  EXPECT_EQ(size, -7);
}

// A positive reply without a number is no answer: the size stays as it was
// and the result says so, as for a refusal, instead of a size of 0.
TEST(FTPClientTest, ASizeReplyWithoutANumberIsNoAnswer)
{
  // Digits followed by other text (12x) do not count as a number, and neither does a number on a
  // later line of a multi-line reply, as in the third entry.
  const std::vector<std::string> replies = {"213\r\n", "213 unknown\r\n", "213-Size of file\r\n213 2000\r\n",
                                            "213 12x\r\n", "213-\r\n213 End\r\n"};
  std::vector<ScriptedServer::Reply> script;
  for (const std::string& reply : replies)
    script.push_back({reply});
  // One usable reply at the end shows that the refused ones left the client in step with the
  // server.
  script.push_back({"213 2000\r\n"});
  ScriptedServer server({"220 hi\r\n"}, script);
  RecordingObserver observer;
  auto client = Connect(server, observer);
  FtpReply greeting;
  ASSERT_TRUE(client->ReadReply(greeting));
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    std::int64_t size = -7;
    EXPECT_EQ(client->FileSize("a.jpg", size), -1);
    EXPECT_EQ(size, -7);
  }
  std::int64_t size = -7;
  EXPECT_EQ(client->FileSize("a.jpg", size), 0);
  EXPECT_EQ(size, 2000);
}

TEST(FTPClientTest, CommandsAndTheirResults)
{
  // Nine replies for eight calls, because Rename uses two: 350 for RNFR, then 250 for RNTO. The
  // results are 0 for the expected kind of reply, 1 for the refusal with 550 and -1 for a reply
  // that does not fit, such as 331 to NOOP.
  ScriptedServer server({"220 hi\r\n"}, {{"200 Type set\r\n"},
                                         {"226 Abort ok\r\n"},
                                         {"350 Ready\r\n"},
                                         {"350 Ready\r\n"},
                                         {"250 Renamed\r\n"},
                                         {"550 No\r\n"},
                                         {"213 20010827235959.5\r\n"},
                                         {"257 \"/\"\r\n"},
                                         {"331 what\r\n"}});
  RecordingObserver observer;
  auto client = Connect(server, observer);
  FtpReply greeting;
  ASSERT_TRUE(client->ReadReply(greeting));
  EXPECT_EQ(client->RepresentationType(FtpRepresentation(FtpRepresentation::ASCII)), 0);
  EXPECT_EQ(client->Abort(), 0);
  EXPECT_EQ(client->Restart(1000), 0);
  EXPECT_EQ(client->Rename("a", "b"), 0);
  EXPECT_EQ(client->Delete("gone"), 1);
  std::tm time{};
  EXPECT_EQ(client->FileModificationTime("a", time), 0);
  // Year and month are the numbers as sent, 2001 and 8, not the years since 1900 and the month
  // counted from 0 that std::tm holds by convention. The fraction .5 after the seconds is ignored.
  EXPECT_EQ(time.tm_year, 2001);
  EXPECT_EQ(time.tm_mon, 8);
  EXPECT_EQ(time.tm_mday, 27);
  EXPECT_EQ(time.tm_hour, 23);
  EXPECT_EQ(time.tm_sec, 59);
  EXPECT_EQ(client->PrintWorkingDirectory(), 0);
  EXPECT_EQ(client->Noop(), -1);
  // Out-of-range values are refused without sending.
  EXPECT_EQ(client->RepresentationType(FtpRepresentation(7)), -1);
  EXPECT_EQ(client->FileStructure(static_cast<FtpStructure>(3)), -1);
  // Destroying the client sends QUIT, so this must come before the list is compared. The two
  // refused calls left no TYPE or STRU in it.
  client.reset();
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"TYPE A N", "ABOR", "REST 1000", "RNFR a", "RNTO b",
                                                         "DELE gone", "MDTM a", "PWD", "NOOP", "QUIT"}));
}

TEST(FTPClientTest, PasswordsAreMaskedAndLineBreaksRefused)
{
  ScriptedServer server({"220 hi\r\n"}, {{"230 ok\r\n"}});
  RecordingObserver observer;
  auto client = Connect(server, observer);
  FtpReply reply;
  ASSERT_TRUE(client->ReadReply(reply));
  // A line break in an argument would let the server see a second command, here DELE b. Such text
  // is refused before it is sent, and the connection stays open.
  EXPECT_FALSE(client->SendCommand("CWD a\r\nDELE b"));
  EXPECT_FALSE(client->SendCommand(std::string("CWD a\0b", 7)));
  EXPECT_TRUE(client->IsConnected());
  ASSERT_TRUE(client->SendCommandAndReadReply("PASS secret", reply));
  // The observer gets the masked text while the server below gets the real password. The refused
  // commands are not reported at all.
  EXPECT_EQ(observer.commands, (std::vector<std::string>{"PASS ******"}));
  client.reset();
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"PASS secret", "QUIT"}));
}

TEST(FTPClientTest, PortText)
{
  // The port goes out as high byte, then low byte: 258 = 1 * 256 + 2.
  EXPECT_EQ(PortCommandText("192.168.1.5", 258), "PORT 192,168,1,5,1,2");
  EXPECT_EQ(PortCommandText("127.0.0.1", 65535), "PORT 127,0,0,1,255,255");
}

TEST(FTPClientTest, PassiveReplyTexts)
{
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t address;
    std::uint16_t port;
  };
  // The first number becomes the highest byte of the address, so 192 ends up as 0xC0. The refused
  // texts cover a number above 255, a missing bracket on either side, an empty field, a blank
  // between numbers and a number too large for an integer.
  const Case cases[] = {
      {"227 Entering Passive Mode (192,168,1,5,1,2).", true, 0xC0A80105, 258},
      {"227 =(127,0,0,1,255,255)", true, 0x7F000001, 65535},
      {"227 (192,168,1,256,1,2)", false, 0, 0},
      {"227 (192,168,1,5,1,2", false, 0, 0},
      {"227 192,168,1,5,1,2)", false, 0, 0},
      {"227 (192,168,,5,1,2)", false, 0, 0},
      {"227 (192, 168,1,5,1,2)", false, 0, 0},
      {"227 (99999999999999999999,1,1,1,1,1)", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    EXPECT_EQ(ParsePassiveReply(c.text, address, port), c.ok) << c.text;
    // Both outputs start at 0, so this also checks that a refused text leaves no partial address
    // or port behind.
    EXPECT_EQ(address, c.address) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST(FTPClientTest, MemorySinkGivesOnlySeparatedLines)
{
  FtpMemorySink sink;
  sink.WriteBlock("a\r\nb\r", 5);
  // Completes the CR LF that the first block began. The c after it has no line end, so NextLine
  // gives a and b and then returns false.
  sink.WriteBlock("\nc", 2);
  sink.StartReading();
  std::string line;
  ASSERT_TRUE(sink.NextLine(line));
  EXPECT_EQ(line, "a");
  ASSERT_TRUE(sink.NextLine(line));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(sink.NextLine(line));
}
