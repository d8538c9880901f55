// Interpreter core: turns a template into program text (literal text becomes
// numbered chunks that the program emits, code between the markers is kept),
// keeps the compiled program as a list of commands, runs that list, and
// reports every message with its level. All of it is process-wide state: one
// program is compiled and run at a time, on the caller's thread. A run always
// ends in AbortRun, which hands control back to the host by throwing
// InterpreterExit; the host then frees everything with FreeAllTracked.
#pragma once

#include <cstddef>
#include <string>

struct ScriptSymbol;
struct ScriptLibrary;

// clang-format off
enum class ScriptCommandType : int {
  FIRST_COMMAND, LABEL, cSUBLINK, GOTO, QGOTO, GOSUB, QGOSUB, RETURN, END, EXIT, BIND, DECIDE, SKIPPER, NOP,
  FINDNOP, EXCEPTION, ANDSHORT, ORSHORT, SKIPONCE, RESETSKIPONCE, COMPILE, EXECUTE, EXECUTE2 /* "EXECUTE$" */,
  COPYFILE, DIM, FUNCTION, DOARRAY, ARRAYLINK, PUSHARRAYREF, CLEARREFS, ARRAYDIMENSION, ARRAYSIZE, TOKEN, TOKEN2,
  TOKENALT, TOKENALT2, SPLIT, SPLIT2, SPLITALT, SPLITALT2, STARTFOR, FORCHECK, FORINCREMENT, SWITCH_COMPARE,
  NEXT_CASE, BREAK, MINOR_BREAK, CONTINUE, BREAK_HERE, CONTINUE_HERE, CONTINUE_CORRECTION, BREAK_MARK,
  PUSH_SWITCH_MARK, CLEAN_SWITCH_MARK, DBLADD, DBLMIN, DBLMUL, DBLDIV, DBLPOW, NEGATE, PUSHDBLSYM, POP, POPDBLSYM,
  PUSHDBL, REQUIRE, PUSHFREE, MAKELOCAL, MAKESTATIC, NUMPARAM, CALL, QCALL, PUSHSYMLIST, POPSYMLIST, RET_FROM_FUN,
  USER_FUNCTION, RETVAL, END_FUNCTION, FUNCTION_OR_ARRAY, STRINGFUNCTION_OR_ARRAY, POKE, POKEFILE, SWAP, DUPLICATE,
  DOCU, AND, OR, NOT, LT, GT, LE, GE, EQ, NE, STREQ, STRNE, STRLT, STRLE, STRGT, STRGE, PUSHSTRSYM, POPSTRSYM,
  PUSHSTR, CONCAT, PUSHSTRPTR, CHANGESTRING, GLOB, PRINT, READ, RESTORE, QRESTORE, ONESTRING, READDATA, DATA, OPEN,
  CHECKOPEN, CHECKSEEK, CLOSE, cPUSHSTREAM, cPOPSTREAM, SEEK, SEEK2, TESTEOF, WAIT, BELL, MOVE, CLEARSCR, COLOUR,
  PROMPT, ERROR, OPENWIN, DOT, LINE, CIRCLE, TEXT, CLOSEWIN, CLEARWIN, OPENPRN, CLOSEPRN, MOVEORIGIN, RECT, PUTBIT,
  PUTCHAR,
  LAST_COMMAND // never created
};
// clang-format on
static_assert(static_cast<int>(ScriptCommandType::PUTCHAR) == 141);

// A lower value is more severe.
enum class ErrorLevel : int { Fatal, Error, Info, Dump, Warning, Note, Debug };

enum class InterpreterState : int { Resetting, Initialised, Compiling, Running, Finished };

// Values of RunState::endFlag.
constexpr int kRunGoesOn = 0;
constexpr int kStoppedByError = 1;
constexpr int kEndedByExit = 2;
constexpr int kEndedByEnd = 3;

