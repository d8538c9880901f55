/*
 * Turns a script and the headers it includes into one flat list of tokens. ScanFile reads a file
 * whole, pulls tokens from a FileScanner and appends ordinary ones to a shared vector, while a '#'
 * gathers its line for Directive, which either calls ScanFile again for an include or records a
 * value in names_. Defined names are not replaced in the stream: they stay Name tokens, and a
 * caller asks Lookup for their values once Scan has filled the table. Faults in the text leave as
 * ScriptError with the place where they were found.
 */
#include "tools/ResourceScanner.h"

#include "platform/win/MessageBox.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowStyles.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/FileUtil.h"
#include "platform/base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rc {

namespace {

// Headers include each other only a few levels deep; a cycle ends here.
constexpr int kMaxIncludeDepth = 16;

// Plain ASCII ranges keep the answer independent of the locale, and bytes above 0x7F never belong
// to a name.
bool IsNameStart(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c)
{
  return IsNameStart(c) || (c >= '0' && c <= '9');
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsUtf8(const std::string& text)
{
  // Each round decodes one character from its lead byte and `extra` continuation bytes. For E2 82
  // AC the lead gives 0x02 and two more bytes, so the code grows from 0x02 to 0x82 to 0x20AC.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the last byte of the character, so a sequence cut short by the end
    // of the text stops here, before the loop below reads past it.
    if (i + extra >= text.size())
      return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Smallest code that needs the given number of extra bytes; a smaller one is an overlong form.
    // C0 80 decodes to 0, below 0x80, and is refused.
    static const std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// Character-level reading of one file.
class FileScanner {
public:
  FileScanner(const std::string& path, const std::vector<unsigned char>& bytes)
      : text_(bytes.begin(), bytes.end()), place_{path, 1}
  {
    // Editors on Windows like to begin UTF-8 files with a byte order mark.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
      pos_ = 3;
  }

  // The next token of the file; `lineStart` tells whether it is the first
  // token on its line (a "#" there begins a directive).
  Token Next(bool* lineStart)
  {
    // Blanks go first because they may cross lines: lineStart_ and place_ must describe the token
    // itself, not the end of the previous one. A comment before a '#' on the same line leaves
    // lineStart_ set.
    SkipBlanks();
    *lineStart = lineStart_;
    lineStart_ = false;
    Token token;
    token.place = place_;
    if (pos_ >= text_.size()) {
      token.kind = TokenKind::End;
      return token;
    }
    const char c = text_[pos_];
    if (IsNameStart(c)) {
      token.kind = TokenKind::Name;
      while (pos_ < text_.size() && IsNameChar(text_[pos_]))
        token.text += text_[pos_++];
    } else if (c >= '0' && c <= '9') {
      ReadNumber(token);
    } else if (c == '"') {
      ReadString(token);
    } else if (c != '\0' && std::strchr(",|{}()-#", c)) {
      // The test for zero above is needed because strchr also finds the zero that ends its list. A
      // minus sign is a token of its own, so a Number token is never negative.
      token.kind = TokenKind::Punctuation;
      token.text = c;
      ++pos_;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      throw ScriptError(place_, byte >= 0x20 && byte < 0x7F ? std::string("unexpected character '") + c + "'"
                                                            : "unexpected byte " + std::to_string(byte));
    }
    return token;
  }

  // Whether the line of the last token ends before the next token.
  bool AtLineEnd()
  {
    // place_ still holds the line of the last token, as no token spans lines. Skipping ahead loses
    // nothing, since Next would skip the same blanks; a block comment that crosses a line ends the
    // directive too.
    const int line = place_.line;
    SkipBlanks();
    return pos_ >= text_.size() || place_.line != line;
  }

private:
  void NewLine()
  {
    ++place_.line;
    lineStart_ = true;
  }

  void SkipBlanks()
  {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        NewLine();
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n')
          ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        // The opening place is kept because place_ moves on with the lines inside, and an unclosed
        // comment is reported where it began.
        const SourcePlace start = place_;
        pos_ += 2;
        for (;;) {
          if (pos_ + 1 >= text_.size())
            throw ScriptError(start, "comment is not closed");
          if (text_[pos_] == '*' && text_[pos_ + 1] == '/')
            break;
          if (text_[pos_] == '\n')
            NewLine();
          ++pos_;
        }
        pos_ += 2;
      } else {
        return;
      }
    }
  }

  void ReadNumber(Token& token)
  {
    token.kind = TokenKind::Number;
    // 64 bits leave room to notice overflow: the value is checked after each digit, so it is at
    // most 0xFFFFFFFF before the next multiplication. A leading zero does not mean octal; 010 is
    // ten.
    std::uint64_t value = 0;
    const std::size_t start = pos_;
    if (text_[pos_] == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      pos_ += 2;
      if (pos_ >= text_.size() || HexDigitValue(text_[pos_]) < 0)
        throw ScriptError(place_, "hexadecimal number without digits");
      while (pos_ < text_.size() && HexDigitValue(text_[pos_]) >= 0) {
        value = value * 16 + static_cast<std::uint64_t>(HexDigitValue(text_[pos_++]));
        if (value > 0xFFFFFFFFu)
          throw ScriptError(place_, "number does not fit in 32 bits");
      }
    } else {
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text_[pos_++] - '0');
        if (value > 0xFFFFFFFFu)
          throw ScriptError(place_, "number does not fit in 32 bits");
      }
    }
    // A number must not run into a name, so suffixes are refused as well: 100L is reported as
    // malformed '100L'.
    if (pos_ < text_.size() && IsNameChar(text_[pos_]))
      throw ScriptError(place_, "malformed number '" + text_.substr(start, pos_ - start + 1) + "'");
    token.number = static_cast<std::int64_t>(value);
    token.text = text_.substr(start, pos_ - start);
  }

  // Escapes: \n, \t, \\, \" and a doubled quote.
  void ReadString(Token& token)
  {
    token.kind = TokenKind::String;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size() || text_[pos_] == '\n')
        throw ScriptError(token.place, "string is not closed");
      const char c = text_[pos_++];
      if (c == '"') {
        // Two quotes in a row stand for one and the string goes on, so "a""b" is the single string
        // a"b.
        if (pos_ < text_.size() && text_[pos_] == '"') {
          token.text += '"';
          ++pos_;
          continue;
        }
        break;
      }
      if (c != '\\') {
        token.text += c;
        continue;
      }
      // At the end of the text the zero falls to the default case and is reported as an unknown
      // escape.
      const char e = pos_ < text_.size() ? text_[pos_++] : '\0';
      switch (e) {
      case 'n':
        token.text += '\n';
        break;
      case 't':
        token.text += '\t';
        break;
      case '\\':
        token.text += '\\';
        break;
      case '"':
        token.text += '"';
        break;
      default:
        throw ScriptError(place_,
                          std::string("unknown escape '\\") + (e >= 0x20 && e < 0x7F ? e : '?') + "' in string");
      }
    }
    // Checked on the finished text; the escapes add only ASCII, so a bad sequence comes from the
    // file's own bytes.
    if (!IsUtf8(token.text))
      throw ScriptError(token.place, "string is not valid UTF-8");
  }

  std::string text_;
  std::size_t pos_ = 0;
  SourcePlace place_;
  bool lineStart_ = true;
};

} // namespace

