// Interpreter core: template splitting, the command list, the run loop with
// its dispatch, message reporting, names and libraries, and the end of a run.
#include "Common/qxbasic/main1.h"

#include "Common/qxbasic/bison.h"
#include "Common/qxbasic/flow.h"
#include "Common/qxbasic/function.h"
#include "Common/qxbasic/graphic.h"
#include "Common/qxbasic/io.h"
#include "Common/qxbasic/memory.h"
#include "Common/qxbasic/scanner.h"
#include "Common/qxbasic/symbol.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

// qxRun holds the state of one run: the command list from root to tail, the current command,
// message levels and counters, and the end flag with its exit code. qxCompile holds what the
// parser is working on, such as the line and library that AddCommand stamps into new commands.
// qxSandbox stands apart from both, so resetting qxRun leaves its limits in place.
RunState qxRun;
CompileState qxCompile;
ScriptSandbox qxSandbox;

namespace {

using T = ScriptCommandType;

// Entries below literalChunkCount are valid, and their index is the number that SplitTemplate
// writes into the program text as a compile statement. Renumbering or compacting them after the
// split would make EmitLiteralChunk print the wrong text.
char* literalChunks[kMaxLiteralChunks];
int literalChunkCount = 0;

// The names messages show; the types without one read "???".
// clang-format off
const char* const kCommandNames[] = {
  "FIRST_COMMAND", "LABEL", "cSUBLINK", "GOTO", "QGOTO", "GOSUB", "QGOSUB", "RETURN", "END", "EXIT", "BIND",
  "DECIDE", "SKIPPER", "NOP", "FINDNOP", "EXCEPTION", "ANDSHORT", "ORSHORT", "SKIPONCE", "RESETSKIPONCE", "COMPILE",
  "EXECUTE", "EXECUTE$", "COPYFILE", "DIM", "FUNCTION", "DOARRAY", "ARRAYLINK", "PUSHARRAYREF", "CLEARREFS",
  "ARRAYDIMENSION", "ARRAYSIZE", "TOKEN", "TOKEN2", "TOKENALT", "TOKENALT2", "SPLIT", "SPLIT2", "SPLITALT",
  "SPLITALT2", "STARTFOR", "FORCHECK", "FORINCREMENT", "SWITCH_COMPARE", "NEXT_CASE", "BREAK", "MINOR_BREAK",
  "CONTINUE", "BREAK_HERE", "CONTINUE_HERE", "CONTINUE_CORRECTION", "BREAK_MARK", "PUSH_SWITCH_MARK",
  "CLEAN_SWITCH_MARK", "DBLADD", "DBLMIN", "DBLMUL", "DBLDIV", "DBLPOW", "NEGATE", "PUSHDBLSYM", "POP", "POPDBLSYM",
  "PUSHDBL", "REQUIRE", "PUSHFREE", "MAKELOCAL", "MAKESTATIC", "NUMPARAM", "CALL", "QCALL", "PUSHSYMLIST",
  "POPSYMLIST", "RET_FROM_FUN", "USER_FUNCTION", "RETVAL", "END_FUNCTION", "FUNCTION_OR_ARRAY",
  "STRINGFUNCTION_OR_ARRAY", "POKE", "POKEFILE", "SWAP", "DUPLICATE", "DOCU", "AND", "OR", "NOT", "LT", "GT", "LE",
  "GE", "EQ", "NE", "STREQ", "STRNE", "???", "???", "???", "???", "PUSHSTRSYM", "POPSTRSYM", "PUSHSTR", "CONCAT",
  "PUSHSTRPTR", "CHANGESTRING", "GLOB", "PRINT", "READ", "RESTORE", "QRESTORE", "ONESTRING", "READDATA", "DATA",
  "OPEN", "CHECKOPEN", "CHECKSEEK", "CLOSE", "cPUSHSTREAM", "cPOPSTREAM", "SEEK", "SEEK2", "TESTEOF", "WAIT", "BELL",
  "MOVE", "CLEARSCR", "COLOUR", "???", "ERROR", "OPENWIN", "DOT", "LINE", "CIRCLE", "TEXT", "CLOSEWIN", "CLEARWIN",
  "OPENPRN", "CLOSEPRN", "MOVEORIGIN", "???", "PUTBIT", "PUTCHAR", "???"};
// clang-format on
static_assert(std::size(kCommandNames) == 143);

// Indexed by the numeric value of ErrorLevel, so the order here has to match the enum. A lower
// value is more severe, and the comparisons on levels below depend on that: Info and Dump rank
// ahead of Warning and are therefore shown whenever warnings are.
const char* const kLevelPrefixes[] = {"---Fatal",   "---Error", "---Info", "---Dump",
                                      "---Warning", "---Note",  "---Debug"};

bool StartsWithMarker(const char* text, const char* marker)
{
  // The marker must be given in lower case and be five characters long, since just the text side
  // is folded. Testing for the terminating zero first stops the comparison at the end of a short
  // text, so nothing past it is read.
  for (int i = 0; i < 5; ++i) {
    if (!text[i] || std::tolower(static_cast<unsigned char>(text[i])) != marker[i])
      return false;
  }
  return true;
}

// The marker's position, or the terminating zero when there is none.
const char* FindMarker(const char* text, const char* marker)
{
  // Callers tell a miss from a hit by testing the character at the result: zero means the rest of
  // the text has no marker. The result is thus usable as the end of a chunk in both cases.
  while (*text && !StartsWithMarker(text, marker))
    ++text;
  return text;
}

// Leading blanks, an optional sign and digits; anything else gives 0.
int DecimalValue(const char* text)
{
  while (*text == ' ' || *text == '\t')
    ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+')
    ++text;
  long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*text))) {
    // Accumulation stops once the value has passed INT_MAX, which keeps the 64-bit value from
    // overflowing however many digits follow; the remaining digits are still consumed. For
    // example, "99999999999" stops growing at 9999999999 and is then clamped to INT_MAX.
    if (value <= INT_MAX)
      value = value * 10 + (*text - '0');
    ++text;
  }
  if (negative)
    value = -value;
  return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