// One compiled command. Records live in tracked blocks (the tracker owns them).
// What the type-specific fields hold, per command type:
//   pointer  PUSHSTR, ONESTRING, DOCU: the text (char*); PUSHDBL: the number
//            (double*); EXECUTE, EXECUTE2: the library qualifier (char*);
//            DATA: the item (char* or double*)
//   jump     jumps, calls, BREAK and CONTINUE once resolved; RESETSKIPONCE:
//            its SKIPONCE; CLEARREFS, END_FUNCTION, cSUBLINK: the subroutine's
//            USER_FUNCTION; DATA: the next DATA command; QRESTORE: its position
//   args     DIM, DOARRAY: index count, set to -1 by the compiler and counted
//            by the first run; READ: 1 in line mode; COLOUR: its form 0..3;
//            CLEAN_SWITCH_MARK: entries kept on top (0 or 1); RETVAL: what
//            the body returns (0 nothing, 1 number, 2 string); LINE: its mode;
//            OPENWIN, TEXT, OPENPRN: 1 when the optional argument is given
//   tag      DIM: 'D', 'S' (global) or 'd', 's' (local); DOARRAY: access mode
//            0..4; PUSHARRAYREF, ARRAYLINK: the reference kind (2 or 4);
//            PRINT: the item letter; READ, READDATA, DATA, POKE: 's' or 'd';
//            OPEN: kOpen* flags; cPUSHSTREAM: 0 output, 1 input; FUNCTION,
//            CHANGESTRING: the function number; BREAK_MARK: its counters;
//            SKIPONCE: 1 while armed; REQUIRE: the stack kind required;
//            MAKELOCAL, MAKESTATIC: the symbol kind; RETVAL: what the
//            subroutine must return; CLEAN_SWITCH_MARK: 1 for a return from
//            a subroutine; DOT, LINE, CIRCLE, RECT: 1 clear, 2 fill
struct ScriptCommand {
  ScriptCommandType type;
  int serial;
  ScriptCommand* previous;
  ScriptCommand* next;
  void* pointer;
  ScriptSymbol* symbol; // variable found at the first execution
  ScriptCommand* jump;  // jump target, once resolved
  char* name;
  ScriptCommand* nextNamed;
  ScriptCommand* nextDocu;
  int args;
  int tag;
  int line;
  ScriptLibrary* library;
  int switchId;
};

// One source of program text: the main program or an imported library.
struct ScriptLibrary {
  char* fileName;
  int fileNameLength;
  char* shortName;
  int shortNameLength;
  int savedLine;
  ScriptCommand* firstData;
  ScriptCommand* currentData;
  ScriptLibrary* next;
};

// The global run state, reset for every run.
struct RunState {
  ErrorLevel lowestLevel;
  ErrorLevel infoLevel; // messages above it are neither written nor kept
  int errorCount;
  int warningCount;
  int noteCount;
  int debugCount;
  int endFlag;
  int exitCode;
  ScriptCommand* currentCommand;
  char lastMessage[512];
  int errorLine;
  char scratch[10000]; // every part formats its messages here
  bool embedded;
  InterpreterState state;
  int lastLineWritten;
  bool forcePlace;
  bool endAtEmptyLine; // read by the scanner: an empty line ends the program
  ScriptCommand* root;
  ScriptCommand* tail; // always an empty record
  ScriptCommand* lastCreated;
  int serialCounter;
  ScriptCommand* firstNamed;
  ScriptCommand* lastNamed;
  ScriptCommand* firstDocu;
  ScriptCommand* lastDocu;
  int docuCount;
  ScriptLibrary* libraries;
};
extern RunState qxRun;

struct OpenBlocks {
  int count;
  int startLine; // of the last one opened
};

// What the compiler knows while it compiles; the core reads the line and the
// library for messages and for every command it adds.
struct CompileState {
  int line = 1;
  ScriptLibrary* library = nullptr; // whose text is being compiled
  bool insideLibrary = false;
  int subroutineKind = 0;     // 0 none, 1 numeric, 2 string
  std::string subroutineName; // qualified
  OpenBlocks ifBlocks{}, forBlocks{}, whileBlocks{}, repeatBlocks{}, doBlocks{}, subBlocks{};
  int switchId = 0; // innermost switch statement being compiled, 0 outside
};
extern CompileState qxCompile;

