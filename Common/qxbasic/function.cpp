// Built-in functions and operators: formatted numbers, the numbered built-in
// functions, peek and poke, operators and comparisons, string edits, token
// and split, data statements, switch comparisons and the system calls.
#include "Common/qxbasic/function.h"

#include "Common/qxbasic/flow.h"
#include "Common/qxbasic/graphic.h"
#include "Common/qxbasic/io.h"
#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/memory.h"
#include "Common/qxbasic/symbol.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Carries out the script commands that work on values. The operators and functions pop their
// operands from the shared value stack, last operand first, copy what they need, and push a result
// for the next command. CallFunction serves the numbered functions and picks one by the command's
// tag; the operators, string edits, token commands, pokes, data reads and switch comparisons have
// entry points of their own. Some commands reach past the stack: string edits write into the
// target's own text, and data reads move a position kept per library. InitFunctions sets the seed
// and start time that the random and time functions use later.
extern char** environ;

namespace {

// Widths and precisions beyond this are refused: a script must not be able to
// ask for a gigabyte of blanks. Within it the result is as long as printf
// makes it, a few thousand characters at most.
constexpr long kMaxFormatWidth = 4096;

// Reads an unsigned decimal number; false when there are no digits or the
// number exceeds the limit.
bool ReadFormatNumber(const char*& at, long& number)
{
  // At least one digit is required, so a caller can tell a missing number from 0.
  if (*at < '0' || *at > '9')
    return false;
  number = 0;
  while (*at >= '0' && *at <= '9') {
    number = number * 10 + (*at++ - '0');
    // Checking after every digit stops the loop long before the sum could overflow: "99999999999"
    // is refused at its fifth digit.
    if (number > kMaxFormatWidth)
      return false;
  }
  return true;
}

// Accepts a picture only when it is one complete conversion for a double: "%", flags used at most
// once each, a width or a precision, then one of f, e, E, g, G and the end of the text. The
// picture goes to snprintf as its format with a single double behind it, so a looser check here
// would let it ask for arguments that are not passed. "%08.3f" passes; "%f", "%5d" and "%5.2f km"
// do not.
bool FormatPrintf(double value, const char* picture, std::string& result)
{
  const char* at = picture + 1;
  const char* flags = "+- #0";
  bool seen[5] = {};
  // strchr also finds the terminating zero, which would give index 5, one past the end of seen;
  // the test of *at prevents that.
  while (const char* flag = *at ? std::strchr(flags, *at) : nullptr) {
    int which = static_cast<int>(flag - flags);
    if (seen[which])
      return false;
    seen[which] = true;
    ++at;
  }
  long number = 0;
  bool width = false;
  if (*at >= '0' && *at <= '9') {
    if (!ReadFormatNumber(at, number))
      return false;
    width = true;
  }
  bool precision = false;
  if (*at == '.') {
    ++at;
    if (*at >= '0' && *at <= '9') {
      if (!ReadFormatNumber(at, number))
        return false;
      precision = true;
    } else if (!width) {
      return false; // a lone "." is neither width. nor .precision
    }
  }
  if (!width && !precision)
    return false;
  // The end of the picture is tested first because strchr would match the zero byte. The last test
  // refuses text after the conversion letter.
  if (!*at || !std::strchr("feEgG", *at) || at[1])
    return false;
  // The first call only measures, the second writes. The extra byte holds the terminator snprintf
  // adds and is cut off again afterwards.
  int length = std::snprintf(nullptr, 0, picture, value);
  if (length < 0)
    return false;
  result.assign(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(result.data(), result.size(), picture, value);
  result.resize(static_cast<std::size_t>(length));
  return true;
}

// Fills a picture of "#", "," and at most one "." from the point outwards: whole digits from right
// to left, decimals from left to right. With "##,###.##", 1234.567 is rounded to 1234.572 and
// gives " 1,234.57", and the negative value gives "-1,234.57". Returns false only for a malformed
// picture; a value that does not fit is still valid and shows the picture itself, so 123 in "##"
// gives "##".
bool FormatPicture(double value, const char* picture, std::string& result)
{
  std::size_t size = std::strlen(picture);
  std::size_t point = std::string::npos;
  for (std::size_t i = 0; i < size; ++i) {
    char c = picture[i];
    if (c == '.') {
      if (point != std::string::npos)
        return false;
      point = i;
    } else if (c == ',') {
      // Commas may stand only before the point.
      if (point != std::string::npos)
        return false;
    } else if (c != '#') {
      return false;
    }
  }
  result = picture;
  if (!std::isfinite(value))
    return true; // no digits of it fit any picture
  std::size_t left = point == std::string::npos ? size : point;
  int decimals = point == std::string::npos ? 0 : static_cast<int>(size - point - 1);
  // Half a unit of the last decimal is added once, before the split into whole and fraction, so a
  // carry reaches the whole part: 9.996 with two decimals becomes 10.001 and shows 10.00. The
  // decimals can then simply be cut off.
  double half = 0.5 * std::pow(10.0, -decimals);
  double magnitude = std::fabs(value);
  // A negative value that rounds to zero loses its sign: -0.004 with two decimals shows 0.00, not
  // -0.00.
  bool negative = value < 0 && magnitude >= half;
  double rounded = magnitude + half;
  double whole = std::floor(rounded);
  double fraction = rounded - whole;

  std::string digits;
  // A whole part of 0 leaves digits empty, which the code below uses to place a single "0" itself.
  if (whole >= 1) {
    int length = std::snprintf(nullptr, 0, "%.0f", whole);
    digits.assign(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(digits.data(), digits.size(), "%.0f", whole);
    digits.resize(static_cast<std::size_t>(length));
  }

  std::string out = picture;
  std::size_t remaining = digits.size();
  bool signPlaced = !negative;
  std::size_t i = left;
  if (digits.empty() && left > 0) {
    // An integer part of 0 shows as one "0" right before the point.
    out[--i] = '0';
  }
  while (i > 0) {
    --i;
    if (remaining > 0) {
      // A comma of the picture is kept only while digits remain to its left. Once they run out,
      // its place takes the minus sign or a blank like any other, so 12 in "#,###" gives "   12".
      out[i] = picture[i] == '#' ? digits[--remaining] : ',';
    } else if (!signPlaced) {
      out[i] = '-';
      signPlaced = true;
    } else {
      out[i] = ' ';
    }
  }
  // Digits left over, or a minus sign without a free place, mean the number is too wide. The
  // result still holds the picture from above.
  if (remaining > 0 || !signPlaced)
    return true; // does not fit: the picture itself
  for (std::size_t j = left + 1; j < size; ++j) {
    fraction *= 10;
    double digit = std::floor(fraction);
    // Multiplying by 10 can round a fraction just below 1 up to 10, which is not a single digit.
    if (digit > 9)
      digit = 9;
    fraction -= digit;
    out[j] = static_cast<char>('0' + static_cast<int>(digit));
  }
  result = out;
  return true;
}

} // namespace

// A picture starting with "%" goes to the printf form, anything else to the "#" form. False means
// the picture is invalid and the caller has to report it. The two separators replace "," and "."
// in the finished text, so they do not take part in checking the picture.
bool FormatUsing(double value, const char* picture, const char* separators, std::string& result)
{
  if (!picture)
    return false;
  bool valid = picture[0] == '%' ? FormatPrintf(value, picture, result) : FormatPicture(value, picture, result);
  if (!valid)
    return false;
  if (separators && std::strlen(separators) >= 2) {
    // Each character is replaced at most once, so the separators ".," swap the two signs:
    // "1,234.57" becomes "1.234,57".
    for (char& c : result) {
      if (c == ',')
        c = separators[0];
      else if (c == '.')
        c = separators[1];
    }
  }
  return true;
}

// ---- Locale, random numbers and the start time

CLocaleScope::CLocaleScope()
{
  // The C locale object is created once and kept for the life of the process; later scopes share
  // it.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // uselocale switches only the calling thread and returns what was in force before, which the
  // destructor puts back. Scopes must therefore end in the reverse order of their creation, as
  // block-scoped objects do. If the locale could not be created, nothing is switched and nothing
  // restored.
  previous_ = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
}

CLocaleScope::~CLocaleScope()
{
  if (previous_)
    uselocale(previous_);
}

namespace {

using T = ScriptCommandType;

// Shared by fRAN and fRAN2, and advanced by each draw.
unsigned long long randomState = 1;
// Set by InitFunctions; fTIME reports the seconds passed since then.
std::time_t startTime = 0;
bool interruptsEnabled = true; // kept for peeking scripts; no signal handler is installed

// 0 .. 32767, whatever the C library's rand would give.
int NextRandom()
{
  // The unsigned product wraps modulo 2 to the power 64, which the generator relies on. The result
  // takes 15 bits from the upper half of the state, because the low bits of such a generator
  // repeat after short periods.
  randomState = randomState * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<int>((randomState >> 33) & 0x7fff);
}

// One popped argument, copied: the entry it came from is reused by the next push.
struct Argument {
  bool isString = false;
  std::string text;
  double number = 0;
};

// Pops one entry that may be text or number and records which it was, for commands that accept
// both or check the kind themselves.
Argument PopArgument()
{
  StackEntry* entry = PopStack(StackKind::StringOrNumber);
  Argument argument;
  argument.isString = entry->kind == StackKind::String;
  if (argument.isString)
    argument.text = entry->text ? entry->text : "";
  else
    argument.number = entry->number;
  return argument;
}

// Returns a copy, because the popped entry can be overwritten by the next push. A missing text
// becomes an empty one.
std::string PopText()
{
  StackEntry* entry = PopStack(StackKind::String);
  return entry->text ? entry->text : "";
}

double PopNumber()
{
  return PopStack(StackKind::Number)->number;
}

// Turns a script number into a whole position or count, cutting towards zero. NaN and values
// outside the range of long long need their own cases because converting them directly is
// undefined. The limits are halved so that a caller can still subtract 1 from a clamped value
// without overflow.
long long Truncated(double value)
{
  if (std::isnan(value))
    return 0;
  if (value >= 9.2e18)
    return LLONG_MAX / 2;
  if (value <= -9.2e18)
    return LLONG_MIN / 2;
  return static_cast<long long>(value);
}

std::string Lower(std::string text)
{
  // The cast to unsigned char is required: tolower is undefined for negative values, which plain
  // char gives for bytes above 127 where it is signed.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Uses six significant digits at most, so 1234567 becomes "1.23457e+06" and 0.5 stays "0.5".
std::string FormatG(double value)
{
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SleepFor(double seconds)
{
  // Written as a negated test so that NaN, which fails every comparison, also counts as no wait.
  if (!(seconds > 0))
    seconds = 0;
  if (seconds > kMaxWaitSeconds)
    seconds = kMaxWaitSeconds;
  // When a wait function is set it replaces the real sleep, but it receives the limited time.
  if (qxSandbox.wait) {
    qxSandbox.wait(seconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Takes one value out of a mouse event text. "MB1d+0:0028,0061" gives button 1, modifier 0, x 28
// and y 61; %d reads decimal, so the leading zeros do not matter. A text that does not yield all
// five fields gives 0.
double MouseValue(int number, const std::string& text)
{
  if (text.empty())
    return 0;
  int button = 0;
  char state = 0;
  int modifier = 0;
  int x = 0;
  int y = 0;
  if (std::sscanf(text.c_str(), "MB%d%c+%d:%04d,%04d", &button, &state, &modifier, &x, &y) < 5)
    return 0;
  // Only the state "d" keeps the button positive; another letter makes it negative, so the same
  // event with "u" gives -1.
  if (state != 'd')
    button = -button;
  switch (number) {
  case fMOUSEX:
    return x;
  case fMOUSEY:
    return y;
  case fMOUSEB:
    return button;
  default:
    return modifier;
  }
}

std::string InfoLevelName()
{
  switch (qxRun.infoLevel) {
  case ErrorLevel::Fatal:
    return "fatal";
  case ErrorLevel::Error:
    return "error";
  case ErrorLevel::Warning:
    return "warning";
  case ErrorLevel::Note:
    return "note";
  case ErrorLevel::Debug:
    return "debug";
  default:
    return "unkown";
  }
}

// Looks up a named number, ignoring case. An unknown name is reported and still gives 0, so fPEEK
// has a value to push. "error" is known to PeekText as well: here it gives the code, there the
// message.
double PeekNumber(const std::string& given)
{
  std::string name = Lower(given);
  if (name == "winwidth")
    return qxGraphics.winWidth;
  if (name == "winheight")
    return qxGraphics.winHeight;
  if (name == "fontheight")
    return qxGraphics.fontHeight;
  if (name == "screenwidth")
    return qxStreams.screenWidth;
  if (name == "screenheight")
    return qxStreams.screenHeight;
  if (name == "argument" || name == "arguments")
    return 0;
  if (name == "version")
    return 1.83;
  if (name == "error")
    return qxStreams.lastErrorCode;
  if (name == "read_controls")
    return qxStreams.readControls ? 1 : 0;
  if (name == "isbound")
    return 0;
  ReportErrorHere(ErrorLevel::Error,
                  name.c_str()[0] == '#' ? "don't use quotes when peeking into a file" : "invalid peek");
  return 0;
}

std::string PeekText(const std::string& given)
{
  std::string name = Lower(given);
  if (name == "infolevel")
    return InfoLevelName();
  if (name == "textalign")
    return qxGraphics.textAlign;
  if (name == "windoworigin")
    return qxGraphics.windowOrigin;
  if (name == "error")
    return qxStreams.lastErrorText;
  if (name == "library") {
    // The library is that of the command being executed, with "main" as the name when there is
    // none.
    const ScriptCommand* command = qxRun.currentCommand;
    return command && command->library && command->library->shortName ? command->library->shortName : "main";
  }
  if (name == "os")
    return "windows";
  if (name == "font")
    return qxGraphics.fontName;
  if (name == "argument" || name == "arguments")
    return "";
  ReportErrorHere(ErrorLevel::Error, "invalid peek");
  return "";
}

// The next byte of a stream; pushes nothing on a stream-number error.
bool PeekStream(int number, double& result)
{
  result = 0;
  if (number == 0 || number == kConsoleStream) {
    ReportErrorHere(ErrorLevel::Error, "no console to read input from");
    return true;
  }
  if (!CheckStreamNumber(number, 0))
    return true;
  const StreamSlot& slot = qxStreams.slots[number];
  if ((slot.mode != kStreamReading && slot.mode != kStreamReadWrite) || !slot.file) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("stream %d not open for reading", number));
    return true;
  }
  int c = std::fgetc(slot.file);
  // The end of the stream gives -1, which cannot be confused with a byte, since fgetc returns
  // those as 0 to 255.
  result = c == EOF ? -1 : c;
  return true;
}

bool TellStream(int number, double& result)
{
  result = 0;
  if (number == kConsoleStream)
    return true; // the console has no position
  if (!CheckStreamNumber(number, 0))
    return false;
  const StreamSlot& slot = qxStreams.slots[number];
  if (slot.mode == kStreamClosed || !slot.file) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("stream %d not opened", number));
    return true;
  }
  result = static_cast<double>(std::ftell(slot.file));
  return true;
}

std::string KeyFromConsole(double timeout)
{
  if (!qxStreams.screenSetUp)
    return ReadKey(timeout); // reports that the screen is not set up
  if (timeout < 0) {
    // Without a console no key can ever arrive: waiting would never end.
    ReportErrorHere(ErrorLevel::Error, "no console to read a key from");
    return "";
  }
  // Even a timeout of 0 waits a hundredth of a second, so a script polling for keys in a loop does
  // not spin at full speed.
  SleepFor(timeout < 0.01 ? 0.01 : timeout);
  return ReadKey(timeout);
}

// The corners may come in either order and both belong to the rectangle. The result is width,
// height and one entry per cell: (0,0) to (1,0) gives "2,1: blbl, blbl".
std::string ScreenText(double x1, double y1, double x2, double y2)
{
  long long left = std::min(Truncated(x1), Truncated(x2));
  long long right = std::max(Truncated(x1), Truncated(x2));
  long long top = std::min(Truncated(y1), Truncated(y2));
  long long bottom = std::max(Truncated(y1), Truncated(y2));
  long long width = right - left + 1;
  long long height = bottom - top + 1;
  if (width * height > 100000 || width <= 0 || height <= 0) {
    ReportErrorHere(ErrorLevel::Error, "screen rectangle too large");
    return "";
  }
  // The host's console has no screen: every cell lies outside it.
  std::string result = std::to_string(width) + "," + std::to_string(height) + ":";
  for (long long i = 0; i < width * height; ++i)
    result += " blbl,";
  // Removes the comma after the last cell. The size check guarantees at least one cell, so there
  // is always one to remove.
  result.pop_back();
  return result;
}

// Pushes the result of a string function, or nothing when it failed before.
void PushResult(const std::string& text)
{
  // The text is handed on as a C string and so ends at its first zero byte; fCHR with 0 pushes an
  // empty text.
  PushString(text.c_str());
}

// The function numbers are grouped by how many arguments they take, and CallFunction pops that
// many before it looks at the function itself. A new function must get a number in the matching
// group, or it would take too many or too few entries off the stack.
int ArgumentCount(int number)
{
  if (number <= 3)
    return 0;
  if (number <= 43)
    return 1;
  if (number <= 60)
    return 2;
  if (number <= 65)
    return 3;
  return 4;
}

// Takes a start index counted from 0 and returns a position counted from 1, with 0 for not found.
// Searching "banana" for "an" from index 2 finds index 3 and returns 4.
long long FindText(const std::string& text, const std::string& what, long long from)
{
  if (from < 0)
    from = 0;
  if (static_cast<std::size_t>(from) > text.size())
    return 0;
  std::size_t at = text.find(what, static_cast<std::size_t>(from));
  return at == std::string::npos ? 0 : static_cast<long long>(at) + 1;
}

// Finds the last match that starts at or before the index in last, and returns its position
// counted from 1, or 0. In "banana", "an" with last 2 gives 2, because the match at index 3 starts
// too late.
long long FindTextBackwards(const std::string& text, const std::string& what, long long last)
{
  if (last < 0)
    return 0;
  std::size_t at = text.rfind(what, static_cast<std::size_t>(last));
  return at == std::string::npos ? 0 : static_cast<long long>(at) + 1;
}

} // namespace

// Call it before a run: it restarts the clock behind fTIME and reseeds the generator from the
// current second, so runs started in different seconds get different seeds.
void InitFunctions()
{
  startTime = std::time(nullptr);
  randomState = static_cast<unsigned long long>(startTime) ^ 0x9e3779b97f4a7c15ULL;
  interruptsEnabled = true;
}

// ---- Text helpers

std::string SubText(const std::string& text, long long start, long long end)
{
  // Both ends count from 0 and are included. A range that only partly overlaps the text is cut to
  // it, so callers need not check their positions: "hello" from -2 to 1 gives "he", and a range
  // wholly outside gives an empty text.
  long long length = static_cast<long long>(text.size());
  if (end < start || end < 0 || start > length - 1)
    return "";
  start = std::max(start, 0LL);
  end = std::min(end, length - 1);
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1));
}

// Matches the whole text, where "*" stands for zero or more characters and "?" for exactly one. A
// "*" in the pattern is tested before literal characters, so it is a wildcard even where the text
// has a "*" too.
bool GlobMatch(const char* text, const char* pattern)
{
  // Backtracking only to the last "*": linear in practice, never exponential.
  const char* starPattern = nullptr;
  const char* starText = nullptr;
  for (;;) {
    if (qxRun.infoLevel >= ErrorLevel::Debug)
      ReportErrorHere(ErrorLevel::Debug, FormatScratch("globbing '%s' on '%s'", pattern, text));
    if (*pattern == '*') {
      // Records where to resume: the pattern after the star, and the text position up to which the
      // star has taken characters, at first none.
      starPattern = ++pattern;
      starText = text;
      continue;
    }
    if (*text && (*pattern == '?' || *pattern == *text)) {
      ++text;
      ++pattern;
      continue;
    }
    if (!*pattern && !*text)
      return true;
    if (!starPattern || !*starText)
      return false;
    // After a mismatch the star takes one more character and the rest of the pattern starts again.
    // For "*ab" on "aab", the first try fails at the second "a"; with one character given to the
    // star, "ab" matches the rest.
    pattern = starPattern;
    text = ++starText;
  }
}

// Cuts the value towards zero and writes the magnitude with a leading minus sign: -10.7 in base 16
// gives "-a". NaN gives "0", and an infinite value is treated as the largest double.
std::string ToBase(double value, int base)
{
  if (std::isnan(value))
    return "0";
  bool negative = value < 0;
  double magnitude = std::floor(std::fabs(value));
  if (std::isinf(magnitude))
    magnitude = 1.7976931348623157e308;
  // Digits are produced from the lowest up, so they fill the buffer from its
  // end; 1024 binary digits and a sign are the most a double can need.
  char buffer[1100];
  // Works from the end of the buffer towards its start. The loop stops one place early so that the
  // sign still fits.
  char* first = buffer + sizeof buffer;
  // fmod by 2 or 16 is exact for doubles, so every digit of a large value is right.
  while (magnitude >= 1 && first > buffer + 1) {
    int digit = static_cast<int>(std::fmod(magnitude, base));
    *--first = "0123456789abcdef"[digit];
    magnitude = std::floor(magnitude / base);
  }
  // A negative value keeps its sign even when no whole digit is left.
  if (first == buffer + sizeof buffer)
    *--first = '0';
  if (negative)
    *--first = '-';
  return std::string(first, buffer + sizeof buffer);
}

// Reads whole, unsigned numbers in base 2 or 16, in upper or lower case: "1F" gives 1 * 16 + 15 =
// 31. An empty text gives 0. A wrong base or digit is reported and also gives 0, so the caller can
// push a number regardless.
double FromBase(const char* text, int base)
{
  if (base != 2 && base != 16) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("Cannot convert base-%d numbers", base));
    return 0;
  }
  double value = 0;
  for (const char* c = text; *c; ++c) {
    int lower = std::tolower(static_cast<unsigned char>(*c));
    const char* digit = std::strchr("0123456789abcdef", lower);
    // The position of a digit in the list is its value, so comparing it with the base refuses "2"
    // in base 2.
    if (!lower || !digit || digit - "0123456789abcdef" >= base) {
      ReportErrorHere(ErrorLevel::Error, FormatScratch("Not a base-%d number: '%s'", base, text));
      return 0;
    }
    value = value * base + static_cast<double>(digit - "0123456789abcdef");
  }
  return value;
}