std::vector<unsigned char> ReadScriptFile(const std::string& path, const SourcePlace& place)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw ScriptError(place, "cannot open '" + path + "': " + SystemErrorText(errno));
  struct stat info {};
  // errno is copied at once, because later calls such as close may change it.
  int error = ::fstat(fd, &info) != 0 ? errno : 0;
  if (error == 0 && !S_ISREG(info.st_mode))
    error = EISDIR;
  // Scripts and their pictures are small; a file beyond this is a mistake.
  if (error == 0 && info.st_size > (off_t{64} << 20))
    error = EFBIG;
  std::vector<unsigned char> bytes;
  if (error == 0) {
    // The size from fstat is only the expected one; the vector is then cut to the count that was
    // really read.
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    error = ReadFully(fd, bytes.data(), bytes.size(), &done);
    bytes.resize(done);
  }
  ::close(fd);
  // Thrown after the close, so that a failed read does not leave the descriptor open.
  if (error != 0)
    throw ScriptError(place, "cannot read '" + path + "': " + SystemErrorText(error));
  return bytes;
}

std::string RelativeTo(const std::string& from, const std::string& written)
{
  // Scripts written on Windows separate folders with backslashes.
  std::string name = written;
  // Only the written name is converted. From "ui/main.rc", the name "res\a.ico" becomes
  // "ui/res/a.ico"; when `from` has no slash, the name is returned alone and so counts from the
  // working directory.
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!name.empty() && name[0] == '/')
    return name;
  const std::size_t slash = from.rfind('/');
  return slash == std::string::npos ? name : from.substr(0, slash + 1) + name;
}

ResourceScanner::ResourceScanner()
{
// The # operator makes the identifier's own spelling the key, so scripts use the same names as the
// C++ code.
#define QUILLIX_NAME_ENTRY(name, value) names_[#name] = static_cast<std::int64_t>(name);
  QUILLIX_ALL_STYLES(QUILLIX_NAME_ENTRY)
  QUILLIX_VIRTUAL_KEYS(QUILLIX_NAME_ENTRY)
#undef QUILLIX_NAME_ENTRY
  names_["IDOK"] = IDOK;
  names_["IDCANCEL"] = IDCANCEL;
  names_["IDYES"] = IDYES;
  names_["IDNO"] = IDNO;
}

// Leaves *value untouched when the name is unknown. Platform names and #defines share one table,
// and case matters.
bool ResourceScanner::Lookup(const std::string& name, std::int64_t* value) const
{
  auto found = names_.find(name);
  if (found == names_.end())
    return false;
  *value = found->second;
  return true;
}

