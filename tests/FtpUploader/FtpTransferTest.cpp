/*
 * Runs uploads, downloads, listings and an abort through a real client, then judges them by the
 * files on both sides and by the commands the server logged. The fixture gives each test fresh
 * folders, a server process rooted in one of them and a client that is already logged on, with an
 * observer recording its errors and replies. The last test does without the fixture: it needs a
 * server that promises a data connection and never opens it, so it plays one from a script.
 */
#include "FtpUploader/FTPClient.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/FtpUploader/FtpTestServers.h"
#include "tests/FtpUploader/RecordingObserver.h"

using namespace ftp;
using ftp_test::Pattern;
using ftp_test::PyFtpServer;
using ftp_test::ReadFile;
using ftp_test::RecordingObserver;
using ftp_test::ScriptedServer;
using ftp_test::WriteFile;

namespace {

// A pyftpdlib server with one user rooted in `remote`, and a logged-on client.
class TransferTest : public ::testing::Test {
protected:
  TransferTest()
      : remote_("ftp-remote"), local_("ftp-local"), server_({{"user", "pw", "elradfmw", remote_.Path().string()}}),
        client_(net::CreateBlockingSocket(), 5, 2048, 0)
  {
  }
  void SetUp() override
  {
    // Attached before the logon, so the observer is there from the first reply on.
    client_.AttachObserver(&observer_);
    ASSERT_TRUE(client_.Login(FtpLogonInfo("127.0.0.1", server_.Port(), "user", "pw", "")));
  }
  // Counts log lines equal to the whole command, argument included. It reads the log as it stands
  // and does not wait for it as CommandsThrough does.
  int Count(const std::string& command)
  {
    auto commands = server_.Commands();
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
  }

  // The order of these members matters: the server takes its user's home from remote_, so that
  // folder must exist first. Destruction runs the other way, so the client goes while its observer
  // and the server are still there.
  test_support::TempFolder remote_;
  test_support::TempFolder local_;
  PyFtpServer server_;
  RecordingObserver observer_;
  FTPClient client_;
};

} // namespace

TEST_F(TransferTest, StoreSendsTypeOnceAndFilesArriveWhole)
{
  // With blocks of 2048 bytes, 100000 bytes make 48 full blocks and a last one of 1696, while the
  // second file ends exactly on a block boundary. The empty file below sends no data at all.
  const std::string first = Pattern(100000, 1), second = Pattern(2048 * 3, 2);
  WriteFile(local_.File("a.bin"), first);
  WriteFile(local_.File("b.bin"), second);
  WriteFile(local_.File("empty"), "");
  EXPECT_TRUE(client_.UploadFile(local_.File("a.bin"), "a.bin"));
  EXPECT_TRUE(client_.UploadFile(local_.File("b.bin"), "b.bin"));
  EXPECT_TRUE(client_.UploadFile(local_.File("empty"), "empty"));
  EXPECT_EQ(ReadFile(remote_.File("a.bin")), first);
  EXPECT_EQ(ReadFile(remote_.File("b.bin")), second);
  // ReadFile returns an empty string for a missing file too, so the empty upload is checked by
  // existence and size instead.
  EXPECT_TRUE(std::filesystem::exists(remote_.File("empty")));
  EXPECT_EQ(std::filesystem::file_size(remote_.File("empty")), 0u);
  // One TYPE for three uploads: the client remembers the type it has set and does not repeat it.
  EXPECT_EQ(Count("TYPE I"), 1);
  EXPECT_EQ(Count("STOR a.bin"), 1);
}

TEST_F(TransferTest, ResumeAppendsTheRestWithoutRest)
{
  const std::string whole = Pattern(5000, 3);
  WriteFile(local_.File("photo.jpg"), whole);
  // The server holds the first 1000 of 5000 bytes, so 4000 are left to send. APPE writes at the
  // end of the copy, which is why no REST is needed; sending the whole file that way would leave
  // 6000 bytes.
  WriteFile(remote_.File("photo.jpg"), whole.substr(0, 1000));
  client_.SetResume(true);
  EXPECT_TRUE(client_.UploadFile(local_.File("photo.jpg"), "photo.jpg"));
  EXPECT_EQ(ReadFile(remote_.File("photo.jpg")), whole);
  EXPECT_EQ(Count("APPE photo.jpg"), 1);
  EXPECT_EQ(Count("REST 1000"), 0);
}

