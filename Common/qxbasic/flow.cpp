// Subroutines, jumps and control flow at run time, and the label operations
// the grammar uses while it compiles them.
//
// How break and continue find their way: every loop and switch is bracketed
// by BREAK_MARK commands, and break (BREAK, MINOR_BREAK) and continue search
// the command list for their target, counting the marks they pass.
//
//   loop:   CONTINUE_HERE X S0 S1 S2 ... body ... e1 BREAK_HERE e2 Y
//   switch: S0 S1 S2 ... cases ... BREAK_HERE e1 BREAK_HERE e2
//
// with (low, high) counters X (0,+1), S0 (+1,0), S1 (0,-1), S2 (+1,+1),
// e1 (-1,-1), e2 (-1,+1), Y (0,-1). Every construct sums to 0 in both
// counters, so a search passes a whole construct unchanged. A break starts at
// level 1, so the first e1 it meets outside nested constructs (its own
// construct's) brings it to level 0 right before that construct's last
// BREAK_HERE. A MINOR_BREAK (a case that does not match) starts at level 0
// and stops at the BREAK_HERE that closes its case; the S marks raise the
// total while it passes a nested construct, so the case closers and final
// BREAK_HERE of a nested switch or loop never stop it. A continue counts only
// the high counters: starting at -1 it reaches 0 only through the X of the
// loop it is in (a switch's S marks sum to 0), right before that loop's
// CONTINUE_HERE. The grammar compiles a continue inside switches as one
// CLEAN_SWITCH_MARK per switch it leaves, then CONTINUE, so the switch values
// do not pile up on the stack. No CONTINUE_CORRECTION is needed.
#include "Common/qxbasic/flow.h"

#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/memory.h"
#include "Common/qxbasic/symbol.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

using T = ScriptCommandType;

std::unordered_map<std::string, ScriptCommand*> labels;
int labelCounter = 0;
int switchCounter = 0;
std::vector<int> switchIds;

bool Debugging()
{
  return qxRun.infoLevel >= ErrorLevel::Debug;
}

void Debug(const char* message)
{
  ReportErrorHere(ErrorLevel::Debug, message);
}

StackEntry* Top()
{
  StackEntry* head = qxSymbols.stackHead;
  StackEntry* top = head ? head->previous : nullptr;
  return top == qxSymbols.stackRoot ? nullptr : top;
}

std::string NewName()
{
  return "***" + std::to_string(labelCounter++);
}

void PushName(const std::string& name, StackKind kind)
{
  char* text = DuplicateText(name.c_str());
  StackEntry* entry = PushStack();
  entry->kind = kind;
  entry->text = text;
}

// The label or subroutine a jump goes to; reports when there is none.
ScriptCommand* ResolveTarget(ScriptCommand* command, const char* what)
{
  const char* name = command->name ? command->name : "";
  ScriptCommand* target = FindLabel(name);
  if (!target && command->type == T::CALL) {
    target = FindSubroutine(name);
    const char* dot = std::strchr(name, '.');
    if (!target && dot)
      target = FindSubroutine((std::string("main") + dot).c_str());
  }
  if (target && target->type == T::cSUBLINK)
    target = target->jump;
  if (!target) {
    std::string shown = StripQualifier(name);
    FormatScratch("can't find %s '%s'%s", what, shown.c_str(), std::strchr(name, '@') ? " (not in this sub)" : "");
    ReportErrorHere(ErrorLevel::Error, qxRun.scratch);
  }
  return target;
}

int PackedLow(const ScriptCommand* mark)
{
  return (mark->tag & 15) - 2;
}

int PackedHigh(const ScriptCommand* mark)
{
  return ((mark->tag >> 4) & 15) - 2;
}

const char* KindShownForRequire(StackKind kind)
{
  switch (kind) {
  case StackKind::String:
    return "string";
  case StackKind::StringArrayRef:
    return "string array";
  case StackKind::Number:
    return "number";
  case StackKind::NumberArrayRef:
    return "numeric array";
  case StackKind::Free:
    return "nothing";
  default:
    return "something strange";
  }
}

} // namespace

