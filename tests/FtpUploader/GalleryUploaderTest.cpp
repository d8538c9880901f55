#include "FtpUploader/GalleryUploader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FtpUploader/ServerPatience.h"
#include "platform/base/Clock.h"
#include "tests/FtpUploader/FtpTestServers.h"

using namespace ftp;
using ftp_test::Pattern;
using ftp_test::PyFtpServer;
using ftp_test::ReadFile;
using ftp_test::ScriptedServer;
using ftp_test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Records the sink calls and answers AskFileExists from a list.
class RecordingSink : public UploadProgressSink {
public:
  void SetTotal(std::int64_t value) override { total = value; }
  void OnFileStart(const std::string& name, std::int64_t size) override
  {
    started.push_back(name);
    sizes.push_back(size);
    if (onStart)
      onStart(name);
  }
  void OnFileProgress(std::int64_t sent) override
  {
    lastProgress = sent;
    if (onProgress)
      onProgress(sent);
    if (cancelAfterBlocks >= 0 && ++blocks > cancelAfterBlocks)
      throw CFtpException(CFtpException::kCancelled);
  }
  void OnFileDone(const std::string& name) override
  {
    done.push_back(name);
    if (onDone)
      onDone(name);
  }
  void OnFileAwaitingEarlierTransfer(const std::string& name, std::int64_t copyBytes) override
  {
    earlier.push_back(name);
    copies.push_back(copyBytes);
  }
  void OnFileEarlierTransferEnded(const std::string& name) override { earlierEnded.push_back(name); }
  void OnFileWaitSeconds(int waited, int patience) override { waits.emplace_back(waited, patience); }
  void OnFileAwaitingServer(const std::string& name) override
  {
    awaiting.push_back(name);
    if (onAwaiting)
      onAwaiting(name);
  }
  void OnStateChange(int state) override { states.push_back(state); }
  int AskFileExists(const std::string& name) override
  {
    asked.push_back(name);
    if (answers.empty())
      return kOverwrite;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::int64_t total = -1;
  std::vector<std::string> started, done, asked, awaiting, earlier;
  std::vector<std::int64_t> sizes;
  // The copy's bytes each time a wait for an earlier transfer was told, the
  // ends of such waits, and the seconds and bounds of any wait.
  std::vector<std::int64_t> copies;
  std::vector<std::string> earlierEnded;
  std::vector<std::pair<int, int>> waits;
  std::vector<int> states;
  std::deque<int> answers;
  std::int64_t lastProgress = 0;
  int cancelAfterBlocks = -1;
  int blocks = 0;
  std::function<void(const std::string&)> onStart;
  std::function<void(std::int64_t)> onProgress;
  std::function<void(const std::string&)> onDone;
  std::function<void(const std::string&)> onAwaiting;
};

class UploaderTest : public ::testing::Test {
protected:
  UploaderTest() : remote_("ftp-remote"), gallery_("ftp-gallery") {}

  // Starts the server with the user "user" (permissions `perm`) and `extra` options.
  void StartServer(const std::string& perm = "elradfmw", const std::vector<std::string>& extra = {})
  {
    server_ = std::make_unique<PyFtpServer>(
        std::vector<PyFtpServer::User>{{"user", "pw", perm, remote_.Path().string()}}, extra);
  }
  void Configure(GalleryUploader& uploader, const std::string& remotePath)
  {
    uploader.SetHost("ftp://127.0.0.1");
    uploader.SetPort(server_->Port());
    uploader.SetLogin("user");
    uploader.SetPassword("pw");
    uploader.SetLocalFolder(gallery_.Path().string());
    uploader.SetRemotePath(remotePath);
    // What must come is waited for up to the ceiling; a test of a time-out
    // sets its own.
    uploader.SetTimeout(static_cast<int>(test_support::kHangCeiling.count()));
    uploader.SetProgressSink(&sink_);
  }
  // Runs the upload; the code of its CFtpException, 0 when none.
  int Upload(GalleryUploader& uploader)
  {
    try {
      uploader.Upload();
      return 0;
    } catch (const CFtpException& e) {
      error_ = e.Reply().Value();
      return e.Code();
    }
  }
  // The server's commands without the PORT commands, whose ports vary.
  std::vector<std::string> Commands()
  {
    // Every upload ends its session with QUIT, unless the connection was lost.
    std::vector<std::string> commands = server_->CommandsThrough("QUIT");
    std::erase_if(commands, [](const std::string& c) { return c.rfind("PORT ", 0) == 0; });
    return commands;
  }
  // The one file the last Upload failed, which must be `name`; null when it
  // failed none or more.
  const GalleryUploader::FailedFile* OnlyFailure(const GalleryUploader& uploader, const std::string& name)
  {
    const auto& failed = uploader.FailedFiles();
    EXPECT_EQ(failed.size(), 1u);
    if (failed.size() != 1)
      return nullptr;
    EXPECT_EQ(failed[0].localPath, (gallery_.Path() / name).string());
    return &failed[0];
  }
  std::string Put(const std::string& relative, const std::string& bytes)
  {
    fs::path path = gallery_.Path() / relative;
    fs::create_directories(path.parent_path());
    WriteFile(path.string(), bytes);
    return bytes;
  }

  test_support::TempFolder remote_;
  test_support::TempFolder gallery_;
  std::unique_ptr<PyFtpServer> server_;
  RecordingSink sink_;
  std::string error_;
};

} // namespace

TEST(GalleryUploaderUnitTest, SplitStringAndTrailingChar)
{
  EXPECT_EQ(SplitString("/a//b/", '/'), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitString("", '/'), std::vector<std::string>{});
  EXPECT_EQ(SplitString("ftp.a.com;ftp.b.com;", ';'), (std::vector<std::string>{"ftp.a.com", "ftp.b.com"}));
  std::string longPiece(300, 'x');
  EXPECT_EQ(SplitString(longPiece + "/y", '/'), (std::vector<std::string>{longPiece, "y"}));
  EXPECT_EQ(AddTrailingChar("a", '/'), "a/");
  EXPECT_EQ(AddTrailingChar("a/", '/'), "a/");
  EXPECT_EQ(AddTrailingChar("", '/'), "");

  GalleryUploader uploader;
  uploader.SetHost("ftp://example.com");
  EXPECT_EQ(uploader.GetHost(), "example.com");
  uploader.SetHost("FTP://example.com");
  EXPECT_EQ(uploader.GetHost(), "FTP://example.com");
}

TEST_F(UploaderTest, GalleryTreeArrivesWholeFilesBeforeFolders)
{
  StartServer();
  std::map<std::string, std::string> files = {
      {"b.css", Put("b.css", Pattern(700, 1))},
      {"a.html", Put("a.html", Pattern(5000, 2))},
      {"Thumbs/1.jpg", Put("Thumbs/1.jpg", Pattern(8000, 3))},
      {"Images/2.jpg", Put("Images/2.jpg", Pattern(0, 4))},
      {"Images/1.jpg", Put("Images/1.jpg", Pattern(200000, 5))},
  };
  // Neither a FIFO nor a link back up the tree is walked.
  ASSERT_EQ(mkfifo((gallery_.Path() / "Images/pipe").c_str(), 0600), 0);
  fs::create_directory_symlink("..", gallery_.Path() / "Images/up");

  GalleryUploader uploader;
  Configure(uploader, "gallery/pics");
  EXPECT_EQ(Upload(uploader), 0) << error_;
  for (const auto& [name, bytes] : files)
    EXPECT_EQ(ReadFile(remote_.File("gallery/pics/" + name)), bytes) << name;
  EXPECT_EQ(sink_.total, 700 + 5000 + 8000 + 0 + 200000);
  EXPECT_EQ(sink_.lastProgress, 8000);
  EXPECT_EQ(sink_.started, (std::vector<std::string>{"a.html", "b.css", "1.jpg", "2.jpg", "1.jpg"}));
  EXPECT_EQ(sink_.done, sink_.started);
  EXPECT_TRUE(sink_.asked.empty());
  EXPECT_EQ(sink_.states.front(), 1);
  EXPECT_EQ(sink_.states.back(), 0);
  EXPECT_TRUE(uploader.FailedFiles().empty());
  // Folders this upload made hold no files yet: no SIZE is asked in them
  // before a file; nor after a plain STOR the server confirmed.
  EXPECT_EQ(Commands(),
            (std::vector<std::string>{"USER user",   "PASS ***",    "CWD /",      "CWD /",      "CWD gallery",
                                      "MKD gallery", "CWD gallery", "CWD pics",   "MKD pics",   "CWD pics",
                                      "TYPE I",      "STOR a.html", "STOR b.css", "CWD Images", "MKD Images",
                                      "CWD Images",  "STOR 1.jpg",  "STOR 2.jpg", "CDUP",       "CWD Thumbs",
                                      "MKD Thumbs",  "CWD Thumbs",  "STOR 1.jpg", "CDUP",       "QUIT"}));
}

