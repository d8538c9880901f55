/*
 * Builds small command lists by hand, in the order a statement would push its operands, and runs
 * them through the fixture. What a run did is then read from the host's output buffer, files in
 * the test's folder, the shared run and stream state, or the messages captured from standard
 * error. That shared state outlives a run, so tests that run several lists call Prepare between
 * them. Where a test appends the text "after" behind a failing command, its absence from the
 * output shows that the error stopped the run. The last tests also call the escape, scanner text
 * and key functions directly, without a command list.
 */
#include "Common/qxbasic/graphic.h"
#include "InterpreterFixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

namespace {

using ::testing::HasSubstr;
using OutputTest = InterpreterTest;
using StreamTest = InterpreterTest;
using ConsoleTest = InterpreterTest;

// Reads in binary so that carriage returns, form feeds and zero bytes reach the comparison
// unchanged. A file that cannot be opened also gives an empty string.
std::string FileText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& text)
{
  // The temporary stream is closed at the end of this statement, so the text is on disk before a
  // command list opens the file.
  std::ofstream(path, std::ios::binary) << text;
}

// open #number, name, mode as the statement compiles it (the check included).
void AddOpen(InterpreterTest& t, int number, const std::string& name, const char* mode, bool check = true)
{
  // The operands go on the stack as number, name, mode, and the tag bits tell OPEN that the
  // optional number and mode are there. OPEN leaves its result on the stack, where CHECKOPEN turns
  // a failure into an error. Pass check as false when the caller adds CHECKOPEN itself.
  t.AddNumber(number);
  t.AddString(name.c_str());
  t.AddString(mode);
  t.Add(T::OPEN)->tag = kOpenNumberGiven | kOpenModeGiven;
  if (check)
    t.Add(T::CHECKOPEN);
}

void AddSwitch(InterpreterTest& t, int number, bool input)
{
  // The switch stays in force until a cPOPSTREAM, so a list that goes on to print elsewhere must
  // add one.
  t.AddNumber(number);
  t.Add(T::cPUSHSTREAM)->tag = input ? 1 : 0;
}

void AddClose(InterpreterTest& t, int number)
{
  t.AddNumber(number);
  t.Add(T::CLOSE);
}

TEST_F(OutputTest, PrintItemsAndTheirSeparatingBlank)
{
  // A blank is written only between two neighbouring numbers, and formatted numbers count as
  // numbers. So 3 and 4 give "3 4", while the tab, the string "s" and the line end each suppress
  // it: "4\ts5\n2.5".
  AddNumber(3);
  AddPrint('d');
  AddNumber(4);
  AddPrint('d');
  AddPrint('t');
  AddString("s");
  AddPrint('s');
  AddNumber(5);
  AddPrint('d');
  AddPrint('n');
  AddNumber(2.5);
  AddPrint('d');
  AddNumber(-2147483648.0); // not strictly inside the 32-bit range: %g
  AddPrint('d');
  AddNumber(3e10);
  AddPrint('d');
  AddNumber(1234.5);
  AddString("#,###.##");
  AddPrint('u');
  AddNumber(1234.5);
  AddString("#,###.##");
  // The third operand names the thousands separator and then the decimal one, so ".," turns
  // 1,234.50 into 1.234,50.
  AddString(".,");
  AddPrint('U');
  AddPrint('n');
  AddText("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "3 4\ts5\n2.5 -2.14748e+09 3e+10 1,234.50 1.234,50\nx");

  // The previous item's kind carries over from one statement to the next.
  Prepare();
  AddNumber(1);
  AddPrint('d');
  // An empty literal chunk does not reset the remembered kind, so the 2 still gets its blank.
  AddText("");
  AddNumber(2);
  AddPrint('d');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "1 2");

  Prepare();
  AddNumber(1);
  AddString("%f");
  AddPrint('u');
  AddText("after");
  EXPECT_THAT(RunForMessages(), HasSubstr(": '%f' is not a valid format\n"));
  EXPECT_EQ(output, "");
}

TEST_F(OutputTest, TheBufferRefusesWhatWouldFillItsCapacity)
{
  Prepare(6);
  AddText("abcd"); // 4 + 1 < 6
  AddText("e");    // 4 + 1 + 1 reaches the capacity
  AddText("f");
  EXPECT_THAT(RunForMessages(), HasSubstr(": Not enough space for output buffer\n"));
  EXPECT_EQ(output, "abcd");
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Error);

  // Without a buffer nothing is appended, and literal chunks are not emitted.
  Prepare();
  SetOutputBuffer(nullptr, 0);
  // Called outside a run; the error count below shows that the text is dropped silently.
  AppendToOutputBuffer("lost");
  EXPECT_EQ(GetOutputBuffer(), nullptr);
  EXPECT_EQ(qxRun.errorCount, 0);
}