// ---- Jumps and calls

void JumpTo(ScriptCommand* command)
{
  bool gosub = command->type == T::GOSUB || command->type == T::QGOSUB;
  if (command->type == T::GOTO || command->type == T::GOSUB) {
    ScriptCommand* target = ResolveTarget(command, "label");
    if (!target)
      return;
    if (command->type == T::GOTO) {
      int from = command->switchId;
      int to = target->switchId;
      const char* problem = nullptr;
      if (to && !from)
        problem = "cannot jump into switch-statement";
      else if (from && !to)
        problem = "cannot jump out of switch-statement";
      else if (from != to)
        problem = "cannot jump between switch statements";
      if (problem) {
        ReportErrorHere(ErrorLevel::Error, problem);
        return;
      }
    }
    command->jump = target;
    command->type = gosub ? T::QGOSUB : T::QGOTO;
  }
  if (gosub) {
    StackEntry* back = PushStack();
    back->kind = StackKind::GosubReturn;
    back->command = command;
  }
  qxRun.currentCommand = command->jump;
}

void CallSubroutine(ScriptCommand* command)
{
  if (command->type == T::CALL) {
    ScriptCommand* target = ResolveTarget(command, "subroutine");
    if (!target)
      return;
    command->jump = target;
    command->type = T::QCALL;
  }
  StackEntry* back = PushStack();
  back->kind = StackKind::CallReturn;
  back->command = command;
  PlaceReturnBelowArguments();
  qxRun.currentCommand = command->jump;
}

namespace {

// A return whose entry is missing is the script's error, not a broken stack:
// it is reported before anything is popped.
void ReturnTo(StackKind kind, const char* error)
{
  StackEntry* top = Top();
  if (!top || top->kind != kind || !top->command) {
    ReportErrorHere(ErrorLevel::Error, error);
    return;
  }
  qxRun.currentCommand = PopStack(StackKind::Any)->command;
}

} // namespace

void ReturnFromGosub()
{
  ReturnTo(StackKind::GosubReturn, "RETURN without GOSUB");
}

void ReturnFromSubroutine()
{
  ReturnTo(StackKind::CallReturn, "RETURN from a subroutine without CALL");
}

// ---- Conditional skips

void Decide()
{
  if (PopStack(StackKind::Number)->number != 0 && qxRun.currentCommand->next != qxRun.tail)
    qxRun.currentCommand = qxRun.currentCommand->next;
}

bool Skipper(ScriptCommand* command)
{
  int n = TruncateToInt(PopStack(StackKind::Number)->number);
  ScriptCommand* entry = command->next;
  // Each entry is a jump and its FINDNOP; the list ends with NOP.
  for (int i = 2; i <= n; ++i) {
    ScriptCommand* following = entry->next ? entry->next->next : nullptr;
    if (!following || following == qxRun.tail || following->type == T::NOP)
      break;
    entry = following;
  }
  qxRun.currentCommand = entry;
  return true;
}

void FindNop()
{
  ScriptCommand* at = qxRun.currentCommand;
  while (at->next != qxRun.tail && at->type != T::NOP)
    at = at->next;
  qxRun.currentCommand = at;
}

void SkipOnce(ScriptCommand* command)
{
  if (command->tag) {
    command->tag = 0;
    if (command->next != qxRun.tail)
      qxRun.currentCommand = command->next;
  }
}

void ResetSkipOnce(ScriptCommand* command)
{
  if (!command->jump) {
    ScriptCommand* at = command->next;
    while (at != qxRun.tail && at->type != T::SKIPONCE)
      at = at->next;
    if (at == qxRun.tail)
      return;
    command->jump = at;
  }
  command->jump->tag = 1;
}

// ---- For loops: the stack holds start, end and step, evaluated on every pass.

void StartFor()
{
  StackEntry* step = Top();
  StackEntry* start = step && step->previous ? step->previous->previous : nullptr;
  if (!start || start == qxSymbols.stackRoot || start->kind != StackKind::Number || step->kind != StackKind::Number) {
    ReportErrorHere(ErrorLevel::Fatal, "Popped too much.");
    return;
  }
  PushNumber(start->number - step->number);
}