// A copy as long as the file gets nothing more, and the client asks the
// server its size after; a longer one is no start of the file and is left as
// it is, the failure telling both sizes: replacing it is Overwrite's part.
TEST_F(TransferTest, ResumeOfEqualLengthsAppendsNothingAndALongerRemoteIsLeft)
{
  const std::string whole = Pattern(3000, 4);
  WriteFile(local_.File("same"), whole);
  WriteFile(remote_.File("same"), whole);
  WriteFile(local_.File("short"), whole.substr(0, 100));
  WriteFile(remote_.File("short"), whole);
  client_.SetResume(true);
  EXPECT_TRUE(client_.UploadFile(local_.File("same"), "same"));
  EXPECT_EQ(ReadFile(remote_.File("same")), whole);
  EXPECT_EQ(Count("SIZE same"), 2);
  EXPECT_TRUE(observer_.errors.empty());
  EXPECT_FALSE(client_.UploadFile(local_.File("short"), "short"));
  EXPECT_EQ(ReadFile(remote_.File("short")), whole);
  EXPECT_EQ(client_.LastTransferFailure().step, FTPClient::TransferFailure::Step::kLargerCopy);
  EXPECT_EQ(client_.LastTransferFailure().sizeOnServer, 3000);
  EXPECT_EQ(client_.LastTransferFailure().sizeHere, 100);
  // The sizes alone decide this failure, before any data command that could touch the server's
  // copy.
  EXPECT_EQ(Count("APPE short"), 0);
  EXPECT_EQ(Count("STOR short"), 0);
  EXPECT_EQ(Count("SIZE short"), 1);
  EXPECT_TRUE(client_.IsConnected());
}

TEST_F(TransferTest, DownloadResumesAPartialFileWithRest)
{
  const std::string whole = Pattern(70000, 5);
  WriteFile(remote_.File("big.bin"), whole);
  // The download must ask for the data from byte 12345 on and append the remaining 57655 bytes to
  // what is here.
  WriteFile(local_.File("big.bin"), whole.substr(0, 12345));
  client_.SetResume(true);
  EXPECT_TRUE(client_.DownloadFile("big.bin", local_.File("big.bin")));
  EXPECT_EQ(ReadFile(local_.File("big.bin")), whole);
  EXPECT_EQ(Count("REST 12345"), 1);

  // A fresh download replaces the file whole, or leaves it alone.
  client_.SetResume(false);
  WriteFile(local_.File("big.bin"), "old");
  EXPECT_TRUE(
      client_.DownloadFile("big.bin", local_.File("big.bin"), FtpRepresentation(FtpRepresentation::Image), true));
  EXPECT_EQ(ReadFile(local_.File("big.bin")), whole);
  WriteFile(local_.File("keep"), "kept");
  EXPECT_FALSE(client_.DownloadFile("missing", local_.File("keep")));
  EXPECT_EQ(ReadFile(local_.File("keep")), "kept");
  // A failed download must not leave a partial file beside the target either.
  EXPECT_FALSE(std::filesystem::exists(local_.File("keep.part")));
}

TEST_F(TransferTest, ListingsInBothModes)
{
  std::filesystem::create_directory(remote_.File("Images"));
  WriteFile(remote_.File("index.html"), Pattern(1234, 6));
  for (bool passive : {false, true}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    std::vector<std::shared_ptr<FtpFileStatus>> entries;
    ASSERT_TRUE(client_.ListFileStatus("/", entries, passive));
    ASSERT_EQ(entries.size(), 2u);
    // The order of a listing is the server's choice, so entries are sorted before they are checked
    // by index.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a->name < b->name; });
    EXPECT_EQ(entries[0]->name, "Images");
    EXPECT_TRUE(entries[0]->isDirectory);
    EXPECT_EQ(entries[1]->name, "index.html");
    EXPECT_TRUE(entries[1]->isFile);
    EXPECT_EQ(entries[1]->size, 1234);
    EXPECT_EQ(entries[1]->path, "/");
    EXPECT_NE(entries[1]->timeType, FtpFileStatus::kTimeUnknown);

    std::vector<std::string> names;
    ASSERT_TRUE(client_.NameList("", names, passive));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Images", "index.html"}));
  }
}