TEST_F(UploaderTest, FilesInFoldersThatExistAreAskedAbout)
{
  StartServer();
  fs::create_directories(remote_.Path() / "gallery/old");
  WriteFile(remote_.File("gallery/old/f.txt"), "remote");
  Put("old/f.txt", "local f");
  Put("new/g.txt", "local g");
  Put("top.txt", "local top");
  GalleryUploader uploader;
  Configure(uploader, "gallery");
  EXPECT_EQ(Upload(uploader), 0) << error_;
  EXPECT_EQ(sink_.asked, (std::vector<std::string>{"f.txt"}));
  EXPECT_EQ(ReadFile(remote_.File("gallery/old/f.txt")), "local f");
  EXPECT_EQ(ReadFile(remote_.File("gallery/new/g.txt")), "local g");
  // Asked before a file only in a folder that was there; not after a STOR.
  std::vector<std::string> sizes;
  for (const std::string& command : Commands())
    if (command.rfind("SIZE ", 0) == 0 || command.rfind("STOR ", 0) == 0)
      sizes.push_back(command);
  EXPECT_EQ(sizes,
            (std::vector<std::string>{"SIZE top.txt", "STOR top.txt", "STOR g.txt", "SIZE f.txt", "STOR f.txt"}));
}

TEST_F(UploaderTest, RootPathAndExistingFiles)
{
  StartServer();
  const std::string a = Put("a.txt", Pattern(3000, 6));
  const std::string b = Put("b.txt", Pattern(3000, 7));
  const std::string c = Put("c.txt", Pattern(3000, 8));
  const std::string d = Put("d.txt", Pattern(3000, 9));
  const std::string e = Put("e.txt", Pattern(3000, 10));
  WriteFile(remote_.File("a.txt"), "x");               // skip
  WriteFile(remote_.File("b.txt"), "");                // size 0: overwritten unasked
  WriteFile(remote_.File("c.txt"), "old contents");    // overwrite
  WriteFile(remote_.File("d.txt"), d.substr(0, 1234)); // resume
  WriteFile(remote_.File("e.txt"), "zz");              // cancel
  sink_.answers = {UploadProgressSink::kSkip, UploadProgressSink::kOverwrite, UploadProgressSink::kResume,
                   UploadProgressSink::kCancel};
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), CFtpException::kCancelled);
  EXPECT_EQ(sink_.asked, (std::vector<std::string>{"a.txt", "c.txt", "d.txt", "e.txt"}));
  EXPECT_EQ(ReadFile(remote_.File("a.txt")), "x");
  EXPECT_EQ(ReadFile(remote_.File("b.txt")), b);
  EXPECT_EQ(ReadFile(remote_.File("c.txt")), c);
  EXPECT_EQ(ReadFile(remote_.File("d.txt")), d);
  EXPECT_EQ(ReadFile(remote_.File("e.txt")), "zz");
  std::vector<std::string> commands = Commands();
  EXPECT_EQ(std::vector<std::string>(commands.begin() + 3, commands.begin() + 7),
            (std::vector<std::string>{"CWD /", "CWD /", "TYPE I", "SIZE a.txt"}));
  EXPECT_NE(std::find(commands.begin(), commands.end(), "APPE d.txt"), commands.end());
  EXPECT_EQ(commands.back(), "QUIT");
}

TEST_F(UploaderTest, AnUploadLeavesTheThrowSwitchAsItFoundIt)
{
  StartServer();
  Put("a.txt", "a");
  for (bool before : {false, true}) {
    for (bool timedOut : {true, false}) {
      SCOPED_TRACE(std::string(before ? "switch on" : "switch off") + (timedOut ? ", logon timed out" : ", sent"));
      ThrowSwitch set(before);
      GalleryUploader uploader;
      Configure(uploader, "/");
      // A silent server ends the logon in its time-out, which nothing else
      // can end; the other upload has a time-out only a hung server reaches.
      std::unique_ptr<ScriptedServer> silent;
      if (timedOut) {
        silent = std::make_unique<ScriptedServer>(ScriptedServer::Reply{}, std::vector<ScriptedServer::Reply>{});
        uploader.SetPort(silent->Port());
        uploader.SetTimeout(1);
      }
      EXPECT_EQ(Upload(uploader), timedOut ? CFtpException::kLogonFailed : 0) << error_;
      EXPECT_EQ(GetThrowExceptions(), before);
      if (!before) {
        // The next session in the process gets its refusals as results.
        ScriptedServer next({"220 hi\r\n"}, {{"550 No\r\n"}});
        FTPClient client(net::CreateBlockingSocket(), static_cast<int>(test_support::kHangCeiling.count()), 2048, 0);
        ASSERT_TRUE(client.OpenControlChannel("127.0.0.1", next.Port()));
        FtpReply greeting;
        ASSERT_TRUE(client.ReadReply(greeting));
        try {
          EXPECT_EQ(client.Delete("gone"), 1);
        } catch (const CFtpException&) {
          ADD_FAILURE() << "the refusal was thrown";
        }
      }
    }
  }
}

TEST_F(UploaderTest, CancelDuringAFileStillSendsQuit)
{
  StartServer();
  // Larger than all the socket buffers on the way can hold, so the cancel
  // comes while the file is still on its way.
  const std::size_t size = std::size_t{16} << 20;
  Put("big.bin", Pattern(size, 11));
  sink_.cancelAfterBlocks = 3;
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), CFtpException::kCancelled);
  EXPECT_EQ(sink_.blocks, 4);
  EXPECT_GT(sink_.lastProgress, 0);
  EXPECT_LT(sink_.lastProgress, static_cast<std::int64_t>(size));
  EXPECT_EQ(Commands().back(), "QUIT");
}

TEST_F(UploaderTest, ReadOnlyUserGetsCodeFiveForMkdAndForStor)
{
  StartServer("elr");
  Put("a.html", "page");
  GalleryUploader uploader;
  Configure(uploader, "gallery");
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  EXPECT_EQ(error_.substr(0, 3), "550");
  ASSERT_EQ(uploader.FailedFiles().size(), 1u);
  EXPECT_EQ(uploader.FailedFiles()[0].kind, GalleryUploader::FailedFile::Kind::kFolderNotMade);
  EXPECT_EQ(uploader.FailedFiles()[0].folder, "gallery");
  EXPECT_EQ(uploader.NotSentCount(), 1);

  GalleryUploader root;
  Configure(root, "/");
  EXPECT_EQ(Upload(root), CFtpException::kFilesNotUploaded);
  EXPECT_EQ(error_.substr(0, 3), "550");
  ASSERT_EQ(root.FailedFiles().size(), 1u);
  EXPECT_EQ(root.FailedFiles()[0].localPath, (gallery_.Path() / "a.html").string());
  EXPECT_EQ(root.FailedFiles()[0].reason.Code(), "550");
}

