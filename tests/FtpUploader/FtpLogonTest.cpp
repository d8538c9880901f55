/*
 * Checks the whole logon of FTPClient: greeting, the command sequence chosen by firewall type, and
 * the closing CWD. RunLogon plays a list of replies to one Login and returns the result, the
 * commands received and the observer's records, which the table tests compare row by row. Other
 * tests call Login directly to see exceptions, a repeated logon or a refused connection. Whether a
 * refusal is thrown or returned depends on ThrowSwitch, so tests that rely on either way set it
 * first. One test uses a pyftpdlib server instead of a script.
 */
#include "FtpUploader/FTPClient.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/FtpUploader/FtpTestServers.h"
#include "tests/FtpUploader/RecordingObserver.h"

using namespace ftp;
using ftp_test::PyFtpServer;
using ftp_test::RecordingObserver;
using ftp_test::ScriptedServer;

namespace {

// One row of a table. The replies are written without line ends, which RunLogon adds.
struct LogonCase {
  int type;
  // The reply to each command, in order (the greeting comes first by itself).
  std::vector<std::string> replies;
  // What the server must receive, QUIT of the clean-up included.
  std::vector<std::string> commands;
  bool loggedOn;
};

// The remote server is ftp.example.com on port 2121; every firewall type but
// 0 connects to the scripted server as its firewall.
FtpLogonInfo LogonInfo(int type, std::uint16_t serverPort)
{
  // Without a firewall the client connects to the logon server itself, so that has to be the
  // scripted one. Otherwise ftp.example.com appears just as text in the commands. The names u and
  // fu, p and fp differ so that a command shows whose data it carries.
  if (type == 0)
    return FtpLogonInfo("127.0.0.1", serverPort, "u", "p", "acc");
  return FtpLogonInfo("ftp.example.com", 2121, "u", "p", "acc", "127.0.0.1", "fu", "fp", serverPort, type);
}

// Lives on the heap, so the address of the observer given to the client stays the same when the
// run is handed to the caller.
struct LogonRun {
  bool result = false;
  std::vector<std::string> commands;
  RecordingObserver observer;
};

std::unique_ptr<LogonRun> RunLogon(int type, const std::vector<std::string>& replies)
{
  std::vector<ScriptedServer::Reply> script;
  for (const std::string& reply : replies)
    script.push_back({reply + "\r\n"});
  ScriptedServer server({"220 Proxy ready\r\n"}, script);
  auto run = std::make_unique<LogonRun>();
  {
    // The inner block ends the client before the commands are fetched, so that the QUIT sent by
    // its destructor is in the list.
    FTPClient client(net::CreateBlockingSocket(), 1, 2048, 0);
    client.AttachObserver(&run->observer);
    run->result = client.Login(LogonInfo(type, server.Port()));
  }
  run->commands = server.Commands();
  return run;
}

} // namespace

