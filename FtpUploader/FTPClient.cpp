/*
 * Turns FTP commands into lines on the control connection and the bytes that come back into
 * replies. A command leaves through SendCommand; its answer climbs from CollectLines and
 * TakeLines, which cut the bytes into lines_, through ReadLine to ReadReply, which joins
 * multi-line replies, and often ends in SimpleCheck, which makes it 0, 1 or -1. Lines not yet read
 * stay queued between calls, so a command's replies must be read before the next command goes out,
 * or later answers are taken for the wrong one. Observers are told along the way; they and the
 * client hold plain pointers to each other, which both destructors undo.
 */
#include "FtpUploader/FTPClient.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ftp {

FtpObserver::~FtpObserver()
{
  // Walks a copy, because DetachObserver erases from clients_ and would invalidate the iterator of
  // a loop over the set itself.
  for (FTPClient* client : std::set<FTPClient*>(clients_))
    client->DetachObserver(this);
}

void FtpObserver::AttachClient(FTPClient* client)
{
  if (client)
    client->AttachObserver(this);
}

void FtpObserver::DetachClient(FTPClient* client)
{
  if (client)
    client->DetachObserver(this);
}

// The buffer holds at least 2 bytes because CollectLines asks for one byte less than its size; a
// request for 0 bytes would return 0 and look like a closed connection.
FTPClient::FTPClient(std::unique_ptr<net::SocketInterface> controlSocket, int timeoutSeconds, std::size_t bufferSize,
                     int delayMilliseconds)
    : timeout_(timeoutSeconds), delay_(delayMilliseconds), buffer_(std::max<std::size_t>(bufferSize, 2)),
      controlSocket_(std::move(controlSocket))
{
}

FTPClient::~FTPClient()
{
  bool previous = SetThrowExceptions(false);
  try {
    // With transferring_ set, Abort only records the request and sends nothing, so this cannot
    // wait on the server.
    if (transferring_)
      Abort();
    if (IsConnected())
      Logout();
  } catch (...) {
    // An observer failed during the clean-up; the connection goes anyway.
  }
  SetThrowExceptions(previous);
  controlSocket_->Cleanup();
  // Detaches last, so that observers still hear of the QUIT, its reply and the state change above.
  for (FtpObserver* observer : std::set<FtpObserver*>(observers_))
    DetachObserver(observer);
}

// Links both sides, so that whichever object dies first can remove itself from the other. Both are
// sets: attaching twice changes nothing.
void FTPClient::AttachObserver(FtpObserver* observer)
{
  if (!observer)
    return;
  observers_.insert(observer);
  observer->clients_.insert(this);
}

void FTPClient::DetachObserver(FtpObserver* observer)
{
  if (!observer)
    return;
  observers_.erase(observer);
  observer->clients_.erase(this);
}

void FTPClient::SetState(int state)
{
  state_ = state;
  Notify([&](FtpObserver& o) { o.OnStateChange(state); });
}

void FTPClient::ReportInternalError(const std::string& message, const char* file, int line)
{
  Notify([&](FtpObserver& o) { o.OnInternalError(message, file, line); });
}

void FTPClient::ReportSocketError(const net::CBlockingSocketException& error, const char* file, int line)
{
  // Stored before observers are told, so LastSocketError already gives this code when they ask
  // from within the notification.
  lastSocketError_ = error.GetErrorCode();
  ReportInternalError(error.GetErrorMessage(), file, line);
}

// Gathers what ended the transfer from the members that ReadReply and ReportSocketError filled, so
// it has to run before those are reset. The result is false in every case, which lets a caller
// return the call itself.
bool FTPClient::FailTransfer(TransferFailure::Step step)
{
  transferFailure_.step = step;
  transferFailure_.reply = lastNegativeReply_;
  transferFailure_.socketError = lastSocketError_;
  // A reset is the server closing the connection too, only less politely.
  transferFailure_.connectionClosed = !IsConnected() && !lastNegativeReply_ &&
                                      (lastSocketError_ == 0 || lastSocketError_ == net::kErrorConnectionReset);
  transferFailure_.dataAccepted = dataAccepted_;
  return false;
}

