// Symbols, variables, arrays and the value stack: the stack operations, the
// symbol lists and their lookups, and the commands that push, pop and store
// variables and array elements.
#include "Common/qxbasic/symbol.h"

#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/memory.h"

#include <cstring>
#include <vector>

// Runs the value stack and the variable scopes on one shared state, qxSymbols. Commands pop
// operands and push results through PushStack and PopStack, while GetSymbol finds names in the
// innermost symbol list and then in the global one, not in the callers' lists between.
// ResetSymbolState comes first, then InitStack and a first PushSymbolList, which makes the global
// list; without them the commands have neither stack nor scope. Array commands expect a Free
// marker below their indices and take the last index first. Texts have one owner, either a stack
// entry or a variable or array element, and an entry that merely points at another's text is
// marked borrowed.
SymbolState qxSymbols;

namespace {

// Asked before a debug message is formatted, because FormatScratch overwrites the shared scratch
// buffer and lookups run for many commands.
bool Debugging()
{
  return qxRun.infoLevel >= ErrorLevel::Debug;
}

void ReportDebug(const char* message)
{
  ReportErrorHere(ErrorLevel::Debug, message);
}

// Tells PushStack whether the text left in an entry is the entry's to free. A borrowed text
// belongs to a variable or an array element, and freeing it here would leave that owner with a
// dead pointer.
bool OwnsText(const StackEntry* entry)
{
  if (entry->borrowed || !entry->text)
    return false;
  switch (entry->kind) {
  case StackKind::String:
  case StackKind::StringArrayRef:
  case StackKind::NumberArrayRef:
  case StackKind::Label:
  case StackKind::SwitchString:
    return true;
  default:
    return false;
  }
}

// Any, StringOrNumber and ArrayRef are patterns that callers ask for; the remaining kinds match
// only themselves. Free matches only Free, which is how array commands check that they have
// reached their marker.
bool Accepts(StackKind expected, StackKind found)
{
  switch (expected) {
  case StackKind::Any:
    return true;
  case StackKind::StringOrNumber:
    return found == StackKind::String || found == StackKind::Number;
  case StackKind::ArrayRef:
    return found == StackKind::StringArrayRef || found == StackKind::NumberArrayRef;
  default:
    return found == expected;
  }
}

// What an entry holds, moved between entries without copying texts.
struct EntryContents {
  StackKind kind;
  char* text;
  ScriptCommand* command;
  double number;
  // Travels with the text, so a moved entry keeps its answer to who frees it.
  bool borrowed;
};

EntryContents ContentsOf(const StackEntry* entry)
{
  return {entry->kind, entry->text, entry->command, entry->number, entry->borrowed};
}

// Overwrites without freeing the old text, so the caller must already have saved the entry's
// previous contents or placed them elsewhere. The links between entries stay as they are.
void SetContents(StackEntry* entry, const EntryContents& contents)
{
  entry->kind = contents.kind;
  entry->text = contents.text;
  entry->command = contents.command;
  entry->number = contents.number;
  entry->borrowed = contents.borrowed;
}

const char* ArraySuffix(SymbolKind kind)
{
  return kind == SymbolKind::Array ? "()" : "";
}

void AppendSymbol(SymbolList* list, ScriptSymbol* symbol)
{
  ScriptSymbol** end = &list->first;
  while (*end)
    end = &(*end)->next;
  *end = symbol;
}

// A linked symbol is an array parameter whose array belongs to the caller's symbol, so only its
// own name and record go. Freeing the array through it would destroy the caller's data when the
// subroutine returns.
void ReleaseSymbol(ScriptSymbol* symbol)
{
  if (!symbol->link) {
    if (symbol->array)
      ReleaseArray(symbol->array);
    TrackedFree(symbol->text);
  }
  TrackedFree(symbol->name);
  TrackedFree(symbol);
}

// The symbol a variable command works on, looked up once and kept in the
// command (CLEARREFS drops it when the subroutine's scope goes away).
ScriptSymbol* VariableOf(ScriptCommand* command, SymbolKind kind)
{
  // CreateGlobal still searches the current list first, so a local of that name wins; an unknown
  // name becomes a new global, even inside a subroutine. A null name gives null.
  if (!command->symbol)
    command->symbol = GetSymbol(command->name, kind, SymbolMode::CreateGlobal);
  return command->symbol;
}

ScriptArray* PoppedArray()
{
  // The reference carries only the array's name, which is looked up again in the scope that is
  // current now. The popped entry stays readable during the lookup because nothing is pushed in
  // between.
  StackEntry* reference = PopStack(StackKind::ArrayRef);
  ScriptSymbol* symbol = GetSymbol(reference->text, SymbolKind::Array, SymbolMode::Visible);
  if (!symbol || !symbol->array) {
    std::string shown = StripQualifier(reference->text);
    ReportErrorHere(ErrorLevel::Error, FormatScratch("array '%s()' is not defined", shown.c_str()));
    return nullptr;
  }
  return symbol->array;
}

// The number of indices an array command takes, counted on its first run and
// kept in the command; -1, reported, when one of them is not a number.
int ArrayIndexCount(ScriptCommand* command, bool skip)
{
  // The compiler leaves -1 here. Later runs of the same command reuse the count without walking
  // the stack, so it is stored only when it is valid.
  if (command->args < 0) {
    int count = CountArguments(skip);
    if (count < 0) {
      ReportErrorHere(ErrorLevel::Error, "only numerical indices allowed for arrays");
      return -1;
    }
    command->args = count;
  }
  return command->args;
}

} // namespace