TEST_F(UploaderTest, DroppedConnectionFailsTheFileAndResumeCompletesIt)
{
  StartServer("elradfmw", {"--cut", "photo.jpg:50000"});
  const std::string photo = Put("photo.jpg", Pattern(150000, 12));
  Put("zz.html", "after");
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  const GalleryUploader::FailedFile* only = OnlyFailure(uploader, "photo.jpg");
  ASSERT_TRUE(only);
  const GalleryUploader::FailedFile& failed = *only;
  // Lost while sending, or after, while the final reply was awaited: either
  // way the server took part of the file and said nothing more.
  EXPECT_TRUE(failed.transfer.step == FTPClient::TransferFailure::Step::kSending ||
              failed.transfer.step == FTPClient::TransferFailure::Step::kConfirming);
  EXPECT_TRUE(failed.transfer.connectionClosed || failed.transfer.socketError == net::kErrorConnectionReset);
  EXPECT_FALSE(failed.transfer.reply.has_value());
  EXPECT_TRUE(failed.partlyWritten);
  // The walk ended with the connection: the later file was not tried, and
  // counts as not sent.
  EXPECT_FALSE(fs::exists(remote_.File("zz.html")));
  EXPECT_EQ(uploader.FileCount(), 2);
  EXPECT_EQ(uploader.NotSentCount(), 2);
  ASSERT_EQ(fs::file_size(remote_.File("photo.jpg")), 50000u);

  sink_.answers = {UploadProgressSink::kResume};
  // The file's progress starts from what the server already has, once the
  // resume has seen its size stand still.
  std::int64_t firstProgress = -1;
  bool photoStarted = false;
  sink_.onStart = [&](const std::string& name) { photoStarted = name == "photo.jpg"; };
  sink_.onProgress = [&](std::int64_t sent) {
    if (photoStarted && firstProgress < 0 && sent > 0)
      firstProgress = sent;
  };
  GalleryUploader again;
  Configure(again, "/");
  EXPECT_EQ(Upload(again), 0) << error_;
  EXPECT_EQ(sink_.asked, (std::vector<std::string>{"photo.jpg"}));
  EXPECT_EQ(firstProgress, 50000);
  EXPECT_EQ(ReadFile(remote_.File("photo.jpg")), photo);
  EXPECT_EQ(ReadFile(remote_.File("zz.html")), "after");
  auto commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "APPE photo.jpg"), commands.end());
}

// Servers that cannot tell a file's size answer SIZE with a positive reply
// but no number: that says nothing about the copy, so the files go up and
// the upload succeeds with identical copies.
TEST_F(UploaderTest, AServerThatAnswersSizeWithoutANumberGetsTheFilesAndSucceeds)
{
  for (const char* answer : {"213", "213 unknown"}) {
    SCOPED_TRACE(answer);
    fs::remove_all(remote_.Path());
    fs::create_directories(remote_.Path());
    StartServer("elradfmw", {"--size-reply", answer});
    const std::string photo = Put("photo.jpg", Pattern(2000, 41));
    GalleryUploader uploader;
    Configure(uploader, "/");
    EXPECT_EQ(Upload(uploader), 0) << error_;
    EXPECT_TRUE(uploader.FailedFiles().empty());
    EXPECT_EQ(ReadFile(remote_.File("photo.jpg")), photo);
  }
}

// A socket whose data connections end their sending only once the server
// has reset them: the reset that comes before the end of the data on a
// loaded machine, made sure of.
class ResetFirstSocket : public net::BlockingSocket {
public:
  explicit ResetFirstSocket(bool data = false) : data_(data) {}
  std::unique_ptr<net::SocketInterface> Clone() const override { return std::make_unique<ResetFirstSocket>(true); }
  void ShutdownSending() override
  {
    if (data_) {
      pollfd entry{GetHandle(), POLLIN, 0};
      const auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
      while (!(entry.revents & (POLLHUP | POLLERR)) && std::chrono::steady_clock::now() < deadline)
        poll(&entry, 1, 10);
    }
    BlockingSocket::ShutdownSending();
  }

private:
  bool data_;
};

// The server drops both connections part-way through a file it has all
// been handed: the file's failure says the server closed the connection,
// not that the socket was not connected.
TEST_F(UploaderTest, ADataConnectionResetByTheServerIsToldAsAReset)
{
  StartServer("elradfmw", {"--cut", "photo.jpg:50000"});
  Put("photo.jpg", Pattern(150000, 42));
  GalleryUploader uploader;
  Configure(uploader, "/");
  uploader.SetControlSocket(std::make_unique<ResetFirstSocket>());
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  ASSERT_EQ(uploader.FailedFiles().size(), 1u);
  const FTPClient::TransferFailure& failed = uploader.FailedFiles()[0].transfer;
  EXPECT_EQ(failed.step, FTPClient::TransferFailure::Step::kSending);
  EXPECT_EQ(failed.socketError, net::kErrorConnectionReset);
  EXPECT_TRUE(failed.connectionClosed);
}

// Resume over a copy larger than the file is no resume: the copy is left as
// it is and the file fails with both sizes, for Overwrite to replace it.
TEST_F(UploaderTest, ResumeOverALargerCopyLeavesItAndTellsBothSizes)
{
  StartServer();
  Put("photo.jpg", Pattern(1000, 43));
  const std::string larger = Pattern(3000, 44);
  WriteFile(remote_.File("photo.jpg"), larger);
  sink_.answers = {UploadProgressSink::kResume};
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  EXPECT_EQ(ReadFile(remote_.File("photo.jpg")), larger);
  ASSERT_EQ(uploader.FailedFiles().size(), 1u);
  const FTPClient::TransferFailure& failed = uploader.FailedFiles()[0].transfer;
  EXPECT_EQ(failed.step, FTPClient::TransferFailure::Step::kLargerCopy);
  EXPECT_EQ(failed.sizeOnServer, 3000);
  EXPECT_EQ(failed.sizeHere, 1000);
  auto commands = Commands();
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                          [](const std::string& c) { return c.rfind("STOR", 0) == 0 || c.rfind("APPE", 0) == 0; }),
            0);
}

// The logon and the folders take what they take; once the server has
// stopped, nothing but the time-out can end the wait, and the clock runs on.
TEST_F(UploaderTest, AServerThatStopsAnsweringFailsAfterTheTimeOut)
{
  ftp_test::DrivenClock clock;
  StartServer();
  Put("a.html", "first");
  Put("b.html", "second");
  Put("sub/c.html", "third");
  sink_.onStart = [&](const std::string&) {
    if (sink_.started.size() == 1) {
      server_->Pause();
      clock.RunOn(std::chrono::milliseconds(500));
    }
  };
  GalleryUploader uploader;
  Configure(uploader, "/");
  uploader.SetTimeout(10);
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  server_->Continue();
  ASSERT_EQ(uploader.FailedFiles().size(), 1u);
  const GalleryUploader::FailedFile& failed = uploader.FailedFiles()[0];
  EXPECT_EQ(failed.localPath, (gallery_.Path() / "a.html").string());
  EXPECT_EQ(failed.transfer.step, FTPClient::TransferFailure::Step::kStarting);
  EXPECT_EQ(failed.transfer.socketError, net::kErrorTimedOut);
  EXPECT_FALSE(failed.partlyWritten);
  EXPECT_EQ(uploader.FileCount(), 3);
  EXPECT_EQ(uploader.NotSentCount(), 3);
}

TEST_F(UploaderTest, DataConnectionClosedMidFileFailsOnlyThatFile)
{
  StartServer("elradfmw", {"--cut-data", "a.bin:20000"});
  Put("a.bin", Pattern(3000000, 13));
  const std::string b = Put("b.bin", Pattern(4000, 14));
  const std::string c = Put("c.bin", Pattern(5000, 15));
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  ASSERT_EQ(uploader.FailedFiles().size(), 1u);
  EXPECT_EQ(uploader.FailedFiles()[0].localPath, (gallery_.Path() / "a.bin").string());
  EXPECT_EQ(uploader.FailedFiles()[0].reason.Code(), "426");
  ASSERT_TRUE(uploader.FailedFiles()[0].transfer.reply.has_value());
  EXPECT_EQ(uploader.FailedFiles()[0].transfer.reply->Code(), "426");
  EXPECT_TRUE(uploader.FailedFiles()[0].partlyWritten);
  EXPECT_EQ(uploader.NotSentCount(), 1);
  // The 426 was read with the failed transfer, so later replies stay in step.
  EXPECT_TRUE(ReadFile(remote_.File("b.bin")) == b);
  EXPECT_TRUE(ReadFile(remote_.File("c.bin")) == c);
}

