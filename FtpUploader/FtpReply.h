// The value types of the FTP library: a server reply, the library's
// exception with the process-wide switch that decides whether negative replies
// are thrown, and the small enumerations of the protocol.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace ftp {

// One server reply: the whole text (lines of a multi-line reply joined with
// "\r\n") and its three-digit code, empty when the text has no valid one.
class FtpReply {
public:
  FtpReply() = default;
  FtpReply(const FtpReply& other);
  FtpReply& operator=(const FtpReply& other);

  // Stores the text; a text of 3 or more characters also sets the code, which
  // is cleared when invalid. Returns whether a valid code was stored (a
  // shorter text keeps the previous code and returns false).
  bool Set(const std::string& text);

  const std::string& Value() const { return value_; }
  // The three digits, or empty.
  std::string Code() const;
  bool HasValidCode() const { return code_[0] != 0; }

  bool IsPositivePreliminary() const { return code_[0] == '1'; }
  bool IsPositiveCompletion() const { return code_[0] == '2'; }
  bool IsPositiveIntermediate() const { return code_[0] == '3'; }
  bool IsTransientNegative() const { return code_[0] == '4'; }
  bool IsPermanentNegative() const { return code_[0] == '5'; }
  bool IsNegative() const { return IsTransientNegative() || IsPermanentNegative(); }

private:
  bool SetCode(const char* digits);

  std::string value_;
  char code_[4] = {};
};

// Turns the switch on or off; returns the previous setting. Shared by every
// client and thread.
bool SetThrowExceptions(bool on);
bool GetThrowExceptions();
// Throws CFtpException(code, reply) when the switch is on and the reply is
// negative.
void ThrowOnNegative(int code, const FtpReply& reply);

// Sets the process-wide throw switch for its lifetime, and hands it back as
// it found it however the scope ends.
class ThrowSwitch {
public:
  explicit ThrowSwitch(bool on) : previous_(SetThrowExceptions(on)) {}
  ~ThrowSwitch() { SetThrowExceptions(previous_); }
  ThrowSwitch(const ThrowSwitch&) = delete;
  ThrowSwitch& operator=(const ThrowSwitch&) = delete;

private:
  bool previous_;
};

class CFtpException : public std::exception {
public:
  static constexpr int kLogonFailed = 1;
  static constexpr int kLogonCommandRejected = 2;
  static constexpr int kNegativeReply = 3;
  static constexpr int kCancelled = 4;
  static constexpr int kFilesNotUploaded = 5;

  explicit CFtpException(int code);
  CFtpException(int code, const FtpReply& reply);
  CFtpException(const CFtpException& other);
  CFtpException& operator=(const CFtpException& other);

  int Code() const { return code_; }
  // A copy of the reply, or an empty one.
  FtpReply Reply() const { return reply_ ? *reply_ : FtpReply(); }
  const char* what() const noexcept override { return "FTP error"; }

private:
  int code_;
  std::unique_ptr<FtpReply> reply_;
};

// Kinds of firewall or proxy the logon can pass, 0 to 8.
class FirewallType {
public:
  static constexpr int kNoFirewall = 0;
  static constexpr int kSiteHostname = 1;
  static constexpr int kUserAfterLogon = 2;
  static constexpr int kProxyOpen = 3;
  static constexpr int kTransparent = 4;
  static constexpr int kUserWithNoLogon = 5;
  static constexpr int kUserFireIdAtRemoteHost = 6;
  static constexpr int kUserRemoteIdAtRemoteHostFireId = 7;
  static constexpr int kUserRemoteIdAtFireIdAtRemoteHost = 8;

  FirewallType(int value = kNoFirewall) : value_(value) {}
  int Value() const { return value_; }
  // Empty for a value outside 0 to 8.
  std::string AsDisplayString() const;
  std::string AsStorageString() const;
  static void GetAllValues(std::vector<FirewallType>& values);
  bool operator==(const FirewallType& other) const = default;

private:
  int value_;
};

class FtpLogonInfo {
public:
  FtpLogonInfo() = default;
  FtpLogonInfo(std::string host, unsigned short port, std::string user, std::string password, std::string account);
  FtpLogonInfo(std::string host, unsigned short port, std::string user, std::string password, std::string account,
               std::string firewallHost, std::string firewallUser, std::string firewallPassword,
               unsigned short firewallPort, FirewallType firewallType);

  void SetHost(std::string host, unsigned short port, std::string user, std::string password, std::string account);
  void SetFirewall(std::string host, std::string user, std::string password, unsigned short port, FirewallType type);

  const std::string& Hostname() const { return host_; }
  unsigned short Hostport() const { return port_; }
  const std::string& Username() const { return user_; }
  const std::string& Password() const { return password_; }
  const std::string& Account() const { return account_; }
  const std::string& FirewallHost() const { return firewallHost_; }
  const std::string& FirewallUsername() const { return firewallUser_; }
  const std::string& FirewallPassword() const { return firewallPassword_; }
  unsigned short FirewallPort() const { return firewallPort_; }
  const FirewallType& Firewall() const { return firewallType_; }

private:
  std::string host_;
  unsigned short port_ = 21;
  std::string user_ = "anonymous";
  std::string password_;
  std::string account_;
  std::string firewallHost_;
  std::string firewallUser_;
  std::string firewallPassword_;
  unsigned short firewallPort_ = 21;
  FirewallType firewallType_;
};

// The representation type of a transfer: type A, E, I or L with the format
// control of types A and E.
class FtpRepresentation {
public:
  enum Type { ASCII = 0, EBCDIC = 1, Image = 2, LocalByte = 3 };
  enum Format { NonPrint = 0, TelnetFormat = 1, CarriageControl = 2 };

  explicit FtpRepresentation(int type, int format = NonPrint) : type_(type), format_(format) {}
  int TypeValue() const { return type_; }
  int FormatValue() const { return format_; }
  bool operator==(const FtpRepresentation& other) const = default;

private:
  int type_;
  int format_;
};

// The data command of a transfer; the first three receive, the others send.
enum class FtpDataKind { List = 0, NameList = 1, Retrieve = 2, Store = 3, StoreUnique = 4, Append = 5 };
enum class FtpStructure { File = 0, Record = 1, Page = 2 };
enum class FtpTransferMode { Stream = 0, Block = 1, Compressed = 2 };

} // namespace ftp