// ---- The stack

void ResetSymbolState()
{
  // Only forgets the pointers. The entries, lists and symbols they led to are tracked blocks,
  // which FreeAllTracked releases.
  qxSymbols = SymbolState{};
}

void InitStack()
{
  auto* root = TrackedNew<StackEntry>();
  root->kind = StackKind::Free;
  qxSymbols.stackRoot = qxSymbols.stackHead = root;
  // The first push takes the root entry itself, so stackRoot becomes the Root entry and stackHead
  // the spare one after it. The stack counts as empty when the entry before stackHead is
  // stackRoot.
  PushStack()->kind = StackKind::Root;
}

// Hands out the spare entry at stackHead and makes sure another follows, so stackHead is never
// null after a push. Entries are not released on a pop but reused here. The result has kind Free:
// a caller that sets nothing has pushed a marker, and one that pushes a value must set the kind.
StackEntry* PushStack()
{
  StackEntry* entry = qxSymbols.stackHead;
  if (!entry->next) {
    auto* fresh = TrackedNew<StackEntry>();
    fresh->kind = StackKind::Free;
    fresh->previous = entry;
    entry->next = fresh;
  }
  // A popped value stays readable until its entry is reused: only now does its text go.
  if (OwnsText(entry))
    TrackedFree(entry->text);
  entry->text = nullptr;
  entry->borrowed = false;
  entry->command = nullptr;
  entry->number = 0;
  entry->kind = StackKind::Free;
  qxSymbols.stackHead = entry->next;
  return entry;
}

StackEntry* PopStack(StackKind expected)
{
  StackEntry* head = qxSymbols.stackHead;
  StackEntry* top = head ? head->previous : nullptr;
  if (!top || top == qxSymbols.stackRoot) {
    ReportErrorHere(ErrorLevel::Fatal, "Popped too much.");
    return qxSymbols.stackRoot;
  }
  qxSymbols.stackHead = top;
  if (Accepts(expected, top->kind))
    return top;
  // Both names are taken now because the PushStack below reuses this very entry and resets its
  // kind.
  std::string wanted = StackKindName(expected);
  std::string found = StackKindName(top->kind);
  if (expected == StackKind::String || expected == StackKind::Number || expected == StackKind::StringOrNumber) {
    StackEntry* replacement = PushStack();
    if (expected == StackKind::Number) {
      replacement->kind = StackKind::Number;
    } else {
      replacement->kind = StackKind::String;
      replacement->text = DuplicateText("");
    }
    ReportErrorHere(ErrorLevel::Error, FormatScratch("expected %s but found %s", wanted.c_str(), found.c_str()));
    return replacement;
  }
  ReportErrorHere(ErrorLevel::Fatal, FormatScratch("expected %s but found %s", wanted.c_str(), found.c_str()));
  return top;
}