TEST_F(UploaderTest, NameWithALineBreakSendsNoExtraCommand)
{
  StartServer();
  const std::string a = Put("a.html", "keep me");
  Put("evil\r\nDELE a.html", "x");
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  ASSERT_EQ(uploader.FailedFiles().size(), 1u);
  EXPECT_EQ(uploader.FailedFiles()[0].reason.Value(), "The name holds a line break or a NUL character.");
  EXPECT_EQ(ReadFile(remote_.File("a.html")), a);
  for (const std::string& command : Commands())
    EXPECT_EQ(command.find("DELE"), std::string::npos) << command;
}

TEST_F(UploaderTest, UnreadableFoldersAreFailuresNotSuccess)
{
  StartServer();
  Put("sub/a.txt", "a");
  Put("top.txt", "top");
  fs::permissions(gallery_.Path() / "sub", fs::perms::none);
  bool readable = static_cast<bool>(std::ifstream((gallery_.Path() / "sub/a.txt").string()));
  GalleryUploader uploader;
  Configure(uploader, "/");
  int code = Upload(uploader);
  fs::permissions(gallery_.Path() / "sub", fs::perms::owner_all);
  if (!readable) { // root reads every folder
    EXPECT_EQ(code, CFtpException::kFilesNotUploaded);
    ASSERT_EQ(uploader.FailedFiles().size(), 1u);
    EXPECT_EQ(uploader.FailedFiles()[0].localPath, (gallery_.Path() / "sub").string());
    EXPECT_EQ(uploader.FailedFiles()[0].kind, GalleryUploader::FailedFile::Kind::kLocalFolder);
    EXPECT_EQ(uploader.FailedFiles()[0].folder, "sub");
    EXPECT_EQ(ReadFile(remote_.File("top.txt")), "top");
  }

  GalleryUploader missing;
  Configure(missing, "/");
  missing.SetLocalFolder((gallery_.Path() / "no-such-folder").string());
  EXPECT_EQ(Upload(missing), CFtpException::kFilesNotUploaded);
  EXPECT_EQ(error_, "No such file or directory");
}

