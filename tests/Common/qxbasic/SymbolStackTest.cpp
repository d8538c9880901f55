/*
 * Checks the interpreter's value stack, its symbol lists and its arrays, partly by calling the
 * functions directly and partly by building short command programs and running them. Values travel
 * over the stack: commands push operands, and stores, prints and array accesses take them off
 * again. Symbols live in a chain of lists with the global one at its base, and a link makes a
 * symbol in one list stand for a symbol in another. Tracked block counts show who owns a text or
 * an array and when it is released.
 */
#include "InterpreterFixture.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

using StackTest = InterpreterTest;
using SymbolTest = InterpreterTest;
using ArrayTest = InterpreterTest;

// The head is the entry the next push will fill, so the newest value is the one before it. On an
// empty stack this gives the root entry.
StackEntry* Top()
{
  return qxSymbols.stackHead->previous;
}

// Pushes an entry of a chosen kind, including kinds that have no push function used here. The text
// is a tracked copy that then belongs to the entry, which is why callers may pass literals.
void PushKind(StackKind kind, const char* text = nullptr, double number = 0)
{
  char* copy = text ? DuplicateText(text) : nullptr;
  StackEntry* entry = PushStack();
  entry->kind = kind;
  entry->text = copy;
  entry->number = number;
}

// Reads the element storage by flat position, without the interpreter's index checks. The symbol
// must exist and hold a numeric array, because neither is tested here.
double NumberElement(const char* name, std::size_t position)
{
  ScriptSymbol* symbol = GetSymbol(name, SymbolKind::Array, SymbolMode::Visible);
  return static_cast<double*>(symbol->array->elements)[position];
}

const char* TextElement(const char* name, std::size_t position)
{
  ScriptSymbol* symbol = GetSymbol(name, SymbolKind::Array, SymbolMode::Visible);
  return static_cast<char**>(symbol->array->elements)[position];
}

TEST_F(StackTest, PopsGiveBackWhatWasPushedAndTextsLiveUntilTheEntryIsReused)
{
  PushKind(StackKind::NumberArrayRef, "main.a");
  PushKind(StackKind::StringArrayRef, "main.b$");
  PushKind(StackKind::Label, "***3");
  PushNumber(2.5);
  PushString("text");
  std::size_t blocks = TrackedBlockCount();

  StackEntry* text = PopStack(StackKind::String);
  EXPECT_STREQ(text->text, "text");
  EXPECT_EQ(PopStack(StackKind::Number)->number, 2.5);
  EXPECT_STREQ(PopStack(StackKind::Label)->text, "***3");
  EXPECT_STREQ(PopStack(StackKind::ArrayRef)->text, "main.b$");
  EXPECT_STREQ(PopStack(StackKind::ArrayRef)->text, "main.a");
  EXPECT_EQ(Top()->kind, StackKind::Root);
  // Popping released nothing yet; pushing over the entries does.
  EXPECT_EQ(TrackedBlockCount(), blocks);
  // Five pushes refill the five popped entries. Four of those held a text (two array names, the
  // label and the string), and the fifth held only a number, so the count drops by exactly 4.
  for (int i = 0; i < 5; ++i)
    PushNumber(i);
  EXPECT_EQ(TrackedBlockCount(), blocks - 4);
}