void AppendEntryForTrace(std::string& out, const StackEntry* entry)
{
  // Indexed by the numeric value of StackKind. A null slot must belong to a kind that the switch
  // below has already handled, because appending a null pointer to a string is undefined; a new or
  // moved kind needs this table adjusted with it.
  static const char* const kFixedNames[] = {
      "goto", nullptr, nullptr,   nullptr,   nullptr,   "label",       "retadd",        "retaddcall",
      "free", "root",  "unknown", "unknown", "unknown", "switch_mark", "switch_string", "switch_number"};
  const char* text = entry->text ? entry->text : "";
  char number[64];
  switch (entry->kind) {
  case StackKind::String:
    out += std::string("'") + text + "'";
    return;
  case StackKind::StringArrayRef:
  case StackKind::NumberArrayRef:
    out += std::string(*text ? text : "ARRAY") + "()";
    return;
  case StackKind::Number:
    std::snprintf(number, sizeof number, "%g", entry->number);
    out += number;
    return;
  default:
    break;
  }
  int kind = static_cast<int>(entry->kind);
  out += kind >= 0 && kind < static_cast<int>(std::size(kFixedNames)) ? kFixedNames[kind] : "unknown";
}

void TraceCommand(const char* what, ScriptCommandType type, const char* name)
{
  // Leaving here keeps tracing cheap in normal runs, as this is called for each command created
  // and executed. Past this point the shared scratch buffer is overwritten, so a FormatScratch
  // result does not survive a call to AddCommand at debug level.
  if (qxRun.infoLevel < ErrorLevel::Debug)
    return;
  int number = static_cast<int>(type);
  char head[64];
  std::string line;
  if (number < 0 || number > 142) {
    std::snprintf(head, sizeof head, "%s Illegal %d ", what, number);
    line = head;
  } else {
    line = std::string(what) + " '" + kCommandNames[number] + "' ";
    if (name && *name)
      line += std::string("(") + name + ") ";
  }
  // stackHead is the unused entry above the stack's top, so the topmost value is the one before
  // it.
  const StackEntry* entry = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  if (entry) {
    line += "t[";
    int shown = 0;
    for (; entry && shown < 5; entry = entry->previous, ++shown) {
      if (shown)
        line += ",";
      AppendEntryForTrace(line, entry);
    }
    // The loop above leaves entry at the first one not shown, and this one counts the rest. A
    // stack of seven entries prints the top five from the top down, followed by ";+2".
    int further = 0;
    for (; entry; entry = entry->previous)
      ++further;
    if (further) {
      std::snprintf(head, sizeof head, ";+%d", further);
      line += head;
    }
    line += "]b";
  }
  std::snprintf(qxRun.scratch, sizeof qxRun.scratch, "%s", line.c_str());
  ReportErrorHere(ErrorLevel::Debug, qxRun.scratch);
}

// The entry for the innermost subroutine call, null outside any.
const StackEntry* InnermostCall()
{
  // Walking down from the top finds the latest call first. Entries of kind CallReturn count
  // whatever command made the call, so subroutines started through ExecuteByName are found too,
  // although DumpCallStack leaves those out.
  const StackEntry* entry = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  for (; entry; entry = entry->previous) {
    if (entry->kind == StackKind::CallReturn && entry->command)
      return entry;
  }
  return nullptr;
}