void ForIncrement()
{
  StackEntry* top = Top();
  StackEntry* below = top ? top->previous : nullptr;
  if (!top || !below || below == qxSymbols.stackRoot) {
    ReportErrorHere(ErrorLevel::Fatal, "Popped too much.");
    return;
  }
  top->number += below->number;
}

void ForCheck()
{
  double variable = PopStack(StackKind::Number)->number;
  double step = PopStack(StackKind::Number)->number;
  double end = PopStack(StackKind::Number)->number;
  StackEntry* start = Top();
  if (!start || start->kind != StackKind::Number) {
    ReportErrorHere(ErrorLevel::Fatal, "Popped too much.");
    return;
  }
  double from = start->number;
  bool inside =
      (from <= variable && variable <= end && step >= 0) || (end <= variable && variable <= from && step <= 0);
  start->number = inside ? 1 : 0;
}

// ---- Break and continue

void BreakOrContinue(ScriptCommand* command)
{
  ScriptCommand* found = nullptr;
  if (command->type == T::CONTINUE) {
    int level = -1;
    for (ScriptCommand* at = command->previous; at; at = at->previous) {
      if (at->type == T::BREAK_MARK)
        level += PackedHigh(at);
      else if (at->type == T::CONTINUE_CORRECTION)
        --level;
      else if (at->type == T::CONTINUE_HERE && level == 0) {
        found = at;
        break;
      }
    }
    if (!found)
      ReportErrorHere(ErrorLevel::Fatal, "continue has left program");
    if (Debugging())
      Debug("converting cCONTINUE to cQGOTO");
  } else {
    int level = command->type == T::BREAK ? 1 : 0;
    int total = 0;
    for (ScriptCommand* at = command->next; at && at != qxRun.tail; at = at->next) {
      if (at->type == T::BREAK_MARK) {
        int low = PackedLow(at);
        int high = PackedHigh(at);
        if (Debugging())
          Debug(FormatScratch("searching break-mark: diff(%d,%d), total(%d,%d)", low, high, total, level));
        if (level == 0)
          total += low;
        level += high;
      } else if (at->type == T::BREAK_HERE && level == 0 && total == 0) {
        found = at;
        break;
      }
    }
    if (!found)
      ReportErrorHere(ErrorLevel::Fatal, "break has left program");
    if (Debugging())
      Debug("converting cBREAK to cQGOTO");
  }
  command->jump = found;
  command->type = T::QGOTO;
  qxRun.currentCommand = found;
}

// ---- Switch marks

void PushSwitchMark()
{
  PushStack()->kind = StackKind::SwitchMark;
  SwapStack();
}

void CleanSwitchMark(ScriptCommand* command)
{
  int keep = command->args > 0 ? 1 : 0;
  bool call = command->tag != 0;
  StackEntry saved{};
  if (keep) {
    StackEntry* top = Top();
    if (!top) {
      ReportErrorHere(ErrorLevel::Fatal, "Popped too much.");
      return;
    }
    saved = *top;
    top->text = nullptr; // moves with the saved copy
    PopStack(StackKind::Any);
  }
  for (;;) {
    StackEntry* top = Top();
    if (!top)
      break; // only the root is left
    if (call && top->kind == StackKind::CallReturn)
      break;
    if (!call && top->kind == StackKind::Root) {
      ReportErrorHere(ErrorLevel::Fatal, "Popped too much.");
      return;
    }
    PopStack(StackKind::Any);
    if (!call && top->kind == StackKind::SwitchMark)
      break;
  }
  if (keep) {
    StackEntry* entry = PushStack();
    entry->kind = saved.kind;
    entry->text = saved.text;
    entry->number = saved.number;
    entry->command = saved.command;
    entry->borrowed = saved.borrowed;
  }
}

// ---- Logical shortcut

void ShortCut(ScriptCommand* command)
{
  StackEntry* top = Top();
  double value = top && top->kind == StackKind::Number ? top->number : 0;
  bool decided = command->type == T::ANDSHORT ? value == 0 : value != 0;
  if (decided) {
    if (Debugging())
      Debug("logical shortcut taken");
    PushNumber(value);
  } else if (command->next != qxRun.tail) {
    qxRun.currentCommand = command->next;
  }
}