TEST_F(StackTest, MismatchedPopsReplaceOrAbort)
{
  const struct {
    StackKind pushed;
    StackKind expected;
    bool accepted;
  } accepted[] = {
      {StackKind::String, StackKind::Any, true},
      {StackKind::Number, StackKind::StringOrNumber, true},
      {StackKind::String, StackKind::StringOrNumber, true},
      {StackKind::NumberArrayRef, StackKind::ArrayRef, true},
      {StackKind::StringArrayRef, StackKind::ArrayRef, true},
      {StackKind::Free, StackKind::Free, true},
      {StackKind::Number, StackKind::ArrayRef, false},
  };
  for (const auto& c : accepted) {
    Prepare();
    // Every entry gets a text, even the number, so only the kind can decide whether the pop is
    // accepted.
    PushKind(c.pushed, "t");
    qxRun.state = InterpreterState::Running;
    if (c.accepted) {
      EXPECT_EQ(PopStack(c.expected)->kind, c.pushed);
      EXPECT_EQ(qxRun.errorCount, 0);
    } else {
      EXPECT_THROW(PopStack(c.expected), InterpreterExit);
      EXPECT_STREQ(qxRun.lastMessage, "expected reference to a string or an array but found a number");
    }
  }

  // A string or number that is missing is replaced, and the run ends after the command.
  Prepare();
  // The caller still receives a usable entry, here the number 0 in place of "x", so a command can
  // finish its work before the end flag stops the run.
  PushString("x");
  StackEntry* number = PopStack(StackKind::Number);
  EXPECT_EQ(number->kind, StackKind::Number);
  EXPECT_EQ(number->number, 0);
  EXPECT_STREQ(qxRun.lastMessage, "expected a number but found a string");
  EXPECT_EQ(qxRun.endFlag, kStoppedByError);

  Prepare();
  PushKind(StackKind::CallReturn);
  StackEntry* text = PopStack(StackKind::String);
  EXPECT_STREQ(text->text, "");
  EXPECT_STREQ(qxRun.lastMessage, "expected a string but found a return address for a subroutine");

  Prepare();
  // A kind without a description of its own is reported by its number.
  PushKind(static_cast<StackKind>(13));
  PopStack(StackKind::StringOrNumber);
  EXPECT_STREQ(qxRun.lastMessage, "expected a string or a number but found type 13");
}

TEST_F(StackTest, PoppingTheRootIsFatal)
{
  // The pop asks for any kind, so the failure comes from reaching the root and not from a
  // mismatch.
  PushNumber(1);
  PopStack(StackKind::Number);
  EXPECT_THROW(PopStack(StackKind::Any), InterpreterExit);
  EXPECT_STREQ(qxRun.lastMessage, "Popped too much.");
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Fatal);
}

TEST_F(StackTest, SwapAndCountArguments)
{
  SwapStack();
  EXPECT_STREQ(qxRun.lastMessage, "Nothing to swap on stack !");

  Prepare();
  // With no free marker on the stack there is no argument list to count, and the answer is -1. A
  // marker with nothing above it gives 0.
  EXPECT_EQ(CountArguments(false), -1);
  PushStack()->kind = StackKind::Free;
  EXPECT_EQ(CountArguments(false), 0);
  PushNumber(1);
  PushString("two");
  // The flag changes the question. With 1 and "two" above the marker, false gives -2 and true
  // gives 1. After the swap the number is on top and true gives -1, so the order of the arguments
  // matters.
  EXPECT_EQ(CountArguments(false), -2);
  EXPECT_EQ(CountArguments(true), 1);
  SwapStack();
  EXPECT_EQ(Top()->number, 1);
  EXPECT_STREQ(Top()->previous->text, "two");
  EXPECT_EQ(CountArguments(true), -1);
  PushNumber(3);
  // These pops take off 3, 1 and "two" and leave the marker in place, so the 4 and 5 pushed next
  // are counted as 2.
  PopStack(StackKind::Number);
  PopStack(StackKind::Number);
  PopStack(StackKind::String);
  PushNumber(4);
  PushNumber(5);
  EXPECT_EQ(CountArguments(false), 2);
}