// Runs one command. True when the command has chosen to stay where it is
// rather than move on to the next one.
bool ExecuteCommand(ScriptCommand* command)
{
  // The result steers RunProgram: false makes it step to the successor of qxRun.currentCommand as
  // it stands after the call. A command that jumps therefore sets currentCommand to its target and
  // still returns false, and execution resumes just after that target. Commands that end the run
  // return true and set the end flag, which the loop tests before the next command.
  switch (command->type) {
  case T::END:
    qxRun.endFlag = kEndedByEnd;
    return true;
  case T::EXIT:
    // The popped entry is read at once, before another push can reuse it. The exit code travels
    // through qxRun to AbortRun, which hands it to the host or the system.
    qxRun.exitCode = TruncateToInt(PopStack(StackKind::Number)->number);
    qxRun.endFlag = kEndedByExit;
    return true;
  case T::COMPILE:
    EmitLiteralChunk();
    break;
  case T::EXECUTE:
  case T::EXECUTE2:
    ExecuteByName(command);
    break;
  case T::DIM:
    DimArray(command);
    break;
  case T::DOARRAY:
    DoArray(command);
    break;
  case T::ARRAYLINK:
    LinkArrayParameter(command);
    break;
  case T::PUSHARRAYREF:
    PushArrayRef(command);
    break;
  case T::ARRAYDIMENSION:
    ArrayDimension();
    break;
  case T::ARRAYSIZE:
    ArraySize();
    break;
  case T::PUSHDBLSYM:
    PushNumberVariable(command);
    break;
  case T::POPDBLSYM:
    PopNumberVariable(command);
    break;
  case T::PUSHDBL:
    PushNumberConstant(command);
    break;
  case T::PUSHSTRSYM:
    PushStringVariable(command);
    break;
  case T::POPSTRSYM:
    PopStringVariable(command);
    break;
  case T::PUSHSTR:
    PushStringConstant(command);
    break;
  case T::PUSHSTRPTR:
    PushStringPointer(command);
    break;
  case T::POP:
    PopStack(StackKind::Any);
    break;
  case T::PUSHFREE:
    // Pushes the marker that opens an argument list; ExecuteByName searches down the stack for it
    // to find the function name that lies just above.
    PushStack()->kind = StackKind::Free;
    break;
  case T::SWAP:
    SwapStack();
    break;
  case T::DUPLICATE:
    DuplicateNumber();
    break;
  case T::PUSHSYMLIST:
    PushSymbolList();
    break;
  case T::POPSYMLIST:
    PopSymbolList();
    break;
  case T::PRINT:
    PrintItem(command);
    break;
  case T::READ:
    if (!RefuseConsoleInput())
      ReadInputItem(command);
    break;
  case T::ONESTRING:
    WriteToCurrentStream(static_cast<const char*>(command->pointer));
    break;
  case T::PROMPT:
    PromptForInput();
    break;
  case T::OPEN:
    OpenStream(command);
    break;
  case T::CHECKOPEN:
  case T::CHECKSEEK:
    CheckStreamResult();
    break;
  case T::CLOSE:
    CloseStream();
    break;
  case T::cPUSHSTREAM:
    PushStream(command);
    break;
  case T::cPOPSTREAM:
    PopStream();
    break;
  case T::SEEK:
  case T::SEEK2:
    SeekStream(command);
    break;
  case T::TESTEOF:
    TestEndOfFile();
    break;
  case T::MOVE:
    MoveCursor();
    break;
  case T::CLEARSCR:
    ClearScreen();
    break;
  case T::COLOUR:
    SetColour(command);
    break;
  case T::PUTCHAR:
    PutScreen();
    break;
  case T::ERROR:
    RaiseScriptError(command);
    break;
  case T::GOTO:
  case T::QGOTO:
  case T::GOSUB:
  case T::QGOSUB:
    JumpTo(command);
    break;
  case T::CALL:
  case T::QCALL:
    CallSubroutine(command);
    break;
  case T::RETURN:
    ReturnFromGosub();
    break;
  case T::RET_FROM_FUN:
    ReturnFromSubroutine();
    break;
  case T::DECIDE:
    Decide();
    break;
  case T::SKIPPER:
    // Skipper decides for itself whether the loop should stay or advance, so its result is passed
    // on instead of falling through to the common false.
    return Skipper(command);
  case T::FINDNOP:
    FindNop();
    break;
  case T::SKIPONCE:
    SkipOnce(command);
    break;
  case T::RESETSKIPONCE:
    ResetSkipOnce(command);
    break;
  case T::ANDSHORT:
  case T::ORSHORT:
    ShortCut(command);
    break;
  case T::EXCEPTION:
    SetInterruptHandling();
    break;
  case T::FUNCTION:
    CallFunction(command);
    break;
  case T::TOKEN:
  case T::TOKEN2:
  case T::SPLIT:
  case T::SPLIT2:
    TokenOrSplit(command);
    break;
  case T::TOKENALT:
  case T::TOKENALT2:
  case T::SPLITALT:
  case T::SPLITALT2:
    FirstTokenOrPiece(command);
    break;
  case T::STARTFOR:
    StartFor();
    break;
  case T::FORCHECK:
    ForCheck();
    break;
  case T::FORINCREMENT:
    ForIncrement();
    break;
  case T::SWITCH_COMPARE:
    SwitchCompare();
    break;
  case T::NEXT_CASE:
    NextCase();
    break;
  case T::BREAK:
  case T::MINOR_BREAK:
  case T::CONTINUE:
    BreakOrContinue(command);
    break;
  case T::PUSH_SWITCH_MARK:
    PushSwitchMark();
    break;
  case T::CLEAN_SWITCH_MARK:
    CleanSwitchMark(command);
    break;
  case T::DBLADD:
  case T::DBLMIN:
  case T::DBLMUL:
  case T::DBLDIV:
  case T::DBLPOW:
    Arithmetic(command);
    break;
  case T::NEGATE:
    Negate();
    break;
  case T::REQUIRE:
    RequireArgument(command);
    break;
  case T::MAKELOCAL:
    MakeLocal(command);
    break;
  case T::MAKESTATIC:
    MakeStatic(command);
    break;
  case T::NUMPARAM:
    CountParameters(command);
    break;
  case T::CLEARREFS:
    ClearReferences(command);
    break;
  case T::RETVAL:
    ReturnValue(command);
    break;
  case T::FUNCTION_OR_ARRAY:
  case T::STRINGFUNCTION_OR_ARRAY:
    // The result is passed through, as with SKIPPER, so that FunctionOrArray can keep the loop on
    // this command.
    return FunctionOrArray(command);
  case T::POKE:
    Poke(command);
    break;
  case T::POKEFILE:
    PokeFile();
    break;
  case T::AND:
  case T::OR:
  case T::NOT:
    Logic(command);
    break;
  case T::LT:
  case T::GT:
  case T::LE:
  case T::GE:
  case T::EQ:
  case T::NE:
  case T::STREQ:
  case T::STRNE:
  case T::STRLT:
  case T::STRLE:
  case T::STRGT:
  case T::STRGE:
    Compare(command);
    break;
  case T::CONCAT:
    Concat();
    break;
  case T::CHANGESTRING:
    ChangeString(command);
    break;
  case T::GLOB:
    Glob();
    break;
  case T::READDATA:
    ReadData(command);
    break;
  case T::RESTORE:
  case T::QRESTORE:
    Restore(command);
    break;
  case T::WAIT:
    Wait();
    break;
  case T::BELL:
    break; // nothing audible: the host's user did not ask for sound
  case T::OPENWIN:
    OpenWindow(command);
    break;
  case T::DOT:
    DrawDot(command);
    break;
  case T::LINE:
    DrawLine(command);
    break;
  case T::CIRCLE:
    DrawCircle(command);
    break;
  case T::TEXT:
    DrawText(command);
    break;
  case T::RECT:
    DrawRectangle(command);
    break;
  case T::PUTBIT:
    PutBitmap(command);
    break;
  case T::CLOSEWIN:
    CloseWindow();
    break;
  case T::CLEARWIN:
    ClearWindow();
    break;
  case T::OPENPRN:
    OpenPrinter(command);
    break;
  case T::CLOSEPRN:
    ClosePrinter();
    break;
  case T::MOVEORIGIN:
    MoveOrigin();
    break;
  case T::COPYFILE:
  // These types need no action when reached in sequence: they are jump targets, declarations or
  // data that other commands find through the list. Stepping over them is also what lets a jump
  // land on a label and continue with the statement behind it.
  case T::LABEL:
  case T::cSUBLINK:
  case T::BIND:
  case T::NOP:
  case T::BREAK_HERE:
  case T::CONTINUE_HERE:
  case T::CONTINUE_CORRECTION:
  case T::BREAK_MARK:
  case T::USER_FUNCTION:
  case T::END_FUNCTION:
  case T::DOCU:
  case T::DATA:
    break;
  default: {
    int number = static_cast<int>(command->type);
    FormatScratch("Command %s (%d, right before '%s') not implemented", CommandTypeName(number), number,
                  CommandTypeName(number + 1));
    ReportErrorHere(ErrorLevel::Error, qxRun.scratch);
    return true;
  }
  }
  return false;
}

} // namespace