// ---- System calls

bool RunShellCommand(const char* command, std::string* captured, int* exitCode)
{
  *exitCode = -1;
  // A command runner set by the host replaces the shell entirely; its result becomes the exit
  // code.
  if (qxSandbox.runCommand) {
    *exitCode = qxSandbox.runCommand(command, captured);
    return true;
  }
  int pipeEnds[2] = {-1, -1};
  // The pipe is closed on exec so the command does not inherit the original ends. The copies that
  // adddup2 makes as its outputs do stay open.
  if (captured && pipe2(pipeEnds, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A command waiting for input would wait for ever: there is no one to type.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (captured) {
    // Normal output and error output share one pipe and arrive mixed in the captured text. Without
    // capturing, the command keeps the outputs of this process.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  }
  char shell[] = "/bin/sh";
  char option[] = "-c";
  std::string text = command ? command : "";
  // posix_spawn takes pointers to writable characters, hence the copy with its own terminator.
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  char* arguments[] = {shell, option, line.data(), nullptr};
  // The host may block or ignore signals it takes for itself; a command
  // starts with none blocked and every one at its default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // SIGKILL and SIGSTOP cannot be given another action, so they are left out of the set to be
  // reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  int failed = posix_spawn(&child, shell, &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its writing end before reading; while it stayed open, read would never
  // report the end of the output.
  if (captured)
    close(pipeEnds[1]);
  if (failed != 0) {
    if (captured)
      close(pipeEnds[0]);
    return false;
  }
  if (captured) {
    // Far more than any page can hold; the rest is read and dropped so the command can finish.
    constexpr std::size_t kMaxCaptured = std::size_t{16} << 20;
    char piece[4096];
    for (;;) {
      // The output is drained before waiting for the exit. In the other order, a command that
      // fills the pipe would block on writing while this side waits for it to finish.
      ssize_t got = read(pipeEnds[0], piece, sizeof piece);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      // Once the limit is reached the room is 0: the loop goes on reading but appends nothing.
      std::size_t room = kMaxCaptured - std::min(kMaxCaptured, captured->size());
      captured->append(piece, std::min(room, static_cast<std::size_t>(got)));
    }
    close(pipeEnds[0]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return true;
  }
  // A command ended by a signal has no exit code, and -1 remains.
  if (WIFEXITED(status))
    *exitCode = WEXITSTATUS(status);
  return true;
}

// Returns true when reading must not go ahead, after reporting it. The console counts as the
// current stream under its own number and under the negative of it.
bool RefuseConsoleInput()
{
  if (qxStreams.current != kConsoleStream && qxStreams.current != -kConsoleStream)
    return false;
  ReportErrorHere(ErrorLevel::Error, "no console to read input from");
  return true;
}

// ---- The numbered functions

void CallFunction(ScriptCommand* command)
{
  int number = command->tag;
  int count = ArgumentCount(number);
  Argument arguments[4];
  // The last argument lies on top of the stack, so the array is filled from its end. Unused places
  // stay an empty text and 0, which makes the references below valid for every function.
  for (int i = count - 1; i >= 0; --i)
    arguments[i] = PopArgument();
  const Argument& a = arguments[0];
  const Argument& b = arguments[1];
  const Argument& c = arguments[2];
  const Argument& d = arguments[3];
  double x = a.number;
  double y = b.number;
  switch (number) {
  case fRAN:
    // The division by 32767.0 includes both ends: the result can be exactly 0 and exactly 1.
    PushNumber(NextRandom() / 32767.0);
    return;
  case fRAN2:
    PushNumber(NextRandom() / 32767.0 * x);
    return;
  case fDATE:
  case fTIME: {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    std::strftime(text, sizeof text, number == fDATE ? "%w-%m-%d-%Y-%a-%b" : "%H-%M-%S", &local);
    std::string result = text;
    // The seconds since the start follow the clock time: 42 seconds into a run, at nine past five,
    // this gives "05-09-00-42" when the clock shows no further seconds.
    if (number == fTIME) {
      result += '-';
      result += std::to_string(static_cast<long long>(now - startTime));
    }
    PushResult(result);
    return;
  }
  case fINKEY:
    PushResult(KeyFromConsole(x));
    return;
  case fMOUSEX:
  case fMOUSEY:
  case fMOUSEB:
  case fMOUSEMOD:
    PushNumber(MouseValue(number, a.text));
    return;
  case fSIN:
    PushNumber(std::sin(x));
    return;
  case fASIN:
    PushNumber(std::asin(x));
    return;
  case fCOS:
    PushNumber(std::cos(x));
    return;
  case fACOS:
    PushNumber(std::acos(x));
    return;
  case fTAN:
    PushNumber(std::tan(x));
    return;
  case fATAN:
    PushNumber(std::atan2(x, 1));
    return;
  case fATAN2:
    PushNumber(std::atan2(x, y));
    return;
  case fEXP:
    PushNumber(std::exp(x));
    return;
  case fLOG:
    PushNumber(std::log(x));
    return;
  case fLOG2:
    PushNumber(std::log(x) / std::log(y));
    return;
  case fSQRT:
    PushNumber(std::sqrt(x));
    return;
  case fSQR:
    PushNumber(x * x);
    return;
  case fINT:
    // Cuts towards zero rather than down: -2.7 gives -2. fFRAC subtracts the same value, so its
    // result keeps the sign of x: about -0.7.
    PushNumber(x >= 0 ? std::floor(x) : -std::floor(-x));
    return;
  case fFRAC:
    PushNumber(x - (x >= 0 ? std::floor(x) : -std::floor(-x)));
    return;
  case fABS:
    PushNumber(std::fabs(x));
    return;
  case fSIG:
    PushNumber(x > 0 ? 1 : x < 0 ? -1 : 0);
    return;
  case fMOD:
    PushNumber(x - y * TruncateToInt(x / y));
    return;
  case fMIN:
    PushNumber(x > y ? y : x);
    return;
  case fMAX:
    PushNumber(x > y ? x : y);
    return;
  case fAND:
    PushNumber(TruncateToInt(x) & TruncateToInt(y));
    return;
  case fOR:
    PushNumber(TruncateToInt(x) | TruncateToInt(y));
    return;
  case fEOR:
    PushNumber(TruncateToInt(x) ^ TruncateToInt(y));
    return;
  case fLEN:
    PushNumber(static_cast<double>(a.text.size()));
    return;
  case fVAL: {
    double value = 0;
    // Reads a number at the start of the text and ignores what follows: "12abc" gives 12, "abc"
    // gives 0.
    if (std::sscanf(a.text.c_str(), "%lf", &value) != 1)
      value = 0;
    PushNumber(value);
    return;
  }
  case fASC:
    // Without the cast, bytes above 127 could come out negative.
    PushNumber(a.text.empty() ? 0 : static_cast<unsigned char>(a.text[0]));
    return;
  case fCHR: {
    double code = std::floor(x);
    // The negated test also refuses NaN. The code is rounded down first, so 255.9 is accepted as
    // 255 and -0.5 is refused.
    if (!(code >= 0 && code <= 255)) {
      ReportErrorHere(ErrorLevel::Error, FormatScratch("can\xb4t convert %g to character", x));
      return;
    }
    PushResult(std::string(1, static_cast<char>(static_cast<int>(code))));
    return;
  }
  case fSTR:
    PushResult(FormatG(x));
    return;
  case fSTR2:
  case fSTR3: {
    std::string result;
    // fSTR2 passes empty separators, which FormatUsing ignores. After a bad format an empty text
    // is still pushed, so the stack keeps its balance.
    if (!FormatUsing(x, b.text.c_str(), number == fSTR3 ? c.text.c_str() : "", result)) {
      ReportErrorHere(ErrorLevel::Error, FormatScratch("'%s' is not a valid format", b.text.c_str()));
      result.clear();
    }
    PushResult(result);
    return;
  }
  case fHEX:
    PushResult(ToBase(x, 16));
    return;
  case fBIN:
    PushResult(ToBase(x, 2));
    return;
  case fDEC:
    PushNumber(FromBase(a.text.c_str(), 16));
    return;
  case fDEC2:
    PushNumber(FromBase(a.text.c_str(), TruncateToInt(y)));
    return;
  case fUPPER:
  case fLOWER: {
    std::string result = a.text;
    for (char& ch : result) {
      auto u = static_cast<unsigned char>(ch);
      ch = static_cast<char>(number == fUPPER ? std::toupper(u) : std::tolower(u));
    }
    PushResult(result);
    return;
  }
  case fLTRIM:
  case fRTRIM:
  case fTRIM: {
    std::size_t from = 0;
    std::size_t to = a.text.size();
    if (number != fRTRIM)
      while (from < to && IsBlank(a.text[from]))
        ++from;
    if (number != fLTRIM)
      while (to > from && IsBlank(a.text[to - 1]))
        --to;
    PushResult(a.text.substr(from, to - from));
    return;
  }
  case fLEFT:
    // Scripts count from 1 and SubText from 0 with the end included. For "hello", fLEFT with 2
    // takes 0 to 1, "he"; fRIGHT with 2 takes 3 to 4, "lo"; fMID with 2 and 3 takes 1 to 3, "ell".
    // Counts beyond the text are cut by SubText.
    PushResult(SubText(a.text, 0, Truncated(y) - 1));
    return;
  case fRIGHT: {
    long long length = static_cast<long long>(a.text.size());
    PushResult(SubText(a.text, length - Truncated(y), length - 1));
    return;
  }
  case fMID2:
    PushResult(SubText(a.text, Truncated(y) - 1, static_cast<long long>(a.text.size())));
    return;
  case fMID: {
    long long p = Truncated(y);
    PushResult(SubText(a.text, p - 1, p + Truncated(c.number) - 2));
    return;
  }
  case fINSTR:
    PushNumber(b.text.empty() ? 0 : static_cast<double>(FindText(a.text, b.text, 0)));
    return;
  case fINSTR2: {
    long long p = std::max(Truncated(c.number), 1LL);
    PushNumber(p > static_cast<long long>(a.text.size()) ? 0 : static_cast<double>(FindText(a.text, b.text, p - 1)));
    return;
  }
  case fRINSTR:
    PushNumber(static_cast<double>(FindTextBackwards(a.text, b.text, static_cast<long long>(a.text.size()))));
    return;
  case fRINSTR2: {
    long long p = std::min(Truncated(c.number), static_cast<long long>(a.text.size()));
    // The match must start at or before position p, which is index p - 1. Positions below 1 find
    // nothing.
    PushNumber(p < 1 ? 0 : static_cast<double>(FindTextBackwards(a.text, b.text, p - 1)));
    return;
  }
  case fSYSTEM:
  case fSYSTEM2: {
    // This test comes before RunShellCommand, so it also holds when the host has set a command
    // runner. A result of the expected kind is pushed all the same: an empty text or -1.
    if (qxSandbox.noCommands) {
      ReportErrorHere(ErrorLevel::Error,
                      FormatScratch("couldn't execute '%s': gallery templates may not run commands", a.text.c_str()));
      if (number == fSYSTEM)
        PushResult(std::string());
      else
        PushNumber(-1);
      return;
    }
    std::string captured;
    int exitCode = -1;
    bool started = RunShellCommand(a.text.c_str(), number == fSYSTEM ? &captured : nullptr, &exitCode);
    if (!started)
      ReportErrorHere(ErrorLevel::Error, FormatScratch("couldn't execute '%s'", a.text.c_str()));
    if (number == fSYSTEM)
      PushResult(captured);
    else
      PushNumber(started ? exitCode : -1);
    return;
  }
  case fPEEK:
    PushNumber(PeekNumber(a.text));
    return;
  case fPEEK2:
    PushResult(PeekText(a.text));
    return;
  case fPEEK4: {
    std::string kind = Lower(a.text);
    if (kind == "env" || kind == "environment") {
      const char* value = std::getenv(b.text.c_str());
      // A variable that is not set reads as an empty text.
      PushResult(value ? value : "");
    } else {
      ReportErrorHere(ErrorLevel::Error, "invalid peek");
      PushResult("");
    }
    return;
  }
  case fPEEK3: {
    double result = 0;
    if (PeekStream(TruncateToInt(x), result))
      PushNumber(result);
    return;
  }
  case fTELL: {
    double result = 0;
    if (TellStream(TruncateToInt(x), result))
      PushNumber(result);
    return;
  }
  case fGETBIT:
    PushResult(WindowBitmapText(x, y, c.number, d.number));
    return;
  case fGETCHAR:
    PushResult(ScreenText(x, y, c.number, d.number));
    return;
  default:
    ReportErrorHere(ErrorLevel::Error, "function called but not implemented");
    return;
  }
}

// ---- Operators

void Arithmetic(ScriptCommand* command)
{
  // The right operand was pushed last and comes off first; swapping these lines would reverse
  // subtraction, division and powers.
  double right = PopNumber();
  double left = PopNumber();
  double result = 0;
  switch (command->type) {
  case T::DBLADD:
    result = left + right;
    break;
  case T::DBLMIN:
    result = left - right;
    break;
  case T::DBLMUL:
    result = left * right;
    break;
  case T::DBLDIV:
    // The limit is the smallest normal double, so smaller divisors count as zero too. The script
    // gets the largest double and a note instead of an infinite value.
    if (std::fabs(right) < 2.2250738585072014e-308) {
      result = 1.7976931348623157e308;
      ReportErrorHere(ErrorLevel::Note, FormatScratch("Division by zero, set to %g", result));
    } else {
      result = left / right;
    }
    break;
  default: // DBLPOW
    // Zero may only be raised to a positive power, and a negative number only to a whole one:
    // (-2)^3 gives -8, while (-8)^0.5 and 0^0 are reported and push nothing.
    if ((left != 0 || right > 0) && (left >= 0 || right == std::floor(right))) {
      result = std::pow(left, right);
    } else {
      ReportErrorHere(ErrorLevel::Error, "result is not a real number");
      return;
    }
    break;
  }
  PushNumber(result);
}

void Negate()
{
  StackEntry* top = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  // A number on top is changed in place. An empty stack or another kind goes through PopNumber
  // instead, which leaves that case to the checks of PopStack.
  if (!top || top == qxSymbols.stackRoot || top->kind != StackKind::Number) {
    PushNumber(-PopNumber());
    return;
  }
  top->number = -top->number;
}

void Compare(ScriptCommand* command)
{
  int order = 0;
  // Depends on the order of the command types: the text comparisons must come from STREQ on, after
  // the ones for numbers.
  bool strings = command->type >= T::STREQ;
  if (strings) {
    std::string right = PopText();
    std::string left = PopText();
    // Text is compared byte by byte, so case matters and "10" comes before "9".
    int c = std::strcmp(left.c_str(), right.c_str());
    order = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    double right = PopNumber();
    double left = PopNumber();
    if (left < right)
      order = -1;
    else if (left > right)
      order = 1;
    else if (left == right)
      order = 0;
    else
      order = 2; // NaN: no ordering holds, only "not equal"
  }
  bool result = false;
  switch (command->type) {
  case T::LT:
  case T::STRLT:
    result = order == -1;
    break;
  case T::GT:
  case T::STRGT:
    result = order == 1;
    break;
  case T::LE:
  case T::STRLE:
    result = order == -1 || order == 0;
    break;
  case T::GE:
  case T::STRGE:
    result = order == 1 || order == 0;
    break;
  case T::EQ:
  case T::STREQ:
    result = order == 0;
    break;
  default:
    result = order != 0;
    break;
  }
  PushNumber(result ? 1 : 0);
}

void Logic(ScriptCommand* command)
{
  if (command->type == T::NOT) {
    PushNumber(TruncateToInt(PopNumber()) == 0 ? 1 : 0);
    return;
  }
  // Two numbers are always popped. When ShortCut finds the left operand decisive it pushes a
  // second copy of it, which stands in for the right one.
  int right = TruncateToInt(PopNumber());
  int left = TruncateToInt(PopNumber());
  bool result = command->type == T::AND ? (left && right) : (left || right);
  PushNumber(result ? 1 : 0);
}

void Concat()
{
  std::string right = PopText();
  std::string left = PopText();
  PushResult(left + right);
}

void Glob()
{
  std::string pattern = PopText();
  std::string text = PopText();
  PushNumber(GlobMatch(text.c_str(), pattern.c_str()) ? 1 : 0);
}

// ---- String edits and pieces

void ChangeString(ScriptCommand* command)
{
  int form = command->tag;
  std::string replacement = PopText();
  long long n = 0;
  long long p = 0;
  if (form == fMID) {
    n = Truncated(PopNumber());
    p = Truncated(PopNumber());
  } else if (form == fMID2) {
    p = Truncated(PopNumber());
  } else {
    n = Truncated(PopNumber());
  }
  // The replacement and the numbers are already copied, so popping the target last leaves its
  // pointer valid while the text is written.
  StackEntry* target = PopStack(StackKind::String);
  char* text = target->text;
  if (!text || !*text)
    return;
  long long length = static_cast<long long>(std::strlen(text));
  long long first = 1;
  long long last = length;
  switch (form) {
  case fLEFT:
    last = n;
    break;
  case fRIGHT:
    first = length - n + 1;
    break;
  case fMID2:
    first = p;
    break;
  default: // fMID
    first = p;
    last = p + n - 1;
    break;
  }
  // Only positions inside the text are written: its length never changes.
  first = std::max(first, 1LL);
  last = std::min(last, length);
  std::size_t from = 0;
  for (long long position = first; position <= last && from < replacement.size(); ++position)
    text[position - 1] = replacement[from++];
}

// Cuts a text into an array of pieces and pushes their number. With "," as separator, "a,,b" gives
// three pieces when split, the middle one empty, but two as tokens, because tokens are separated
// by runs of separators. An empty text gives no pieces. Errors push 0, so the calling expression
// always finds a number.
void TokenOrSplit(ScriptCommand* command)
{
  bool split = command->type == T::SPLIT || command->type == T::SPLIT2;
  bool separatorsGiven = command->type == T::TOKEN2 || command->type == T::SPLIT2;
  std::string separators = separatorsGiven ? PopText() : " \t";
  StackEntry* reference = PopStack(StackKind::ArrayRef);
  std::string name = reference->text ? reference->text : "";
  std::string text = PopText();
  ScriptSymbol* symbol = GetSymbol(name.c_str(), SymbolKind::Array, SymbolMode::Visible);
  std::string shown = StripQualifier(name.c_str());
  if (!symbol || !symbol->array || symbol->array->elementKind != 's' || symbol->array->dimensions == 0) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("array '%s()' is not defined", shown.c_str()));
    PushNumber(0);
    return;
  }
  if (symbol->array->dimensions > 1) {
    ReportErrorHere(ErrorLevel::Error, "only one dimensional arrays allowed");
    PushNumber(0);
    return;
  }
  std::vector<std::string> pieces;
  auto isSeparator = [&](char c) { return separators.find(c) != std::string::npos; };
  if (split) {
    if (!text.empty()) {
      std::string piece;
      for (char c : text) {
        if (isSeparator(c)) {
          pieces.push_back(piece);
          piece.clear();
        } else {
          piece += c;
        }
      }
      // The text after the last separator is a piece as well, even when empty: "a," splits into
      // "a" and "".
      pieces.push_back(piece);
    }
  } else {
    std::size_t at = 0;
    while (at < text.size()) {
      while (at < text.size() && isSeparator(text[at]))
        ++at;
      std::size_t start = at;
      while (at < text.size() && !isSeparator(text[at]))
        ++at;
      if (at > start)
        pieces.push_back(text.substr(start, at - start));
    }
  }
  if (pieces.size() + 1 > kMaxArrayElements) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("array '%s()' would be too large", shown.c_str()));
    PushNumber(0);
    return;
  }
  // Pieces are stored from index 1, so one more element is needed for index 0.
  int bound = static_cast<int>(pieces.size()) + 1;
  ScriptArray* array = CreateArray('s', 1, &bound, name.c_str());
  if (!array) {
    PushNumber(0);
    return;
  }
  auto** texts = static_cast<char**>(array->elements);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // A new element may already hold a text of its own, which is freed before it is replaced.
    TrackedFree(texts[i + 1]);
    texts[i + 1] = DuplicateText(pieces[i].c_str());
  }
  // The old array is released only now that the new one is complete; a failure further up leaves
  // the script's array as it was.
  ReleaseArray(symbol->array);
  symbol->array = array;
  PushNumber(static_cast<double>(pieces.size()));
}