TEST(FtpLogonTest, EveryFirewallRowSendsItsSequence)
{
  const std::string host = "ftp.example.com:2121";
  // Reply n answers command n, and QUIT gets none, so commands is one longer than replies in these
  // rows. In the first type 1 row, 331 to USER fu asks for PASS fp, 230 leads on to SITE, and 350
  // starts the logon at the real server with USER u. Later rows skip steps: 230 to USER u goes
  // straight to CWD. Type 7 has no such shortcut, so there a 230 to USER fails the logon.
  const LogonCase cases[] = {
      // Done through every intermediate step.
      {0, {"331 pw", "332 acct", "230 in", "250 cwd"}, {"USER u", "PASS p", "ACCT acc", "CWD /", "QUIT"}, true},
      {1,
       {"331 pw", "230 fw in", "350 site", "331 pw", "332 acct", "230 in", "250 cwd"},
       {"USER fu", "PASS fp", "SITE " + host, "USER u", "PASS p", "ACCT acc", "CWD /", "QUIT"},
       true},
      {2,
       {"331 pw", "230 fw in", "331 pw", "332 acct", "230 in", "250 cwd"},
       {"USER fu", "PASS fp", "USER u@" + host, "PASS p", "ACCT acc", "CWD /", "QUIT"},
       true},
      {3,
       {"220 open", "331 pw", "332 acct", "230 in", "250 cwd"},
       {"OPEN " + host, "USER u", "PASS p", "ACCT acc", "CWD /", "QUIT"},
       true},
      {4,
       {"331 pw", "230 fw in", "331 pw", "332 acct", "230 in", "250 cwd"},
       {"USER fu", "PASS fp", "USER u", "PASS p", "ACCT acc", "CWD /", "QUIT"},
       true},
      {5, {"331 pw", "332 acct", "230 in", "250 cwd"}, {"USER u@" + host, "PASS p", "ACCT acc", "CWD /", "QUIT"}, true},
      {6,
       {"331 pw", "230 fw in", "331 pw", "332 acct", "230 in", "250 cwd"},
       {"USER fu@" + host, "PASS fp", "USER u", "PASS p", "ACCT acc", "CWD /", "QUIT"},
       true},
      {7,
       {"331 pw", "332 acct", "230 in", "250 cwd"},
       {"USER u@" + host + " fu", "PASS p", "ACCT acc", "CWD /", "QUIT"},
       true},
      {8,
       {"331 pw", "332 acct", "230 in", "250 cwd"},
       {"USER u@fu@" + host, "PASS p@fp", "ACCT acc", "CWD /", "QUIT"},
       true},
      // Done at once.
      {0, {"230 in", "250 cwd"}, {"USER u", "CWD /", "QUIT"}, true},
      {3, {"220 open", "230 in", "250 cwd"}, {"OPEN " + host, "USER u", "CWD /", "QUIT"}, true},
      {8, {"230 in", "250 cwd"}, {"USER u@fu@" + host, "CWD /", "QUIT"}, true},
      // The fail steps of the table.
      {0, {"331 pw", "332 acct", "332 more"}, {"USER u", "PASS p", "ACCT acc", "QUIT"}, false},
      {1, {"331 pw", "331 again"}, {"USER fu", "PASS fp", "QUIT"}, false},
      {1, {"230 fw in", "200 site"}, {"USER fu", "SITE " + host, "QUIT"}, false},
      {2,
       {"331 pw", "230 fw in", "331 pw", "332 acct", "331 what"},
       {"USER fu", "PASS fp", "USER u@" + host, "PASS p", "ACCT acc", "QUIT"},
       false},
      {7, {"230 in"}, {"USER u@" + host + " fu", "QUIT"}, false},
      // The final CWD must succeed.
      {0, {"230 in", "550 no root"}, {"USER u", "CWD /", "QUIT"}, false},
  };
  for (const LogonCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", first reply " + c.replies[0]);
    auto run = RunLogon(c.type, c.replies);
    EXPECT_EQ(run->result, c.loggedOn);
    EXPECT_EQ(run->commands, c.commands);
    bool reportedFailure = std::count(run->observer.errors.begin(), run->observer.errors.end(), "Logon failed.") > 0;
    // When the server refuses the final CWD, Login returns false but the sequence of the table was
    // already complete, so this message is not reported.
    EXPECT_EQ(reportedFailure, !c.loggedOn && c.replies.back() != "550 no root");
    EXPECT_EQ(run->observer.states.front(), 1);
  }
}

TEST(FtpLogonTest, RepliesWithoutAStepFailTheLogon)
{
  // Set explicitly, because with the switch on the 530 row could throw instead of returning false.
  ThrowSwitch off(false);
  // These replies are neither the positive nor the intermediate kind that a step can follow: 150,
  // the refusals with 530 and 550, and 421, after which no QUIT can be delivered.
  const LogonCase cases[] = {
      {0, {"150 wait"}, {"USER u", "QUIT"}, false},
      {0, {"530 no"}, {"USER u", "QUIT"}, false},
      // The server closes the connection with its 421: nothing follows.
      {0, {"331 pw", "421 busy"}, {"USER u", "PASS p"}, false},
      {0, {"331 pw", "332 acct", "550 no account"}, {"USER u", "PASS p", "ACCT acc", "QUIT"}, false},
      {3, {"550 no such host"}, {"OPEN ftp.example.com:2121", "QUIT"}, false},
  };
  for (const LogonCase& c : cases) {
    SCOPED_TRACE(c.replies.back());
    auto run = RunLogon(c.type, c.replies);
    EXPECT_FALSE(run->result);
    EXPECT_EQ(run->commands, c.commands);
    // Exactly one report, also for the row in which the server closes the connection.
    EXPECT_EQ(run->observer.errors, (std::vector<std::string>{"Logon failed."}));
  }
  // With the switch on, an unguarded command's negative reply fails the same way.
  ThrowSwitch on(true);
  // RunLogon catches nothing, so an exception leaving Login would fail this test. The refused ACCT
  // therefore ends in false, unlike the refused PASS in the next test.
  auto run = RunLogon(0, {"331 pw", "332 acct", "550 no account"});
  EXPECT_FALSE(run->result);
}