int TruncateToInt(double value)
{
  // Converting a NaN or an out-of-range double to int is undefined in C++, so those cases are
  // settled before the cast. The rest is truncated toward zero: 2.9 gives 2, -2.9 gives -2, and
  // 1e12 gives INT_MAX.
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.0)
    return INT_MAX;
  if (value <= -2147483648.0)
    return INT_MIN;
  return static_cast<int>(value);
}

const char* CommandTypeName(int type)
{
  // The bounds must stay in step with the table's size of 143, which the static_assert fixes.
  return type >= 0 && type <= 142 ? kCommandNames[type] : "???";
}

const char* FormatScratch(const char* format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  // Output longer than the buffer is cut off and still terminated. The result lives in
  // qxRun.scratch until the next FormatScratch or debug trace, so use it or copy it at once, and
  // do not pass the scratch buffer itself as an argument, because source and destination would
  // overlap.
  std::vsnprintf(qxRun.scratch, sizeof qxRun.scratch, format, arguments);
  va_end(arguments);
  return qxRun.scratch;
}

// ---- Template splitting

void FreeLiteralChunks()
{
  for (int i = 0; i < literalChunkCount; ++i)
    TrackedFree(literalChunks[i]);
  literalChunkCount = 0;
}

int LiteralChunkCount()
{
  return literalChunkCount;
}

const char* LiteralChunk(int index)
{
  // An index outside the current split gives null, so a caller must test the result before using
  // it as text.
  return index >= 0 && index < literalChunkCount ? literalChunks[index] : nullptr;
}

void CopyCodeBlock(std::string& destination, const char* source, std::size_t count)
{
  // Starting from zero means that a line break at the very start of the block is copied;
  // SplitTemplate has already skipped those, since the text before the block ends in one and an
  // empty line would result.
  char last = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = source[i];
    // Runs of empty lines become one line break: an empty line would end the program.
    if (c == '\n' && last == '\n')
      continue;
    destination += c;
    last = c;
  }
  // Closing the block with a line break puts the next compile statement on a line of its own. For
  // example, "a\n\n\nb" becomes "a\nb\n".
  if (last != '\n')
    destination += '\n';
}