// Takes the first piece off a text variable and returns it, so repeated calls walk through the
// text. As a token with blanks, "  ab  cd" gives "ab" and leaves "cd"; as a split at ",", "a,,b"
// gives "a" and leaves ",b". An empty variable gives an empty text.
void FirstTokenOrPiece(ScriptCommand* command)
{
  bool split = command->type == T::SPLITALT || command->type == T::SPLITALT2;
  bool separatorsGiven = command->type == T::TOKENALT2 || command->type == T::SPLITALT2;
  std::string separators = separatorsGiven ? PopText() : " \t";
  StackEntry* target = PopStack(StackKind::String);
  char* text = target->text;
  if (!text || !*text) {
    PushResult("");
    return;
  }
  auto isSeparator = [&](char c) { return separators.find(c) != std::string::npos; };
  std::size_t length = std::strlen(text);
  std::size_t at = 0;
  if (!split)
    while (at < length && isSeparator(text[at]))
      ++at;
  std::size_t start = at;
  while (at < length && !isSeparator(text[at]))
    ++at;
  std::string piece(text + start, at - start);
  if (at < length) {
    ++at; // the separator that ended the piece
    if (!split)
      while (at < length && isSeparator(text[at]))
        ++at;
  }
  // The variable keeps the rest, moved to the start of its own text.
  std::memmove(text, text + at, length - at + 1);
  PushResult(piece);
}