void SwapStack()
{
  StackEntry* top = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  StackEntry* below = top ? top->previous : nullptr;
  if (!top || top == qxSymbols.stackRoot || !below || below == qxSymbols.stackRoot) {
    ReportErrorHere(ErrorLevel::Error, "Nothing to swap on stack !");
    return;
  }
  // Contents are exchanged rather than entries, so the links stay untouched. Each text moves with
  // its borrowed flag and still has one owner.
  EntryContents upper = ContentsOf(top);
  SetContents(top, ContentsOf(below));
  SetContents(below, upper);
}

// Counts entries down to the nearest Free marker, leaving the stack unchanged; skip passes over
// the value to be assigned, which lies above the indices. Three numbers give 3, no arguments give
// 0, two numbers and a string give -3. Reaching the root without a marker gives -1, so callers
// should test only for a negative result.
int CountArguments(bool skip)
{
  StackEntry* entry = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  if (skip && entry)
    entry = entry->previous;
  int count = 0;
  bool allNumbers = true;
  for (; entry && entry != qxSymbols.stackRoot; entry = entry->previous) {
    if (entry->kind == StackKind::Free)
      return allNumbers ? count : -count;
    ++count;
    if (entry->kind != StackKind::Number)
      allNumbers = false;
  }
  return -1;
}

std::string StackKindName(StackKind kind)
{
  switch (kind) {
  case StackKind::Goto:
    return "a goto";
  case StackKind::String:
    return "a string";
  case StackKind::StringArrayRef:
    return "a reference to a string array";
  case StackKind::Number:
    return "a number";
  case StackKind::NumberArrayRef:
    return "a reference to a numeric array";
  case StackKind::Label:
    return "a label";
  case StackKind::GosubReturn:
    return "a return address for gosub";
  case StackKind::CallReturn:
    return "a return address for a subroutine";
  case StackKind::Free:
    return "nothing";
  case StackKind::Root:
    return "the root of the stack";
  case StackKind::Any:
    return "anything";
  case StackKind::StringOrNumber:
    return "a string or a number";
  case StackKind::ArrayRef:
    return "reference to a string or an array";
  case StackKind::SwitchString:
    return "string for switch";
  case StackKind::SwitchNumber:
    return "number for switch";
  default:
    return "type " + std::to_string(static_cast<int>(kind));
  }
}

void PushNumber(double value)
{
  StackEntry* entry = PushStack();
  entry->kind = StackKind::Number;
  entry->number = value;
}

void PushString(const char* text)
{
  // Copied before the push: the text may belong to an entry just popped, and PushStack frees that
  // text when it reuses the entry.
  char* copy = DuplicateText(text);
  StackEntry* entry = PushStack();
  entry->kind = StackKind::String;
  entry->text = copy;
}

// Moves the return address from the top to below the argument marker and reverses the arguments,
// so the subroutine pops its first argument first. From bottom to top, marker, a, b, return
// becomes return, marker, b, a. Without a return address on top or a marker below it, the stack is
// left alone.
void PlaceReturnBelowArguments()
{
  StackEntry* back = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  if (!back || back->kind != StackKind::CallReturn)
    return;
  StackEntry* marker = back->previous;
  while (marker && marker != qxSymbols.stackRoot && marker->kind != StackKind::Free)
    marker = marker->previous;
  if (!marker || marker == qxSymbols.stackRoot)
    return;
  // All contents are saved before the first write, since the rewriting shifts them over one
  // another in the same entries. The number of entries does not change, so stackHead stays right.
  std::vector<EntryContents> arguments;
  for (StackEntry* entry = marker->next; entry != back; entry = entry->next)
    arguments.push_back(ContentsOf(entry));
  EntryContents returnEntry = ContentsOf(back);
  EntryContents markerEntry = ContentsOf(marker);
  StackEntry* entry = marker;
  SetContents(entry, returnEntry);
  entry = entry->next;
  SetContents(entry, markerEntry);
  for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
    entry = entry->next;
    SetContents(entry, *argument);
  }
}