TEST(FtpLogonTest, RejectedPasswordThrowsCodeTwoWithTheReply)
{
  ScriptedServer server({"220 hi\r\n"}, {{"331 pw\r\n"}, {"530 Login incorrect.\r\n"}});
  ThrowSwitch on(true);
  FTPClient client(net::CreateBlockingSocket(), 1, 2048, 0);
  try {
    client.Login(LogonInfo(0, server.Port()));
    ADD_FAILURE() << "no exception";
  } catch (const CFtpException& e) {
    // Code 2 marks the rejected password, while a refused greeting gives 3 in the next test. The
    // exception holds the server's own text.
    EXPECT_EQ(e.Code(), 2);
    EXPECT_EQ(e.Reply().Value(), "530 Login incorrect.");
  }
}

TEST(FtpLogonTest, NegativeGreetingThrowsCodeThree)
{
  ScriptedServer server({"421 Too many users\r\n"}, {});
  ThrowSwitch on(true);
  FTPClient client(net::CreateBlockingSocket(), 1, 2048, 0);
  try {
    client.Login(LogonInfo(0, server.Port()));
    ADD_FAILURE() << "no exception";
  } catch (const CFtpException& e) {
    EXPECT_EQ(e.Code(), 3);
  }
}

TEST(FtpLogonTest, FirewallTypeOutsideTheTableFails)
{
  RecordingObserver observer;
  FTPClient client(net::CreateBlockingSocket(), 1, 2048, 0);
  client.AttachObserver(&observer);
  // The table ends at type 8. The single error, with no connect error beside it, shows that the
  // type is refused before port 1 is tried.
  EXPECT_FALSE(client.Login(LogonInfo(9, 1)));
  EXPECT_EQ(observer.errors, (std::vector<std::string>{"Logon failed."}));
}

TEST(FtpLogonTest, SecondLogonLogsOutFirst)
{
  // The 221 answers the QUIT that the second Login sends before it connects again.
  ScriptedServer server({"220 hi\r\n"}, {{"230 in\r\n"}, {"250 cwd\r\n"}, {"221 bye\r\n"}});
  FTPClient client(net::CreateBlockingSocket(), 1, 2048, 0);
  ASSERT_TRUE(client.Login(LogonInfo(0, server.Port())));
  EXPECT_EQ(client.State(), FTPClient::kConnected);
  // The scripted server serves one connection: the second gets no greeting.
  EXPECT_FALSE(client.Login(LogonInfo(0, server.Port())));
  // The client still exists here, so this QUIT comes from the second Login and not from the
  // destructor.
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"USER u", "CWD /", "QUIT"}));
}

TEST(FtpLogonTest, AgainstPyftpdlib)
{
  // Declared before the server so that the folder is removed after the server has ended.
  test_support::TempFolder root("ftp-root");
  PyFtpServer server({{"user", "secret", "elradfmw", root.Path().string()}});
  ThrowSwitch on(true);
  {
    // The block closes this connection before the next client logs on. The switch is on already,
    // so a good logon must also get through without an exception.
    FTPClient client(net::CreateBlockingSocket(), 5, 2048, 0);
    EXPECT_TRUE(client.Login(FtpLogonInfo("127.0.0.1", server.Port(), "user", "secret", "")));
  }
  {
    FTPClient client(net::CreateBlockingSocket(), 5, 2048, 0);
    try {
      client.Login(FtpLogonInfo("127.0.0.1", server.Port(), "user", "wrong", ""));
      ADD_FAILURE() << "no exception";
    } catch (const CFtpException& e) {
      EXPECT_EQ(e.Code(), 2);
      EXPECT_EQ(e.Reply().Code(), "530");
    }
  }
}

TEST(FtpLogonTest, ClosedPortReportsTheRefusal)
{
  std::uint16_t closedPort;
  {
    // The probe gets a port and gives it up at the end of the block, which leaves a number where
    // nothing should be listening.
    ScriptedServer probe({}, {});
    closedPort = probe.Port();
  }
  RecordingObserver observer;
  FTPClient client(net::CreateBlockingSocket(), 1, 2048, 0);
  client.AttachObserver(&observer);
  EXPECT_FALSE(client.Login(FtpLogonInfo("127.0.0.1", closedPort, "u", "p", "")));
  EXPECT_EQ(client.State(), FTPClient::kDisconnected);
  // A refused connection is reported by itself, without the message Logon failed. that a broken
  // sequence gives.
  EXPECT_EQ(observer.errors, (std::vector<std::string>{"Connect error 0x0000274d"}));
}