// ---- Poke

void Poke(ScriptCommand* command)
{
  bool textValue = command->tag == 's';
  Argument value = PopArgument();
  std::string name = Lower(PopText());
  if (textValue && value.isString) {
    if (name == "font") {
      qxGraphics.fontName = value.text;
      return;
    }
    if (name == "textalign") {
      SetTextAlignment(value.text.c_str());
      return;
    }
    if (name == "windoworigin") {
      SetWindowOrigin(value.text.c_str());
      return;
    }
    if (name == "infolevel") {
      // Only the first letter of the level counts, in either case.
      switch (std::tolower(static_cast<unsigned char>(value.text.c_str()[0]))) {
      case 'd':
        qxRun.infoLevel = ErrorLevel::Debug;
        ReportErrorHere(ErrorLevel::Debug, FormatScratch("switching infolevel to '%c'", 'd'));
        return;
      case 'e':
        qxRun.infoLevel = ErrorLevel::Error;
        return;
      case 'f':
        qxRun.infoLevel = ErrorLevel::Fatal;
        return;
      case 'n':
        qxRun.infoLevel = ErrorLevel::Note;
        return;
      case 'w':
        qxRun.infoLevel = ErrorLevel::Warning;
        return;
      default:
        ReportErrorHere(ErrorLevel::Error, "invalid infolevel");
        return;
      }
    }
    if (name == "dump") {
      std::string what = Lower(value.text);
      if (what == "symbols")
        DumpSymbols();
      else if (what == "sub" || what == "subs" || what == "subroutine" || what == "subroutines")
        DumpCallStack(false);
      return;
    }
    if (name == "stdout") {
      std::fputs(value.text.c_str(), stdout);
      std::fflush(stdout);
      return;
    }
  } else if (!textValue && !value.isString) {
    if (name == "fontheight") {
      qxGraphics.fontHeight = TruncateToInt(value.number);
      return;
    }
    if (name == "winwidth" || name == "winheight") {
      SetWindowSize(name == "winwidth", value.number);
      return;
    }
    if (name == "read_controls") {
      qxStreams.readControls = value.number != 0;
      return;
    }
  }
  ReportErrorHere(ErrorLevel::Error,
                  name.c_str()[0] == '#' ? "don't use quotes when poking into file" : "invalid poke");
}