std::vector<Token> ResourceScanner::Scan(const std::string& path)
{
  std::vector<Token> tokens;
  ScanFile(path, SourcePlace{path, 0}, 0, tokens);
  Token end;
  end.kind = TokenKind::End;
  // End takes the place of the last token, so a complaint about a script that stops too early
  // points at its last words. Included files add no End of their own.
  end.place = tokens.empty() ? SourcePlace{path, 1} : tokens.back().place;
  tokens.push_back(end);
  return tokens;
}

void ResourceScanner::ScanFile(const std::string& path, const SourcePlace& includedFrom, int depth,
                               std::vector<Token>& out)
{
  // The script itself is depth 0, so sixteen nested includes pass and the seventeenth is refused
  // at its #include line.
  if (depth > kMaxIncludeDepth)
    throw ScriptError(includedFrom, "#include nests more than " + std::to_string(kMaxIncludeDepth) + " levels deep");
  SourcePlace openPlace = includedFrom;
  if (openPlace.line == 0)
    openPlace = SourcePlace{path, 1};
  const std::vector<unsigned char> bytes = ReadScriptFile(path, openPlace);
  // Added only after a successful read; a header included twice is listed twice.
  files_.push_back(path);
  FileScanner scanner(path, bytes);
  for (;;) {
    bool lineStart = false;
    Token token = scanner.Next(&lineStart);
    if (token.kind == TokenKind::End)
      return;
    if (!(token.kind == TokenKind::Punctuation && token.text == "#")) {
      out.push_back(std::move(token));
      continue;
    }
    if (!lineStart)
      throw ScriptError(token.place, "'#' must begin a line");
    // A directive runs to the end of its line.
    std::vector<Token> line{token};
    while (!scanner.AtLineEnd()) {
      bool unused = false;
      line.push_back(scanner.Next(&unused));
    }
    // Runs before the next token is fetched, so an included file's tokens land exactly where its
    // #include stood.
    Directive(line, path, depth, out);
  }
}

void ResourceScanner::Directive(const std::vector<Token>& line, const std::string& path, int depth,
                                std::vector<Token>& out)
{
  const SourcePlace& place = line[0].place;
  if (line.size() < 2 || line[1].kind != TokenKind::Name)
    throw ScriptError(place, "directive without a name");
  const std::string& name = line[1].text;
  if (name == "include") {
    if (line.size() != 3 || line[2].kind != TokenKind::String)
      throw ScriptError(place, "#include needs one file name in quotes");
    // The result becomes the path of the nested scan, so a header's own includes are relative to
    // that header's folder.
    ScanFile(RelativeTo(path, line[2].text), place, depth + 1, out);
    return;
  }
  if (name == "pragma") {
    if (line.size() != 3 || line[2].text != "once")
      throw ScriptError(place, "only '#pragma once' is understood");
    return; // every header is read where it is included; definitions may repeat
  }
  if (name != "define")
    throw ScriptError(place, "unknown directive '#" + name + "'");
  if (line.size() < 3 || line[2].kind != TokenKind::Name)
    throw ScriptError(place, "#define needs a name");
  // The value: a number or a known name, negated or in parentheses.
  std::size_t i = 3;
  // The size check above guarantees end >= i, so the unsigned difference cannot wrap. For "#define
  // X (-5)" the seven tokens give i = 3 and end = 7, the parentheses narrow this to 4 and 6, and
  // the minus moves i to 5, leaving one token.
  std::size_t end = line.size();
  if (end - i >= 2 && line[i].text == "(" && line[end - 1].text == ")") {
    ++i;
    --end;
  }
  bool negative = false;
  if (i < end && line[i].kind == TokenKind::Punctuation && line[i].text == "-") {
    negative = true;
    ++i;
  }
  std::int64_t value = 0;
  // The count is tested first, so line[i] is not read when the value is missing. A bare "#define
  // X" is therefore an error, and so is -(5), since parentheses are only stripped from the
  // outside.
  if (i + 1 != end || (line[i].kind != TokenKind::Number && line[i].kind != TokenKind::Name))
    throw ScriptError(place, "#define " + line[2].text + " needs a number as its value");
  if (line[i].kind == TokenKind::Number)
    value = line[i].number;
  else if (!Lookup(line[i].text, &value))
    throw ScriptError(place, "#define " + line[2].text + ": unknown name '" + line[i].text + "'");
  if (negative)
    value = -value;
  // Repeating a definition with the same value is allowed, which lets a header be included twice;
  // a different value is refused, for platform names too.
  std::int64_t existing = 0;
  if (Lookup(line[2].text, &existing) && existing != value)
    throw ScriptError(place, "'" + line[2].text + "' is already defined as " + std::to_string(existing));
  names_[line[2].text] = value;
}

} // namespace rc