TEST_F(StreamTest, FilesAreWrittenReadAndClosed)
{
  std::string path = Folder() + "/out.txt";
  SetOutputBuffer(nullptr, 0); // no host buffer: output goes to the streams
  AddOpen(*this, 1, path, "w");
  AddSwitch(*this, 1, false);
  AddString("hello");
  AddPrint('s');
  AddNumber(42);
  AddPrint('d');
  AddPrint('n');
  Add(T::cPOPSTREAM);
  AddClose(*this, 1);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(qxRun.errorCount, 0);
  // No blank stands before 42, because the item before it was a string.
  EXPECT_EQ(FileText(path), "hello42\n");

  std::string input = Folder() + "/in.txt";
  WriteFile(input, "  12 ab\n  line two\n");
  Prepare();
  AddOpen(*this, 2, input, "r");
  AddNumber(2);
  Add(T::TESTEOF);
  AddPrint('d');
  AddSwitch(*this, 2, true);
  // The number read skips the leading blanks and takes 12, and the word read takes "ab". The line
  // end left behind "ab" is not returned as an empty line: the line read that follows yields "
  // line two".
  Add(T::READ)->tag = 'd';
  Add(T::POPDBLSYM, "main.n");
  Add(T::READ)->tag = 's';
  Add(T::POPSTRSYM, "main.word$");
  ScriptCommand* line = Add(T::READ);
  line->tag = 's';
  line->args = 1; // line mode keeps the blanks
  Add(T::POPSTRSYM, "main.line$");
  Add(T::cPOPSTREAM);
  AddNumber(2);
  Add(T::TESTEOF);
  AddPrint('d');
  Add(T::PUSHDBLSYM, "main.n");
  AddPrint('d');
  Add(T::PUSHSTRSYM, "main.word$");
  AddPrint('s');
  AddText("|");
  Add(T::PUSHSTRSYM, "main.line$");
  AddPrint('s');
  AddText("|");
  AddClose(*this, 2);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(qxRun.errorCount, 0);
  // The 0 and the 1 are the end-of-file tests before the first read and after the last one; they
  // and the 12 are numbers, hence the blanks between them.
  EXPECT_EQ(output, "0 1 12ab|  line two|");
  EXPECT_EQ(qxStreams.slots[2].mode, kStreamClosed);
}

TEST_F(StreamTest, WithTheHostBufferPrintingToAFileLandsInTheBuffer)
{
  std::string path = Folder() + "/out.txt";
  AddOpen(*this, 1, path, "w");
  AddSwitch(*this, 1, false);
  AddString("page");
  AddPrint('s');
  Add(T::cPOPSTREAM);
  AddClose(*this, 1);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "page");
  EXPECT_EQ(FileText(path), "");
}

