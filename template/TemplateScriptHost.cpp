#include "template/TemplateScriptHost.h"

#include "Common/qxbasic/bison.h"
#include "Common/qxbasic/io.h"
#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/memory.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/FileUtil.h"
#include "platform/base/FolderPath.h"
#include "platform/base/ReadOpen.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kRunFailed = 101;
constexpr std::size_t kInitialOutput = std::size_t{1} << 20;
// Source bytes per string literal: long texts are joined from several.
constexpr std::size_t kLiteralPiece = 2048;
constexpr char kOutputMarker[] = "##Output to file:";

std::atomic<bool> gHostRunning{false};

// A string literal that the scanner turns back into exactly `text` (up to
// its first NUL). Backslash, quote and "?" are escaped, so the literal can
// neither end early nor hold a code marker; line ends and other control
// bytes become escapes, so it stays on its line.
std::string Literal(const std::string& text)
{
  static constexpr char kHex[] = "0123456789abcdef";
  std::string literal;
  literal.reserve(text.size() + text.size() / 8 + 2);
  literal += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 0 && i % kLiteralPiece == 0)
      literal += "\"+\"";
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
    case '\\':
    case '"':
    case '?':
      literal += '\\';
      literal += static_cast<char>(c);
      break;
    case '\n':
      literal += "\\n";
      break;
    case '\r':
      literal += "\\r";
      break;
    case '\t':
      literal += "\\t";
      break;
    default:
      if (c < 0x20 || c == 0x7F) {
        literal += "\\x";
        literal += kHex[c >> 4];
        literal += kHex[c & 15];
      } else {
        literal += static_cast<char>(c);
      }
    }
  }
  literal += '"';
  return literal;
}

std::string TextArrayName(std::string name)
{
  if (name.empty() || name.back() != '$')
    name += '$';
  return name;
}

// Month names and AM/PM in English, whatever the process's locale says.
std::string FormatTime(std::time_t time, const char* format)
{
  static const locale_t english = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  struct tm local {};
  if (!::localtime_r(&time, &local))
    return {};
  char text[64];
  const std::size_t length = english ? ::strftime_l(text, sizeof text, format, &local, english) : 0;
  return std::string(text, length);
}

std::string FixedSix(double value)
{
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.000000");
}

struct RunningFlag {
  ~RunningFlag() { gHostRunning.store(false); }
};

// Paths the marker names are the same file when they differ only in case.
std::string CaseKey(const std::string& path)
{
  std::string key = path;
  for (char& c : key)
    c = ToLowerAscii(c);
  return key;
}

std::string Trimmed(const std::string& text)
{
  const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos)
    return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

// Position of the next marker at or after `from`, in any letter case.
std::size_t FindOutputMarker(const std::string& text, std::size_t from)
{
  const std::size_t length = sizeof kOutputMarker - 1;
  for (std::size_t at = text.find('#', from); at != std::string::npos; at = text.find('#', at + 1))
    if (text.size() - at >= length && EqualNoCase(std::string_view(text).substr(at, length), kOutputMarker))
      return at;
  return std::string::npos;
}

} // namespace

bool IsPlainScriptName(const std::string& name, bool text)
{
  std::string_view body(name);
  if (text) {
    if (body.empty() || body.back() != '$')
      return false;
    body.remove_suffix(1);
  }
  if (body.empty())
    return false;
  const auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!start(body[0]))
    return false;
  for (const char c : body)
    if (!start(c) && !(c >= '0' && c <= '9'))
      return false;
  return true;
}

TemplateScriptHost::TemplateScriptHost() = default;

TemplateScriptHost::~TemplateScriptHost()
{
  // Only the running host's memory is the interpreter's to free.
  if (!gHostRunning.load())
    FreeAllTracked();
}

void TemplateScriptHost::InitScriptRun()
{
  if (!gHostRunning.load())
    PrepareInterpreterRun();
}