bool FTPClient::OpenControlChannel(const std::string& host, std::uint16_t port)
{
  CloseControlChannel();
  lastSocketError_ = 0;
  try {
    controlSocket_->Create(SOCK_STREAM);
    net::SocketAddress address = controlSocket_->GetHostByName(host.c_str(), port);
    controlSocket_->Connect(address, EffectiveConnectTimeout());
    return true;
  } catch (const net::CBlockingSocketException& e) {
    ReportSocketError(e, __FILE__, __LINE__);
    // Releases the handle of a failed attempt, so that IsConnected does not report a connection
    // that never came about.
    controlSocket_->Cleanup();
    return false;
  }
}

void FTPClient::CloseControlChannel()
{
  try {
    controlSocket_->Close();
  } catch (const net::CBlockingSocketException&) {
    controlSocket_->Cleanup();
  }
  // The type was agreed with the session that ends here. Forgetting it makes EnsureRepresentation
  // send TYPE again in the next one, and emptying the two line stores keeps old replies from
  // answering new commands.
  representation_.reset();
  lines_.clear();
  partialLine_.clear();
}

namespace {

// What observers see of a command: never a password.
std::string ShownCommand(const std::string& command)
{
  // Keeps the length and hides the text: "PASS abc" is shown as "PASS ***".
  if (command.compare(0, 5, "PASS ") == 0)
    return "PASS " + std::string(command.size() - 5, '*');
  return command;
}

} // namespace

bool FTPClient::SendCommand(const std::string& command)
{
  if (!IsConnected())
    return false;
  // The explicit length 3 is needed: built from the bare literal, the string would end at the NUL
  // and the search would miss that character.
  if (command.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    ReportInternalError("The command holds a line break or a NUL character.", __FILE__, __LINE__);
    return false;
  }
  Notify([&](FtpObserver& o) { o.OnSendCommand(ShownCommand(command)); });
  try {
    std::string line = command + lineEnd_;
    controlSocket_->Write(line.data(), static_cast<int>(line.size()), timeout_);
    return true;
  } catch (const net::CBlockingSocketException& e) {
    ReportSocketError(e, __FILE__, __LINE__);
    controlSocket_->Cleanup();
    return false;
  }
}

// Receives what the server has sent and queues every complete line. A line
// that arrives in pieces waits in partialLine_ for its line feed.
bool FTPClient::CollectLines()
{
  // The constructor's minimum of 2 keeps this at 1 or more.
  const int ask = static_cast<int>(buffer_.size() - 1);
  for (;;) {
    int count = controlSocket_->Receive(buffer_.data(), ask, timeout_);
    // Pauses after each receive, even the one that finds the connection closed, when a delay was
    // configured.
    if (delay_ > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_));
    if (count <= 0) {
      // The server closed the connection; a last line without its line feed
      // still counts.
      if (!partialLine_.empty())
        lines_.push_back(std::move(partialLine_));
      partialLine_.clear();
      controlSocket_->Cleanup();
      // Lines queued before the close are still delivered; ReadLine accepts them without a
      // connection.
      return !lines_.empty();
    }
    if (!TakeLines(buffer_.data(), count))
      return false;
    // A server that keeps sending is read in bounded portions.
    if (!lines_.empty() && (count < ask || lines_.size() >= 1024 || !controlSocket_->CheckReadability()))
      return true;
  }
}

void FTPClient::DropControlChannel(const std::string& reason)
{
  ReportInternalError(reason, __FILE__, __LINE__);
  controlSocket_->Cleanup();
  lines_.clear();
  partialLine_.clear();
}

