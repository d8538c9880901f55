// Built-in functions and operators: what the interpreter's expressions
// compute (arithmetic, comparisons, logic, string operations, the numbered
// built-in functions with peek and poke), the in-place string edits, token
// and split, the data statements, switch comparisons, the system calls, wait,
// bell and the interrupt setting. Numbers are read and written in the C
// locale: the run and the compilation hold it for the interpreter's thread.
#pragma once

#include <clocale>
#include <locale.h>
#include <string>

struct ScriptCommand;

// Formats `value` by `picture`: either a printf-style conversion of one double
// ("%" with flags, a width and/or a precision, and one of f, e, E, g, G) or a
// picture of "#", "," and at most one "." that fixes the result's length.
// A separator text of two characters or more replaces "," by its first and
// "." by its second character. False when the picture is not valid.
bool FormatUsing(double value, const char* picture, const char* separators, std::string& result);

// The numbers the FUNCTION command carries; they also fix how many arguments
// it pops: 0 to 3 none, 4 to 43 one, 44 to 60 two, 61 to 65 three, 66 and 67
// four. 3, 43, 60 and 65 have no function.
// clang-format off
enum FunctionNumber : int {
  fRAN = 0, fDATE = 1, fTIME = 2, fINKEY = 4, fMOUSEX = 5, fMOUSEY = 6, fMOUSEB = 7, fMOUSEMOD = 8, fSIN = 9,
  fASIN = 10, fCOS = 11, fACOS = 12, fTAN = 13, fATAN = 14, fSYSTEM = 15, fSYSTEM2 = 16, fPEEK = 17, fPEEK2 = 18,
  fPEEK3 = 19, fTELL = 20, fEXP = 21, fLOG = 22, fLEN = 23, fSTR = 24, fSQRT = 25, fSQR = 26, fFRAC = 27, fABS = 28,
  fSIG = 29, fRAN2 = 30, fINT = 31, fVAL = 32, fASC = 33, fHEX = 34, fBIN = 35, fDEC = 36, fUPPER = 37,
  fLOWER = 38, fLTRIM = 39, fRTRIM = 40, fTRIM = 41, fCHR = 42, fDEC2 = 44, fATAN2 = 45, fLEFT = 46, fAND = 47,
  fOR = 48, fEOR = 49, fLOG2 = 50, fRIGHT = 51, fINSTR = 52, fRINSTR = 53, fSTR2 = 54, fMOD = 55, fMIN = 56,
  fMAX = 57, fPEEK4 = 58, fMID2 = 59, fMID = 61, fINSTR2 = 62, fRINSTR2 = 63, fSTR3 = 64, fGETBIT = 66,
  fGETCHAR = 67,
};
// clang-format on

// Longest a script may sleep in one wait: the host's thread is blocked meanwhile.
constexpr double kMaxWaitSeconds = 10.0;

// Holds the C locale for the calling thread while it lives (uselocale, never
// setlocale): the interpreter's numbers must not follow the user's locale.
class CLocaleScope {
public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
  locale_t previous_;
};

// The random generator and the start time, set when the interpreter starts.
void InitFunctions();

// The pieces of text functions, exposed for their tests.
std::string SubText(const std::string& text, long long start, long long end);
bool GlobMatch(const char* text, const char* pattern);
std::string ToBase(double value, int base);
double FromBase(const char* text, int base);

// Runs `/bin/sh -c command` with standard input from /dev/null and waits for
// it; with `captured` its standard output and error are collected there.
// False when the command could not be started; `exitCode` is -1 when the
// command did not end normally. The sandbox's hook replaces all of it.
bool RunShellCommand(const char* command, std::string* captured, int* exitCode);

// Reports an Error and returns true when the current input is the console:
// the host attaches none, so a read would wait for input that never comes.
bool RefuseConsoleInput();

// Commands.
void CallFunction(ScriptCommand* command);
void Arithmetic(ScriptCommand* command); // DBLADD, DBLMIN, DBLMUL, DBLDIV, DBLPOW
void Negate();
void Compare(ScriptCommand* command); // LT ... NE, STREQ ... STRGE
void Logic(ScriptCommand* command);   // AND, OR, NOT
void Concat();
void Glob();
void ChangeString(ScriptCommand* command);
void TokenOrSplit(ScriptCommand* command);      // TOKEN, TOKEN2, SPLIT, SPLIT2
void FirstTokenOrPiece(ScriptCommand* command); // TOKENALT, TOKENALT2, SPLITALT, SPLITALT2
void Poke(ScriptCommand* command);
void PokeFile();
void ReadData(ScriptCommand* command);
void Restore(ScriptCommand* command); // RESTORE, QRESTORE
void SwitchCompare();
void NextCase();
void Wait();
void SetInterruptHandling();