TEST_F(SymbolTest, VariablesKeepTheirValues)
{
  // A number variable that was never assigned reads as 0, and a string variable further down reads
  // as an empty text.
  Add(T::PUSHDBLSYM, "main.unset");
  AddPrint('d');
  AddNumber(42);
  Add(T::POPDBLSYM, "main.x");
  ScriptCommand* read = Add(T::PUSHDBLSYM, "main.x");
  AddPrint('d');
  AddString(" and ");
  AddPrint('s');
  AddString("text");
  Add(T::POPSTRSYM, "main.s$");
  Add(T::PUSHSTRSYM, "main.s$");
  AddPrint('s');
  Add(T::PUSHSTRSYM, "main.empty$");
  AddPrint('s');
  AddNumber(7);
  // Duplicate, swap and pop cancel out: 7 becomes 7 7, stays so when swapped, and one 7 is left to
  // print.
  Add(T::DUPLICATE);
  Add(T::SWAP);
  Add(T::POP);
  AddPrint('d');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "0 42 and text7"); // no blank after a string item
  // After the run the command holds the symbol it looked up, the same one a fresh lookup finds.
  EXPECT_EQ(read->symbol, GetSymbol("main.x", SymbolKind::Number, SymbolMode::Visible));
  EXPECT_EQ(qxRun.errorCount, 0);
}

// The pushed text is lent, not copied. If popping, refilling the entry or storing the text back
// into its own variable released it, the last read would not find "kept".
TEST_F(SymbolTest, TextPushedForEditingInPlaceStaysWithItsVariable)
{
  AddString("kept");
  Add(T::POPSTRSYM, "main.v$");
  Add(T::PUSHSTRPTR, "main.v$");
  Add(T::POP);
  AddNumber(1); // reuses the entry that lent out the variable's text
  Add(T::POP);
  Add(T::PUSHSTRPTR, "main.v$");
  Add(T::POPSTRSYM, "main.v$"); // assigning a variable its own text
  Add(T::PUSHSTRSYM, "main.v$");
  AddPrint('s');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "kept");
}

TEST_F(SymbolTest, LookupsSearchTheCurrentListThenTheGlobalOne)
{
  // Three lists are stacked here, with g in the global one, m in the middle and l in the current
  // one, so each lookup mode can be told apart by what it finds and what it misses.
  ScriptSymbol* global = GetSymbol("g", SymbolKind::Number, SymbolMode::CreateGlobal);
  PushSymbolList();
  ScriptSymbol* middle = GetSymbol("m", SymbolKind::Number, SymbolMode::CreateLocal);
  PushSymbolList();
  ScriptSymbol* local = GetSymbol("l", SymbolKind::Number, SymbolMode::CreateLocal);
  ASSERT_NE(local, nullptr);

  EXPECT_EQ(GetSymbol("g", SymbolKind::Number, SymbolMode::Visible), global);
  EXPECT_EQ(GetSymbol("l", SymbolKind::Number, SymbolMode::Visible), local);
  // Lists between the current and the global one are never searched.
  EXPECT_EQ(GetSymbol("m", SymbolKind::Number, SymbolMode::Visible), nullptr);
  // This mode looks in the list below the current one and skips the current one itself, so it
  // finds m but not l.
  EXPECT_EQ(GetSymbol("m", SymbolKind::Number, SymbolMode::Caller), middle);
  EXPECT_EQ(GetSymbol("l", SymbolKind::Number, SymbolMode::Caller), nullptr);
  EXPECT_EQ(GetSymbol("g", SymbolKind::Number, SymbolMode::CurrentOnly), nullptr);
  // Kinds are separate name spaces.
  EXPECT_EQ(GetSymbol("g", SymbolKind::String, SymbolMode::Visible), nullptr);
  ScriptSymbol* created = GetSymbol("g", SymbolKind::String, SymbolMode::CreateGlobal);
  EXPECT_NE(created, global);
  EXPECT_EQ(GetSymbol("g", SymbolKind::String, SymbolMode::Visible), created);
  // Without a name nothing is created, even in a creating mode.
  EXPECT_EQ(GetSymbol(nullptr, SymbolKind::Number, SymbolMode::CreateGlobal), nullptr);
  EXPECT_EQ(GetSymbol("os", SymbolKind::String, SymbolMode::Visible), nullptr);
  EXPECT_STREQ(GetSymbol("qxbos$", SymbolKind::String, SymbolMode::Visible)->text, "windows");
}