int SplitTemplate(const char* templateText, std::string& program)
{
  // Numbering restarts at 0 for each template, so the chunks of the previous split go first. From
  // then on, program text made from an earlier template no longer matches the chunks.
  FreeLiteralChunks();
  program.clear();
  const char* at = templateText ? templateText : "";
  for (;;) {
    // Each round handles the literal text up to the next opening marker and then the code up to
    // its closing one. "Hi <?qxb print 1 qxb?>", a line break and "Bye" yield chunk 0 "Hi ", the
    // code line " print 1 " and chunk 1 "Bye"; the program reads compile "0", the code, then
    // compile "1", each on its own line.
    const char* open = FindMarker(at, "<?qxb");
    if (open > at) {
      if (literalChunkCount >= kMaxLiteralChunks) {
        // Dropping the rest silently would publish a truncated page as a success.
        ReportErrorHere(ErrorLevel::Error, "too many literal text chunks in template (more than 8192)");
        return 1;
      }
      literalChunks[literalChunkCount] = DuplicateTextN(at, static_cast<std::size_t>(open - at));
      // The program carries just the chunk's number, so quotes and line breaks in the page text do
      // not reach the scanner and need no escaping.
      program += "compile \"" + std::to_string(literalChunkCount) + "\"\n";
      ++literalChunkCount;
    }
    if (!*open)
      break;
    at = open + 5;
    // Line breaks right after the opening marker are dropped, because the program already ends in
    // one here and another would form an empty line, which ends the program.
    while (*at == '\n')
      ++at;
    if (!*at)
      break;
    const char* close = FindMarker(at, "qxb?>");
    if (!*close)
      break; // code after an unclosed marker is dropped
    if (close > at)
      CopyCodeBlock(program, at, static_cast<std::size_t>(close - at));
    at = close + 5;
    // One line break directly after the closing marker belongs to the marker's line and is not
    // printed; further ones stay part of the literal text.
    if (*at == '\n')
      ++at;
  }
  return 0;
}

void EmitLiteralChunk()
{
  // The operand is the string that a compile statement pushed, such as "3" for the fourth chunk. A
  // number out of range, or a run without an output buffer, prints nothing.
  int index = DecimalValue(PopStack(StackKind::String)->text);
  if (index >= 0 && index < literalChunkCount && GetOutputBuffer())
    AppendToOutputBuffer(literalChunks[index]);
}

// ---- Run preparation

void ResetInterpreterGlobals()
{
  // Replaces the whole run state, including the embedded flag and the message level, so settings
  // made earlier are lost and have to be applied again afterwards.
  qxRun = RunState{};
  qxRun.errorLine = -1;
  // Fatal is the most severe level, so no message can lower it further, and CompileAndRunProgram
  // would refuse to run. InitInterpreter raises it to Debug to mark the state as ready.
  qxRun.lowestLevel = ErrorLevel::Fatal;
  ResetSymbolState();
  ResetLineState();
  ResetStreams();
  ResetScanner();
  ResetFlowState();
}

void InitInterpreter()
{
  qxRun.lowestLevel = ErrorLevel::Debug;
  qxRun.errorCount = qxRun.warningCount = qxRun.noteCount = qxRun.debugCount = 0;
  // The symbol list has to exist before the global variable further down is created.
  PushSymbolList();
  // The list starts as one blank command that is both root and tail. AddCommand fills the tail and
  // appends a new blank one, so root becomes the first real command without a special case.
  qxRun.root = qxRun.tail = TrackedNew<ScriptCommand>();
  qxRun.serialCounter = 0;
  InitStack();
  InitFunctions();
  ResetGraphicsDefaults();
  ScriptSymbol* os = GetSymbol("qxbos$", SymbolKind::String, SymbolMode::CreateGlobal);
  os->text = DuplicateText("windows");
  InitStreams();
}

void PrepareInterpreterRun()
{
  // The order matters: the old run's tracked memory is released, then the globals that pointed
  // into it are reset, and new objects are allocated only after that. Resetting later would wipe
  // out the new library and command list.
  FreeAllTracked();
  ResetInterpreterGlobals();
  qxRun.state = InterpreterState::Resetting;
  qxRun.infoLevel = ErrorLevel::Warning;
  qxRun.endAtEmptyLine = true;
  // The library list is empty after the reset, so this cannot meet a duplicate name and get null
  // back. It supplies the short name "main" that QualifyName puts before names in the main
  // program.
  qxCompile.library = FindOrAddLibrary("standard input", "main");
  InitInterpreter();
  qxRun.state = InterpreterState::Initialised;
}

void SetEmbeddedMode(int flag)
{
  // Decides whether AbortRun throws to its caller or exits the process. Since
  // PrepareInterpreterRun replaces qxRun whole, a host must set this after that call and before
  // compiling.
  qxRun.embedded = flag != 0;
}

// ---- The command list

ScriptCommand* AddCommand(ScriptCommandType type, const char* name)
{
  TraceCommand("creating", type, name);
  // The new command is the blank tail that already sits in the list, so its address was known to
  // whatever pointed at the tail before. The fields are filled in here, and a fresh tail is linked
  // behind it further down.
  ScriptCommand* command = qxRun.tail;
  command->type = type;
  command->line = qxCompile.line;
  command->library = qxCompile.library;
  command->serial = qxRun.serialCounter++;
  command->name = name && *name ? DuplicateText(name) : nullptr;
  command->pointer = nullptr;
  command->jump = nullptr;
  command->nextDocu = nullptr;
  command->switchId = qxCompile.switchId;
  ScriptLibrary* library = qxCompile.library;
  // The first DATA command of a library becomes both the start of its data and the current read
  // position.
  if (library && !library->firstData && type == T::DATA)
    library->firstData = library->currentData = command;
  // Named commands form a second chain in creation order, which spares FindSubroutine from
  // scanning the whole list. An empty but non-null name joins the chain with a null name field, so
  // readers of the chain have to test for null.
  if (name) {
    if (qxRun.lastNamed)
      qxRun.lastNamed->nextNamed = command;
    else
      qxRun.firstNamed = command;
    qxRun.lastNamed = command;
  }
  ScriptCommand* tail = TrackedNew<ScriptCommand>();
  tail->previous = command;
  command->next = tail;
  qxRun.tail = tail;
  qxRun.lastCreated = command;
  return command;
}