TEST_F(UploaderTest, WorksWithDescriptorsAbove1024)
{
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit raised = limit;
  raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
  ASSERT_GE(raised.rlim_cur, 1100u) << "the hard descriptor limit is too low for this test";
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  StartServer();
  const std::string a = Put("a.bin", Pattern(50000, 15));
  std::vector<int> fillers;
  int filler;
  while ((filler = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0 && filler < 1030)
    fillers.push_back(filler);
  if (filler >= 0)
    fillers.push_back(filler);
  GalleryUploader uploader;
  Configure(uploader, "/");
  int code = Upload(uploader);
  for (int fd : fillers)
    close(fd);
  setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_GE(filler, 1030);
  EXPECT_EQ(code, 0) << error_;
  EXPECT_EQ(ReadFile(remote_.File("a.bin")), a);
}

// A folder the server will not make keeps its own files from the server and
// no others; each refusal names its folder, and the files it kept back count
// as not sent.
TEST_F(UploaderTest, RefusedFoldersAreNamedAndTheirFilesCounted)
{
  using Kind = GalleryUploader::FailedFile::Kind;
  struct Case {
    const char* what;
    std::string remotePath;
    std::vector<std::string> local;
    std::vector<std::string> arrived;
    std::vector<std::string> refused;
    std::int64_t notSent;
  } cases[] = {
      {"a subfolder",
       "/",
       {"a.html", "Images/1.jpg", "Images/2.jpg", "Images/Big/3.jpg", "Thumbs/1.jpg"},
       {"a.html", "Thumbs/1.jpg"},
       {"Images"},
       3},
      {"the remote path", "gallery/pics", {"a.html", "Thumbs/1.jpg"}, {}, {"gallery"}, 2},
      {"an empty folder after the last file",
       "/",
       {"a.html", "Thumbs/1.jpg", "Zero/"},
       {"a.html", "Thumbs/1.jpg"},
       {"Zero"},
       0},
  };
  // Files may be written, folders not made; Thumbs is there already.
  StartServer("elrw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(gallery_.Path());
    fs::create_directories(gallery_.Path());
    fs::remove_all(remote_.Path());
    fs::create_directories(remote_.Path() / "Thumbs");
    for (const std::string& name : c.local) {
      if (name.back() == '/')
        fs::create_directories(gallery_.Path() / name);
      else
        Put(name, "bytes of " + name);
    }
    GalleryUploader uploader;
    Configure(uploader, c.remotePath);
    EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
    std::vector<std::string> refused;
    for (const GalleryUploader::FailedFile& failed : uploader.FailedFiles()) {
      EXPECT_EQ(failed.kind, Kind::kFolderNotMade);
      EXPECT_EQ(failed.reason.Code(), "550");
      refused.push_back(failed.folder);
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(uploader.NotSentCount(), c.notSent);
    EXPECT_EQ(uploader.FileCount(), static_cast<std::int64_t>(std::count_if(c.local.begin(), c.local.end(),
                                                                            [](auto& n) { return n.back() != '/'; })));
    for (const std::string& name : c.arrived)
      EXPECT_EQ(ReadFile(remote_.File(name)), "bytes of " + name) << name;
    EXPECT_FALSE(fs::exists(remote_.File("1.jpg")));
    EXPECT_FALSE(fs::exists(remote_.File("2.jpg")));
    EXPECT_FALSE(fs::exists(remote_.File("3.jpg")));
    EXPECT_EQ(Commands().back(), "QUIT");
  }
}

// A server that will not step back out of a folder keeps the client in it:
// the walk stops there, as whatever it sent next would land in that folder.
// The refusal names its folder, and the files it kept back count as not
// sent; after the last file it kept nothing back and fails nothing.
TEST_F(UploaderTest, ARefusedStepBackOutOfAFolderEndsTheWalkThere)
{
  struct Case {
    const char* what;
    std::vector<std::string> local;
    std::size_t arrived;
    std::string refusedIn;
    std::int64_t notSent;
  } cases[] = {
      {"between folders", {"a.html", "Images/1.jpg", "Images/2.jpg", "Thumbs/1.jpg"}, 3, "Images", 1},
      {"in a nested folder",
       {"a.html", "Images/1.jpg", "Images/Big/2.jpg", "Images/Big/3.jpg", "Images/Small/4.jpg", "Thumbs/1.jpg"},
       4,
       "Images/Big",
       2},
      {"after the last file", {"a.html", "Images/1.jpg", "Images/Big/2.jpg"}, 3, "Images/Big", 0},
  };
  StartServer("elradfmw", {"--refuse", "CDUP"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(gallery_.Path());
    fs::create_directories(gallery_.Path());
    fs::remove_all(remote_.Path());
    fs::create_directories(remote_.Path());
    for (const std::string& name : c.local)
      Put(name, "bytes of " + name);
    const std::size_t logged = server_->Commands().size();
    GalleryUploader uploader;
    Configure(uploader, "/");
    EXPECT_EQ(Upload(uploader), c.notSent > 0 ? CFtpException::kFilesNotUploaded : 0) << error_;
    EXPECT_EQ(uploader.NotSentCount(), c.notSent);
    std::vector<GalleryUploader::FailedFile> refusals = uploader.FailedFiles();
    if (c.notSent > 0) {
      EXPECT_FALSE(uploader.RefusedLastStep().has_value());
    } else {
      EXPECT_TRUE(refusals.empty());
      if (uploader.RefusedLastStep())
        refusals.push_back(*uploader.RefusedLastStep());
    }
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].kind, GalleryUploader::FailedFile::Kind::kFolderNotLeft);
    EXPECT_EQ(refusals[0].folder, c.refusedIn);
    EXPECT_EQ(refusals[0].reason.Value(), "550 Not now.");
    // The files the walk reached before the refusal (the first of the list)
    // and no other.
    for (std::size_t i = 0; i < c.local.size(); ++i) {
      const std::string& name = c.local[i];
      EXPECT_EQ(fs::exists(remote_.File(name)), i < c.arrived) << name;
      if (i < c.arrived) {
        EXPECT_EQ(ReadFile(remote_.File(name)), "bytes of " + name) << name;
      }
    }
    // Nothing was sent after the refusal but the end of the session.
    const std::vector<std::string> commands = Commands();
    const auto cdup = std::find(commands.begin() + static_cast<std::ptrdiff_t>(logged), commands.end(), "CDUP");
    EXPECT_EQ(std::vector<std::string>(cdup, commands.end()), (std::vector<std::string>{"CDUP", "QUIT"}));
  }
}

// Uploads to a server behind a slow link: it reads a piece every tenth of a
// second, far slower than this machine hands the file to the kernel, whose
// buffers take a good part of the file at once.
class SlowServerTest : public UploaderTest {
protected:
  static constexpr int kBytesPerSecond = 150 * 1024;
  static constexpr std::size_t kFileSize = std::size_t{4} << 20;

  void StartSlowServer() { StartServer("elradfmw", {"--read-limit", std::to_string(kBytesPerSecond)}); }
  // What the server has written of the file so far.
  std::int64_t Arrived(const std::string& name)
  {
    std::error_code error;
    const auto size = fs::file_size(remote_.File(name), error);
    return error ? 0 : static_cast<std::int64_t>(size);
  }
};

// The file takes far longer than the time-out to cross the link, which never
// stands still for as long: the upload completes, and the bar never runs
// ahead of the server by more than the server's own socket buffer holds.
TEST_F(SlowServerTest, AFileThatKeepsMovingArrivesWhateverItTakes)
{
  StartSlowServer();
  const std::string photo = Put("Images/big.jpg", Pattern(kFileSize, 21));
  std::int64_t ahead = 0;
  sink_.onProgress = [&](std::int64_t sent) { ahead = std::max(ahead, sent - Arrived("Images/big.jpg")); };
  GalleryUploader uploader;
  Configure(uploader, "/");
  // Far beyond the tenth of a second between the server's reads, and far
  // below the half a minute the file takes.
  uploader.SetTimeout(8);
  EXPECT_EQ(Upload(uploader), 0) << error_;
  EXPECT_TRUE(ReadFile(remote_.File("Images/big.jpg")) == photo);
  EXPECT_EQ(sink_.lastProgress, static_cast<std::int64_t>(kFileSize));
  EXPECT_TRUE(uploader.FailedFiles().empty());
  // Counted as sent only once the server's side has it: what it has not
  // yet read is at most what its receiving socket holds.
  EXPECT_LT(ahead, std::int64_t{1} << 20);
}

// The same server stopped mid-file moves nothing more: the file fails once
// the time-out (or a full side's wait) has passed since the last byte moved, and the
// files after it are counted as not sent. The time-out runs on a clock that
// moves on two seconds with each move the sink hears of until the server
// stops, so the file has been moving for longer than the time-out by then,
// and half a second with each look that finds nothing moved after.
TEST_F(SlowServerTest, AServerThatStopsMidFileFailsAfterTheTimeOut)
{
  constexpr std::uint64_t kTimeout = 3000;
  constexpr std::uint64_t kMoveStep = 2000;
  constexpr std::uint64_t kLookStep = 500;
  ftp_test::DrivenClock clock;
  StartSlowServer();
  Put("a.jpg", Pattern(kFileSize, 22));
  Put("b.jpg", "after");
  std::int64_t moved = 0;
  std::uint64_t firstMove = 0, lastMove = 0, lastLook = 0;
  bool stopped = false;
  sink_.onProgress = [&](std::int64_t sent) {
    lastLook = ClockMilliseconds();
    const bool moving = sent > moved;
    if (moving) {
      moved = sent;
      lastMove = ClockMilliseconds();
      if (firstMove == 0)
        firstMove = lastMove;
    }
    if (!stopped && sent >= 300 * 1024) {
      server_->Pause();
      stopped = true;
    } else if (!stopped && moving) {
      AdvanceTestClock(kMoveStep);
    } else if (stopped && !moving) {
      // What still moves once the server has stopped (its socket takes in
      // what it has room for) moves at the clock of the look before, so
      // the client's last move is the last one heard of here.
      AdvanceTestClock(kLookStep);
    }
  };
  GalleryUploader uploader;
  Configure(uploader, "/");
  uploader.SetTimeout(static_cast<int>(kTimeout / 1000));
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  server_->Continue();
  ASSERT_EQ(uploader.FailedFiles().size(), 1u);
  const GalleryUploader::FailedFile& failed = uploader.FailedFiles()[0];
  EXPECT_EQ(failed.localPath, (gallery_.Path() / "a.jpg").string());
  EXPECT_EQ(failed.transfer.step, FTPClient::TransferFailure::Step::kSending);
  EXPECT_EQ(failed.transfer.socketError, net::kErrorTimedOut);
  EXPECT_TRUE(failed.partlyWritten);
  EXPECT_GE(moved, 300 * 1024);
  EXPECT_LT(moved, static_cast<std::int64_t>(kFileSize));
  EXPECT_GT(lastMove - firstMove, kTimeout);
  // Given up at the first look after the time-out had passed since the last
  // byte moved; or, the server's side being full, after the longer wait such
  // a side is given, which the failure tells.
  const std::uint64_t waited = std::max<std::uint64_t>(kTimeout, failed.transfer.waitedSeconds * std::uint64_t{1000});
  EXPECT_LE(failed.transfer.waitedSeconds, 10);
  EXPECT_GT(lastLook - lastMove, waited);
  EXPECT_LE(lastLook - lastMove, waited + kLookStep);
  EXPECT_EQ(uploader.NotSentCount(), 2);
}

// A server whose side takes a whole file in (it has a receive buffer of
// 2 MB) while the server reads none of it until the test lets it: on this
// side the file is all acknowledged long before the server has it.
class HeldServerTest : public UploaderTest {
protected:
  static constexpr std::int64_t kFileSize = 512 * 1024;

  HeldServerTest() : control_("ftp-hold"), release_(control_.File("release")) {}
  void StartHeldServer(const std::string& name)
  {
    StartServer("elradfmw", {"--rcvbuf", std::to_string(2 << 20), "--hold", name + ":0:" + release_});
  }
  void Release() { WriteFile(release_, ""); }
  // A new case: an empty record, an empty server folder, a held server.
  void StartCase(const std::string& name)
  {
    sink_ = RecordingSink();
    fs::remove_all(remote_.Path());
    fs::create_directories(remote_.Path());
    fs::remove(release_);
    StartHeldServer(name);
  }

  test_support::TempFolder control_;
  std::string release_;
};

// The program's clock stands still for the test, which moves it.
struct ClockForTheTest {
  ClockForTheTest() { UseTestClock(true); }
  ~ClockForTheTest() { UseTestClock(false); }
};

// The server takes far longer than the time-out to finish a file it has all
// acknowledged: the upload waits for it, says so once the file is all
// acknowledged, and goes on with the next file once the server has it.
TEST_F(HeldServerTest, AServerStillTakingTheFileInIsWaitedForAndTheWaitIsTold)
{
  StartHeldServer("big.jpg");
  const std::string photo = Put("Images/big.jpg", Pattern(kFileSize, 31));
  const std::string after = Put("Images/zz.jpg", "after");
  std::int64_t progressWhenTold = -1;
  sink_.onAwaiting = [&](const std::string&) {
    progressWhenTold = sink_.lastProgress;
    Release();
  };
  GalleryUploader uploader;
  Configure(uploader, "/");
  uploader.SetTimeout(2);
  EXPECT_EQ(Upload(uploader), 0) << error_;
  EXPECT_EQ(sink_.awaiting, (std::vector<std::string>{"big.jpg"}));
  EXPECT_EQ(progressWhenTold, kFileSize);
  EXPECT_TRUE(ReadFile(remote_.File("Images/big.jpg")) == photo);
  EXPECT_EQ(ReadFile(remote_.File("Images/zz.jpg")), after);
  EXPECT_EQ(sink_.done, (std::vector<std::string>{"big.jpg", "zz.jpg"}));
}

// The server's side, full, stands still for longer than the time-out while
// the server reads, and the file goes on once it takes more; a side that
// stays full fails the file once a full side's patience has passed.
TEST_F(HeldServerTest, AFullServerSideMayStandStillLongerThanTheTimeOut)
{
  for (const bool stays : {false, true}) {
    SCOPED_TRACE(stays ? "stays full" : "takes more");
    ClockForTheTest clock;
    StartCase("big.jpg");
    // Far more than the server's side and this one's hold together.
    const std::string photo = Put("big.jpg", Pattern(12 * kFileSize, 33));
    std::int64_t last = -1;
    int stills = 0;
    sink_.onProgress = [&](std::int64_t sent) {
      if (sent != last) {
        last = sent;
        return;
      }
      // Past the time-out of a second, within a full side's patience
      // (several seconds for its 2 MB buffer); or past any patience.
      if (++stills == 1)
        AdvanceTestClock(stays ? 3600 * 1000 : 2 * 1000);
      else if (stills == 2 && !stays)
        Release();
    };
    GalleryUploader uploader;
    Configure(uploader, "/");
    uploader.SetTimeout(1);
    const int code = Upload(uploader);
    if (!stays) {
      EXPECT_EQ(code, 0) << error_;
      EXPECT_GE(stills, 2);
      EXPECT_TRUE(ReadFile(remote_.File("big.jpg")) == photo);
      continue;
    }
    EXPECT_EQ(code, CFtpException::kFilesNotUploaded);
    // Told once more that nothing moved, as it found the patience past.
    EXPECT_EQ(stills, 2);
    ASSERT_EQ(uploader.FailedFiles().size(), 1u);
    const FTPClient::TransferFailure& failed = uploader.FailedFiles()[0].transfer;
    EXPECT_EQ(failed.step, FTPClient::TransferFailure::Step::kSending);
    EXPECT_EQ(failed.socketError, net::kErrorTimedOut);
    // The wait told is the full side's, not the time-out.
    EXPECT_GE(failed.waitedSeconds, 3);
    EXPECT_LE(failed.waitedSeconds, kMostServerPatienceSeconds);
  }
}

// A TCP socket whose peer's window looks wider by what the test says: the
// window of a server that reads what its side holds. Its data sockets are
// alike.
class WideningSocket : public net::BlockingSocket {
public:
  explicit WideningSocket(std::shared_ptr<std::int64_t> widening) : widening_(std::move(widening)) {}
  std::unique_ptr<net::SocketInterface> Clone() const override { return std::make_unique<WideningSocket>(widening_); }
  std::int64_t PeerWindow() override
  {
    const std::int64_t window = BlockingSocket::PeerWindow();
    return window < 0 ? window : window + *widening_;
  }

private:
  std::shared_ptr<std::int64_t> widening_;
};

// A server that has acknowledged the whole file and never ends the transfer
// fails it once the patience has passed on the program's clock, not before;
// one whose window widens, as it does while the server reads, is waited for
// as long as it does and the patience after; a cancel during the wait ends
// it at once.
TEST_F(HeldServerTest, AServerThatDoesNotFinishFailsAPatienceAfterItLastReadAndCancelEndsTheWait)
{
  enum class Server { kStill, kReadingForFiveMinutes, kCancelled };
  const struct {
    Server server;
    int waits;
    int waitedSeconds;
  } cases[] = {
      {Server::kStill, 2, kLeastServerPatienceSeconds},
      {Server::kReadingForFiveMinutes, 12, 5 * 60 + kLeastServerPatienceSeconds},
      {Server::kCancelled, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.server));
    ClockForTheTest clock;
    StartCase("big.jpg");
    Put("big.jpg", Pattern(kFileSize, 32));
    Put("zz.html", "after");
    auto widening = std::make_shared<std::int64_t>(0);
    int waits = 0;
    // Told on every tenth of a second of the wait, real time.
    sink_.onProgress = [&](std::int64_t) {
      if (sink_.awaiting.empty())
        return;
      ++waits;
      switch (c.server) {
      case Server::kStill:
        // A second short of the patience the wait goes on; past it, it ends.
        AdvanceTestClock(waits == 1 ? 59 * 1000 : 2 * 1000);
        break;
      case Server::kReadingForFiveMinutes:
        // A little every half minute for ten half minutes, then nothing.
        if (waits <= 10)
          *widening += 1000;
        AdvanceTestClock(30 * 1000);
        break;
      case Server::kCancelled:
        throw CFtpException(CFtpException::kCancelled);
      }
    };
    GalleryUploader uploader;
    Configure(uploader, "/");
    uploader.SetTimeout(1);
    uploader.SetControlSocket(std::make_unique<WideningSocket>(widening));
    const int code = Upload(uploader);
    EXPECT_EQ(sink_.awaiting, (std::vector<std::string>{"big.jpg"}));
    EXPECT_EQ(waits, c.waits);
    EXPECT_FALSE(fs::exists(remote_.File("zz.html")));
    if (c.server == Server::kCancelled) {
      EXPECT_EQ(code, CFtpException::kCancelled);
      continue;
    }
    EXPECT_EQ(code, CFtpException::kFilesNotUploaded);
    ASSERT_EQ(uploader.FailedFiles().size(), 1u);
    const GalleryUploader::FailedFile& failed = uploader.FailedFiles()[0];
    EXPECT_EQ(failed.localPath, (gallery_.Path() / "big.jpg").string());
    EXPECT_EQ(failed.transfer.step, FTPClient::TransferFailure::Step::kAwaitingServer);
    EXPECT_EQ(failed.transfer.waitedSeconds, c.waitedSeconds);
    EXPECT_TRUE(failed.partlyWritten);
    // Its late reply would answer the next command: the session ended.
    EXPECT_EQ(uploader.NotSentCount(), 2);
  }
}