// A subroutine's scope as the compiler builds it: a local starts afresh on
// every call, a static is a local linked to a global named after the subroutine.
TEST_F(SymbolTest, LocalAndStaticVariablesAcrossCalls)
{
  std::size_t blocksBefore = TrackedBlockCount();
  for (int call = 1; call <= 2; ++call) {
    PushSymbolList();
    ScriptSymbol* local = GetSymbol("main.l", SymbolKind::Number, SymbolMode::CreateLocal);
    ScriptSymbol* keeper = GetSymbol("main.s@main.f", SymbolKind::Number, SymbolMode::CreateGlobal);
    ScriptSymbol* link = GetSymbol("main.s", SymbolKind::Number, SymbolMode::CreateLocal);
    // From here on a lookup of main.s yields the global keeper instead of the local link. The
    // second call therefore reads the 1 that the first call stored, while main.l is back at 0
    // despite the 10 added to it.
    LinkSymbol(link, keeper);
    ScriptSymbol* seen = GetSymbol("main.s", SymbolKind::Number, SymbolMode::Visible);
    EXPECT_EQ(seen, keeper);
    EXPECT_EQ(local->number, 0);
    EXPECT_EQ(seen->number, call - 1);
    local->number += 10;
    seen->number += 1;
    PopSymbolList();
  }
  EXPECT_EQ(GetSymbol("main.s@main.f", SymbolKind::Number, SymbolMode::Visible)->number, 2);
  EXPECT_EQ(GetSymbol("main.l", SymbolKind::Number, SymbolMode::Visible), nullptr);
  // Only the global that keeps the static value remains.
  EXPECT_EQ(TrackedBlockCount(), blocksBefore + 2);

  // The global list outlives any stray pop.
  PopSymbolList();
  EXPECT_EQ(qxSymbols.currentList, qxSymbols.globalList);
  EXPECT_NE(GetSymbol("qxbos$", SymbolKind::String, SymbolMode::Visible), nullptr);
}

// The scope holds a linked array, an array of its own and a string. Closing it must bring the
// block count back to its earlier value: a higher count means something leaked, a lower one that
// the linked array of the outer list was released too.
TEST_F(SymbolTest, ClosingAScopeReleasesItsArraysButNotLinkedOnes)
{
  AddDim("main.keep", 'D', {3});
  EXPECT_EQ(Run(), 0);
  std::size_t blocks = TrackedBlockCount();
  PushSymbolList();
  ScriptSymbol* link = GetSymbol("main.p", SymbolKind::Array, SymbolMode::CreateLocal);
  LinkSymbol(link, GetSymbol("main.keep", SymbolKind::Array, SymbolMode::Visible));
  ScriptSymbol* own = GetSymbol("main.own$", SymbolKind::Array, SymbolMode::CreateLocal);
  const int bounds[] = {4};
  own->array = CreateArray('s', 1, bounds, "main.own$");
  GetSymbol("main.t$", SymbolKind::String, SymbolMode::CreateLocal)->text = DuplicateText("x");
  PopSymbolList();
  EXPECT_EQ(TrackedBlockCount(), blocks);
  EXPECT_NE(GetSymbol("main.keep", SymbolKind::Array, SymbolMode::Visible)->array, nullptr);
}