ScriptCommand* AddExecuteCommand(bool stringResult)
{
  ScriptCommand* command = AddCommand(stringResult ? T::EXECUTE2 : T::EXECUTE, nullptr);
  const char* shortName = qxCompile.library ? qxCompile.library->shortName : "main";
  // The library prefix is fixed at compile time, as the function's name is known only when the
  // command runs. In the main program the pointer holds "main.", and a runtime name "add" becomes
  // "main.add".
  command->pointer = DuplicateText((std::string(shortName) + ".").c_str());
  return command;
}

void AddDocuLine(const char* text)
{
  // Text from inside a library is left out, so the documentation chain and its count describe the
  // main program alone.
  if (qxCompile.insideLibrary)
    return;
  ScriptCommand* command = AddCommand(T::DOCU, nullptr);
  command->pointer = DuplicateText(text);
  if (qxRun.lastDocu)
    qxRun.lastDocu->nextDocu = command;
  else
    qxRun.firstDocu = command;
  qxRun.lastDocu = command;
  ++qxRun.docuCount;
}

void RunProgram()
{
  CLocaleScope cLocale;
  long long steps = 0;
  qxRun.currentCommand = qxRun.root;
  // The tail is a blank command that has not been filled in, so the loop must stop before
  // executing it.
  while (qxRun.currentCommand && qxRun.currentCommand != qxRun.tail) {
    if (qxRun.endFlag != kRunGoesOn)
      break;
    // A limit of zero or less means no limit, and the counter then stays untouched. With a limit
    // of 100, a hundred commands run and the error is raised before the 101st.
    if (qxSandbox.stepLimit > 0 && ++steps > qxSandbox.stepLimit) {
      ReportErrorHere(ErrorLevel::Error, "step limit reached");
      break;
    }
    ScriptCommand* command = qxRun.currentCommand;
    TraceCommand("executing", command->type, command->name);
    if (!ExecuteCommand(command))
      qxRun.currentCommand = qxRun.currentCommand->next;
  }
  // The closing message follows the most severe level reported since InitInterpreter. After a
  // runtime error the state is already Finished, so reporting here does not dump the call stack a
  // second time.
  switch (qxRun.lowestLevel) {
  case ErrorLevel::Fatal:
    ReportErrorHere(ErrorLevel::Fatal, "Program terminated due to FATAL error");
    break;
  case ErrorLevel::Error:
    ReportErrorHere(ErrorLevel::Error, "Program stopped due to an error");
    break;
  case ErrorLevel::Warning:
    ReportErrorHere(ErrorLevel::Warning, "Program ended with a warning");
    break;
  case ErrorLevel::Note:
  case ErrorLevel::Debug:
    ReportErrorHere(ErrorLevel::Note, "Program ended normally.");
    break;
  case ErrorLevel::Info:
  case ErrorLevel::Dump:
    break;
  }
  qxRun.state = InterpreterState::Finished;
}

ProgramRunResult CompileAndRunProgram(const char* program)
{
  ProgramRunResult result;
  try {
    SetScannerText(program);
    RewindScannerText();
    qxRun.state = InterpreterState::Compiling;
    result.parseResult = ParseProgram();
    // Appending END after the parse gives the main program an explicit stop even when the script
    // has none.
    AddCommand(T::END, nullptr);
    // Larger values are milder, so this lets warnings and notes pass while a compile error keeps
    // the program from starting.
    if (qxRun.lowestLevel > ErrorLevel::Error) {
      qxRun.state = InterpreterState::Running;
      RunProgram();
    }
    // This is the normal way out as well: in embedded mode it throws, and the handler below picks
    // up the exit code. A fatal error during parsing or running arrives at the same handler, in
    // the first case before parseResult has been assigned. Without embedded mode the process ends
    // here and the function does not return.
    AbortRun();
  } catch (const InterpreterExit& exit) {
    result.exitCode = exit.exitCode;
  }
  return result;
}

// ---- Messages

int ReportErrorHere(ErrorLevel level, const char* message)
{
  const ScriptCommand* command = qxRun.currentCommand;
  int line;
  // While compiling, the place of interest is the parser's line; otherwise it is that of the
  // command being run. The -1 for no command tells ReportError to leave the place out.
  if (qxRun.state == InterpreterState::Compiling)
    line = qxCompile.line;
  else
    line = command ? command->line : -1;
  return ReportError(level, message, line);
}

