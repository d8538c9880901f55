#include "platform/base/MailMessage.h"

#include "platform/base/FileUtil.h"
#include "platform/base/ReadOpen.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsAsciiLetterOrDigit(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsPlainByteAt(std::string_view name, std::size_t i)
{
  const auto c = static_cast<unsigned char>(name[i]);
  if (c >= 0x80 || IsAsciiLetterOrDigit(c) || (c != 0 && std::strchr(".-_()+@", c)))
    return true;
  // A blank run collapses to one, and one at the end is lost.
  return c == ' ' && i > 0 && i + 1 < name.size() && name[i - 1] != ' ' && name[i + 1] != ' ';
}

// The length of the UTF-8 character at `i`, or 1 for a byte that starts none:
// text is cut between characters, never inside one.
std::size_t CharacterLength(std::string_view text, std::size_t i)
{
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  if (i + length > text.size())
    return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
      return 1;
  }
  return length;
}

// File names are at most this long on the file systems we write to.
constexpr std::size_t kNameMax = 255;

// stem + "(n)" + extension, the stem shortened, between characters, when
// the whole would be too long; empty when nothing of the stem would be left.
std::string NumberedName(const std::string& name, int n)
{
  if (n == 0)
    return name;
  const std::size_t dot = name.rfind('.');
  const std::size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
  const std::string suffix = "(" + std::to_string(n) + ")";
  const std::string extension = name.substr(stemEnd);
  if (suffix.size() + extension.size() >= kNameMax)
    return {};
  std::size_t keep = std::min(stemEnd, kNameMax - suffix.size() - extension.size());
  while (keep > 0 && keep < stemEnd && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  if (keep == 0)
    return {};
  return name.substr(0, keep) + suffix + extension;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& out, const unsigned char* data, std::size_t size)
{
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < size) {
    const unsigned v = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < size ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// Buffered writes to the temporary file; the first failure is kept and ends
// all further writing.
class Output {
public:
  explicit Output(int fd) : fd_(fd) { buffer_.reserve(kFlushAt + 1024); }

  void Put(std::string_view text)
  {
    buffer_ += text;
    if (buffer_.size() >= kFlushAt)
      Flush();
  }
  // Base64 in lines of 76 characters, 57 bytes each; Close ends the last.
  void PutBase64(const unsigned char* data, std::size_t size)
  {
    while (size > 0) {
      const std::size_t take = std::min(size, kLineBytes - pending_);
      std::memcpy(line_ + pending_, data, take);
      pending_ += take;
      data += take;
      size -= take;
      if (pending_ == kLineBytes)
        EndBase64Line();
    }
  }
  void CloseBase64()
  {
    if (pending_ > 0)
      EndBase64Line();
  }
  int Flush()
  {
    std::size_t done = 0;
    while (error_ == 0 && done < buffer_.size()) {
      const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (wrote == 0)
        error_ = EIO;
      else if (wrote < 0 && errno != EINTR)
        error_ = errno;
      else if (wrote > 0)
        done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
    return error_;
  }
  int Error() const { return error_; }

private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  static constexpr std::size_t kLineBytes = 57;

  void EndBase64Line()
  {
    AppendBase64(buffer_, line_, pending_);
    buffer_ += "\r\n";
    pending_ = 0;
    if (buffer_.size() >= kFlushAt)
      Flush();
  }

  int fd_;
  int error_ = 0;
  std::string buffer_;
  unsigned char line_[kLineBytes] = {};
  std::size_t pending_ = 0;
};

// Printable ASCII that a reader takes back unchanged from a header: no
// control bytes, nothing that looks like an encoded word, no blanks at the
// ends (unfolding drops them) and short enough for one line.
bool IsPlainHeaderText(std::string_view text, std::size_t longest)
{
  if (text.empty() || text.size() > longest || text.front() == ' ' || text.back() == ' ')
    return false;
  if (text.find("=?") != std::string_view::npos)
    return false;
  for (const char c : text) {
    if (c < ' ' || c > '~')
      return false;
  }
  return true;
}

// RFC 2047 words of at most 75 characters, one to a line, each holding whole
// characters: a line break inside the subject is base64 like any other byte.
std::string EncodedWords(std::string_view text)
{
  constexpr std::size_t kWordBytes = 45; // 60 base64 characters
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size()) {
      const std::size_t length = CharacterLength(text, end);
      if (end + length - i > kWordBytes)
        break;
      end += length;
    }
    if (!out.empty())
      out += "\r\n ";
    out += "=?UTF-8?B?";
    AppendBase64(out, reinterpret_cast<const unsigned char*>(text.data() + i), end - i);
    out += "?=";
    i = end;
  }
  return out;
}

std::string SubjectHeader(std::string_view subject)
{
  if (subject.empty())
    return "Subject: \r\n";
  if (IsPlainHeaderText(subject, 900))
    return "Subject: " + std::string(subject) + "\r\n";
  return "Subject: " + EncodedWords(subject) + "\r\n";
}

bool IsAttributeChar(unsigned char c)
{
  return IsAsciiLetterOrDigit(c) || (c != 0 && std::strchr("!#$&+-.^_`|~", c));
}

// `; key="value"` on a line of its own for a plain name, else the RFC 2231
// form, in numbered sections of whole characters when it is long.
std::string NameParameter(const char* key, std::string_view name)
{
  if (IsPlainHeaderText(name, 70) && name.find_first_of("\"\\") == std::string_view::npos)
    return std::string(";\r\n ") + key + "=\"" + std::string(name) + "\"";
  constexpr std::size_t kSectionChars = 60;
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> sections(1);
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = CharacterLength(name, i);
    std::string encoded;
    for (std::size_t k = 0; k < length; ++k) {
      const auto c = static_cast<unsigned char>(name[i + k]);
      if (IsAttributeChar(c)) {
        encoded += static_cast<char>(c);
      } else {
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 15];
      }
    }
    if (!sections.back().empty() && sections.back().size() + encoded.size() > kSectionChars)
      sections.emplace_back();
    sections.back() += encoded;
    i += length;
  }
  std::string out;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    out += ";\r\n ";
    out += key;
    if (sections.size() > 1)
      out += "*" + std::to_string(s);
    out += "*=";
    if (s == 0)
      out += "UTF-8''";
    out += sections[s];
  }
  return out;
}