TEST_F(TransferTest, PassiveUploadAndAFailedDataCommand)
{
  const std::string bytes = Pattern(9000, 7);
  WriteFile(local_.File("p.bin"), bytes);
  EXPECT_TRUE(
      client_.UploadFile(local_.File("p.bin"), "p.bin", false, FtpRepresentation(FtpRepresentation::Image), true));
  EXPECT_EQ(ReadFile(remote_.File("p.bin")), bytes);
  EXPECT_EQ(Count("PASV"), 1);
  // A data command the server refuses ends the transfer; the connection stays.
  EXPECT_FALSE(client_.UploadFile(local_.File("p.bin"), "no/such/folder/p.bin"));
  EXPECT_TRUE(client_.IsConnected());
  // Here the local file is missing, and the observer gets the system's own error text.
  EXPECT_FALSE(client_.UploadFile(local_.File("missing"), "m"));
  EXPECT_EQ(observer_.errors.back(), "No such file or directory");
}

// Calls Abort from inside the transfer, as an observer may.
class AbortingObserver : public FtpObserver {
public:
  explicit AbortingObserver(FTPClient& client) : client_(client) {}
  void OnBytesSent(const char*, int) override
  {
    // Read before Abort is called, so it shows the state in the middle of the transfer.
    wasTransferring = client_.IsTransferringData();
    abortResult = client_.Abort();
  }
  bool wasTransferring = false;
  // Neither a success nor a likely result, so a callback that never ran fails the check for 0.
  int abortResult = -2;

private:
  FTPClient& client_;
};

TEST_F(TransferTest, AbortDuringATransferOnlyRaisesTheFlagThenSendsAbor)
{
  WriteFile(local_.File("big.bin"), Pattern(200000, 8));
  AbortingObserver aborting(client_);
  // This observer joins the fixture's one, which goes on recording the replies read further down.
  client_.AttachObserver(&aborting);
  EXPECT_EQ(Count("ABOR"), 0);
  EXPECT_FALSE(client_.UploadFile(local_.File("big.bin"), "big.bin"));
  EXPECT_TRUE(aborting.wasTransferring);
  EXPECT_EQ(aborting.abortResult, 0);
  EXPECT_FALSE(client_.IsTransferringData());
  // Abort returned 0 inside the callback without sending anything itself; the single ABOR goes out
  // once the send loop has seen the flag.
  EXPECT_EQ(Count("ABOR"), 1);
  // Both replies to ABOR were read: the next command gets its own.
  EXPECT_EQ(client_.PrintWorkingDirectory(), 0);
  // 257 is the reply to PWD. A reply to ABOR left unread would show up here in its place, and each
  // later command would get the answer of the one before.
  EXPECT_EQ(observer_.replies.back().substr(0, 3), "257");
  // One block went out before the loop saw the flag.
  EXPECT_LE(std::filesystem::file_size(remote_.File("big.bin")), 2048u);
}

TEST(TransferTimeOutTest, ServerThatNeverConnectsBackEndsInTheTimeOut)
{
  test_support::TempFolder local("ftp-local");
  WriteFile(local.File("x"), "data");
  // The three replies answer TYPE, PORT and the store command in turn. After the 150 the client
  // waits for a data connection that never comes, so only its time-out can end the wait.
  ScriptedServer server({"220 hi\r\n"}, {{"200 Type set\r\n"}, {"200 PORT ok\r\n"}, {"150 Opening\r\n"}});
  RecordingObserver observer;
  FTPClient client(net::CreateBlockingSocket(), 1, 2048, 0);
  client.AttachObserver(&observer);
  ASSERT_TRUE(client.OpenControlChannel("127.0.0.1", server.Port()));
  FtpReply greeting;
  // The greeting has to be read before the first command, or it would be taken for the answer to
  // TYPE. No logon is made, as the script has no replies for one.
  ASSERT_TRUE(client.ReadReply(greeting));
  client.SetResume(false);
  EXPECT_FALSE(client.UploadFile(local.File("x"), "x"));
  // The failed accept is the only error told, and it costs the transfer but not the control
  // connection.
  EXPECT_EQ(observer.errors, (std::vector<std::string>{"Accept error 0x0000274c"}));
  EXPECT_TRUE(client.IsConnected());
}