// ---- Symbols

ScriptSymbol* GetSymbol(const char* name, SymbolKind kind, SymbolMode mode)
{
  // Looks the name up in the lists the mode allows and, in the two Create modes, adds it when it
  // is missing; otherwise a miss gives null. Kind is part of the key, so a number, a string and an
  // array may share a name.
  if (!name)
    return nullptr;
  SymbolList* current = qxSymbols.currentList;
  SymbolList* global = qxSymbols.globalList;
  SymbolList* lists[2] = {nullptr, nullptr};
  switch (mode) {
  case SymbolMode::Visible:
  case SymbolMode::CreateGlobal:
    lists[0] = current;
    // At the top level the current list is the global one and must not be searched twice.
    lists[1] = global != current ? global : nullptr;
    break;
  case SymbolMode::Caller:
    // Starts at the list of whoever called the current subroutine and skips the current one, so a
    // parameter cannot be mistaken for the array passed to it.
    lists[0] = current ? current->older : nullptr;
    lists[1] = global != lists[0] ? global : nullptr;
    break;
  case SymbolMode::CreateLocal:
  case SymbolMode::CurrentOnly:
    lists[0] = current;
    break;
  }
  int searched = 0;
  int stacks = 0;
  for (SymbolList* list : lists) {
    if (!list)
      continue;
    ++stacks;
    for (ScriptSymbol* symbol = list->first; symbol; symbol = symbol->next) {
      ++searched;
      if (symbol->kind != kind || std::strcmp(symbol->name, name) != 0)
        continue;
      // One step is enough: link targets come from this same lookup, which already returns the end
      // of a link. An array passed on through two subroutines is thus linked straight to the
      // original symbol.
      if (symbol->link) {
        if (Debugging())
          ReportDebug(FormatScratch("found symbol '%s%s', linked to %s after searching %d symbol(s) in %d stack(s)",
                                    name, ArraySuffix(kind), symbol->link->name, searched, stacks));
        return symbol->link;
      }
      if (Debugging())
        ReportDebug(FormatScratch("found symbol '%s%s' after searching %d symbol(s) in %d stack(s)", name,
                                  ArraySuffix(kind), searched, stacks));
      return symbol;
    }
  }
  SymbolList* home = nullptr;
  if (mode == SymbolMode::CreateLocal)
    home = current;
  else if (mode == SymbolMode::CreateGlobal)
    home = global;
  if (!home)
    return nullptr;
  auto* symbol = TrackedNew<ScriptSymbol>();
  symbol->kind = kind;
  symbol->name = DuplicateText(name);
  AppendSymbol(home, symbol);
  if (Debugging())
    ReportDebug(FormatScratch(home == global ? "created global symbol %s%s" : "created local symbol %s%s", name,
                              ArraySuffix(kind)));
  return symbol;
}

void PushSymbolList()
{
  auto* list = TrackedNew<SymbolList>();
  // The first list pushed has no older one and becomes the global list; later ones are subroutine
  // scopes.
  list->older = qxSymbols.currentList;
  if (qxSymbols.currentList)
    qxSymbols.currentList->newer = list;
  else
    qxSymbols.globalList = list;
  qxSymbols.currentList = list;
}

void PopSymbolList()
{
  SymbolList* list = qxSymbols.currentList;
  // The global list lives as long as the run; a stray pop must not leave the
  // interpreter without any list.
  if (!list || !list->older)
    return;
  int count = 0;
  for (ScriptSymbol* symbol = list->first; symbol;) {
    // Read before the release below, which frees the record holding it.
    ScriptSymbol* next = symbol->next;
    if (Debugging()) {
      if (symbol->link)
        ReportDebug(FormatScratch("removing linked symbol '%s'", symbol->name));
      else if (symbol->kind == SymbolKind::Number)
        ReportDebug(FormatScratch("removing numeric symbol '%s'", symbol->name));
      else if (symbol->kind == SymbolKind::String)
        ReportDebug(FormatScratch("removing string symbol '%s'", symbol->name));
      else if (symbol->kind == SymbolKind::Array)
        ReportDebug(FormatScratch("removing array symbol '%s()'", symbol->name));
    }
    ReleaseSymbol(symbol);
    ++count;
    symbol = next;
  }
  if (Debugging())
    ReportDebug(FormatScratch("removed symbol list with %d symbols", count));
  qxSymbols.currentList = list->older;
  qxSymbols.currentList->newer = nullptr;
  TrackedFree(list);
}