void TemplateScriptHost::SetTextArray(const std::vector<std::string>& items, std::string name)
{
  name = TextArrayName(std::move(name));
  // The interpreter refuses "dim a(0)": an empty array is left undefined, and
  // scripts, which walk the arrays up to the image count, never touch it.
  if (!IsPlainScriptName(name, true) || items.empty())
    return;
  std::string block = "<?qxb\ndim " + name + "(" + std::to_string(items.size()) + ")\n";
  for (std::size_t i = 0; i < items.size(); ++i)
    block += name + "(" + std::to_string(i + 1) + ")=" + Literal(items[i]) + "\n";
  block += "qxb?>\n";
  Prepend(block);
}

void TemplateScriptHost::SetStringArrayVariable(const std::vector<std::string>& items, std::string name)
{
  SetTextArray(items, std::move(name));
}

void TemplateScriptHost::SetIntegerArrayVariable(const std::vector<std::int32_t>& items, const std::string& name)
{
  if (!IsPlainScriptName(name, false) || items.empty())
    return;
  std::string block = "<?qxb\ndim " + name + "(" + std::to_string(items.size()) + ")\n";
  for (std::size_t i = 0; i < items.size(); ++i)
    block += name + "(" + std::to_string(i + 1) + ")=" + std::to_string(items[i]) + "\n";
  block += "qxb?>\n";
  Prepend(block);
}

void TemplateScriptHost::SetDateArrayVariable(const std::vector<std::time_t>& times, std::string name)
{
  std::vector<std::string> items;
  items.reserve(times.size());
  for (const std::time_t time : times)
    items.push_back(FormatTime(time, "%b %d %Y"));
  SetTextArray(items, std::move(name));
}

void TemplateScriptHost::SetTimeArrayVariable(const std::vector<std::time_t>& times, std::string name)
{
  std::vector<std::string> items;
  items.reserve(times.size());
  for (const std::time_t time : times)
    items.push_back(FormatTime(time, "%I:%M %p"));
  SetTextArray(items, std::move(name));
}

void TemplateScriptHost::SetNumberVariable(double value, const std::string& name)
{
  if (IsPlainScriptName(name, false))
    Prepend("<?qxb " + name + "=" + FixedSix(value) + " qxb?>\n");
}

void TemplateScriptHost::SetStringVariable(const std::string& value, const std::string& name)
{
  if (IsPlainScriptName(name, true))
    Prepend("<?qxb " + name + "=" + Literal(value) + " qxb?>\n");
}

ErrorResult TemplateScriptHost::AppendScriptFile(const std::string& path)
{
  InputFile in(path);
  struct stat status {};
  if (!in || ::fstat(in.Descriptor(), &status) != 0 || static_cast<std::uint64_t>(status.st_size) > kMaxScriptFile)
    return ErrorResult(kErrFileOpen);
  std::string text;
  text.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[32768];
  bool pendingCr = false;
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const std::size_t count = static_cast<std::size_t>(in.gcount());
    if (text.size() + count > kMaxScriptFile)
      return ErrorResult(kErrFileOpen);
    for (std::size_t i = 0; i < count; ++i) {
      // Scripts written on Windows: the scanner must see LF alone.
      if (pendingCr && buffer[i] != '\n')
        text += '\r';
      pendingCr = buffer[i] == '\r';
      if (!pendingCr)
        text += buffer[i];
    }
  }
  if (pendingCr)
    text += '\r';
  if (in.bad())
    return ErrorResult(kErrFileOpen);
  source_ += text;
  return ErrorResult();
}