void PokeFile()
{
  Argument value = PopArgument();
  int number = TruncateToInt(PopNumber());
  if (!CheckStreamNumber(number, 0))
    return;
  // The console gets no slot and is refused with the same message as a stream that is not open for
  // writing.
  const StreamSlot* slot = number == kConsoleStream ? nullptr : &qxStreams.slots[number];
  if (!slot || (slot->mode != kStreamWriting && slot->mode != kStreamReadWrite)) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("Stream %d not open for writing", number));
    return;
  }
  if (value.isString) {
    if (slot->file)
      std::fputs(value.text.c_str(), slot->file);
    return;
  }
  // Written as a negation so that NaN is refused too; a fraction is cut off, so 65.9 writes byte
  // 65.
  if (!(value.number >= 0 && value.number <= 255)) {
    ReportErrorHere(ErrorLevel::Error, "stream poke out of byte range (0..255)");
    return;
  }
  if (slot->file)
    std::fputc(static_cast<int>(value.number), slot->file);
}

// ---- Data statements

void ReadData(ScriptCommand* command)
{
  ScriptLibrary* library = command->library;
  ScriptCommand* data = library ? library->currentData : nullptr;
  while (data && data->library != library)
    data = data->jump;
  if (!data) {
    ReportErrorHere(ErrorLevel::Error, "run out of data items");
    return;
  }
  // A mismatch is reported before the position moves, so the item is not used up.
  if (data->tag != command->tag) {
    ReportErrorHere(ErrorLevel::Error, "type of READ and DATA don't match");
    return;
  }
  if (data->tag == 's')
    PushString(static_cast<const char*>(data->pointer));
  else
    PushNumber(data->pointer ? *static_cast<const double*>(data->pointer) : 0.0);
  library->currentData = data->jump;
}

