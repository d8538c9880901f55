// Input, output and streams: the host's output buffer, the stream table and
// its commands, print items, input items, the line printer's file, the
// scanner's program text, literal escapes and the console statements. The
// host attaches no console: the console's handles stay invalid, so console
// output and key input reach nothing while every check and message remains.
#include "Common/qxbasic/io.h"

#include "Common/qxbasic/function.h"
#include "Common/qxbasic/graphic.h"
#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/symbol.h"
#include "platform/base/FileUtil.h"
#include "platform/base/FolderPath.h"
#include "platform/base/ReadOpen.h"
#include "platform/base/SystemError.h"

#include <cctype>
#include <cerrno>
#include <cstring>

// Moves text between the running script and its streams, the line printer and the host's buffer.
// SelectStream sets the current stream and its two file pointers, with a positive number for
// reading and a negative one for writing; printing and input then go through CheckCurrentStream
// before they touch these. Stream commands take their arguments from the interpreter's stack and
// leave numeric results there, while the reason for a failed opening or seek is kept in qxStreams
// for a later check. ResetStreams closes what a run left open and drops the host's buffer, so a
// buffer has to be set after it.
StreamState qxStreams;

namespace {

// Borrowed from the host and never deleted here; null means that output goes to the stream's own
// file.
std::string* outputBuffer = nullptr;
std::size_t outputCapacity = 0;

const char* scannerText = nullptr;
std::size_t scannerPosition = 0;

// The line printer: its document goes to a temporary file that replaces the
// printer's file when the document ends, so an unfinished job never leaves a
// half-written file behind.
std::string defaultPrinterFile;
// Kept outside the slot table: the printer's slot has a mode but no file, so closing and writing
// recognise the printer by linePrinterStream instead.
FileReplacer printerDocument;
// Remembers a failed write until CloseLinePrinter decides whether to commit. It is cleared only
// when the next document is opened.
bool printerFailed = false;

int lastRawInput = EOF; // the character ReadInputChar took last, for putting it back

// A popped string's text; entries made elsewhere may carry none.
const char* TextOf(const StackEntry* entry)
{
  return entry->text ? entry->text : "";
}

// Selecting the console for writing negates its number, so both signs have to be accepted.
bool IsConsole(int number)
{
  return number == kConsoleStream || number == -kConsoleStream;
}

void SetStreamError(int code, const std::string& text)
{
  qxStreams.lastErrorCode = code;
  qxStreams.lastErrorText = text;
}

std::string Formatted(const char* format, long long a)
{
  char text[128];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// The checks run from left to right and stop at the first failure, so without a printer file, or
// with files forbidden, no document is begun.
bool OpenLinePrinter()
{
  printerFailed = false;
  std::string path;
  return !defaultPrinterFile.empty() && !qxSandbox.noFiles && SandboxWritePath(defaultPrinterFile, &path) &&
         printerDocument.Begin(path) == 0;
}

void WriteToPrinter(const char* bytes, std::size_t count)
{
  if (printerDocument.IsWriting() && WriteFully(printerDocument.Descriptor(), bytes, count) != 0)
    printerFailed = true;
}

// Ends the page and the document: what was printed replaces the printer's
// file, unless a write failed on the way.
void CloseLinePrinter()
{
  // The page end is written before the flag is tested, so a failure in this last write discards
  // the document as well.
  WriteToPrinter("\f", 2); // a form feed and a zero byte
  if (printerFailed)
    printerDocument.Discard();
  else
    printerDocument.Commit();
  qxStreams.linePrinterStream = -1;
}

bool IsLinePrinterOutput()
{
  // The first test matters when no printer is open: linePrinterStream is then -1, and its negation
  // would match stream 1 selected for reading.
  return qxStreams.linePrinterStream > 0 && qxStreams.current == -qxStreams.linePrinterStream;
}

void FillInputLine()
{
  char* line = qxStreams.inputLine;
  line[0] = 0;
  // With the screen set up input would come from the console, which the host
  // never attaches: the line stays empty.
  if (!qxStreams.screenSetUp && qxStreams.inputFile) {
    // At the end of the file fgets may leave the buffer untouched, so the line is emptied
    // explicitly. ReadInputChar takes the empty line as the end of input.
    if (!std::fgets(line, static_cast<int>(kInputLineSize), qxStreams.inputFile))
      line[0] = 0;
  }
  qxStreams.inputPosition = 0;
  qxStreams.printedSinceInput = false;
}

// The next input character; 0 at a line feed, at the end of the line or of the file.
int ReadInputChar()
{
  if (!CheckCurrentStream())
    return 0;
  for (;;) {
    int c;
    if (IsConsole(qxStreams.current)) {
      // A new line is fetched only when the old one is used up, so several items typed on one line
      // serve several input statements.
      if (qxStreams.inputLine[qxStreams.inputPosition] == 0)
        FillInputLine();
      c = static_cast<unsigned char>(qxStreams.inputLine[qxStreams.inputPosition]);
      if (c == 0)
        c = EOF;
      else
        ++qxStreams.inputPosition;
    } else {
      c = qxStreams.inputFile ? std::fgetc(qxStreams.inputFile) : EOF;
    }
    lastRawInput = c;
    if (c == EOF || c == '\n')
      return 0;
    // Control characters are skipped here, so a carriage return before the line feed does not end
    // up in an item. A tab passes because ReadInputItem treats it as a separator.
    if (std::iscntrl(c) && c != '\t' && !qxStreams.readControls)
      continue;
    return c;
  }
}

// Undoes the last ReadInputChar only: stdio guarantees a single character of push-back, and
// lastRawInput remembers just one.
void PutBackInputChar()
{
  if (IsConsole(qxStreams.current)) {
    if (qxStreams.inputPosition > 0)
      --qxStreams.inputPosition;
  } else if (lastRawInput != EOF && qxStreams.inputFile) {
    std::ungetc(lastRawInput, qxStreams.inputFile);
  }
}

int PoppedStreamNumber()
{
  return TruncateToInt(PopStack(StackKind::Number)->number);
}

// Accepts the full name or its first three letters, in lower case. The index selects from both
// colour tables in SetColour, so the order of the names must match them: "gre" gives 4, which is
// foreground 2 and background 32.
int ColourIndex(const std::string& name)
{
  static const char* const kNames[][2] = {{"black", "bla"}, {"white", "whi"},  {"red", "red"},  {"blue", "blu"},
                                          {"green", "gre"}, {"yellow", "yel"}, {"cyan", "cya"}, {"magenta", "mag"}};
  for (int i = 0; i < 8; ++i) {
    if (name == kNames[i][0] || name == kNames[i][1])
      return i;
  }
  return -1;
}

std::string Lowered(const char* text)
{
  std::string result = text ? text : "";
  for (char& c : result)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

void NeedScreen()
{
  ReportErrorHere(ErrorLevel::Error, "need to call 'clear screen' first");
}

} // namespace

// ---- Output buffer

void SetOutputBuffer(std::string* buffer, std::size_t capacity)
{
  outputBuffer = buffer;
  outputCapacity = capacity;
}

void ClearOutputBuffer()
{
  if (outputBuffer)
    outputBuffer->clear();
}

std::string* GetOutputBuffer()
{
  return outputBuffer;
}

// Text is added whole or not at all. With a capacity of 10 and an empty buffer 8 characters fit,
// while 9 report the Error and leave the buffer as it was.
void AppendToOutputBuffer(const char* text)
{
  if (!outputBuffer || !text)
    return;
  std::size_t length = std::strlen(text);
  if (outputBuffer->size() + length + 1 < outputCapacity)
    outputBuffer->append(text, length);
  else
    ReportErrorHere(ErrorLevel::Error, "Not enough space for output buffer");
}

// ---- Streams

bool CheckStreamNumber(int number, int code)
{
  if ((number >= 1 && number <= kLastStream) || number == kConsoleStream)
    return true;
  char text[128];
  std::snprintf(text, sizeof text, "invalid stream: %d (can handle only streams from 1 to %d)", number, kLastStream);
  if (code)
    SetStreamError(code, text);
  else
    ReportErrorHere(ErrorLevel::Error, text);
  return false;
}

bool CheckCurrentStream()
{
  int current = qxStreams.current;
  if (IsConsole(current))
    return true;
  int slot = current < 0 ? -current : current;
  // A number past the table counts as closed, which keeps it from being used as an index.
  int mode = slot <= kLastStream ? qxStreams.slots[slot].mode : kStreamClosed;
  if (current < 0) {
    if (mode == kStreamWriting || mode == kStreamReadWrite)
      return true;
    ReportErrorHere(ErrorLevel::Error, FormatScratch("stream %d not open for writing or printing", slot));
    return false;
  }
  if (mode == kStreamReading || mode == kStreamReadWrite)
    return true;
  ReportErrorHere(ErrorLevel::Error, FormatScratch("stream %d not open for reading", slot));
  return false;
}

void SelectStream(int number)
{
  if (IsConsole(number)) {
    qxStreams.inputFile = stdin;
    qxStreams.outputFile = stdout;
  } else {
    int slot = number < 0 ? -number : number;
    // An out-of-range number leaves the previous selection in force, file pointers included.
    if (slot > kLastStream)
      return;
    std::FILE* file = qxStreams.slots[slot].file;
    // The direction not selected gets a null file, so a reading stream cannot be written through
    // the shared pointer, nor a writing stream read.
    qxStreams.inputFile = number > 0 ? file : nullptr;
    qxStreams.outputFile = number < 0 ? file : nullptr;
  }
  qxStreams.current = number;
}

void WriteToCurrentStream(const char* text)
{
  if (!text || !CheckCurrentStream())
    return;
  if (IsLinePrinterOutput()) {
    WriteToPrinter(text, std::strlen(text));
  } else if (outputBuffer) {
    AppendToOutputBuffer(text);
  } else if (qxStreams.screenSetUp && IsConsole(qxStreams.current)) {
    // Console output: there is no console to write to.
  } else if (qxStreams.outputFile) {
    std::fputs(text, qxStreams.outputFile);
    // Flushed after each item, so the text has left the stdio buffer even if the run stops
    // abruptly.
    std::fflush(qxStreams.outputFile);
  }
  qxStreams.printedSinceInput = true;
}

// With no write folder set the name is used as it stands; otherwise it has to resolve inside that
// folder.
bool SandboxWritePath(const std::string& name, std::string* path)
{
  if (qxSandbox.writeFolder.empty()) {
    *path = name;
    return true;
  }
  if (ResolvePathInFolder(qxSandbox.writeFolder, name, true, path))
    return true;
  // OpenStream builds its message from errno, so a refused path must leave a reason there.
  errno = EACCES;
  return false;
}

void SetDefaultPrinterFile(const std::string& path)
{
  // ResetStreams does not clear this, so the setting carries over from one run to the next.
  defaultPrinterFile = path;
}

const std::string& DefaultPrinterFile()
{
  return defaultPrinterFile;
}

void ResetLineState()
{
  qxCompile = CompileState{};
}

void CloseAllStreams()
{
  // Starts at 1 because InitStreams puts stdin in slot 0, which must stay open for the process;
  // that slot is only cleared below.
  for (int slot = 1; slot <= kLastStream; ++slot) {
    StreamSlot& stream = qxStreams.slots[slot];
    if (slot == qxStreams.linePrinterStream)
      CloseLinePrinter();
    else if (stream.file)
      std::fclose(stream.file);
    stream = StreamSlot{};
  }
  qxStreams.slots[0] = StreamSlot{};
  SelectStream(kConsoleStream);
}

void ResetStreams()
{
  // Files a script left open are closed here too: a run that never reached
  // its end must not leave them to the next run.
  CloseAllStreams();
  qxStreams = StreamState{};
  qxStreams.current = kConsoleStream;
  // Set explicitly because -1 is the value that means no line printer is open.
  qxStreams.linePrinterStream = -1;
  outputBuffer = nullptr;
  outputCapacity = 0;
}

void InitStreams()
{
  qxStreams.slots[0] = StreamSlot{kStreamReadWrite, stdin};
  SelectStream(kConsoleStream);
}

// ---- The scanner's program text

void SetScannerText(const char* text)
{
  // Only the pointer is kept, so the text must stay alive and unchanged while the scanner reads
  // it.
  scannerText = text;
  scannerPosition = 0;
}

void RewindScannerText()
{
  scannerPosition = 0;
}

// Hands out at most one line per call, without a terminating zero. For "a\nb" and a large buffer
// the calls give 2 bytes, then 1, then 0. A line longer than the capacity continues in the next
// call.
std::size_t ReadScannerText(char* buffer, std::size_t capacity)
{
  std::size_t count = 0;
  if (!scannerText)
    return 0;
  while (count < capacity) {
    char c = scannerText[scannerPosition];
    if (!c)
      break;
    buffer[count++] = c;
    ++scannerPosition;
    if (c == '\n')
      break;
  }
  return count;
}

// Rewrites the text in place. That works because no escape produces more bytes than it occupies,
// so the writing position never overtakes the reading one.
void ProcessEscapes(char* text)
{
  if (!text)
    return;
  char* out = text;
  const char* in = text;
  while (*in) {
    // A backslash at the very end has nothing to escape and is copied as it is.
    if (in[0] != '\\' || !in[1]) {
      *out++ = *in++;
      continue;
    }
    char c = in[1];
    in += 2;
    switch (c) {
    case '"':
    case '\'':
    case '?':
    case '\\':
      *out++ = c;
      break;
    case 'a':
      *out++ = '\a';
      break;
    case 'b':
      *out++ = '\b';
      break;
    case 'f':
      *out++ = '\f';
      break;
    case 'n':
      *out++ = '\n';
      break;
    case 'r':
      *out++ = '\r';
      break;
    case 't':
      *out++ = '\t';
      break;
    case 'v':
      *out++ = '\v';
      break;
    case 'x': {
      int value = 0;
      // Takes two hexadecimal digits at most: \x41 gives 4 * 16 + 1 = 65, and a third digit would
      // remain ordinary text.
      for (int digits = 0; digits < 2 && std::isxdigit(static_cast<unsigned char>(*in)); ++digits, ++in) {
        int d = std::tolower(static_cast<unsigned char>(*in));
        value = value * 16 + (d <= '9' ? d - '0' : d - 'a' + 10);
      }
      *out++ = static_cast<char>(value);
      break;
    }
    // An unknown escape keeps its backslash, so both characters survive.
    default:
      *out++ = '\\';
      *out++ = c;
      break;
    }
  }
  *out = 0;
}

// ---- Print and input

void PrintItem(ScriptCommand* command)
{
  if (!CheckCurrentStream())
    return;
  char kind = static_cast<char>(command->tag);
  // Separates neighbouring numbers: printing 1 and then 2 gives "1 2", while a text or tab between
  // them removes the blank.
  const char* blank = qxStreams.lastPrintKind == 'd' ? " " : "";
  char text[64];
  switch (kind) {
  case 'd': {
    double value = PopStack(StackKind::Number)->number;
    // The range is tested before the cast, as converting a double that does not fit an int is
    // undefined. Whole numbers in range print all their digits; others get the six significant
    // digits of %g, so 3000000000 prints as 3e+09.
    if (value > -2147483648.0 && value < 2147483647.0 && value == static_cast<double>(static_cast<int>(value)))
      std::snprintf(text, sizeof text, "%s%ld", blank, static_cast<long>(value));
    else
      std::snprintf(text, sizeof text, "%s%g", blank, value);
    WriteToCurrentStream(text);
    break;
  }
  case 's':
    WriteToCurrentStream(TextOf(PopStack(StackKind::String)));
    break;
  case 't':
    WriteToCurrentStream("\t");
    break;
  case 'n':
    if (IsLinePrinterOutput())
      WriteToCurrentStream("\n\r");
    else if (!(qxStreams.screenSetUp && qxStreams.outputFile == stdout))
      WriteToCurrentStream("\n");
    break;
  case 'u':
  case 'U': {
    // The stack holds value, picture and separators in that order, so they are popped backwards.
    // The texts are copied before the next pop, so they do not depend on the popped entries.
    std::string separators = kind == 'U' ? TextOf(PopStack(StackKind::String)) : "";
    std::string picture = TextOf(PopStack(StackKind::String));
    double value = PopStack(StackKind::Number)->number;
    WriteToCurrentStream(blank);
    std::string formatted;
    if (FormatUsing(value, picture.c_str(), separators.c_str(), formatted))
      WriteToCurrentStream(formatted.c_str());
    else
      ReportErrorHere(ErrorLevel::Error, FormatScratch("'%s' is not a valid format", picture.c_str()));
    kind = 'd'; // counts as a number for the next item's blank
    break;
  }
  default:
    break;
  }
  qxStreams.lastPrintKind = kind;
}

// Reads one blank-separated item, or the rest of the line in line mode, and pushes it as a number
// or a string. From "10 20" the first call takes "10", skips the blank and puts the 2 back; the
// second takes "20".
void ReadInputItem(ScriptCommand* command)
{
  bool lineMode = command->args != 0;
  std::string item;
  int c = ReadInputChar();
  if (!lineMode) {
    while (c == ' ' || c == '\t')
      c = ReadInputChar();
  }
  while (c != 0 && item.size() < kInputLineSize - 1) {
    if (!lineMode && (c == ' ' || c == '\t')) {
      // The next item starts at the next non-blank.
      do
        c = ReadInputChar();
      while (c == ' ' || c == '\t');
      // At the end of input there is no character to return, and stepping back on the console
      // would repeat an earlier one.
      if (lastRawInput != EOF)
        PutBackInputChar();
      break;
    }
    item += static_cast<char>(c);
    c = ReadInputChar();
  }
  if (command->tag == 'd') {
    double value = 0;
    // Leading digits are enough: "12abc" gives 12, while "abc" or an empty item gives 0.
    if (std::sscanf(item.c_str(), "%lf", &value) != 1)
      value = 0;
    PushNumber(value);
  } else {
    PushString(item.c_str());
  }
}

// The question mark appears only if unread input is exhausted and the script has printed nothing
// since the last line was fetched, so a prompt of its own suppresses it.
void PromptForInput()
{
  if (IsConsole(qxStreams.current) && qxStreams.inputLine[qxStreams.inputPosition] == 0 && !qxStreams.printedSinceInput)
    WriteToCurrentStream("?");
}

// ---- Stream commands

void OpenStream(ScriptCommand* command)
{
  bool printer = (command->tag & kOpenPrinter) != 0;
  std::string mode = printer ? "w" : "r";
  // The flags in the tag tell which arguments were pushed. Mode, file name and number are popped
  // in that order, the reverse of how they were pushed.
  if (command->tag & kOpenModeGiven)
    mode = TextOf(PopStack(StackKind::String));
  std::string fileName;
  if (!printer)
    fileName = TextOf(PopStack(StackKind::String));
  int number = 0;
  bool haveNumber = false;
  if (command->tag & kOpenNumberGiven) {
    number = PoppedStreamNumber();
    haveNumber = true;
  } else {
    // Without a given number the lowest closed slot is taken, starting at 1.
    for (int slot = 1; slot <= kLastStream && !haveNumber; ++slot) {
      if (qxStreams.slots[slot].mode == kStreamClosed) {
        number = slot;
        haveNumber = true;
      }
    }
  }
  // Pushed ahead of the checks so that each return below leaves exactly one result on the stack.
  // Its number is assigned only at the end, after the stream has been opened.
  StackEntry* result = PushStack();
  result->kind = StackKind::Number;
  if (!haveNumber) {
    SetStreamError(5, "reached maximum number of open files");
    return;
  }
  if (printer && IsGraphicsPrinting()) {
    SetStreamError(6, "cannot open printer: already printing grafics");
    return;
  }
  if (!CheckStreamNumber(number, 9))
    return;
  if (number == kConsoleStream) {
    // The console has no slot to open.
    SetStreamError(9, Formatted("invalid stream number %lld", number));
    return;
  }
  if (qxStreams.slots[number].mode != kStreamClosed) {
    SetStreamError(2, "stream already in use");
    return;
  }
  int slotMode;
  if (mode == "r" || mode == "rb") {
    slotMode = kStreamReading;
  } else if (mode == "w" || mode == "a" || mode == "wb" || mode == "ab") {
    slotMode = kStreamWriting;
  } else {
    SetStreamError(3, "'" + mode + "' is not a valid filemode");
    return;
  }
  if (printer) {
    if (!OpenLinePrinter()) {
      SetStreamError(7, "could not open line printer");
      return;
    }
    qxStreams.linePrinterStream = number;
  } else {
    std::FILE* file = nullptr;
    // Preset because no call sets errno when files are forbidden; the message below would
    // otherwise show some older error.
    errno = EACCES;
    std::string path = fileName;
    if (!qxSandbox.noFiles && (slotMode == kStreamReading || SandboxWritePath(fileName, &path)))
      file = slotMode == kStreamReading ? OpenStdioForReading(path) : std::fopen(path.c_str(), mode.c_str());
    if (!file) {
      SetStreamError(4, "could not open '" + fileName + "': " + SystemErrorText(errno));
      return;
    }
    qxStreams.slots[number].file = file;
  }
  // The mode marks the slot as in use, so it is set only once the file or printer is open; a
  // failed opening leaves the slot free.
  qxStreams.slots[number].mode = slotMode;
  SetStreamError(0, "");
  result->number = number;
}

void CheckStreamResult()
{
  // Written as a negation so that a value that is not a number fails too. The message is the one
  // recorded by the latest failed stream operation.
  if (!(PopStack(StackKind::Number)->number > 0))
    ReportErrorHere(ErrorLevel::Error, qxStreams.lastErrorText.c_str());
}

void CloseStream()
{
  int number = PoppedStreamNumber();
  if (IsConsole(number))
    return;
  if (!CheckStreamNumber(number, 0))
    return;
  StreamSlot& slot = qxStreams.slots[number];
  if (slot.mode == kStreamClosed) {
    ReportErrorHere(ErrorLevel::Warning, FormatScratch("stream %d already closed", number));
    return;
  }
  if (number == qxStreams.linePrinterStream)
    CloseLinePrinter();
  else if (slot.file)
    std::fclose(slot.file);
  slot = StreamSlot{};
  // The current files must not keep pointing at the closed one.
  if (qxStreams.current == number || qxStreams.current == -number)
    SelectStream(qxStreams.current);
}

void SeekStream(ScriptCommand* command)
{
  // Only SEEK2 has a mode on the stack, above position and stream number; the other form counts
  // from the beginning.
  std::string mode = command->type == ScriptCommandType::SEEK2 ? Lowered(TextOf(PopStack(StackKind::String))) : "begin";
  int position = TruncateToInt(PopStack(StackKind::Number)->number);
  int number = PoppedStreamNumber();
  StackEntry* result = PushStack();
  result->kind = StackKind::Number;
  int whence;
  if (mode == "begin") {
    whence = SEEK_SET;
  } else if (mode == "end") {
    whence = SEEK_END;
  } else if (mode == "here") {
    whence = SEEK_CUR;
  } else {
    SetStreamError(12, "seek mode '" + mode + "' is none of begin,end,here");
    return;
  }
  if (IsConsole(number))
    return;
  if (!CheckStreamNumber(number, 0))
    return;
  const StreamSlot& slot = qxStreams.slots[number];
  if (slot.mode == kStreamClosed) {
    SetStreamError(11, Formatted("stream %lld not open", number));
    return;
  }
  // The line printer's slot is open but has no file, so a seek on it fails here with code 10
  // instead of passing null to fseek.
  if (!slot.file || std::fseek(slot.file, position, whence) != 0) {
    char text[128];
    std::snprintf(text, sizeof text, "could not position stream %d to byte %d", number, position);
    SetStreamError(10, text);
    return;
  }
  result->number = 1;
}

void TestEndOfFile()
{
  int number = PoppedStreamNumber();
  if (!CheckStreamNumber(number, 0))
    return;
  bool atEnd = true; // the console has no input here
  if (number != kConsoleStream) {
    const StreamSlot& slot = qxStreams.slots[number];
    if ((slot.mode == kStreamReading || slot.mode == kStreamReadWrite) && slot.file) {
      // The end shows only when a read is tried, so one character is read and put back. A stream
      // not open for reading counts as being at its end.
      int c = std::fgetc(slot.file);
      atEnd = c == EOF;
      if (!atEnd)
        std::ungetc(c, slot.file);
    }
  }
  PushNumber(atEnd ? 1 : 0);
}

// Switches to a stream and leaves the previous one on the stack for PopStream, so switches can be
// nested. Tag 0 selects writing: stream 3 then becomes current as -3.
void PushStream(ScriptCommand* command)
{
  int number = PoppedStreamNumber();
  if (!CheckStreamNumber(number, 0))
    return;
  if (command->tag == 0)
    number = -number;
  if (qxRun.infoLevel >= ErrorLevel::Debug)
    ReportErrorHere(ErrorLevel::Debug,
                    FormatScratch("pushing %d on stack, switching to %d", qxStreams.current, number));
  // Must come before SelectStream, which overwrites the current number.
  PushNumber(qxStreams.current);
  SelectStream(number);
}

void PopStream()
{
  int number = PoppedStreamNumber();
  if (qxRun.infoLevel >= ErrorLevel::Debug)
    ReportErrorHere(ErrorLevel::Debug, FormatScratch("popping %d from stack, switching to it", number));
  SelectStream(number);
}

// ---- Console statements

void ClearScreen()
{
  if (!qxStreams.screenSetUp) {
    // The screen buffer's size cannot be read without a console.
    qxStreams.screenWidth = 0;
    qxStreams.screenHeight = 0;
    // From here on the colour and cursor statements are accepted, and console input yields empty
    // lines.
    qxStreams.screenSetUp = true;
  }
}

void MoveCursor()
{
  // Both coordinates are popped before the check, so the stack stays balanced when the Error is
  // reported.
  PopStack(StackKind::Number);
  PopStack(StackKind::Number);
  if (!qxStreams.screenSetUp)
    NeedScreen();
}

void SetColour(ScriptCommand* command)
{
  // Both tables follow the order of the names in ColourIndex, and each background value is 16
  // times its foreground value. The two can therefore be combined with a bitwise or: yellow on
  // blue is 14 | 16 = 30.
  static const int kForeground[] = {0, 7, 4, 1, 2, 14, 3, 5};
  static const int kBackground[] = {0, 112, 64, 16, 32, 224, 48, 80};
  int form = command->args;
  // Form 0 restores white on black (7 | 0) and is silently ignored before the screen is set up.
  // Form 1 is the reverse, black on white (0 | 112).
  if (form == 0) {
    if (qxStreams.screenSetUp)
      qxStreams.attribute = 7;
    return;
  }
  if (!qxStreams.screenSetUp) {
    NeedScreen();
    return;
  }
  if (form == 1) {
    qxStreams.attribute = 112;
    return;
  }
  // The background lies above the foreground on the stack. Form 2 has none and keeps the default
  // attribute as its background.
  std::string background = form == 3 ? Lowered(TextOf(PopStack(StackKind::String))) : "";
  std::string foreground = Lowered(TextOf(PopStack(StackKind::String)));
  int fore = ColourIndex(foreground);
  if (fore < 0) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("unknown foreground colour: '%s'", foreground.c_str()));
    return;
  }
  int back = qxStreams.defaultAttribute;
  if (form == 3) {
    int index = ColourIndex(background);
    if (index < 0) {
      ReportErrorHere(ErrorLevel::Error, FormatScratch("unknown background colour: '%s'", background.c_str()));
      return;
    }
    back = kBackground[index];
  }
  qxStreams.attribute = kForeground[fore] | back;
}

void PutScreen()
{
  PopStack(StackKind::Number);
  PopStack(StackKind::Number);
  const char* text = TextOf(PopStack(StackKind::String));
  int width = 0;
  int height = 0;
  // Stays -1 unless the colon after the two sizes was matched, as sscanf does not include %n in
  // its result.
  int consumed = -1;
  if (std::sscanf(text, "%d,%d:%n", &width, &height, &consumed) < 2 || consumed < 0) {
    ReportErrorHere(ErrorLevel::Error, "illegal screen string");
    return;
  }
  // Every cell lies outside the console's screen, which has no size without
  // a console: nothing is written.
}

// The time-out has no influence: both paths return an empty string and differ only in whether the
// missing screen is reported.
std::string ReadKey(double timeout)
{
  (void)timeout;
  if (!qxStreams.screenSetUp) {
    NeedScreen();
    return "";
  }
  // Neither a console nor a graphics window can deliver a key in the host:
  // any wait would end empty, and one without a time-out would never end.
  return "";
}
