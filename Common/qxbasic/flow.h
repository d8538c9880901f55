// Subroutines, jumps and control flow: the commands that move the current
// position in the command list (jumps, gosub and subroutine calls, returns,
// conditional skips, for loops, break and continue, switch marks and the
// logical shortcut), the subroutine frames (parameters, locals, statics,
// results), and the compile-time label operations with which the grammar
// builds its loops and conditionals. Labels and subroutine entries are kept
// in one name table per compilation, which the jumps search at run time.
#pragma once

#include <string>

struct ScriptCommand;
enum class SymbolKind : int;

// ---- Run time. A function returning true has set the position itself and
// the run loop stays on the command it left there.

void JumpTo(ScriptCommand* command);         // GOTO, QGOTO, GOSUB, QGOSUB
void CallSubroutine(ScriptCommand* command); // CALL, QCALL
void ReturnFromGosub();                      // RETURN
void ReturnFromSubroutine();                 // RET_FROM_FUN
void Decide();
bool Skipper(ScriptCommand* command);
void FindNop();
void SkipOnce(ScriptCommand* command);
void ResetSkipOnce(ScriptCommand* command);
void StartFor();
void ForIncrement();
void ForCheck();
void BreakOrContinue(ScriptCommand* command); // BREAK, MINOR_BREAK, CONTINUE
void PushSwitchMark();
void CleanSwitchMark(ScriptCommand* command);
void ShortCut(ScriptCommand* command); // ANDSHORT, ORSHORT
void RequireArgument(ScriptCommand* command);
void MakeLocal(ScriptCommand* command);
void MakeStatic(ScriptCommand* command);
void CountParameters(ScriptCommand* command); // NUMPARAM
void ClearReferences(ScriptCommand* command); // CLEARREFS
void ReturnValue(ScriptCommand* command);     // RETVAL
bool FunctionOrArray(ScriptCommand* command);
void DumpSymbols();

// ---- Compile time.

// Forgets the labels and the generated-name counter of the last compilation.
void ResetFlowState();

// Labels, subroutine entries and their links, by name: false (after
// reporting "duplicate label" or "duplicate subroutine") when the name is
// taken. A null result from FindLabel means no such name.
bool RegisterLabel(ScriptCommand* command, bool subroutine);
ScriptCommand* FindLabel(const std::string& name);

// The generated labels: "***" and a counter. Names travel on the value stack
// while the construct that needs them is compiled (kind 5 for a label still
// to be placed, kind 0 for a label to jump back to).
void ForwardJump();       // GOTO to a new name, pushed as kind 5
void PlaceForwardLabel(); // pops a kind-5 name, adds its LABEL
void LabelHere();         // LABEL with a new name, pushed as kind 0
void JumpBack();          // pops a kind-0 name, adds GOTO to it
void PendingName();       // a new name pushed as kind 5
void JumpToTop();         // GOTO to the name on top, which stays
void PushNameToCheck(const char* name);

// BREAK_MARK with its two counters: `low` counts for break searches standing
// at level 0, `high` changes the level.
ScriptCommand* AddBreakMark(int low, int high);
// The marks that open and close every loop and switch (see flow.cpp).
void AddConstructStartMarks(bool loop);
void AddConstructEndMarks(bool loop);

void EnterSwitch();
void LeaveSwitch();