// Continues the line left over from the previous portion: "A\r\nB" queues "A\r\n" and leaves "B"
// in partialLine_ until its line feed comes. The line ends stay on; ReadLine strips them.
bool FTPClient::TakeLines(const char* data, int count)
{
  const char* end = data + count;
  while (data < end) {
    const char* feed = std::find(data, end, '\n');
    if (feed == end) {
      partialLine_.append(data, end);
      break;
    }
    partialLine_.append(data, feed + 1);
    lines_.push_back(std::move(partialLine_));
    // A string that was moved from has an unspecified content, so it is emptied before the next
    // line is appended.
    partialLine_.clear();
    data = feed + 1;
  }
  // Bounds the memory a server can take up by never sending a line feed.
  if (partialLine_.size() > kMaxLineLength) {
    DropControlChannel("The server sent a line that is too long.");
    return false;
  }
  return true;
}

bool FTPClient::ControlChannelLost()
{
  if (!IsConnected())
    return true;
  try {
    // Nothing to read means no data and no close either: the connection still stands.
    if (!controlSocket_->CheckReadability())
      return false;
    // Read once, as much as is there: never a wait. A reply stays queued
    // for whoever reads the next one.
    char received[512];
    const int count = controlSocket_->Receive(received, static_cast<int>(sizeof received), timeout_);
    // Data proves the connection alive, unless TakeLines dropped it over a line that is too long.
    // A count of 0 is the server's close and falls through to the clean-up, as a socket error
    // does.
    if (count > 0)
      return !TakeLines(received, count);
  } catch (const net::CBlockingSocketException& e) {
    ReportSocketError(e, __FILE__, __LINE__);
  }
  // Saves a last line without its line feed, so that a farewell reply can still be read from the
  // queue after the connection is gone.
  if (!partialLine_.empty())
    lines_.push_back(std::move(partialLine_));
  partialLine_.clear();
  controlSocket_->Cleanup();
  return true;
}

bool FTPClient::ReadLine(std::string& line)
{
  // A closed connection alone is no failure: the lines it delivered are handed out first.
  if (!IsConnected() && lines_.empty())
    return false;
  try {
    if (lines_.empty() && !CollectLines())
      return false;
  } catch (const net::CBlockingSocketException& e) {
    ReportSocketError(e, __FILE__, __LINE__);
    controlSocket_->Cleanup();
    partialLine_.clear();
    return false;
  }
  line = std::move(lines_.front());
  lines_.pop_front();
  // Strips one line end, CR LF or a bare line feed. The last line before a close may have neither
  // and stays as it is.
  if (line.size() > 1 && line.compare(line.size() - 2, 2, "\r\n") == 0)
    line.resize(line.size() - 2);
  else if (!line.empty() && line.back() == '\n')
    line.pop_back();
  return true;
}

namespace {

// The decimal number at the start of a reply line (0 when none), capped so
// a long run of digits cannot overflow.
long LeadingNumber(const std::string& line)
{
  long value = 0;
  // Nine digits give at most 999999999, which fits even a 32-bit long.
  for (std::size_t i = 0; i < line.size() && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i)
    value = value * 10 + (line[i] - '0');
  return value;
}

} // namespace

bool FTPClient::ReadReply(FtpReply& reply)
{
  std::string line;
  if (!ReadLine(line))
    return false;
  std::string text = line;
  // A hyphen after the code opens a multi-line reply, which runs until a line with the same code
  // and a space. After "230-Welcome", neither "230-more" nor "220 x" ends it, but "230 Done" does.
  if (line.size() > 3 && line[3] == '-') {
    long code = LeadingNumber(line);
    for (;;) {
      if (!ReadLine(line))
        return false;
      text += "\r\n";
      text += line;
      if (text.size() > kMaxReplyLength) {
        DropControlChannel("The server sent a reply that is too long.");
        return false;
      }
      if (line.size() > 3 && line[3] == ' ' && LeadingNumber(line) == code)
        break;
    }
  }
  // A fresh reply, so a short text cannot keep the code of an earlier one.
  reply = FtpReply();
  bool valid = reply.Set(text);
  // Kept for FailTransfer, which reports it as the reply that ended a transfer.
  if (reply.IsNegative())
    lastNegativeReply_ = reply;
  // Told before the 421 check and even for an invalid reply, so observers see everything that was
  // read.
  Notify([&](FtpObserver& o) { o.OnResponse(reply); });
  // The server is closing the connection: nothing more goes to it, so no
  // later command is taken for sent and refused.
  if (reply.Code() == "421")
    CloseControlChannel();
  return valid;
}