void Restore(ScriptCommand* command)
{
  ScriptLibrary* library = command->library;
  if (!library)
    return;
  // A RESTORE that has run once holds its target in jump and needs no further search.
  if (command->type == T::QRESTORE) {
    library->currentData = command->jump;
    return;
  }
  if (!command->name) {
    library->currentData = library->firstData;
    return;
  }
  // Label names are compared only up to "@", so what follows it does not prevent a match; the
  // first matching label in the named list wins.
  std::string wanted(command->name, std::strcspn(command->name, "@"));
  ScriptCommand* label = nullptr;
  for (ScriptCommand* at = qxRun.firstNamed; at && !label; at = at->nextNamed) {
    if (at->type == T::LABEL && at->name && std::string(at->name, std::strcspn(at->name, "@")) == wanted)
      label = at;
  }
  if (!label) {
    std::string shown = StripQualifier(command->name);
    ReportErrorHere(ErrorLevel::Error, FormatScratch("can't find label '%s'", shown.c_str()));
    return;
  }
  ScriptCommand* data = label;
  while (data && data != qxRun.tail && data->type != T::DATA)
    data = data->next;
  // The target is the first DATA at or after the label. If none follows, the position becomes null
  // and the next READ reports that the data has run out.
  command->jump = data == qxRun.tail ? nullptr : data;
  command->type = T::QRESTORE;
  library->currentData = command->jump;
}