// ---- Subroutine frames

void RequireArgument(ScriptCommand* command)
{
  auto required = static_cast<StackKind>(command->tag);
  StackEntry* top = Top();
  StackKind found = top ? top->kind : StackKind::Root;
  if (found == required)
    return;
  if (found == StackKind::Free) {
    StackEntry* entry = PushStack();
    entry->kind = required;
    if (required == StackKind::String)
      entry->text = DuplicateText("");
    return;
  }
  ReportErrorHere(ErrorLevel::Error, FormatScratch("invalid subroutine call: %s expected, %s supplied",
                                                   KindShownForRequire(required), KindShownForRequire(found)));
}

void MakeLocal(ScriptCommand* command)
{
  auto kind = static_cast<SymbolKind>(command->tag);
  if (GetSymbol(command->name, kind, SymbolMode::CurrentOnly)) {
    std::string shown = StripQualifier(command->name);
    ReportErrorHere(ErrorLevel::Error,
                    FormatScratch("local variable '%s' already defined within this subroutine", shown.c_str()));
    return;
  }
  GetSymbol(command->name, kind, SymbolMode::CreateLocal);
}

void MakeStatic(ScriptCommand* command)
{
  auto kind = static_cast<SymbolKind>(command->tag);
  const char* name = command->name ? command->name : "";
  std::string plain(name, std::strcspn(name, "@"));
  if (GetSymbol(plain.c_str(), kind, SymbolMode::CurrentOnly)) {
    std::string shown = StripQualifier(name);
    ReportErrorHere(ErrorLevel::Error,
                    FormatScratch("static variable '%s' already defined within this subroutine", shown.c_str()));
    return;
  }
  ScriptSymbol* global = GetSymbol(name, kind, SymbolMode::CreateGlobal);
  ScriptSymbol* local = GetSymbol(plain.c_str(), kind, SymbolMode::CreateLocal);
  if (global && local && global != local)
    LinkSymbol(local, global);
}

void CountParameters(ScriptCommand* command)
{
  int count = CountArguments(false);
  ScriptSymbol* symbol = GetSymbol(command->name, SymbolKind::Number, SymbolMode::CreateLocal);
  if (symbol)
    symbol->number = count < 0 ? -count : count;
}

void ClearReferences(ScriptCommand* command)
{
  ScriptCommand* entry = command->jump; // the subroutine's USER_FUNCTION
  int count = 0;
  for (ScriptCommand* at = entry ? entry->nextNamed : nullptr; at; at = at->nextNamed) {
    if (at->type == T::END_FUNCTION && at->jump == entry)
      break;
    if (at->symbol) {
      at->symbol = nullptr;
      ++count;
    }
  }
  if (Debugging())
    Debug(FormatScratch("removed references from %d symbols", count));
}

void ReturnValue(ScriptCommand* command)
{
  int actual = command->args;
  int required = command->tag;
  if (actual == 0) {
    if (required == 2)
      PushString("");
    else
      PushNumber(0);
  } else if (actual != required) {
    ReportErrorHere(ErrorLevel::Error,
                    FormatScratch("subroutine returns %s but should return %s", actual == 2 ? "a string" : "a number",
                                  required == 2 ? "a string" : "a number"));
    return;
  }
  if (Debugging()) {
    const StackEntry* top = Top();
    if (top && top->kind == StackKind::Number)
      Debug(FormatScratch("subroutine returns number %g", top->number));
    else if (top && top->kind == StackKind::String)
      Debug(FormatScratch("subroutine returns string '%s'", top->text ? top->text : ""));
    else
      Debug(FormatScratch("subroutine returns something strange (%d)", top ? static_cast<int>(top->kind) : -1));
  }
  SwapStack();
}

