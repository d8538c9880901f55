// The logon dialogue: a table of nine rows, one per firewall type, of up to
// six steps; each step names its command and the step that follows a 2xx and
// a 3xx reply.
#include "FtpUploader/FTPClient.h"

namespace ftp {

namespace {

constexpr int kDone = -2;
constexpr int kFail = -1;

// Command, next step after 2xx, next step after 3xx; a step is named by its
// position in the row (0, 3, 6, ...).
constexpr int kLogonTable[9][18] = {
    {0, kDone, 3, 1, kDone, 6, 2, kDone, kFail},
    {3, 6, 3, 4, 6, kFail, 5, kFail, 9, 0, kDone, 12, 1, kDone, 15, 2, kDone, kFail},
    {3, 6, 3, 4, 6, kFail, 6, kDone, 9, 1, kDone, 12, 2, kDone, kFail},
    {7, 3, 3, 0, kDone, 6, 1, kDone, 9, 2, kDone, kFail},
    {3, 6, 3, 4, 6, kFail, 0, kDone, 9, 1, kDone, 12, 2, kDone, kFail},
    {6, kDone, 3, 1, kDone, 6, 2, kDone, kFail},
    {8, 6, 3, 4, 6, kFail, 0, kDone, 9, 1, kDone, 12, 2, kDone, kFail},
    {9, kFail, 3, 1, kDone, 6, 2, kDone, kFail},
    {10, kDone, 3, 11, kDone, 6, 2, kDone, kFail},
};

struct LogonCommand {
  std::string text;
  bool guarded;
};

LogonCommand BuildLogonCommand(int number, const FtpLogonInfo& info, const std::string& remoteHost)
{
  switch (number) {
  case 0:
    return {"USER " + info.Username(), true};
  case 1:
    return {"PASS " + info.Password(), true};
  case 2:
    return {"ACCT " + info.Account(), false};
  case 3:
    return {"USER " + info.FirewallUsername(), true};
  case 4:
    return {"PASS " + info.FirewallPassword(), true};
  case 5:
    return {"SITE " + remoteHost, false};
  case 6:
    return {"USER " + info.Username() + "@" + remoteHost, true};
  case 7:
    return {"OPEN " + remoteHost, false};
  case 8:
    return {"USER " + info.FirewallUsername() + "@" + remoteHost, true};
  case 9:
    return {"USER " + info.Username() + "@" + remoteHost + " " + info.FirewallUsername(), true};
  case 10:
    return {"USER " + info.Username() + "@" + info.FirewallUsername() + "@" + remoteHost, true};
  default:
    return {"PASS " + info.Password() + "@" + info.FirewallPassword(), true};
  }
}

} // namespace

bool FTPClient::Login(const FtpLogonInfo& logonInfo)
{
  logonInfo_ = logonInfo;
  const int type = logonInfo_.Firewall().Value();
  if (type < 0 || type > 8) {
    ReportInternalError("Logon failed.", __FILE__, __LINE__);
    return false;
  }
  SetState(kConnecting);
  const bool direct = type == FirewallType::kNoFirewall;
  const std::string& host = direct ? logonInfo_.Hostname() : logonInfo_.FirewallHost();
  const std::uint16_t port = direct ? logonInfo_.Hostport() : logonInfo_.FirewallPort();
  std::string remoteHost = logonInfo_.Hostname();
  if (logonInfo_.Hostport() != 21)
    remoteHost += ":" + std::to_string(logonInfo_.Hostport());

  if (IsConnected())
    Logout();
  if (!OpenControlChannel(host, port)) {
    SetState(kDisconnected);
    return false;
  }
  SetState(kConnected);

  FtpReply reply;
  if (!ReadReply(reply))
    return false;
  ThrowOnNegative(CFtpException::kNegativeReply, reply);

  const int* row = kLogonTable[type];
  int step = 0;
  for (;;) {
    LogonCommand command = BuildLogonCommand(row[step], logonInfo_, remoteHost);
    if (!SendCommandAndReadReply(command.text, reply))
      return false;
    if (command.guarded)
      ThrowOnNegative(CFtpException::kLogonCommandRejected, reply);
    // Only 2xx and 3xx lead on; any other class ends the logon as failed.
    int replyClass = reply.Code()[0] - '0';
    int next = replyClass == 2 || replyClass == 3 ? row[step + replyClass - 1] : kFail;
    if (next == kDone)
      return ChangeWorkingDirectory("/") == 0;
    if (next == kFail) {
      ReportInternalError("Logon failed.", __FILE__, __LINE__);
      return false;
    }
    step = next;
  }
}

} // namespace ftp