void LinkSymbol(ScriptSymbol* symbol, ScriptSymbol* target)
{
  if (Debugging())
    ReportDebug(FormatScratch("linking symbol '%s' to '%s'", symbol->name, target->name));
  // The link leads to the symbol, not to its array, so when a dim inside the subroutine replaces
  // the array, the caller sees the new one too.
  symbol->link = target;
}

// ---- Arrays

std::size_t ArrayElementCount(const ScriptArray* array)
{
  // A zero-dimensional array, the placeholder for a parameter that was not supplied, holds no
  // elements; the empty product would otherwise give 1.
  if (!array || array->dimensions == 0)
    return 0;
  std::size_t count = 1;
  for (int i = 0; i < array->dimensions; ++i)
    count *= static_cast<std::size_t>(array->bounds[i]);
  return count;
}

// Checks the size before allocating anything and returns null, reported, when it is beyond the
// limit. Without dimensions the record has no element block and elements stays null. Any
// elementKind other than 's' makes an array of numbers.
ScriptArray* CreateArray(char elementKind, int dimensions, const int* bounds, const char* name)
{
  std::size_t count = dimensions > 0 ? 1 : 0;
  for (int i = 0; i < dimensions; ++i) {
    count *= static_cast<std::size_t>(bounds[i] > 0 ? bounds[i] : 0);
    // Tested after each factor, so the product is refused as soon as it passes the limit instead
    // of growing on through the remaining dimensions.
    if (count > kMaxArrayElements) {
      std::string shown = StripQualifier(name);
      ReportErrorHere(ErrorLevel::Error, FormatScratch("array '%s()' would be too large", shown.c_str()));
      return nullptr;
    }
  }
  auto* array = TrackedNew<ScriptArray>();
  array->dimensions = dimensions;
  array->elementKind = elementKind;
  for (int i = 0; i < dimensions; ++i)
    array->bounds[i] = bounds[i];
  if (count == 0)
    return array;
  if (elementKind == 's') {
    auto** texts = static_cast<char**>(TrackedAlloc(count * sizeof(char*)));
    // Each element gets a block of its own, so an assignment can free and replace one text without
    // touching the others, and reads never meet null.
    for (std::size_t i = 0; i < count; ++i)
      texts[i] = DuplicateText("");
    array->elements = texts;
  } else {
    auto* numbers = static_cast<double*>(TrackedAlloc(count * sizeof(double)));
    for (std::size_t i = 0; i < count; ++i)
      numbers[i] = 0;
    array->elements = numbers;
  }
  return array;
}

void ReleaseArray(ScriptArray* array)
{
  if (!array)
    return;
  if (array->elementKind == 's' && array->elements) {
    auto** texts = static_cast<char**>(array->elements);
    // Counted from the bounds while the record still exists; the texts must go before the block
    // that holds their pointers.
    std::size_t count = ArrayElementCount(array);
    for (std::size_t i = 0; i < count; ++i)
      TrackedFree(texts[i]);
  }
  TrackedFree(array->elements);
  TrackedFree(array);
}