bool FunctionOrArray(ScriptCommand* command)
{
  const ScriptCommand* entry = FindLabel(command->name ? command->name : "");
  if (entry && (entry->type == T::USER_FUNCTION || (entry->type == T::cSUBLINK && entry->jump))) {
    if (Debugging())
      Debug("converting FUNCTION_OR_ARRAY to FUNCTION");
    command->type = T::CALL;
  } else {
    if (Debugging())
      Debug("converting FUNCTION_OR_ARRAY to ARRAY");
    command->tag = command->type == T::STRINGFUNCTION_OR_ARRAY ? 2 : 0;
    command->type = T::DOARRAY;
    command->args = -1;
  }
  return true;
}

void DumpSymbols()
{
  ReportErrorHere(ErrorLevel::Dump, "head of symbol stack");
  for (SymbolList* list = qxSymbols.currentList; list; list = list->older) {
    for (ScriptSymbol* symbol = list->first; symbol; symbol = symbol->next) {
      const char* kind = " UNKNOWN:";
      switch (symbol->kind) {
      case SymbolKind::String:
        kind = " STRING:";
        break;
      case SymbolKind::Number:
        kind = " NUMBER:";
        break;
      case SymbolKind::Free:
        kind = " FREE:";
        break;
      case SymbolKind::Array:
        kind = " ARRAY:";
        break;
      }
      ReportErrorHere(ErrorLevel::Dump, FormatScratch("%s%s", kind, symbol->name ? symbol->name : ""));
    }
  }
  ReportErrorHere(ErrorLevel::Dump, "root of symbol stack");
}

// ---- Compile time

void ResetFlowState()
{
  labels.clear();
  labelCounter = 0;
  switchCounter = 0;
  switchIds.clear();
}

bool RegisterLabel(ScriptCommand* command, bool subroutine)
{
  std::string name = command->name ? command->name : "";
  if (!labels.emplace(name, command).second) {
    std::string shown = StripQualifier(name.c_str());
    ReportErrorHere(ErrorLevel::Error,
                    FormatScratch("duplicate %s '%s'", subroutine ? "subroutine" : "label", shown.c_str()));
    return false;
  }
  return true;
}

ScriptCommand* FindLabel(const std::string& name)
{
  auto found = labels.find(name);
  return found == labels.end() ? nullptr : found->second;
}

void ForwardJump()
{
  std::string name = NewName();
  AddCommand(T::GOTO, name.c_str());
  PushName(name, StackKind::Label);
}

void PlaceForwardLabel()
{
  StackEntry* entry = PopStack(StackKind::Label);
  RegisterLabel(AddCommand(T::LABEL, entry->text), false);
}

void LabelHere()
{
  std::string name = NewName();
  RegisterLabel(AddCommand(T::LABEL, name.c_str()), false);
  PushName(name, StackKind::Goto);
}

void JumpBack()
{
  StackEntry* entry = PopStack(StackKind::Goto);
  AddCommand(T::GOTO, entry->text);
}

void PendingName()
{
  PushName(NewName(), StackKind::Label);
}

void JumpToTop()
{
  StackEntry* top = Top();
  AddCommand(T::GOTO, top && top->text ? top->text : "");
}

void PushNameToCheck(const char* name)
{
  PushString(name);
}

ScriptCommand* AddBreakMark(int low, int high)
{
  ScriptCommand* mark = AddCommand(T::BREAK_MARK, nullptr);
  mark->tag = ((high + 2) << 4) | (low + 2);
  return mark;
}

void AddConstructStartMarks(bool loop)
{
  if (loop)
    AddBreakMark(0, 1);
  AddBreakMark(1, 0);
  AddBreakMark(0, -1);
  AddBreakMark(1, 1);
}

void AddConstructEndMarks(bool loop)
{
  AddBreakMark(-1, -1);
  AddCommand(T::BREAK_HERE, nullptr);
  AddBreakMark(-1, 1);
  if (loop)
    AddBreakMark(0, -1);
}

void EnterSwitch()
{
  switchIds.push_back(qxCompile.switchId);
  qxCompile.switchId = ++switchCounter;
}

void LeaveSwitch()
{
  if (switchIds.empty()) {
    qxCompile.switchId = 0;
    return;
  }
  qxCompile.switchId = switchIds.back();
  switchIds.pop_back();
}