bool FTPClient::SendCommandAndReadReply(const std::string& command, FtpReply& reply)
{
  return SendCommand(command) && ReadReply(reply);
}

// Anything neither negative nor a completion gives -1, such as a 350 that asks for a further
// command. Commands for which that is the good answer judge the reply themselves.
int FTPClient::SimpleCheck(const FtpReply& reply)
{
  if (reply.IsNegative()) {
    // Does not return while the throw switch is on, so callers must have finished their own
    // clean-up before SimpleCheck.
    ThrowOnNegative(CFtpException::kNegativeReply, reply);
    return 1;
  }
  return reply.IsPositiveCompletion() ? 0 : -1;
}

int FTPClient::SimpleCommand(const std::string& command)
{
  FtpReply reply;
  if (!SendCommandAndReadReply(command, reply))
    return -1;
  return SimpleCheck(reply);
}

int FTPClient::Logout()
{
  FtpReply reply;
  if (!SendCommandAndReadReply("QUIT", reply))
    return -1;
  // Closing and the state change come before SimpleCheck, whose exception would otherwise leave
  // the client marked as connected after QUIT.
  CloseControlChannel();
  SetState(kDisconnected);
  return SimpleCheck(reply);
}

int FTPClient::Abort()
{
  if (transferring_) {
    // Only leaves a request for the running transfer; the 0 means it was noted, not that the
    // transfer has ended.
    abortRequested_ = true;
    return 0;
  }
  abortRequested_ = false;
  FtpReply reply;
  if (!SendCommandAndReadReply("ABOR", reply))
    return -1;
  // A transfer that was still open is answered with 426 and then the ABOR
  // reply itself; leaving that second reply unread would shift every later one.
  if (reply.Code() == "426" && !ReadReply(reply))
    return -1;
  return SimpleCheck(reply);
}

int FTPClient::ChangeWorkingDirectory(const std::string& path)
{
  return SimpleCommand("CWD " + path);
}

int FTPClient::ChangeToParentDirectory()
{
  return SimpleCommand("CDUP");
}

int FTPClient::MakeDirectory(const std::string& path)
{
  return SimpleCommand("MKD " + path);
}

int FTPClient::FileSize(const std::string& path, std::int64_t& size)
{
  if (!SendCommand("SIZE " + path))
    return -1;
  return SizeReply(size);
}

int FTPClient::SizeReply(std::int64_t& size, FtpReply* answer)
{
  FtpReply reply;
  if (!ReadReply(reply))
    return -1;
  // Handed over before the number is parsed, so the caller has the server's words even when the
  // result is -1.
  if (answer)
    *answer = reply;
  // Only a positive completion carries a size: "550 1.txt: not found" does
  // not. Nor does one without a number ("213", "213 unknown", a multi-line
  // reply): that is no answer, as a refusal is, not a size of 0.
  if (reply.IsPositiveCompletion()) {
    const std::string& text = reply.Value();
    // Index 3 is the character after the code. In "213 1234" it is the space, the digits start at
    // 4 and the size is 1234; in a multi-line "213-" it is a hyphen and the reply is refused.
    std::size_t i = 3;
    if (i >= text.size() || text[i] != ' ')
      return -1;
    while (i < text.size() && text[i] == ' ')
      ++i;
    const std::size_t digits = i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Tested before multiplying, as signed overflow is undefined. The bound leaves room for a
      // last digit of 9, so the very largest values, from 9223372036854775800 up, are refused too.
      if (value > (INT64_MAX - 9) / 10)
        return -1;
      value = value * 10 + (text[i] - '0');
    }
    // The number must exist and end at a space or the end of the text: "213 12 bytes" gives 12,
    // "213 12abc" gives -1.
    if (i == digits || (i < text.size() && text[i] != ' '))
      return -1;
    size = value;
  }
  return SimpleCheck(reply);
}

