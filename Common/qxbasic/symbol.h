// Symbols, variables, arrays and the value stack: every value that commands
// exchange travels over one stack of reusable entries, variables live in
// scoped symbol lists (the oldest is the global list, a subroutine call opens
// a new one), and arrays hang off array symbols. Every block here is tracked,
// so an aborted run leaves nothing behind once the host frees the tracker.
#pragma once

#include <cstddef>
#include <string>

struct ScriptCommand;

enum class StackKind : int {
  Goto = 0,           // compile time: a loop label to jump back to
  String = 1,         // owned text
  StringArrayRef = 2, // owned name
  Number = 3,
  NumberArrayRef = 4, // owned name
  Label = 5,          // compile time: a label still to be placed (owned)
  GosubReturn = 6,
  CallReturn = 7,
  Free = 8, // also the marker below an argument list
  Root = 9,
  Any = 10,            // only as an expected kind
  StringOrNumber = 11, // only as an expected kind
  ArrayRef = 12,       // only as an expected kind
  SwitchMark = 13,
  SwitchString = 14,
  SwitchNumber = 15,
};

struct StackEntry {
  StackKind kind;
  StackEntry* next;       // towards the free end
  StackEntry* previous;   // towards the root
  char* text;             // string, array name or label name
  ScriptCommand* command; // kinds 6 and 7: where to return to
  double number;
  // The text belongs to a variable or an array element (pushed for editing in
  // place): reusing the entry must not release it.
  bool borrowed;
};

enum class SymbolKind : int { String = 0, Number = 1, Free = 2, Array = 3 };

constexpr int kMaxArrayDimensions = 10;
// Far beyond what a template needs, and small enough that every element can
// be allocated (string elements are tracked blocks of their own).
constexpr std::size_t kMaxArrayElements = std::size_t{1} << 22;

struct ScriptArray {
  int bounds[kMaxArrayDimensions]; // bounds[0] belongs to the last index written
  int dimensions;                  // 0: placeholder for an array parameter not supplied
  void* elements;                  // char* each (owned, never null) or double
  char elementKind;                // 's' or 'd'
};

struct ScriptSymbol {
  SymbolKind kind;
  ScriptSymbol* link; // this symbol stands for the linked one
  ScriptSymbol* next;
  char* name;
  char* text; // string value, null until first assigned
  ScriptArray* array;
  double number;
};

struct SymbolList {
  ScriptSymbol* first;
  SymbolList* newer;
  SymbolList* older;
};

struct SymbolState {
  StackEntry* stackRoot;
  StackEntry* stackHead; // the entry the next push fills
  SymbolList* globalList;
  SymbolList* currentList;
};
extern SymbolState qxSymbols;

// How GetSymbol searches and what it does when nothing is found.
enum class SymbolMode : int {
  Visible = 0,      // current list, then global list
  Caller = 1,       // the list below the current one, then global list
  CreateLocal = 2,  // current list; created there
  CreateGlobal = 3, // current list, then global list; created in the global list
  CurrentOnly = 4,  // current list
};

void ResetSymbolState();
// Creates the stack's root entry and pushes the root kind onto it.
void InitStack();

StackEntry* PushStack();
StackEntry* PopStack(StackKind expected);
void SwapStack();
int CountArguments(bool skip);
std::string StackKindName(StackKind kind);
void PushNumber(double value);
void PushString(const char* text); // pushes a copy
// Moves the call-return entry on top below the nearest argument marker and
// reverses the arguments, so that the first argument is on top.
void PlaceReturnBelowArguments();

ScriptSymbol* GetSymbol(const char* name, SymbolKind kind, SymbolMode mode);
void PushSymbolList();
void PopSymbolList();
void LinkSymbol(ScriptSymbol* symbol, ScriptSymbol* target);

// An array of the given bounds with every element empty or 0, or null (after
// reporting an Error about `name`) when it would be too large.
ScriptArray* CreateArray(char elementKind, int dimensions, const int* bounds, const char* name);
void ReleaseArray(ScriptArray* array);
std::size_t ArrayElementCount(const ScriptArray* array);

// Commands.
void PushNumberConstant(ScriptCommand* command);
void PushStringConstant(ScriptCommand* command);
void PushNumberVariable(ScriptCommand* command);
void PopNumberVariable(ScriptCommand* command);
void PushStringVariable(ScriptCommand* command);
void PopStringVariable(ScriptCommand* command);
void PushStringPointer(ScriptCommand* command);
void DuplicateNumber();
void DimArray(ScriptCommand* command);
void DoArray(ScriptCommand* command);
void ArrayDimension();
void ArraySize();
void PushArrayRef(ScriptCommand* command);
void LinkArrayParameter(ScriptCommand* command);