// A server that neither honours ABOR nor ends a transfer with its session
// goes on writing a cancelled upload at its own offset, from what its side
// holds. Cancel in the wait for the server's end, Upload again with Resume:
// the copy grows, so the resume waits for it to stand still, and a cancel
// there ends that wait; the third Resume finds the copy whole, trusts it
// only once it stands still, and appends nothing. The earlier transfer moves
// a piece at a time when the test steps it, and the program's clock moves
// only when the test has seen what the server did: never a second STOR, and
// the copy is the file.
TEST_F(HeldServerTest, ResumesAfterCancelsWaitForTheEarlierTransferAndNeverStoreOverIt)
{
  ClockForTheTest clock;
  const std::string steps = control_.File("steps");
  WriteFile(steps, "");
  StartServer("elradfmw", {"--keep-writing", "--rcvbuf", std::to_string(2 << 20), "--step", "o4.jpg:" + steps});
  const std::string same = Put("o1.jpg", Pattern(3000, 51));
  WriteFile(remote_.File("o1.jpg"), same);
  const std::string photo = Put("o4.jpg", Pattern(1 << 20, 52));
  const std::string copy = remote_.File("o4.jpg");
  const auto size = [&] {
    std::error_code error;
    const auto bytes = fs::file_size(copy, error);
    return error ? std::int64_t{-1} : static_cast<std::int64_t>(bytes);
  };
  // One more piece of the earlier transfer, once the server has written it.
  int stepped = 0;
  const auto step = [&] {
    const std::int64_t before = size();
    WriteFile(steps, std::string(static_cast<std::size_t>(++stepped), 's'));
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (size() == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  const auto resumeAll = [&] {
    sink_ = RecordingSink();
    sink_.answers = {UploadProgressSink::kResume, UploadProgressSink::kResume};
  };

  // The first Cancel: three pieces written, the rest in the server's side.
  resumeAll();
  sink_.onAwaiting = [&](const std::string&) {
    for (int i = 0; i < 3; ++i)
      step();
    throw CFtpException(CFtpException::kCancelled);
  };
  GalleryUploader first;
  Configure(first, "/");
  ASSERT_EQ(Upload(first), CFtpException::kCancelled);
  auto commands = Commands();
  const auto abor = std::find(commands.begin(), commands.end(), "ABOR");
  EXPECT_NE(abor, commands.end());
  EXPECT_EQ(commands.back(), "QUIT");
  ASSERT_EQ(size(), 3 * 64 * 1024);

  // The second: the copy moves while the resume waits; cancelled there.
  resumeAll();
  bool inO4 = false;
  sink_.onStart = [&](const std::string& name) { inO4 = name == "o4.jpg"; };
  int waits = 0;
  sink_.onProgress = [&](std::int64_t sent) {
    if (!inO4 || sent != 0)
      return;
    if (!sink_.earlier.empty() && ++waits == 3)
      throw CFtpException(CFtpException::kCancelled);
    step();
    AdvanceTestClock(FTPClient::kSettleMilliseconds);
  };
  GalleryUploader second;
  Configure(second, "/");
  EXPECT_EQ(Upload(second), CFtpException::kCancelled);
  EXPECT_EQ(sink_.asked, (std::vector<std::string>{"o1.jpg", "o4.jpg"}));
  // Told as the wait began and as the copy grew.
  EXPECT_FALSE(sink_.earlier.empty());
  EXPECT_EQ(std::count(sink_.earlier.begin(), sink_.earlier.end(), "o4.jpg"),
            static_cast<std::ptrdiff_t>(sink_.earlier.size()));
  EXPECT_TRUE(std::is_sorted(sink_.copies.begin(), sink_.copies.end()));
  EXPECT_LT(size(), static_cast<std::int64_t>(photo.size()));

  // The earlier transfer ends while no one looks: the copy has its length.
  while (size() < static_cast<std::int64_t>(photo.size()) && stepped < 64)
    step();
  resumeAll();
  inO4 = false;
  sink_.onStart = [&](const std::string& name) { inO4 = name == "o4.jpg"; };
  int settles = 0;
  sink_.onProgress = [&](std::int64_t sent) {
    if (inO4 && sent == 0) {
      ++settles;
      AdvanceTestClock(FTPClient::kSettleMilliseconds);
    }
  };
  GalleryUploader third;
  Configure(third, "/");
  EXPECT_EQ(Upload(third), 0) << error_;
  EXPECT_GE(settles, 1);
  EXPECT_TRUE(ReadFile(copy) == photo);
  EXPECT_EQ(ReadFile(remote_.File("o1.jpg")), same);
  commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "STOR o4.jpg"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "APPE o4.jpg"), 1);
}