int FTPClient::RepresentationType(const FtpRepresentation& representation, unsigned byteSize)
{
  static const char* const kTypes[] = {"TYPE A", "TYPE E", "TYPE I", "TYPE L "};
  static const char* const kFormats[] = {" N", " T", " C"};
  int type = representation.TypeValue();
  if (type < 0 || type > 3)
    return -1;
  std::string command = kTypes[type];
  if (type == FtpRepresentation::LocalByte) {
    command += std::to_string(byteSize);
  } else if (type == FtpRepresentation::ASCII || type == FtpRepresentation::EBCDIC) {
    int format = representation.FormatValue();
    if (format < 0 || format > 2)
      return -1;
    command += kFormats[format];
  }
  return SimpleCommand(command);
}

std::string PortCommandText(const std::string& address, std::uint16_t port)
{
  // The port goes out as its high and low byte: 5001 becomes 19,137, since 19 * 256 + 137 = 5001.
  // The dots replaced afterwards can only come from the address.
  std::string text = "PORT " + address + "," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

int FTPClient::DataPort(const std::string& address, std::uint16_t port)
{
  return SimpleCommand(PortCommandText(address, port));
}

bool ParsePassiveReply(const std::string& text, std::uint32_t& address, std::uint16_t& port)
{
  std::size_t i = text.find('(');
  if (i == std::string::npos)
    return false;
  ++i;
  unsigned numbers[6];
  for (int n = 0; n < 6; ++n) {
    unsigned value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Checked after each digit, so a long run of digits is refused before the value can
      // overflow.
      if (value > 255)
        return false;
    }
    // A comma must follow the first five numbers and the closing bracket the sixth; an empty
    // number fails as well.
    if (digits == 0 || i >= text.size() || text[i] != (n < 5 ? ',' : ')'))
      return false;
    ++i;
    numbers[n] = value;
  }
  // The first number lands in the top byte. The outputs are written only here, so a text that
  // fails to parse leaves them untouched.
  address = numbers[0] << 24 | numbers[1] << 16 | numbers[2] << 8 | numbers[3];
  port = static_cast<std::uint16_t>(numbers[4] << 8 | numbers[5]);
  return true;
}

int FTPClient::Passive(std::uint32_t& address, std::uint16_t& port)
{
  FtpReply reply;
  if (!SendCommandAndReadReply("PASV", reply))
    return -1;
  if (reply.IsPositiveCompletion() && !ParsePassiveReply(reply.Value(), address, port))
    return -1;
  return SimpleCheck(reply);
}

int FTPClient::Restart(std::int64_t offset)
{
  FtpReply reply;
  if (!SendCommandAndReadReply("REST " + std::to_string(offset), reply))
    return -1;
  // REST succeeds with an intermediate reply, as the server awaits the transfer command next;
  // SimpleCheck would turn that into -1.
  if (reply.IsPositiveIntermediate())
    return 0;
  return reply.IsNegative() ? 1 : -1;
}

int FTPClient::Rename(const std::string& from, const std::string& to)
{
  FtpReply reply;
  if (!SendCommandAndReadReply("RNFR " + from, reply))
    return -1;
  if (reply.IsNegative())
    return 1;
  // RNTO is valid only after the server accepted RNFR with an intermediate reply, so any other
  // answer stops here and the second command is not sent.
  if (!reply.IsPositiveIntermediate())
    return -1;
  return SimpleCommand("RNTO " + to);
}

int FTPClient::PrintWorkingDirectory()
{
  return SimpleCommand("PWD");
}

int FTPClient::System()
{
  return SimpleCommand("SYST");
}

