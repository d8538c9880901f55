/*
 * Extracts the code from a server reply, throws negative replies as exceptions while a
 * process-wide switch is on, and holds firewall names and logon settings. Parsing and copying a
 * reply both go through SetCode, which leaves either a terminated three-character code or all
 * zeros. ThrowOnNegative links switch, reply and exception, and the exception owns its own copy of
 * the reply.
 */
#include "FtpUploader/FtpReply.h"

#include <atomic>
#include <cstring>

namespace ftp {

FtpReply::FtpReply(const FtpReply& other) : value_(other.value_)
{
  // An empty code fails SetCode's first test and is cleared again, so it copies as empty.
  SetCode(other.code_);
}

FtpReply& FtpReply::operator=(const FtpReply& other)
{
  // Without this test, self-assignment would have memcpy copy code_ onto itself, which it does not
  // allow.
  if (this != &other) {
    value_ = other.value_;
    SetCode(other.code_);
  }
  return *this;
}

bool FtpReply::SetCode(const char* digits)
{
  // "226 Done" passes and stores 226; "650" fails on its first digit and clears the code.
  bool valid = digits[0] >= '1' && digits[0] <= '5' && digits[1] >= '0' && digits[1] <= '5';
  if (valid) {
    std::memcpy(code_, digits, 3);
    code_[3] = 0;
  } else {
    std::memset(code_, 0, sizeof code_);
  }
  return valid;
}

bool FtpReply::Set(const std::string& text)
{
  value_ = text;
  // SetCode copies three characters without knowing the length, so shorter texts stop here.
  if (text.size() < 3)
    return false;
  return SetCode(text.c_str());
}

std::string FtpReply::Code() const
{
  return std::string(code_);
}

namespace {
std::atomic<bool> throwExceptions{false};
} // namespace

bool SetThrowExceptions(bool on)
{
  // One atomic step, so no other thread's change can slip between reading the old setting and
  // writing the new; ThrowSwitch restores what this returns.
  return throwExceptions.exchange(on);
}

bool GetThrowExceptions()
{
  return throwExceptions.load();
}

void ThrowOnNegative(int code, const FtpReply& reply)
{
  // A reply without a valid code is not negative, so it never throws.
  if (throwExceptions.load() && reply.IsNegative())
    throw CFtpException(code, reply);
}

CFtpException::CFtpException(int code) : code_(code) {}

CFtpException::CFtpException(int code, const FtpReply& reply) : code_(code), reply_(std::make_unique<FtpReply>(reply))
{
}

// The unique_ptr cannot be shared, so the reply is cloned; a source without one yields an empty
// reply, which Reply() reports the same way.
CFtpException::CFtpException(const CFtpException& other)
    : std::exception(other), code_(other.code_), reply_(std::make_unique<FtpReply>(other.Reply()))
{
}

CFtpException& CFtpException::operator=(const CFtpException& other)
{
  if (this != &other) {
    code_ = other.code_;
    reply_ = std::make_unique<FtpReply>(other.Reply());
  }
  return *this;
}

namespace {
struct FirewallName {
  const char* display;
  const char* storage;
};
// Indexed by the FirewallType value, so the rows must keep the order of its constants: 3 is
// kProxyOpen and finds "proxy OPEN".
constexpr FirewallName kFirewallNames[] = {
    {"no firewall", "NO_FIREWALL"},
    {"SITE hostname", "SITE_HOSTNAME"},
    {"USER after logon", "USER_AFTER_LOGON"},
    {"proxy OPEN", "PROXY_OPEN"},
    {"Transparent", "TRANSPARENT"},
    {"USER with no logon", "USER_WITH_NO_LOGON"},
    {"USER fireID@remotehost", "USER_FIREID@REMOTEHOST"},
    {"USER remoteID@remotehost fireID", "USER_REMOTEID@REMOTEHOST_FIREID"},
    {"USER remoteID@fireID@remotehost", "USER_REMOTEID@FIREID@REMOTEHOST"},
};
constexpr int kFirewallCount = static_cast<int>(std::size(kFirewallNames));
} // namespace

std::string FirewallType::AsDisplayString() const
{
  // The constructor accepts any int, so -1 or 9 must be stopped before indexing.
  return value_ >= 0 && value_ < kFirewallCount ? kFirewallNames[value_].display : "";
}

std::string FirewallType::AsStorageString() const
{
  return value_ >= 0 && value_ < kFirewallCount ? kFirewallNames[value_].storage : "";
}

void FirewallType::GetAllValues(std::vector<FirewallType>& values)
{
  values.clear();
  for (int i = 0; i < kFirewallCount; ++i)
    values.emplace_back(i);
}

FtpLogonInfo::FtpLogonInfo(std::string host, unsigned short port, std::string user, std::string password,
                           std::string account)
{
  // The firewall fields keep their defaults: port 21 and kNoFirewall.
  SetHost(std::move(host), port, std::move(user), std::move(password), std::move(account));
}

FtpLogonInfo::FtpLogonInfo(std::string host, unsigned short port, std::string user, std::string password,
                           std::string account, std::string firewallHost, std::string firewallUser,
                           std::string firewallPassword, unsigned short firewallPort, FirewallType firewallType)
{
  SetHost(std::move(host), port, std::move(user), std::move(password), std::move(account));
  SetFirewall(std::move(firewallHost), std::move(firewallUser), std::move(firewallPassword), firewallPort,
              firewallType);
}

void FtpLogonInfo::SetHost(std::string host, unsigned short port, std::string user, std::string password,
                           std::string account)
{
  // Every field is overwritten, so an empty user replaces the default "anonymous".
  host_ = std::move(host);
  port_ = port;
  user_ = std::move(user);
  password_ = std::move(password);
  account_ = std::move(account);
}

void FtpLogonInfo::SetFirewall(std::string host, std::string user, std::string password, unsigned short port,
                               FirewallType type)
{
  firewallHost_ = std::move(host);
  firewallUser_ = std::move(user);
  firewallPassword_ = std::move(password);
  firewallPort_ = port;
  firewallType_ = type;
}

} // namespace ftp