// Creates an array or enlarges an existing one, keeping its elements. The bounds are the given
// indices plus one, because index 0 is valid: dim a(5) has six elements. The symbol takes the new
// array only at the very end, so an error on the way leaves the old one in place.
void DimArray(ScriptCommand* command)
{
  char letter = static_cast<char>(command->tag);
  bool global = letter == 'D' || letter == 'S';
  ScriptSymbol* symbol =
      GetSymbol(command->name, SymbolKind::Array, global ? SymbolMode::CreateGlobal : SymbolMode::CreateLocal);
  if (!symbol)
    return;
  std::string shown = StripQualifier(command->name);
  int count = ArrayIndexCount(command, false);
  if (count < 0)
    return;
  if (FindSubroutine(command->name)) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("array '%s()' conflicts with user subroutine", shown.c_str()));
    return;
  }
  if (count > kMaxArrayDimensions) {
    ReportErrorHere(ErrorLevel::Error, "more than 10 indices");
    return;
  }
  ScriptArray* old = symbol->array;
  // Going on would re-home the old elements by indices the new shape does not have.
  if (old && old->dimensions != count) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("cannot change dimension of '%s()' from %d to %d", shown.c_str(),
                                                     old->dimensions, count));
    return;
  }
  int bounds[kMaxArrayDimensions] = {};
  bool grows = !old;
  for (int i = 0; i < count; ++i) {
    // Widened before adding one, since TruncateToInt can return the largest int. The last index
    // lies on top, so bounds[0] belongs to the last index written: dim a(2,3) gives bounds 4 and
    // 3. The message therefore counts positions as count - i.
    long long bound = static_cast<long long>(TruncateToInt(PopStack(StackKind::Number)->number)) + 1;
    if (bound <= 1) {
      ReportErrorHere(ErrorLevel::Error, FormatScratch("array index %d is less or equal zero", count - i));
      return;
    }
    if (bound > static_cast<long long>(kMaxArrayElements)) {
      ReportErrorHere(ErrorLevel::Error, FormatScratch("array '%s()' would be too large", shown.c_str()));
      return;
    }
    // Each dimension keeps the larger of both bounds. After dim a(5), dim a(3) asks for 4, keeps 6
    // and changes nothing.
    if (old && bound <= old->bounds[i])
      bound = old->bounds[i];
    else if (old)
      grows = true;
    bounds[i] = static_cast<int>(bound);
  }
  PopStack(StackKind::Free);
  if (!grows)
    return; // an array only grows
  // An existing array keeps its element kind whatever letter the command carries, because its
  // elements are moved over as they are.
  char elementKind = old ? old->elementKind : (letter == 'S' || letter == 's') ? 's' : 'd';
  ScriptArray* array = CreateArray(elementKind, count, bounds, command->name);
  if (!array)
    return;
  if (old) {
    std::size_t oldCount = ArrayElementCount(old);
    for (std::size_t position = 0; position < oldCount; ++position) {
      std::size_t rest = position;
      std::size_t target = 0;
      std::size_t factor = 1;
      for (int i = 0; i < count; ++i) {
        std::size_t oldBound = static_cast<std::size_t>(old->bounds[i]);
        // Splits the old position into indices and rebuilds it with the new bounds. With bounds
        // 4,3 growing to 6,3, position 6 has indices 2 and 1 and moves to 2 + 1 * 6 = 8.
        target += rest % oldBound * factor;
        rest /= oldBound;
        factor *= static_cast<std::size_t>(bounds[i]);
      }
      if (elementKind == 's') {
        auto** to = static_cast<char**>(array->elements);
        // Drops the empty text CreateArray put there before the old element's pointer takes its
        // place; otherwise that block would stay recorded without an owner.
        TrackedFree(to[target]);
        to[target] = static_cast<char**>(old->elements)[position];
      } else {
        static_cast<double*>(array->elements)[target] = static_cast<double*>(old->elements)[position];
      }
    }
    // The strings have moved; only the old block and record remain to go.
    TrackedFree(old->elements);
    TrackedFree(old);
  }
  symbol->array = array;
}