int ReportError(ErrorLevel level, const char* message, int line)
{
  if (!message)
    message = "";
  // This filter governs printing, counting and keeping the message. The effects below, on
  // lowestLevel and on the end of the run, happen even for a message that is not shown.
  if (qxRun.infoLevel >= level) {
    std::fputs(kLevelPrefixes[static_cast<int>(level)], stderr);
    switch (level) {
    case ErrorLevel::Error:
      ++qxRun.errorCount;
      break;
    case ErrorLevel::Warning:
      ++qxRun.warningCount;
      break;
    case ErrorLevel::Note:
      ++qxRun.noteCount;
      break;
    case ErrorLevel::Debug:
      ++qxRun.debugCount;
      break;
    default:
      break;
    }
    int place = line;
    const ScriptLibrary* library = nullptr;
    // A negative line suppresses the place. Otherwise the parser or the current command supplies
    // it, according to the state, and the library is known just while compiling or running, so
    // messages in other states print without a file name.
    if (line >= 0) {
      const ScriptCommand* command = qxRun.currentCommand;
      if (qxRun.state == InterpreterState::Compiling) {
        place = qxCompile.line;
        library = qxCompile.library;
      } else if (qxRun.state == InterpreterState::Running && command && command->line > 0) {
        place = command->line;
        library = command->library;
      } else {
        place = command ? command->line : -1;
      }
    }
    if (library && library->fileName && (place != qxRun.lastLineWritten || qxRun.forcePlace)) {
      std::fprintf(stderr, " in %s, line %d", library->fileName, place);
      qxRun.lastLineWritten = place;
      qxRun.forcePlace = false;
    }
    // memmove: callers may report the kept message itself.
    std::size_t length = std::min(std::strlen(message), sizeof qxRun.lastMessage - 1);
    std::memmove(qxRun.lastMessage, message, length);
    qxRun.lastMessage[length] = 0;
    qxRun.errorLine = place;
    std::fprintf(stderr, ": %s\n", qxRun.lastMessage);
    // The state is changed to Finished only further down, so the dump still sees a running program
    // and can name places. It reports at Dump level, which is milder than Error, and so does not
    // lead back into this branch.
    if (qxRun.state == InterpreterState::Running && level <= ErrorLevel::Error)
      DumpCallStack(true);
  }
  if (level < qxRun.lowestLevel)
    qxRun.lowestLevel = level;
  if (level <= ErrorLevel::Error) {
    qxRun.state = InterpreterState::Finished;
    // RunProgram tests this flag before the next command, so the command that reported the error
    // still returns normally. Its caller must therefore be able to carry on until control is back
    // in the loop.
    qxRun.endFlag = kStoppedByError;
    qxRun.exitCode = 1;
  }
  if (level != ErrorLevel::Fatal)
    return 4;
  std::fputs("---Immediate exit to system, due to a fatal error.\n", stderr);
  // Does not return, which is why no value follows for a fatal message.
  AbortRun();
}

void ReportOpenBlocks(ErrorLevel level, const char* message)
{
  struct Kind {
    const OpenBlocks& blocks;
    const char* text;
  };
  const Kind kinds[] = {
      {qxCompile.ifBlocks, "if statement starting at line %d has seen no 'endif' yet"},
      {qxCompile.forBlocks, "for-loop starting at line %d has seen no 'next' yet"},
      {qxCompile.whileBlocks, "while-loop starting at line %d has seen no 'wend' yet"},
      {qxCompile.repeatBlocks, "repeat-loop starting at line %d has seen no 'until' yet"},
      {qxCompile.doBlocks, "do-loop starting at line %d has seen no 'loop' yet"},
  };
  // Stops at the first kind that has open blocks, in the order of the table, so one unfinished
  // construct is reported even when several kinds are open.
  for (const Kind& kind : kinds) {
    if (kind.blocks.count > 0) {
      ReportErrorHere(level, message);
      ReportErrorHere(level, FormatScratch(kind.text, kind.blocks.startLine));
      return;
    }
  }
}

void DumpCallStack(bool forErrorReport)
{
  if (!forErrorReport)
    ReportErrorHere(ErrorLevel::Dump, "Executing in:");
  const StackEntry* entry = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  for (; entry; entry = entry->previous) {
    const ScriptCommand* call = entry->command;
    // Lists subroutine calls from the innermost outward, skipping the other entries on the stack.
    // Names are shown without their library: "main.add" appears as "add".
    if (entry->kind != StackKind::CallReturn || !call || (call->type != T::CALL && call->type != T::QCALL))
      continue;
    const char* name = call->name ? call->name : "";
    const char* dot = std::strchr(name, '.');
    const char* file = call->library && call->library->fileName ? call->library->fileName : "";
    ReportErrorHere(ErrorLevel::Dump,
                    FormatScratch("sub %s() called in %s,%d", dot ? dot + 1 : name, file, call->line));
  }
  if (!forErrorReport)
    ReportErrorHere(ErrorLevel::Dump, "main program");
}

void AbortRun()
{
  // Nothing a script opened may outlive its run: the next run would find
  // its streams in use, and a line printer document would never be finished.
  CloseAllStreams();
  // Graphics are released before either way out below, since the throw and the exit both leave
  // this function for good.
  ReleaseGraphicsResources();
  if (qxRun.embedded)
    throw InterpreterExit{qxRun.exitCode};
  std::exit(qxRun.exitCode);
}

// ---- Names and libraries