// Thrown by AbortRun in embedded mode: the run is over, control goes back to the host.
struct InterpreterExit {
  int exitCode;
};

constexpr int kMaxLiteralChunks = 8192;

// What a test or fuzz harness switches off: system commands go to
// `runCommand` (which returns the exit code and fills `captured` when asked)
// instead of the shell, waits go to `wait` instead of sleeping, no file is
// opened or created by a script, and a run stops with an Error after
// `stepLimit` commands (0: no limit). The gallery host sets `writeFolder`
// and `noCommands` for its runs; nothing else is a host's to change.
struct ScriptSandbox {
  int (*runCommand)(const char* command, std::string* captured) = nullptr;
  void (*wait)(double seconds) = nullptr;
  bool noFiles = false;
  // When set, system$() and system() start nothing and stop the run with an
  // Error: the gallery host's scripts come with templates from anywhere, and
  // the host promises that a template touches nothing outside its gallery.
  bool noCommands = false;
  long long stepLimit = 0;
  // When set, every file a script writes (a stream opened for writing or
  // appending, a line or graphics printer document) must lie inside this
  // folder, relative names resolving against it; others fail to open.
  // Reading is not restricted.
  std::string writeFolder;
};
extern ScriptSandbox qxSandbox;

// Template text into program text. Returns 1 (after reporting an Error) when
// the template has more literal runs than the chunk table holds; the program
// then ends where the table filled up.
int SplitTemplate(const char* templateText, std::string& program);
void CopyCodeBlock(std::string& destination, const char* source, std::size_t count);
void FreeLiteralChunks();
int LiteralChunkCount();
const char* LiteralChunk(int index);

// The run preparation of the host: frees the previous run, resets everything,
// makes the main library current and initialises the interpreter.
void PrepareInterpreterRun();
void ResetInterpreterGlobals();
void InitInterpreter();
void SetEmbeddedMode(int flag);

ScriptCommand* AddCommand(ScriptCommandType type, const char* name);
ScriptCommand* AddExecuteCommand(bool stringResult);
void AddDocuLine(const char* text);
void RunProgram();

struct ProgramRunResult {
  int parseResult = -1;
  int exitCode = 0;
};
// Compiles the program text and, when compiling found no error, runs it, in
// embedded mode: the run ends in AbortRun, whose exit is caught here.
ProgramRunResult CompileAndRunProgram(const char* program);

// Both return 4, except at level Fatal, which ends the run at once.
int ReportErrorHere(ErrorLevel level, const char* message);
int ReportError(ErrorLevel level, const char* message, int line);
// Formats into the scratch buffer, cut to its size, and returns it.
const char* FormatScratch(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportOpenBlocks(ErrorLevel level, const char* message);
// The active subroutine calls, innermost first, at level Dump; the error
// reporter asks for them without heading and closing line.
void DumpCallStack(bool forErrorReport);
[[noreturn]] void AbortRun();

// Tracked copies; null gives an empty text.
char* DuplicateText(const char* text);
char* DuplicateTextN(const char* text, std::size_t count);
// Null when a library with that file name exists already.
ScriptLibrary* FindOrAddLibrary(const char* fileName, const char* shortName);
std::string QualifyName(const char* name, bool withSubroutineSuffix);
std::string StripQualifier(const char* name);
// The USER_FUNCTION command of a subroutine (or the one a cSUBLINK of that
// name leads to), null when there is none.
ScriptCommand* FindSubroutine(const char* name);
const char* CommandTypeName(int type);
// Drops the fraction; NaN gives 0 and values beyond the int range its ends.
int TruncateToInt(double value);

void EmitLiteralChunk();
void ExecuteByName(ScriptCommand* command);
void RaiseScriptError(ScriptCommand* command);