// Reads, assigns or refers to an array element by access mode: 0 and 2 push a number or a text, 1
// and 3 assign one, 4 pushes the element's own text. All checks on shape and kind come before the
// first operand is popped.
void DoArray(ScriptCommand* command)
{
  ScriptSymbol* symbol =
      command->symbol ? command->symbol : GetSymbol(command->name, SymbolKind::Array, SymbolMode::Visible);
  std::string shown = StripQualifier(command->name);
  if (!symbol || !symbol->array) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("'%s()' is neither array nor subroutine", shown.c_str()));
    return;
  }
  // Kept only once the array exists. A later dim that enlarges it replaces symbol->array, so the
  // kept symbol remains right.
  command->symbol = symbol;
  int mode = command->tag;
  bool assign = mode == 1 || mode == 3;
  int count = ArrayIndexCount(command, assign);
  if (count < 0)
    return;
  // No index means the array itself, as when it is passed to a subroutine. This comes before the
  // test for a missing parameter, so an unsupplied array can still be passed on by reference.
  if (count == 0) {
    PopStack(StackKind::Free);
    char* name = DuplicateText(command->name);
    StackEntry* reference = PushStack();
    reference->kind = mode == 0 ? StackKind::NumberArrayRef : StackKind::StringArrayRef;
    reference->text = name;
    return;
  }
  ScriptArray* array = symbol->array;
  if (array->dimensions == 0) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("array parameter '%s()' has not been supplied", shown.c_str()));
    return;
  }
  if (count != array->dimensions) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("%d indices supplied, %d expected for '%s()'", count,
                                                     array->dimensions, shown.c_str()));
    return;
  }
  // Reading numbers as text pointers (or the reverse) would be memory misuse, not a wrong value.
  bool wantsText = mode >= 2;
  if (wantsText != (array->elementKind == 's')) {
    ReportErrorHere(
        ErrorLevel::Error,
        FormatScratch(wantsText ? "'%s()' is not a string array" : "'%s()' is not a numeric array", shown.c_str()));
    return;
  }
  double number = 0;
  const char* text = nullptr;
  // The assigned value lies above the indices and must be popped first. The text pointer survives
  // the pops below because only a push reuses an entry.
  if (mode == 1)
    number = PopStack(StackKind::Number)->number;
  else if (mode == 3)
    text = PopStack(StackKind::String)->text;
  std::size_t position = 0;
  std::size_t factor = 1;
  for (int i = 0; i < count; ++i) {
    int index = TruncateToInt(PopStack(StackKind::Number)->number);
    if (index < 0 || index >= array->bounds[i]) {
      ReportErrorHere(ErrorLevel::Error, FormatScratch("index %d (=%d) out of range", count - i, index));
      return;
    }
    // The last index varies fastest. For dim a(2,3) with bounds 4 and 3, a(1,2) pops 2, then 1,
    // and gives 2 + 1 * 4 = 6.
    position += static_cast<std::size_t>(index) * factor;
    factor *= static_cast<std::size_t>(array->bounds[i]);
  }
  PopStack(StackKind::Free);
  auto* numbers = static_cast<double*>(array->elements);
  auto** texts = static_cast<char**>(array->elements);
  switch (mode) {
  case 0:
    PushNumber(numbers[position]);
    break;
  case 1:
    numbers[position] = number;
    break;
  case 2:
    PushString(texts[position]);
    break;
  case 3: {
    // Copied before the old text is freed, since the value may be this element's own text,
    // borrowed by a mode 4 push.
    char* copy = DuplicateText(text);
    TrackedFree(texts[position]);
    texts[position] = copy;
    break;
  }
  case 4: {
    StackEntry* entry = PushStack();
    entry->kind = StackKind::String;
    entry->text = texts[position];
    // The element keeps ownership; without the flag, the next reuse of this entry would free the
    // text inside the array.
    entry->borrowed = true;
    break;
  }
  default:
    break;
  }
}

void ArrayDimension()
{
  if (ScriptArray* array = PoppedArray())
    PushNumber(array->dimensions);
}

void ArraySize()
{
  int which = TruncateToInt(PopStack(StackKind::Number)->number);
  ScriptArray* array = PoppedArray();
  if (!array)
    return;
  if (which < 1 || which > array->dimensions) {
    ReportErrorHere(ErrorLevel::Error, FormatScratch("only indices between 1 and %d allowed", array->dimensions));
    return;
  }
  // Undoes both conversions of DimArray, the reversed order and the added one. For dim a(2,3),
  // which = 1 reads bounds[1] = 3 and gives 2, and which = 2 reads bounds[0] = 4 and gives 3.
  PushNumber(array->bounds[array->dimensions - which] - 1);
}