char* DuplicateTextN(const char* text, std::size_t count)
{
  if (!text)
    text = "";
  // Stops at the terminating zero or after count characters, whichever comes first, so the source
  // need not be terminated within count. ("hello", 3) gives "hel", and null gives an empty string.
  // The copy belongs to tracked memory and is released with TrackedFree or along with the rest.
  std::size_t length = strnlen(text, count);
  auto* copy = static_cast<char*>(TrackedAlloc(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

char* DuplicateText(const char* text)
{
  return DuplicateTextN(text, text ? std::strlen(text) : 0);
}

ScriptLibrary* FindOrAddLibrary(const char* fileName, const char* shortName)
{
  if (!fileName)
    fileName = "";
  // Pointing at the link rather than the entry lets the new library be appended through the same
  // variable, even when the list is empty.
  ScriptLibrary** end = &qxRun.libraries;
  for (; *end; end = &(*end)->next) {
    // A file that is already listed gives null, not the existing entry, so a caller can tell that
    // it was added before. The comparison is case-sensitive.
    if (std::strcmp((*end)->fileName, fileName) == 0)
      return nullptr;
  }
  auto* library = TrackedNew<ScriptLibrary>();
  library->fileName = DuplicateText(fileName);
  library->fileNameLength = static_cast<int>(std::strlen(fileName));
  if (shortName) {
    library->shortName = DuplicateText(shortName);
  } else {
    const char* start = fileName;
    for (const char* c = fileName; *c; ++c) {
      if (*c == '\\' || *c == '/')
        start = c + 1;
    }
    // The short name runs from the last path separator to the first dot, so "lib/tools.v2.bas"
    // gives "tools". It must not contain a dot, because the first dot in a qualified name
    // separates library and name.
    library->shortName = DuplicateTextN(start, std::strcspn(start, "."));
  }
  library->shortNameLength = static_cast<int>(std::strlen(library->shortName));
  library->savedLine = 1;
  *end = library;
  return library;
}

std::string QualifyName(const char* name, bool withSubroutineSuffix)
{
  std::string result = name ? name : "";
  // A name that already has a dot keeps its library. In the main program "x" becomes "main.x", and
  // with the suffix, inside a subroutine f, "main.x@f", which keeps equal names in different
  // subroutines apart.
  if (result.find('.') == std::string::npos && qxCompile.library)
    result = std::string(qxCompile.library->shortName) + "." + result;
  if (withSubroutineSuffix && result.find('@') == std::string::npos)
    result += "@" + qxCompile.subroutineName;
  return result;
}

std::string StripQualifier(const char* name)
{
  std::string result = name ? name : "";
  // At debug level the full internal name is wanted in messages; otherwise "main.x@f" is cut down
  // to "x".
  if (qxRun.infoLevel >= ErrorLevel::Debug)
    return result;
  std::size_t dot = result.find('.');
  if (dot != std::string::npos)
    result.erase(0, dot + 1);
  std::size_t at = result.find('@');
  if (at != std::string::npos)
    result.erase(at);
  return result;
}

ScriptCommand* FindSubroutine(const char* name)
{
  if (!name)
    return nullptr;
  // The name must be fully qualified, as it is compared whole. The first match in creation order
  // wins, whether it is the subroutine itself or a link that has been resolved to one; a link
  // without a target is passed over.
  for (ScriptCommand* command = qxRun.firstNamed; command; command = command->nextNamed) {
    if (!command->name || std::strcmp(command->name, name) != 0)
      continue;
    if (command->type == T::USER_FUNCTION)
      return command;
    if (command->type == T::cSUBLINK && command->jump)
      return command->jump;
  }
  return nullptr;
}

// ---- Commands of the core

void ExecuteByName(ScriptCommand* command)
{
  // The stack holds, from the bottom up, the marker, the function name and the arguments. For a
  // call to "add" with 2 and 3 the search passes 3, 2 and "add" before it meets the marker, and
  // the entry above that is the name.
  StackEntry* marker = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  while (marker && marker->kind != StackKind::Free)
    marker = marker->previous;
  StackEntry* nameEntry = marker ? marker->next : nullptr;
  if (!nameEntry || nameEntry == qxSymbols.stackHead || nameEntry->kind != StackKind::String) {
    ReportErrorHere(ErrorLevel::Error, "need a string as a function name");
    return;
  }
  const char* given = nameEntry->text ? nameEntry->text : "";
  std::size_t length = std::strlen(given);
  // The trailing $ tells a string function from a numeric one and has to agree with the command
  // that was compiled, because the code after the call expects a result of that kind.
  bool stringName = length > 0 && given[length - 1] == '$';
  if (command->type == T::EXECUTE && stringName) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("expecting the name of a numeric function (not '%s')", given));
    return;
  }
  if (command->type == T::EXECUTE2 && !stringName) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("expecting the name of a string function (not '%s')", given));
    return;
  }
  const char* qualifier = command->pointer ? static_cast<const char*>(command->pointer) : "";
  // The name is copied before the entry's text is released below, since given points into that
  // text. Text marked as borrowed belongs to someone else and must not be freed here.
  std::string fullName = std::string(qualifier) + given;
  // The name's entry becomes the marker that opens the subroutine's arguments.
  if (!nameEntry->borrowed)
    TrackedFree(nameEntry->text);
  nameEntry->text = nullptr;
  nameEntry->borrowed = false;
  nameEntry->kind = StackKind::Free;
  ScriptCommand* subroutine = FindSubroutine(fullName.c_str());
  if (!subroutine) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("subroutine '%s' not defined", fullName.c_str()));
    return;
  }
  // The return entry is pushed on top and then moved beneath the arguments, so that the subroutine
  // finds its arguments uppermost. Its command field records the calling command.
  StackEntry* back = PushStack();
  back->kind = StackKind::CallReturn;
  back->command = command;
  PlaceReturnBelowArguments();
  // The run loop steps on from here to the first command behind the subroutine's head.
  qxRun.currentCommand = subroutine;
}

void RaiseScriptError(ScriptCommand* command)
{
  // The popped entry stays readable as long as nothing is pushed, and the search for the call
  // pushes nothing.
  StackEntry* message = PopStack(StackKind::String);
  if (const StackEntry* call = InnermostCall()) {
    // An error raised inside a subroutine is shown at the line of its caller. ReportError takes
    // the place from the current command, so the command itself is changed, and it keeps the new
    // place afterwards.
    command->line = call->command->line;
    command->library = call->command->library;
  }
  ReportErrorHere(ErrorLevel::Error, message->text);
}