TEST_F(StreamTest, OpenFailuresKeepTheLastStreamError)
{
  std::string folder = Folder();
  struct Case {
    int code;
    const char* text;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // fixture and the folder as arguments.
    void (*build)(StreamTest&, const std::string&);
  };
  const Case cases[] = {
      {3, "'q' is not a valid filemode",
       [](StreamTest& t, const std::string& f) { AddOpen(t, 1, f + "/x", "q", false); }},
      {4, "could not open '", [](StreamTest& t, const std::string& f) { AddOpen(t, 1, f + "/none", "r", false); }},
      {9, "invalid stream: 17 (can handle only streams from 1 to 16)",
       [](StreamTest& t, const std::string& f) { AddOpen(t, 17, f + "/x", "w", false); }},
      {9, "invalid stream: 0 (can handle only streams from 1 to 16)",
       [](StreamTest& t, const std::string& f) { AddOpen(t, 0, f + "/x", "w", false); }},
      {9, "invalid stream number 1234",
       [](StreamTest& t, const std::string& f) { AddOpen(t, kConsoleStream, f + "/x", "w", false); }},
      {2, "stream already in use",
       [](StreamTest& t, const std::string& f) {
         // This open must succeed and is checked at once; only the second one, on the same number,
         // is meant to fail.
         AddOpen(t, 1, f + "/a", "w");
         AddOpen(t, 1, f + "/b", "w", false);
       }},
      {5, "reached maximum number of open files",
       [](StreamTest& t, const std::string& f) {
         // Streams run from 1 to 16, so the seventeenth open at the latest finds none free. The
         // earlier results simply stay on the stack; the CHECKOPEN added by the loop below looks
         // at the last one.
         for (int i = 1; i <= 17; ++i) {
           t.AddString((f + "/s" + std::to_string(i)).c_str());
           t.Add(T::OPEN); // no number, mode "r" ... of files that exist
         }
       }},
      {7, "could not open line printer",
       [](StreamTest& t, const std::string&) {
         // The printer form takes no file name, so the number is the only operand.
         t.AddNumber(3);
         t.Add(T::OPEN)->tag = kOpenNumberGiven | kOpenPrinter;
       }},
  };
  // The files must exist, or the opens in mode "r" would fail with code 4 before the streams run
  // out.
  for (int i = 1; i <= 17; ++i)
    WriteFile(folder + "/s" + std::to_string(i), "");
  SetDefaultPrinterFile("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Prepare();
    c.build(*this, folder);
    Add(T::CHECKOPEN); // the statement form turns the failure into an Error
    AddText("after");
    std::string messages = RunForMessages();
    // The code and text of the last stream error are still readable after the run has ended.
    EXPECT_EQ(qxStreams.lastErrorCode, c.code);
    EXPECT_THAT(qxStreams.lastErrorText, HasSubstr(c.text));
    EXPECT_THAT(messages, HasSubstr(": " + qxStreams.lastErrorText + "\n"));
    EXPECT_EQ(output, "");
  }
  // Relies on the line printer case being the last in the table.
  EXPECT_THAT(qxStreams.lastErrorText, HasSubstr("line printer"));

  // While graphics printing runs, the line printer cannot be opened.
  Prepare();
  qxGraphics.printing = true;
  AddNumber(3);
  Add(T::OPEN)->tag = kOpenNumberGiven | kOpenPrinter;
  AddPrint('d'); // the function form: the number 0 stays
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "0");
  EXPECT_EQ(qxStreams.lastErrorCode, 6);
  EXPECT_EQ(qxStreams.lastErrorText, "cannot open printer: already printing grafics");
}

TEST_F(StreamTest, SeekAndClose)
{
  std::string path = Folder() + "/data.txt";
  WriteFile(path, "abcdef\n");
  AddOpen(*this, 4, path, "r");
  struct Seek {
    int stream;
    int position;
    const char* mode;
  };
  // The file has 7 bytes, so the first three seeks land on byte 2, on 7 - 3 = 4 and on 4 + 1 = 5;
  // the mode is accepted in any case. The other four fail for an unknown mode, a stream that is
  // not open, the console, and a place before the start. A failed seek yields 0 and does not stop
  // the run.
  const Seek seeks[] = {{4, 2, "BEGIN"},   {4, -3, "end"},  {4, 1, "here"},
                        {4, 0, "middle"},  {5, 0, "begin"}, {kConsoleStream, 0, "begin"},
                        {4, -100, "begin"}};
  for (const Seek& s : seeks) {
    AddNumber(s.stream);
    AddNumber(s.position);
    AddString(s.mode);
    Add(T::SEEK2);
    Add(T::POPDBLSYM, "main.r");
    Add(T::PUSHDBLSYM, "main.r");
    AddPrint('d');
  }
  AddClose(*this, 4);
  AddClose(*this, 4); // closed already: a warning
  // Closing the console under either sign is accepted: the run's worst level below is still the
  // warning for stream 4.
  AddClose(*this, kConsoleStream);
  AddClose(*this, -kConsoleStream);
  EXPECT_THAT(RunForMessages(), HasSubstr(": stream 4 already closed\n"));
  EXPECT_EQ(output, "1 1 1 0 0 0 0");
  // This is the failure of the last seek; the warning for the second close does not replace it.
  EXPECT_EQ(qxStreams.lastErrorText, "could not position stream 4 to byte -100");
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Warning);

  const struct {
    const char* mode;
    int stream;
    int code;
    const char* text;
  } failures[] = {
      {"middle", 4, 12, "seek mode 'middle' is none of begin,end,here"},
      {"begin", 5, 11, "stream 5 not open"},
  };
  for (const auto& f : failures) {
    Prepare();
    AddOpen(*this, 4, path, "r");
    AddNumber(f.stream);
    AddNumber(0);
    AddString(f.mode);
    Add(T::SEEK2);
    // SEEK2 alone only returns 0 and records the failure; CHECKSEEK raises it as an error.
    Add(T::CHECKSEEK);
    EXPECT_THAT(RunForMessages(), HasSubstr(std::string(": ") + f.text + "\n"));
    EXPECT_EQ(qxStreams.lastErrorCode, f.code);
  }

  Prepare();
  // CLOSE checks the range of the number itself, so no separate check command is needed.
  AddClose(*this, 0);
  EXPECT_THAT(RunForMessages(), HasSubstr(": invalid stream: 0 (can handle only streams from 1 to 16)\n"));
}