std::string_view FileNameOf(std::string_view path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Base64 and the part boundary share no character sequence: a base64 line
// never starts with "--" nor holds '_', so this fixed boundary cannot occur
// inside a part, and the headers are our own.
constexpr const char* kBoundary = "=_quillix_part_=";

int PutFile(Output& out, const std::string& path)
{
  const int fd = OpenFileForReading(path);
  if (fd < 0)
    return errno;
  unsigned char chunk[57 * 1024];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      error = errno;
      break;
    }
    if (got == 0)
      break;
    out.PutBase64(chunk, static_cast<std::size_t>(got));
    if (out.Error() != 0)
      break;
  }
  ::close(fd);
  out.CloseBase64();
  return error;
}

} // namespace

bool IsPlainAttachmentName(std::string_view name)
{
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!IsPlainByteAt(name, i))
      return false;
  }
  return true;
}

std::string PlainAttachmentName(std::string_view name)
{
  std::string plain(name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!IsPlainByteAt(name, i))
      plain[i] = '_';
  }
  return plain;
}

std::string PlainAttachmentPath(const std::string& path, bool& made)
{
  made = false;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string_view name = FileNameOf(path);
  if (IsPlainAttachmentName(name))
    return path;
  const std::string plain = PlainAttachmentName(name);
  for (int n = 0; n < 10000; ++n) {
    const std::string candidate = NumberedName(plain, n);
    if (candidate.empty())
      break;
    std::string linkPath = folder + candidate;
    // The file itself, never a symbolic link the script would resolve back.
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, linkPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      made = true;
      return linkPath;
    }
    if (errno != EEXIST)
      break;
  }
  return path;
}

int WriteMailFile(const std::string& target, std::string_view subject, std::string_view body,
                  const std::vector<std::string>& attachments)
{
  FileReplacer replacer;
  if (const int error = replacer.Begin(target))
    return error;
  Output out(replacer.Descriptor());
  const std::string boundary = kBoundary;
  out.Put("MIME-Version: 1.0\r\nX-Unsent: 1\r\n");
  out.Put(SubjectHeader(subject));
  out.Put("Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n");
  out.Put("This is a message in MIME format.\r\n");
  out.Put("\r\n--" + boundary + "\r\n");
  out.Put("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n");
  out.PutBase64(reinterpret_cast<const unsigned char*>(body.data()), body.size());
  out.CloseBase64();
  for (const std::string& path : attachments) {
    const std::string_view name = FileNameOf(path);
    out.Put("\r\n--" + boundary + "\r\n");
    out.Put("Content-Type: image/jpeg" + NameParameter("name", name) + "\r\n");
    out.Put("Content-Transfer-Encoding: base64\r\n");
    out.Put("Content-Disposition: attachment" + NameParameter("filename", name) + "\r\n\r\n");
    if (const int error = PutFile(out, path))
      return error;
  }
  out.Put("\r\n--" + boundary + "--\r\n");
  if (const int error = out.Flush())
    return error;
  return replacer.Commit();
}