TEST_F(ArrayTest, DimOnlyGrowsAndKeepsItsElements)
{
  AddDim("main.a", 'D', {10});
  // The second argument selects the access: 0 reads a number, 1 stores one, 2 reads a string, 3
  // stores one, and 4 pushes a string element for editing in place.
  AddArrayAccess("main.a", 1, {3}, 7.5);
  AddArrayAccess("main.a", 1, {10}, 1);
  AddDim("main.a", 'D', {5}); // smaller: nothing changes
  AddDim("main.a", 'D', {20});
  AddArrayAccess("main.a", 0, {3});
  AddPrint('d');
  AddArrayAccess("main.a", 0, {10});
  AddPrint('d');
  AddArrayAccess("main.a", 0, {20});
  AddPrint('d');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "7.5 1 0");
  // Index 0 is valid as well, so the bound is one more than the number in the dim: 20 gives 21
  // elements.
  EXPECT_EQ(GetSymbol("main.a", SymbolKind::Array, SymbolMode::Visible)->array->bounds[0], 21);
  // Only the root is left, so every dim, access and print took its operands off the stack.
  EXPECT_EQ(qxSymbols.stackHead->previous, qxSymbols.stackRoot);
}

TEST_F(ArrayTest, GrowingKeepsEveryElementAtItsIndices)
{
  // dim b(2,3): the last index written has bounds[0].
  AddDim("main.b", 'D', {2, 3});
  AddArrayAccess("main.b", 1, {1, 2}, 5);
  AddArrayAccess("main.b", 1, {2, 3}, 6);
  // Only the first index grows, from 2 to 4. It is stored as the outer one, so bounds[0] stays 4
  // and bounds[1] goes from 3 to 5.
  AddDim("main.b", 'D', {4, 3});
  AddDim("main.c$", 'S', {2});
  AddArrayAccess("main.c$", 3, {2}, 0, "two");
  AddDim("main.c$", 'S', {6});
  AddArrayAccess("main.b", 0, {1, 2});
  AddPrint('d');
  AddArrayAccess("main.b", 0, {2, 3});
  AddPrint('d');
  AddArrayAccess("main.b", 0, {4, 3});
  AddPrint('d');
  AddArrayAccess("main.c$", 2, {2});
  AddPrint('s');
  AddArrayAccess("main.c$", 2, {6});
  AddPrint('s');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "5 6 0two");
  ScriptArray* b = GetSymbol("main.b", SymbolKind::Array, SymbolMode::Visible)->array;
  EXPECT_EQ(b->dimensions, 2);
  EXPECT_EQ(b->bounds[0], 4);
  EXPECT_EQ(b->bounds[1], 5);
  // The position is the last index plus bounds[0] times the first, so b(1,2) lies at 2 + 4 * 1 =
  // 6.
  EXPECT_EQ(NumberElement("main.b", 2 + 4 * 1), 5);
  EXPECT_STREQ(TextElement("main.c$", 2), "two");
  // String elements gained by growing hold an empty text, not a null pointer.
  EXPECT_STREQ(TextElement("main.c$", 6), "");
}