// The server's side takes a whole photo of 1 MB in at once, and the server
// reads none of it for a minute and a half: at the slowest pace assumed it
// may need 96 s for what its side holds, so the wait goes on past the
// minute, and the photo arrives once the server takes it in.
TEST_F(HeldServerTest, AFileTheServersSideTookWholeIsWaitedForAtTheSlowestPace)
{
  ClockForTheTest clock;
  StartCase("big.jpg");
  const std::string photo = Put("big.jpg", Pattern(1 << 20, 34));
  const std::string after = Put("zz.html", "after");
  int waits = 0;
  sink_.onProgress = [&](std::int64_t) {
    if (sink_.awaiting.empty())
      return;
    if (++waits == 1)
      AdvanceTestClock(90 * 1000);
    else if (waits == 2)
      Release();
  };
  GalleryUploader uploader;
  Configure(uploader, "/");
  uploader.SetTimeout(1);
  EXPECT_EQ(Upload(uploader), 0) << error_;
  EXPECT_GE(waits, 2);
  EXPECT_TRUE(ReadFile(remote_.File("big.jpg")) == photo);
  EXPECT_EQ(ReadFile(remote_.File("zz.html")), after);
}

// A socket whose data connections break, as keep-alive breaks that of a
// host that no longer answers, once the test says so; from when its packets
// were dropped (program's clock, 0 while they are not), it tells that
// nothing was heard of it.
class BreakingSocket : public net::BlockingSocket {
public:
  BreakingSocket(std::shared_ptr<bool> broken, std::shared_ptr<std::uint64_t> droppedAt, bool data = false)
      : broken_(std::move(broken)), droppedAt_(std::move(droppedAt)), data_(data)
  {
  }
  std::unique_ptr<net::SocketInterface> Clone() const override
  {
    return std::make_unique<BreakingSocket>(broken_, droppedAt_, true);
  }
  std::int64_t SinceLastHeardMilliseconds() override
  {
    if (data_ && *droppedAt_ != 0)
      return static_cast<std::int64_t>(ClockMilliseconds() - *droppedAt_);
    return BlockingSocket::SinceLastHeardMilliseconds();
  }
  bool WaitReadable(int milliseconds) override
  {
    return (data_ && *broken_) || BlockingSocket::WaitReadable(milliseconds);
  }
  int Receive(char* buffer, int size, int timeoutSeconds) override
  {
    if (data_ && *broken_)
      throw net::CBlockingSocketException("Receive", net::kErrorTimedOut);
    return BlockingSocket::Receive(buffer, size, timeoutSeconds);
  }

private:
  std::shared_ptr<bool> broken_;
  std::shared_ptr<std::uint64_t> droppedAt_;
  bool data_;
};

// The host stops answering while its server takes the file in: keep-alive
// breaks the data connection eleven seconds later, and the control
// connection stays silent. The file fails a time-out after the break, not
// the whole patience after the last byte, and the failure tells how long
// the host was really silent: from the drop, not from the break.
TEST_F(HeldServerTest, ADeadHostIsToldATimeOutAfterTheDataConnectionBroke)
{
  ClockForTheTest clock;
  StartCase("big.jpg");
  Put("big.jpg", Pattern(kFileSize, 35));
  auto broken = std::make_shared<bool>(false);
  auto droppedAt = std::make_shared<std::uint64_t>(0);
  std::uint64_t brokeAt = 0;
  sink_.onProgress = [&](std::int64_t) {
    if (sink_.awaiting.empty())
      return;
    if (*droppedAt == 0)
      *droppedAt = ClockMilliseconds();
    if (!*broken && ClockMilliseconds() - *droppedAt >= 11000) {
      *broken = true;
      brokeAt = ClockMilliseconds();
    }
    AdvanceTestClock(1000);
  };
  GalleryUploader uploader;
  Configure(uploader, "/");
  uploader.SetTimeout(5);
  uploader.SetControlSocket(std::make_unique<BreakingSocket>(broken, droppedAt));
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  ASSERT_EQ(uploader.FailedFiles().size(), 1u);
  const GalleryUploader::FailedFile& failed = uploader.FailedFiles()[0];
  EXPECT_EQ(failed.transfer.step, FTPClient::TransferFailure::Step::kConfirming);
  EXPECT_EQ(failed.transfer.socketError, net::kErrorTimedOut);
  EXPECT_EQ(failed.transfer.waitedSeconds, static_cast<int>((ClockMilliseconds() - *droppedAt + 999) / 1000));
  EXPECT_GE(failed.transfer.waitedSeconds, 16);
  EXPECT_TRUE(failed.partlyWritten);
  EXPECT_GE(ClockMilliseconds() - brokeAt, std::uint64_t{5000});
  EXPECT_LE(ClockMilliseconds() - brokeAt, std::uint64_t{7000});
  // The bound told takes in what has passed: never below the seconds
  // waited, and after the break the whole wait, which lasted that long.
  ASSERT_FALSE(sink_.waits.empty());
  for (const auto& [waited, bound] : sink_.waits)
    EXPECT_LE(waited, bound);
  EXPECT_GE(sink_.waits.back().second, static_cast<int>((ClockMilliseconds() - *droppedAt) / 1000));
}