void PushArrayRef(ScriptCommand* command)
{
  char* name = DuplicateText(command->name);
  StackEntry* reference = PushStack();
  reference->kind = command->tag == 2 ? StackKind::StringArrayRef : StackKind::NumberArrayRef;
  reference->text = name;
}

// Binds an array parameter to the caller's array without copying, so writes in the subroutine
// reach the caller. It must run while the subroutine's own list is current, as the argument is
// looked up from the list below it. A reference of the other element kind is Fatal in PopStack.
void LinkArrayParameter(ScriptCommand* command)
{
  if (GetSymbol(command->name, SymbolKind::Array, SymbolMode::CurrentOnly)) {
    std::string shown = StripQualifier(command->name);
    ReportErrorHere(ErrorLevel::Error, FormatScratch("'%s()' already defined within this subroutine", shown.c_str()));
    return;
  }
  bool strings = command->tag == 2;
  StackEntry* reference = PopStack(strings ? StackKind::StringArrayRef : StackKind::NumberArrayRef);
  ScriptSymbol* caller = GetSymbol(reference->text, SymbolKind::Array, SymbolMode::Caller);
  ScriptSymbol* local = GetSymbol(command->name, SymbolKind::Array, SymbolMode::CreateLocal);
  if (caller && caller->array) {
    LinkSymbol(local, caller);
    return;
  }
  if (Debugging())
    ReportDebug("creating dummy array");
  // The named array does not exist for the caller. The placeholder lets the subroutine run on: its
  // dimension reads as 0, and using an element is reported by DoArray.
  local->array = CreateArray(strings ? 's' : 'd', 0, nullptr, command->name);
  if (Debugging())
    ReportDebug(FormatScratch("creating 0-dimensional dummy array '%s()'", command->name));
}

// ---- Variables

void PushNumberConstant(ScriptCommand* command)
{
  PushNumber(command->pointer ? *static_cast<const double*>(command->pointer) : 0.0);
}

void PushStringConstant(ScriptCommand* command)
{
  PushString(static_cast<const char*>(command->pointer));
}

void PushNumberVariable(ScriptCommand* command)
{
  if (!command->name) {
    ReportErrorHere(ErrorLevel::Warning, "invalid pushdblsym");
    return;
  }
  PushNumber(VariableOf(command, SymbolKind::Number)->number);
}

void PopNumberVariable(ScriptCommand* command)
{
  // Popped before the lookup, so the value leaves the stack even when no symbol is found.
  double value = PopStack(StackKind::Number)->number;
  if (ScriptSymbol* symbol = VariableOf(command, SymbolKind::Number))
    symbol->number = value;
}

void PushStringVariable(ScriptCommand* command)
{
  ScriptSymbol* symbol = VariableOf(command, SymbolKind::String);
  // A variable that has not been assigned yet has no text and reads as empty.
  PushString(symbol && symbol->text ? symbol->text : "");
}

void PopStringVariable(ScriptCommand* command)
{
  if (!command->name)
    return;
  StackEntry* entry = PopStack(StackKind::String);
  ScriptSymbol* symbol = VariableOf(command, SymbolKind::String);
  // Copy first: the popped text may be the variable's own (pushed for editing in place).
  char* copy = DuplicateText(entry->text);
  TrackedFree(symbol->text);
  symbol->text = copy;
}

// Pushes the variable's own text instead of a copy, so that a change made through the entry
// reaches the variable. The pointer is good only until the variable is assigned again, which frees
// this text.
void PushStringPointer(ScriptCommand* command)
{
  ScriptSymbol* symbol = VariableOf(command, SymbolKind::String);
  if (!symbol)
    return;
  if (!symbol->text)
    symbol->text = DuplicateText("");
  StackEntry* entry = PushStack();
  entry->kind = StackKind::String;
  entry->text = symbol->text;
  entry->borrowed = true;
}

void DuplicateNumber()
{
  const StackEntry* top = qxSymbols.stackHead ? qxSymbols.stackHead->previous : nullptr;
  // Reads the top without popping it. On an empty stack that is the root entry, whose number is 0.
  PushNumber(top ? top->number : 0.0);
}
