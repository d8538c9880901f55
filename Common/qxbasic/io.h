// Input, output and streams: everything a script prints lands in the host's
// output buffer when the host has given one, else in the current stream; the
// numbered file streams with open, close, seek and end of file; input items
// read from the console line or a stream; the line printer, which writes its
// document to a file; the escapes of string literals; and the console
// statements, which keep their checks although the host attaches no console.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct ScriptCommand;

constexpr int kConsoleStream = 1234;
constexpr int kLastStream = 16; // script streams are 1..16, slot 0 is standard input
constexpr std::size_t kInputLineSize = 10000;

// Flags of the OPEN command (its tag).
constexpr int kOpenNumberGiven = 1;
constexpr int kOpenModeGiven = 2;
constexpr int kOpenPrinter = 4;

// Slot modes.
constexpr int kStreamClosed = 0;
constexpr int kStreamReading = 1;
constexpr int kStreamWriting = 2;
constexpr int kStreamReadWrite = 3;

struct StreamSlot {
  int mode;
  std::FILE* file;
};

struct StreamState {
  StreamSlot slots[kLastStream + 1];
  int current; // positive for input, negative for output, 1234 the console
  std::FILE* inputFile;
  std::FILE* outputFile;
  int linePrinterStream; // -1 when no line printer is open
  int lastErrorCode;
  std::string lastErrorText;
  char inputLine[kInputLineSize]; // the console's current input line
  std::size_t inputPosition;
  bool printedSinceInput;
  bool readControls;
  bool screenSetUp; // by clear screen
  int screenWidth;
  int screenHeight;
  int defaultAttribute;
  int attribute;
  int lastPrintKind; // the kind letter of the last item printed, 0 for none
};
extern StreamState qxStreams;

void SetOutputBuffer(std::string* buffer, std::size_t capacity);
void ClearOutputBuffer();
std::string* GetOutputBuffer();
void AppendToOutputBuffer(const char* text);

void WriteToCurrentStream(const char* text);
bool CheckCurrentStream();
// 1..16 and 1234 pass. Otherwise an Error is reported, or, with a non-zero
// code, the failure is kept as the last stream error.
bool CheckStreamNumber(int number, int code);
void SelectStream(int number);

// The file that stands for the default printer: the line printer's document
// is written there (replacing it whole when the document ends). Empty means no
// printer, and opening the line printer fails.
// The path a script may write `name` at under the sandbox's write folder
// (the name itself when there is none); false when it may not.
bool SandboxWritePath(const std::string& name, std::string* path);

void SetDefaultPrinterFile(const std::string& path);
const std::string& DefaultPrinterFile();

// The converted program the scanner reads; ReadScannerText copies up to
// `capacity` characters from the shared read position, stopping after a line
// break or at the end, and returns how many it copied.
void SetScannerText(const char* text);
void RewindScannerText();
std::size_t ReadScannerText(char* buffer, std::size_t capacity);

// String-literal escapes, in place.
void ProcessEscapes(char* text);

void ResetLineState();
void ResetStreams();
void InitStreams();
// Closes every script stream and finishes an open line printer document.
void CloseAllStreams();

// The key function: a key name, or empty when no key arrived.
std::string ReadKey(double timeout);

// Commands.
void PrintItem(ScriptCommand* command);
void OpenStream(ScriptCommand* command);
void CheckStreamResult();
void CloseStream();
void SeekStream(ScriptCommand* command);
void TestEndOfFile();
void PushStream(ScriptCommand* command);
void PopStream();
void ReadInputItem(ScriptCommand* command);
void PromptForInput();
void ClearScreen();
void MoveCursor();
void SetColour(ScriptCommand* command);
void PutScreen();