TEST_F(StreamTest, StreamsMustBeOpenInTheirDirection)
{
  std::string path = Folder() + "/data.txt";
  WriteFile(path, "x\n");
  AddOpen(*this, 1, path, "r");
  AddSwitch(*this, 1, false);
  AddString("lost");
  AddPrint('s');
  EXPECT_THAT(RunForMessages(), HasSubstr(": stream 1 not open for writing or printing\n"));
  EXPECT_EQ(output, "");

  Prepare();
  AddSwitch(*this, 3, true);
  Add(T::READ)->tag = 's';
  EXPECT_THAT(RunForMessages(), HasSubstr(": stream 3 not open for reading\n"));

  Prepare();
  // The switch alone raises the range error; nothing has to be printed or read.
  AddSwitch(*this, 99, false);
  EXPECT_THAT(RunForMessages(), HasSubstr(": invalid stream: 99 (can handle only streams from 1 to 16)\n"));
}

TEST_F(StreamTest, StreamsLeftOpenAreClosedWhenTheRunEnds)
{
  std::string path = Folder() + "/left.txt";
  SetOutputBuffer(nullptr, 0);
  // Uses the highest valid stream number, and leaves out both cPOPSTREAM and CLOSE so that the end
  // of the run has to close the file.
  AddOpen(*this, 16, path, "w");
  AddSwitch(*this, 16, false);
  AddString("kept");
  AddPrint('s');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(FileText(path), "kept");
  EXPECT_EQ(qxStreams.slots[16].file, nullptr);

  // The next run can use the stream again.
  Prepare();
  AddOpen(*this, 16, path, "a");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(qxRun.errorCount, 0);
}

TEST_F(StreamTest, TheLinePrinterWritesItsDocumentWhenItCloses)
{
  std::string printer = Folder() + "/printer.prn";
  SetDefaultPrinterFile(printer);
  AddNumber(3);
  Add(T::OPEN)->tag = kOpenNumberGiven | kOpenPrinter;
  Add(T::CHECKOPEN);
  AddSwitch(*this, 3, false);
  AddString("abc");
  AddPrint('s'); // to the printer even with the host's buffer set
  AddPrint('n');
  Add(T::cPOPSTREAM);
  AddText("page");
  AddClose(*this, 3);
  AddText("|");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "page|");
  // The length is given because the text ends in a zero byte, which a plain literal would lose. A
  // printed line end becomes "\n\r", and closing the document adds "\f" and the zero byte: 3 + 2 +
  // 2 = 7 bytes.
  EXPECT_EQ(FileText(printer), std::string("abc\n\r\f\0", 7));
  EXPECT_EQ(qxStreams.linePrinterStream, -1);

  // A document still open when the run ends is finished then; until then the
  // printer's file keeps what it had.
  Prepare();
  AddNumber(5);
  Add(T::OPEN)->tag = kOpenNumberGiven | kOpenPrinter;
  AddSwitch(*this, 5, false);
  AddString("second");
  AddPrint('s');
  ScriptCommand* end = Add(T::END);
  (void)end;
  // Does the steps of Run by hand, because the file has to be examined between RunProgram and
  // AbortRun. The catch allows RunProgram to leave by exception at END.
  qxRun.state = InterpreterState::Running;
  try {
    RunProgram();
  } catch (const InterpreterExit&) {
  }
  EXPECT_EQ(FileText(printer), std::string("abc\n\r\f\0", 7));
  EXPECT_THROW(AbortRun(), InterpreterExit);
  // No line end was printed this time, so only the form feed and the zero byte follow the 6
  // letters.
  EXPECT_EQ(FileText(printer), std::string("second\f\0", 8));
  // The printer file name survives Prepare, as the second run above shows, so it is reset here for
  // later tests.
  SetDefaultPrinterFile("");
}

TEST_F(StreamTest, PromptOnlyWhenNothingWasPrintedSinceInput)
{
  // The first prompt finds nothing printed and writes "?"; the second comes after "x" and writes
  // nothing.
  Add(T::PROMPT);
  AddText("x");
  Add(T::PROMPT);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "?x");
}