TEST(GalleryUploaderTimeOutTest, SilentServerAndClosedPortFailTheLogon)
{
  test_support::TempFolder gallery("ftp-gallery");
  for (bool silent : {true, false}) {
    std::uint16_t port;
    std::unique_ptr<ScriptedServer> server;
    if (silent) {
      server = std::make_unique<ScriptedServer>(ScriptedServer::Reply{}, std::vector<ScriptedServer::Reply>{});
      port = server->Port();
    } else {
      ScriptedServer probe({}, {});
      port = probe.Port();
    }
    GalleryUploader uploader;
    uploader.SetHost("127.0.0.1");
    uploader.SetPort(port);
    uploader.SetLocalFolder(gallery.Path().string());
    uploader.SetRemotePath("/");
    uploader.SetTimeout(1);
    try {
      uploader.Upload();
      ADD_FAILURE() << "no exception";
    } catch (const CFtpException& e) {
      EXPECT_EQ(e.Code(), CFtpException::kLogonFailed);
    }
  }
}

// A resume whose copy the server removes while the resume watches it (as
// servers do with what an aborted upload left) takes the removal for an
// answer: the file goes whole at once, not after the bound of the wait.
TEST_F(UploaderTest, ACopyRemovedDuringAResumeIsSentWholeAtOnce)
{
  ClockForTheTest clock;
  StartServer();
  const std::string photo = Put("f.jpg", Pattern(4000, 61));
  WriteFile(remote_.File("f.jpg"), photo.substr(0, 1000));
  sink_.answers = {UploadProgressSink::kResume};
  bool removed = false;
  sink_.onProgress = [&](std::int64_t sent) {
    if (sent != 0)
      return;
    if (!removed) {
      removed = true;
      fs::remove(remote_.File("f.jpg"));
    }
    AdvanceTestClock(FTPClient::kSettleMilliseconds);
  };
  const std::uint64_t start = ClockMilliseconds();
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), 0) << error_;
  EXPECT_TRUE(removed);
  EXPECT_TRUE(ReadFile(remote_.File("f.jpg")) == photo);
  EXPECT_TRUE(sink_.earlier.empty());
  EXPECT_LT(ClockMilliseconds() - start, std::uint64_t{FTPClient::kEarlierTransferBoundSeconds} * 1000 / 2);
  const auto commands = Commands();
  // Asked before the question, where the resume starts, and once more.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "SIZE f.jpg"), 3);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "STOR f.jpg"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "APPE f.jpg"), 0);
}

// An earlier transfer that writes the copy in bursts further apart than the
// resume's looks (a server emptying a large buffer over a slow disk): a
// stand between two bursts is no end, and the rest goes on only once the
// copy has stood for longer than the pauses it showed. Meanwhile the wait
// tells its seconds and its bound, and the copy's bytes as they grow. The
// bursts come on the program's clock, which moves a look at a time.
TEST_F(UploaderTest, AResumeWaitsOutThePausesOfAnEarlierTransferThatWritesInBursts)
{
  ClockForTheTest clock;
  StartServer();
  const std::string photo = Put("f.jpg", Pattern(4000, 62));
  WriteFile(remote_.File("f.jpg"), photo.substr(0, 1000));
  // Bursts 1 s and 5 s after the resume began to watch, to 2000 and 3000.
  const struct {
    std::uint64_t at;
    std::size_t to;
  } bursts[] = {{1000, 2000}, {5000, 3000}};
  std::size_t burst = 0;
  std::optional<std::uint64_t> watched;
  std::int64_t firstSent = -1;
  sink_.answers = {UploadProgressSink::kResume};
  sink_.onProgress = [&](std::int64_t sent) {
    if (firstSent < 0 && sent > 0)
      firstSent = sent;
    if (sent != 0)
      return;
    if (!watched)
      watched = ClockMilliseconds();
    AdvanceTestClock(FTPClient::kSettleMilliseconds);
    for (; burst < std::size(bursts) && ClockMilliseconds() - *watched >= bursts[burst].at; ++burst)
      WriteFile(remote_.File("f.jpg"), photo.substr(0, bursts[burst].to));
  };
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), 0) << error_;
  EXPECT_EQ(burst, std::size(bursts));
  // The rest went on from where the last burst left the copy.
  EXPECT_EQ(firstSent, 3000);
  EXPECT_TRUE(ReadFile(remote_.File("f.jpg")) == photo);
  EXPECT_EQ(sink_.copies, (std::vector<std::int64_t>{2000, 3000}));
  EXPECT_EQ(sink_.earlierEnded, (std::vector<std::string>{"f.jpg"}));
  ASSERT_FALSE(sink_.waits.empty());
  for (const auto& [waited, bound] : sink_.waits) {
    EXPECT_EQ(bound, FTPClient::kEarlierTransferBoundSeconds);
    EXPECT_LE(waited, bound);
  }
  EXPECT_GE(sink_.waits.back().first, 8);
  const auto commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "APPE f.jpg"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "STOR f.jpg"), 0);
}

// A server that answers a STOR with 421 closes the connection: nothing more
// is tried, and every file never tried is counted, in every folder the walk
// had still to enter.
TEST_F(UploaderTest, AfterA421EveryFileNeverTriedIsCountedInEveryFolder)
{
  StartServer("elradfmw", {"--quota", "c.html"});
  for (const char* name : {"a.html", "b.html", "c.html", "d.html", "Images/1.jpg", "Images/2.jpg", "Thumbs/1.jpg",
                           "Thumbs/2.jpg", "Thumbs/Small/1.jpg"})
    Put(name, std::string("bytes of ") + name);
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  EXPECT_EQ(uploader.FileCount(), 9);
  EXPECT_EQ(uploader.NotSentCount(), 7);
  EXPECT_EQ(uploader.UntriedCount(), 6);
  const GalleryUploader::FailedFile* failed = OnlyFailure(uploader, "c.html");
  ASSERT_TRUE(failed);
  ASSERT_TRUE(failed->transfer.reply.has_value());
  EXPECT_EQ(failed->transfer.reply->Code(), "421");
  EXPECT_EQ(ReadFile(remote_.File("b.html")), "bytes of b.html");
  const auto commands = server_->CommandsThrough("STOR c.html");
  EXPECT_EQ(commands.back(), "STOR c.html");
}

// The control connection ends while the data still goes out (the server
// serves the two apart, and its data side reads on): the file fails at the
// step under way, the sending, not when its transfer was to be confirmed;
// and no more of it is sent.
TEST_F(UploaderTest, AControlConnectionLostMidFileFailsItWhileSending)
{
  constexpr std::size_t kFileSize = 1 << 20;
  StartServer("elradfmw", {"--cut-control", "big.jpg:65536", "--read-limit", std::to_string(512 * 1024),
                           "--rcvbuf", std::to_string(64 * 1024)});
  Put("big.jpg", Pattern(kFileSize, 63));
  Put("zz.html", "after");
  GalleryUploader uploader;
  Configure(uploader, "/");
  EXPECT_EQ(Upload(uploader), CFtpException::kFilesNotUploaded);
  const GalleryUploader::FailedFile* failed = OnlyFailure(uploader, "big.jpg");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->transfer.step, FTPClient::TransferFailure::Step::kSending);
  EXPECT_TRUE(failed->transfer.connectionClosed);
  EXPECT_TRUE(failed->partlyWritten);
  EXPECT_LT(sink_.lastProgress, static_cast<std::int64_t>(kFileSize));
  EXPECT_EQ(uploader.UntriedCount(), 1);
  EXPECT_FALSE(fs::exists(remote_.File("zz.html")));
}