TEST_F(ArrayTest, ErrorsStopTheStatement)
{
  // Each case fills the empty program with the commands that must fail. The builders capture
  // nothing, so a plain function pointer can hold them, and they reach the fixture through their
  // parameter.
  struct Case {
    const char* message;
    void (*build)(ArrayTest&);
  };
  const Case cases[] = {
      {"array index 1 is less or equal zero", [](ArrayTest& t) { t.AddDim("main.a", 'D', {0}); }},
      {"array index 1 is less or equal zero",
       [](ArrayTest& t) {
         // Bounds are cut to whole numbers before the check, so 0.9 counts as 0 and is refused.
         t.AddDim("main.a", 'D', {0.9, 4});
       }},
      {"cannot change dimension of 'a()' from 2 to 1",
       [](ArrayTest& t) {
         t.AddDim("main.a", 'D', {3, 4});
         t.AddDim("main.a", 'D', {3});
       }},
      {"index 1 (=11) out of range",
       [](ArrayTest& t) {
         // A dim of 10 allows the indices 0 to 10, so 11 is the first one beyond the end.
         t.AddDim("main.a", 'D', {10});
         t.AddArrayAccess("main.a", 0, {11});
       }},
      {"index 1 (=-1) out of range",
       [](ArrayTest& t) {
         t.AddDim("main.a", 'D', {10});
         t.AddArrayAccess("main.a", 1, {-1}, 3);
       }},
      {"index 2 (=2147483647) out of range",
       [](ArrayTest& t) {
         t.AddDim("main.a", 'D', {10, 10});
         // An index too large for an int is reported as the largest int, so it fails the range
         // check instead of turning into some valid index.
         t.AddArrayAccess("main.a", 0, {1, 1e300});
       }},
      {"2 indices supplied, 1 expected for 'a()'",
       [](ArrayTest& t) {
         t.AddDim("main.a", 'D', {10});
         t.AddArrayAccess("main.a", 0, {1, 1});
       }},
      {"'z()' is neither array nor subroutine", [](ArrayTest& t) { t.AddArrayAccess("main.z", 0, {1}); }},
      {"only numerical indices allowed for arrays",
       [](ArrayTest& t) {
         // The dim is put together by hand because its index is a string, while AddDim is given
         // numbers only. The free marker shows where the index list begins.
         t.Add(T::PUSHFREE);
         t.AddString("1");
         t.Add(T::DIM, "main.a")->args = -1;
       }},
      {"more than 10 indices",
       [](ArrayTest& t) {
         t.AddDim("main.a", 'D', {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
       }},
      {"array 'a()' would be too large", [](ArrayTest& t) { t.AddDim("main.a", 'D', {1e300}); }},
      {"array 'a()' would be too large",
       [](ArrayTest& t) {
         // Each bound is acceptable alone. The product is what fails: 5001 * 5001 makes 25010001
         // elements.
         t.AddDim("main.a", 'D', {5000, 5000});
       }},
      {"array 'f()' conflicts with user subroutine",
       [](ArrayTest& t) {
         t.AddDim("main.f", 'D', {2});
         t.Add(T::USER_FUNCTION, "main.f");
       }},
      {"'a()' is not a numeric array",
       [](ArrayTest& t) {
         t.AddDim("main.a", 'S', {2});
         t.AddArrayAccess("main.a", 0, {1});
       }},
      {"only indices between 1 and 2 allowed",
       [](ArrayTest& t) {
         t.AddDim("main.a", 'D', {2, 2});
         t.AddArrayAccess("main.a", 0, {});
         t.AddNumber(3);
         t.Add(T::ARRAYSIZE);
       }},
      {"array 'nothing()' is not defined",
       [](ArrayTest& t) {
         // The tag is the kind of array wanted, 4 for a numeric one and 2 for a string one.
         // Pushing the reference by hand lets the lookup fail in the command that uses it.
         t.Add(T::PUSHARRAYREF, "main.nothing")->tag = 4;
         t.Add(T::ARRAYDIMENSION);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Prepare();
    c.build(*this);
    AddText("after");
    // The leading colon and the closing newline pin the whole message, so a longer one that merely
    // contains the text does not pass.
    EXPECT_THAT(RunForMessages(), ::testing::HasSubstr(std::string(": ") + c.message + "\n"));
    EXPECT_EQ(output, "");
    EXPECT_EQ(qxRun.errorCount, 2);
  }
}

TEST_F(ArrayTest, FailedDimensionChangeLeavesTheArrayAsItWas)
{
  AddDim("main.a", 'D', {3, 4});
  AddArrayAccess("main.a", 1, {3, 4}, 9);
  // The change from two dimensions to one must be refused before the old storage is touched. For
  // dim a(3,4), bounds[0] is 5, and a(3,4) is still found at 4 + 5 * 3 = 19.
  AddDim("main.a", 'D', {30});
  EXPECT_EQ(Run(), 1);
  ScriptArray* array = GetSymbol("main.a", SymbolKind::Array, SymbolMode::Visible)->array;
  EXPECT_EQ(array->dimensions, 2);
  EXPECT_EQ(NumberElement("main.a", 4 + 5 * 3), 9);
}

TEST_F(ArrayTest, TruncatedBoundsAndWholeArrayReferences)
{
  AddDim("main.a", 'D', {2.9, 4});
  AddArrayAccess("main.a", 0, {}); // a() pushes a reference
  Add(T::ARRAYDIMENSION);
  AddPrint('d');
  AddArrayAccess("main.a", 0, {});
  // Dimensions are numbered from 1 in the order they were written, and the size given is the
  // highest index, not the number of elements. The dim with 2.9 and 4 therefore answers 2 and then
  // 4.
  AddNumber(1);
  Add(T::ARRAYSIZE);
  AddPrint('d');
  Add(T::PUSHARRAYREF, "main.a")->tag = 4;
  AddNumber(2);
  Add(T::ARRAYSIZE);
  AddPrint('d');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "2 2 4");
}

// Covers three uses of a linked parameter: sharing the caller's array, being left out by the
// caller, and being declared twice. What is stored through p$ must be found in data$ after the
// subroutine's list has gone.
TEST_F(ArrayTest, ArrayParametersLinkToTheCallersArray)
{
  AddDim("main.data$", 'S', {3});
  AddArrayAccess("main.data$", 3, {1}, 0, "shared");
  Add(T::PUSHSYMLIST); // the subroutine's scope
  Add(T::PUSHARRAYREF, "main.data$")->tag = 2;
  Add(T::ARRAYLINK, "main.p$")->tag = 2;
  AddArrayAccess("main.p$", 3, {2}, 0, "from sub");
  AddArrayAccess("main.p$", 2, {1});
  AddPrint('s');
  Add(T::PUSHARRAYREF)->tag = 4; // an array argument that was not supplied
  Add(T::ARRAYLINK, "main.q")->tag = 4;
  Add(T::POPSYMLIST);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "shared");
  EXPECT_STREQ(TextElement("main.data$", 2), "from sub");

  Prepare();
  Add(T::PUSHSYMLIST);
  Add(T::PUSHARRAYREF)->tag = 4;
  Add(T::ARRAYLINK, "main.q")->tag = 4;
  // Linking a parameter that was not supplied is allowed. The run fails only here, where an
  // element of it is used.
  AddArrayAccess("main.q", 0, {1});
  AddText("after");
  EXPECT_EQ(Run(), 1);
  EXPECT_STREQ(qxRun.scratch, "array parameter 'q()' has not been supplied");

  Prepare();
  Add(T::PUSHSYMLIST);
  Add(T::PUSHARRAYREF)->tag = 4;
  Add(T::ARRAYLINK, "main.q")->tag = 4;
  Add(T::PUSHARRAYREF)->tag = 4;
  // The second link of the same name in one scope is refused, even though neither call supplied an
  // array.
  Add(T::ARRAYLINK, "main.q")->tag = 4;
  EXPECT_EQ(Run(), 1);
  EXPECT_STREQ(qxRun.scratch, "'q()' already defined within this subroutine");
}

TEST_F(ArrayTest, ElementTextPushedForEditingIsTheElementItself)
{
  AddDim("main.t$", 'S', {1});
  AddArrayAccess("main.t$", 3, {1}, 0, "abc");
  ScriptCommand* edit = AddArrayAccess("main.t$", 4, {1});
  EXPECT_EQ(Run(), 0);
  (void)edit;
  // No command takes the text off again, so the entry is still on the stack after the run and can
  // be examined.
  StackEntry* top = qxSymbols.stackHead->previous;
  EXPECT_TRUE(top->borrowed);
  EXPECT_EQ(top->text, TextElement("main.t$", 1));
  PopStack(StackKind::String);
  PushNumber(1); // reusing the entry leaves the element alone
  EXPECT_STREQ(TextElement("main.t$", 1), "abc");
}

} // namespace