// ---- Switch comparisons

void SwitchCompare()
{
  Argument value = PopArgument();
  StackEntry* top = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  StackKind kind = top ? top->kind : StackKind::Root;
  bool textSwitch = kind == StackKind::String || kind == StackKind::SwitchString;
  bool numberSwitch = kind == StackKind::Number || kind == StackKind::SwitchNumber;
  if ((textSwitch && !value.isString) || (numberSwitch && value.isString) || (!textSwitch && !numberSwitch)) {
    ReportErrorHere(ErrorLevel::Error, "Cannot mix strings and numbers in a single switch statement");
    PushNumber(0);
    return;
  }
  bool equal = false;
  if (kind == StackKind::SwitchString || kind == StackKind::SwitchNumber)
    equal = true; // an earlier case matched: fall through
  else if (textSwitch)
    equal = value.text == (top->text ? top->text : "");
  else
    equal = value.number == top->number;
  PushNumber(equal ? 1 : 0);
}

// Marks the switch value as matched by changing only its kind. From then on SwitchCompare answers
// 1 without comparing, so after a match on 1 without a break, the body of case 2 runs too.
void NextCase()
{
  StackEntry* top = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  if (!top)
    return;
  if (top->kind == StackKind::String)
    top->kind = StackKind::SwitchString;
  else if (top->kind == StackKind::Number)
    top->kind = StackKind::SwitchNumber;
}

// ---- Wait and interrupts

void Wait()
{
  SleepFor(PopNumber());
}

void SetInterruptHandling()
{
  // The host installs no signal handlers: a signal must not end a run on
  // another thread's behalf. The setting is only remembered.
  interruptsEnabled = PopNumber() != 0;
}