int FTPClient::Noop()
{
  return SimpleCommand("NOOP");
}

int FTPClient::Site(const std::string& command)
{
  return SimpleCommand("SITE " + command);
}

int FTPClient::Help(const std::string& topic)
{
  return SimpleCommand(topic.empty() ? "HELP" : "HELP " + topic);
}

int FTPClient::Delete(const std::string& path)
{
  return SimpleCommand("DELE " + path);
}

int FTPClient::RemoveDirectory(const std::string& path)
{
  return SimpleCommand("RMD " + path);
}

int FTPClient::FileStructure(FtpStructure structure)
{
  // Indexed by the enum value, so the order must match FtpStructure; the range check covers
  // integers cast to the enum.
  static const char kCodes[] = {'F', 'R', 'P'};
  int value = static_cast<int>(structure);
  if (value < 0 || value > 2)
    return -1;
  return SimpleCommand(std::string("STRU ") + kCodes[value]);
}

int FTPClient::TransferMode(FtpTransferMode mode)
{
  static const char kCodes[] = {'S', 'B', 'C'};
  int value = static_cast<int>(mode);
  if (value < 0 || value > 2)
    return -1;
  return SimpleCommand(std::string("MODE ") + kCodes[value]);
}

int FTPClient::Status(const std::string& path)
{
  return SimpleCommand(path.empty() ? "STAT" : "STAT " + path);
}

int FTPClient::Allocate(std::int64_t bytes, std::int64_t recordSize)
{
  std::string command = "ALLO " + std::to_string(bytes);
  // A record size of 0 or less leaves the part out: 1000 bytes give "ALLO 1000", with records of
  // 80 "ALLO 1000 R 80".
  if (recordSize > 0)
    command += " R " + std::to_string(recordSize);
  return SimpleCommand(command);
}

int FTPClient::StructureMount(const std::string& path)
{
  return SimpleCommand("SMNT " + path);
}

int FTPClient::Reinitialize()
{
  FtpReply reply;
  if (!SendCommandAndReadReply("REIN", reply))
    return -1;
  if (reply.IsPositiveCompletion())
    return 0;
  // A server may announce a delay first and send the real answer later. That second reply has to
  // be read here, or the next command would receive it.
  if (reply.IsPositivePreliminary()) {
    FtpReply final;
    return ReadReply(final) && final.IsPositiveCompletion() ? 0 : -1;
  }
  return reply.IsNegative() ? 1 : -1;
}

int FTPClient::FileModificationTime(const std::string& path, std::string& time)
{
  time.clear();
  FtpReply reply;
  if (!SendCommandAndReadReply("MDTM " + path, reply))
    return -1;
  const std::string& text = reply.Value();
  // Code, space and fourteen digits make 18 characters, the shortest text that can hold a time
  // stamp.
  if (text.size() > 17) {
    std::string stamp = text.substr(4);
    // Cuts off fractions of a second; without a dot, find returns npos and the whole text stays.
    stamp = stamp.substr(0, stamp.find('.'));
    if (stamp.size() == 14)
      time = stamp;
  }
  if (time.empty())
    return -1;
  return SimpleCheck(reply);
}

int FTPClient::FileModificationTime(const std::string& path, std::tm& time)
{
  time = std::tm{};
  std::string stamp;
  int result = FileModificationTime(path, stamp);
  if (result != 0)
    return result;
  // Needed before std::stoi, which throws on text that does not start with a number.
  if (!std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  auto field = [&](std::size_t at, std::size_t length) { return std::stoi(stamp.substr(at, length)); };
  // The year is stored in full and the month from 1, whereas the C library counts years from 1900
  // and months from 0. Convert both before passing the result to mktime or strftime.
  time.tm_year = field(0, 4);
  time.tm_mon = field(4, 2);
  time.tm_mday = field(6, 2);
  time.tm_hour = field(8, 2);
  time.tm_min = field(10, 2);
  time.tm_sec = field(12, 2);
  return 0;
}

} // namespace ftp