TEST(EscapesTest, EscapeSequencesInLiterals)
{
  // A hexadecimal escape takes one or two digits, so \x412 is "A" followed by a plain 2. Unknown
  // escapes and a lone backslash at the end are kept as they are.
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {R"(a\"b\'c\?d\\e)", "a\"b'c?d\\e"},
      {R"(\a\b\f\n\r\t\v)", "\a\b\f\n\r\t\v"},
      {R"(\x41\x4a\x4Bz\x7)", "AJKz\x07"},
      {R"(\x412)", "A2"},
      {R"(a\xg)", std::string("a")}, // no digit: a zero byte ends the text
      {R"(\q\)", "\\q\\"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    // The text is rewritten in place and the string keeps its old size, so the result is compared
    // only up to its first zero byte.
    ProcessEscapes(text.data());
    EXPECT_EQ(std::string(text.c_str()), c.out) << c.in;
  }
}

TEST(ScannerTextTest, ReadsLineByLineAndStaysAtTheEnd)
{
  std::string program = "ab\ncd";
  SetScannerText(program.c_str());
  char buffer[8];
  // A read stops after a line end even when the buffer has room for more, and returns the count of
  // bytes. The requested size is the other limit: asking for 1 byte of "cd" leaves the "d" for the
  // next read.
  EXPECT_EQ(ReadScannerText(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "ab\n");
  EXPECT_EQ(ReadScannerText(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 'c');
  EXPECT_EQ(ReadScannerText(buffer, sizeof buffer), 1u);
  EXPECT_EQ(ReadScannerText(buffer, sizeof buffer), 0u);
  // The end is sticky: reading again still returns 0 until the text is rewound.
  EXPECT_EQ(ReadScannerText(buffer, sizeof buffer), 0u);
  RewindScannerText();
  EXPECT_EQ(ReadScannerText(buffer, 2), 2u);
  SetScannerText(nullptr);
}

TEST_F(ConsoleTest, ConsoleStatementsNeedClearScreenFirst)
{
  struct Case {
    const char* message;
    void (*build)(ConsoleTest&);
  };
  const Case cases[] = {
      {"need to call 'clear screen' first",
       [](ConsoleTest& t) {
         t.AddNumber(1);
         t.AddNumber(2);
         t.Add(T::MOVE);
       }},
      {"need to call 'clear screen' first", [](ConsoleTest& t) { t.Add(T::COLOUR)->args = 1; }},
      {"unknown background colour: 'nope'",
       [](ConsoleTest& t) {
         t.Add(T::CLEARSCR);
         // "Red" passes as the foreground, so the error concerns the second name, which is
         // reported in lower case.
         t.AddString("Red");
         t.AddString("NOPE");
         // The count is one more than the number of colour names pushed: 1 for none, 2 for the
         // foreground, 3 for foreground and background.
         t.Add(T::COLOUR)->args = 3;
       }},
      {"unknown foreground colour: 'pink'",
       [](ConsoleTest& t) {
         t.Add(T::CLEARSCR);
         t.AddString("pink");
         t.Add(T::COLOUR)->args = 2;
       }},
      {"illegal screen string",
       [](ConsoleTest& t) {
         t.Add(T::CLEARSCR);
         t.AddString("3x4:");
         t.AddNumber(0);
         t.AddNumber(0);
         t.Add(T::PUTCHAR);
       }},
  };
  for (const Case& c : cases) {
    Prepare();
    c.build(*this);
    AddText("after");
    EXPECT_THAT(RunForMessages(), HasSubstr(std::string(": ") + c.message + "\n"));
    EXPECT_EQ(output, "");
  }

  // After clear screen the statements pass; with no console they change nothing.
  Prepare();
  Add(T::CLEARSCR);
  // The first three letters are enough to name a colour, in either case.
  AddString("yel");
  AddString("blue");
  Add(T::COLOUR)->args = 3;
  AddNumber(5);
  AddNumber(5);
  Add(T::MOVE);
  AddString("1,1:a:Whi:Bla");
  AddNumber(0);
  AddNumber(0);
  Add(T::PUTCHAR);
  AddPrint('n'); // a line end for the set-up screen is not written
  AddText("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(qxRun.errorCount, 0);
  // Foreground and background are combined in one value, 14 | 16 = 30.
  EXPECT_EQ(qxStreams.attribute, 14 | 16);
  EXPECT_EQ(output, "x");
}

TEST_F(ConsoleTest, KeysNeverArriveWithoutAConsole)
{
  // The screen is not set up yet, so the call reports an error and returns an empty key.
  EXPECT_EQ(ReadKey(-1), "");
  EXPECT_STREQ(qxRun.lastMessage, "need to call 'clear screen' first");
  // Clears the error of the first call, so the count checked at the end covers only the two calls
  // below.
  Prepare();
  qxStreams.screenSetUp = true;
  EXPECT_EQ(ReadKey(-1), ""); // no time-out: still returns at once
  EXPECT_EQ(ReadKey(0.5), "");
  EXPECT_EQ(qxRun.errorCount, 0);
}

} // namespace