ErrorResult TemplateScriptHost::RunTemplateScript()
{
  if (gHostRunning.exchange(true)) {
    // A nested message loop may try to run a second gallery: the
    // interpreter's state belongs to the run in progress.
    message_ = "Another template script is running";
    scratch_ = message_;
    lineNumber_ = -1;
    lineText_.clear();
    return ErrorResult(kRunFailed);
  }
  const RunningFlag running;

  // The script's own files stay in the gallery; without a gallery folder it
  // writes none. It runs no commands, which could write anywhere.
  const ScriptSandbox sandbox = qxSandbox;
  qxSandbox.writeFolder = outputFolder_;
  qxSandbox.noCommands = true;
  if (outputFolder_.empty())
    qxSandbox.noFiles = true;

  SetEmbeddedMode(1);
  program_.clear();
  output_.clear();
  output_.reserve(kInitialOutput);
  if (SplitTemplate(source_.c_str(), program_) == 0) {
    SetOutputBuffer(&output_, kMaxOutput);
    ClearOutputBuffer();
    CompileAndRunProgram(program_.c_str());
  }
  SetOutputBuffer(nullptr, 0);
  SetScannerText(nullptr);
  qxSandbox = sandbox;

  message_ = qxRun.lastMessage;
  scratch_ = qxRun.scratch;
  lineNumber_ = qxRun.errorLine;
  lineText_.clear();
  if (lineNumber_ >= 0)
    GetScriptLine(lineNumber_, program_, lineText_);
  const bool failed = qxRun.lowestLevel <= ErrorLevel::Error;
  FreeAllTracked();
  return failed ? ErrorResult(kRunFailed) : ErrorResult();
}

bool TemplateScriptHost::GetScriptLine(int n, const std::string& program, std::string& out)
{
  if (n < 0)
    return false;
  if (n == 0) {
    out.clear();
    return true;
  }
  std::size_t start = 0;
  for (int line = 1; line < n; ++line) {
    const std::size_t end = program.find('\n', start);
    if (end == std::string::npos)
      return false;
    start = end + 1;
  }
  if (start >= program.size() && n > 1)
    return false;
  const std::size_t end = program.find('\n', start);
  out = program.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

ErrorResult TemplateScriptHost::WriteOutputFiles()
{
  std::string folder = outputFolder_;
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  failedFileError_ = 0;
  const auto fail = [this](const std::string& path, int error = 0) {
    failedFileName_ = path;
    failedFileError_ = error;
    return ErrorResult(kErrFileCreate);
  };

  std::string defaultPath;
  if (!ResolvePathInFolder(outputFolder_, defaultOutputFileName_, false, &defaultPath))
    return fail(folder + defaultOutputFileName_);

  // Each file is written whole to a temporary file and renamed at the switch
  // away from it, so no failure leaves half a page.
  FileReplacer current;
  std::string currentPath = defaultPath;
  if (const int error = current.Begin(currentPath))
    return fail(currentPath, error);

  std::size_t position = 0;
  for (;;) {
    const std::size_t marker = FindOutputMarker(output_, position);
    const std::size_t end = marker == std::string::npos ? output_.size() : marker;
    if (end > position) {
      if (const int error = current.Write(output_.data() + position, end - position))
        return fail(currentPath, error);
    }
    if (marker == std::string::npos)
      break;

    const std::size_t nameStart = marker + sizeof kOutputMarker - 1;
    std::size_t lineEnd = output_.find('\n', nameStart);
    const std::string name =
        Trimmed(output_.substr(nameStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - nameStart));
    position = lineEnd == std::string::npos ? output_.size() : lineEnd + 1;

    std::string path = defaultPath;
    // A name that leaves the gallery fails as a file that cannot be made.
    if (!name.empty() && !ResolvePathInFolder(outputFolder_, name, false, &path)) {
      if (const int error = current.Commit())
        return fail(currentPath, error);
      return fail(folder + name);
    }
    if (CaseKey(path) == CaseKey(currentPath))
      continue;
    if (const int error = current.Commit())
      return fail(currentPath, error);
    currentPath = path;
    if (const int error = current.Begin(currentPath))
      return fail(currentPath, error);
  }
  if (const int error = current.Commit())
    return fail(currentPath, error);
  return ErrorResult();
}
