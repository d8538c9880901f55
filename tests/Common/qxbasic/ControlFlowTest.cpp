/*
 * Runs small scripts through the interpreter and compares their printed text, or the messages they
 * leave, with exact expectations for branches, jumps, subroutines, loops, switches, data items and
 * calls by name. RunScript takes the script text and returns its messages, while the printed text
 * is read from output. Each run's expectation covers that run alone, so output has to be checked
 * before the next RunScript. Message checks look for a fragment, so other lines may surround it.
 */
#include "ScriptFixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ControlFlowTest = ScriptTest;

TEST_F(ControlFlowTest, OneLineIfEndsAtTheLineEndBlockIfNeedsEndif)
{
  // A one-line if governs everything up to the line end, past the colon too: with x = 0 neither
  // "a" nor "b" may print, while "c" on the next line must.
  RunScript("x = 0\nif x print \"a\": print \"b\"\nprint \"c\"\nif not x print \"d\": print \"e\"\n");
  EXPECT_EQ(output, "c\nd\ne\n");
  // The elseif repeats a condition that is true, yet only the first matching branch may run, so
  // "again" must not print. In the last part both one-line ifs close at the same line end, which
  // leaves "end" to print unconditionally.
  RunScript("x = 2\nif x = 1 then\n print \"one\"\nelsif x = 2 then\n print \"two\"\nelseif x = 2\n print \"again\"\n"
            "else\n print \"other\"\nendif\nif x then print \"inline\" : fi\n"
            "if 0 then\n print \"no\"\nelse\n print \"else\"\nend if\n"
            "if 0 then\n print \"never\"\nendif\nif 1 if 0 print \"inner\"\nprint \"end\"\n");
  EXPECT_EQ(output, "two\ninline\nelse\nend\n");
}

TEST_F(ControlFlowTest, LabelsGotoGosubAndOnJumps)
{
  // The comma in print becomes a tab in the output. The goto is needed to keep the main program
  // from running into the subroutine's body after the gosub has returned.
  RunScript("gosub square\nprint \"back\", r\ngoto finish\nlabel square\n r = 7 * 7\n return\n"
            "label finish\nprint \"done\"\n");
  EXPECT_EQ(output, "back\t49\ndone\n");
  // A number at the start of a line is a label, with or without blanks before it.
  RunScript("  20 print \"twenty\"\ngoto 40\nprint \"skipped\"\n40 print \"forty\"\n");
  EXPECT_EQ(output, "twenty\nforty\n");
  // Below 2 the first target, beyond the list the last one.
  for (const char* n : {"0", "1", "2", "5"}) {
    // The end statement stops the main program before label a. Running on would print a second "A"
    // and reach a return with no gosub pending.
    RunScript(std::string("on ") + n +
              " gosub a, b\nprint \"after\"\nend\nlabel a\nprint \"A\"\nreturn\n"
              "label b\nprint \"B\"\nreturn\n");
    EXPECT_EQ(output, std::string(n[0] <= '1' ? "A" : "B") + "\nafter\n") << n;
  }
}

TEST_F(ControlFlowTest, SubroutinesWithLocalsStaticsAndMissingArguments)
{
  // The static survives between calls and the local starts again at 0: the second call gives 2 *
  // 10 + 1 = 21. A local that kept its value would give 22.
  RunScript("sub count()\n  static calls\n  local fresh\n  calls = calls + 1\n  fresh = fresh + 1\n"
            "  return calls * 10 + fresh\nend sub\nprint count(), count(), count()\n");
  EXPECT_EQ(output, "11\t21\t31\n");

  // Missing arguments arrive as 0 or an empty string, and numparams counts only those the caller
  // passed, so a script can tell the two apart.
  RunScript(
      "sub show$(a$, b, c$)\n  return \"[\" + a$ + \"|\" + str$(b) + \"|\" + c$ + \"|\" + str$(numparams) + \"]\"\n"
      "end sub\nprint show$(\"x\")\nprint show$(\"x\", 2, \"y\")\nprint show$()\n");
  EXPECT_EQ(output, "[x|0||1]\n[x|2|y|3]\n[|0||0]\n");

  // Locals hide globals of the same name; arrays are passed by reference.
  RunScript("x = 5\ndim a(3)\nsub store(v(), n)\n  local x\n  x = n * 2\n  v(1) = x\nend sub\nstore(a(), 4)\n"
            "print x, a(1)\nsub fact(n)\n  if n <= 1 return 1\n  return n * fact(n - 1)\nend sub\nprint fact(10)\n");
  // The local x becomes 4 * 2 = 8 and reaches the caller through a(1), while the global x still
  // prints 5.
  EXPECT_EQ(output, "5\t8\n3628800\n");

  // A subroutine without return gives 0 or an empty string; extra arguments are dropped.
  RunScript("sub nothing(a)\nend sub\nsub text$()\nend sub\nprint nothing(1, 2, 3), \"[\" + text$() + \"]\"\n");
  EXPECT_EQ(output, "0\t[]\n");
}

TEST_F(ControlFlowTest, SubroutineErrors)
{
  // The name decides the return type: without a final "$" the subroutine must return a number.
  std::string messages = RunScript("sub f(a)\nreturn \"x\"\nend sub\nprint f(1)\n");
  EXPECT_THAT(messages, HasSubstr("subroutine returns a string but should return a number"));
  messages = RunScript("sub f$(a$)\nend sub\nprint f$(1)\n");
  // The prologue reports at the subroutine's line, the call trace names the caller's.
  EXPECT_THAT(messages, HasSubstr("line 1: invalid subroutine call: string expected, number supplied\n"
                                  "---Dump: sub f$() called in standard input,3\n"));
  // A parameter already counts as a local of its subroutine, so declaring it again is an error.
  messages = RunScript("sub f(a)\n local a\nend sub\nx = f(1)\n");
  EXPECT_THAT(messages, HasSubstr("local variable 'a' already defined within this subroutine"));
  messages = RunScript("print nosuch(1)\n");
  EXPECT_THAT(messages, HasSubstr("'nosuch()' is neither array nor subroutine"));
  messages = RunScript("goto nowhere\n");
  EXPECT_THAT(messages, HasSubstr("line 1: can't find label 'nowhere'"));
  messages = RunScript("return\n");
  EXPECT_THAT(messages, HasSubstr("RETURN without GOSUB"));
  // An error inside a subroutine names the call.
  messages = RunScript("sub inner()\n  error \"custom\"\nend sub\nprint 1\nx = inner()\n");
  EXPECT_THAT(messages, HasSubstr("line 5: custom\n"));
  EXPECT_THAT(messages, HasSubstr("sub inner() called in standard input,5"));
}

TEST_F(ControlFlowTest, LoopsRunTheirBodiesTheRightNumberOfTimes)
{
  // A for loop whose start is already past its end skips the body but still sets the variable, so
  // print i gives 1. The step 0.25 is exact in binary, so the sum reaches 1 without rounding and
  // the last value is printed.
  RunScript(
      "for i = 1 to 3 : print i; : next\nprint\nfor i = 3 to 1 step -1 : print i; : next i\nprint\n"
      "for i = 1 to 0 : print \"never\" : next\nprint i\nfor x = 0 to 1 step 0.25 : print x; : next\nprint\n"
      "i = 0\nwhile i < 3 : i = i + 1 : print i; : wend\nprint\nrepeat : i = i - 1 : print i; : until i = 0\nprint\n"
      "n = 0\ndo\n n = n + 1\n if n = 4 break\nloop\nprint n\n");
  EXPECT_EQ(output, "1 2 3\n3 2 1\n1\n0 0.25 0.5 0.75 1\n1 2 3\n2 1 0\n4\n");
}

TEST_F(ControlFlowTest, BreakAndContinueFindTheirLoopWhateverIsNested)
{
  // continue skips the rest of its own loop's body; break leaves its own loop.
  RunScript("for i = 1 to 6\n  if mod(i, 2) = 0 then continue endif\n  if i = 5 break\n  print i;\nnext\nprint\n");
  // 2 and 4 are skipped, and 5 leaves the loop before its print, so 6 is never reached.
  EXPECT_EQ(output, "1 3\n");

  RunScript("for i = 1 to 3\n"
            "  j = 0\n"
            "  while 1\n"
            "    j = j + 1\n"
            "    if j = 2 continue\n"
            "    if j > 3 break\n"
            "    repeat\n"
            "      print \"r\";\n"
            "      break\n"
            "    until 0\n"
            "    print j;\n"
            "  wend\n"
            "  if i = 2 continue\n"
            "  print \"|\";\n"
            "next\n"
            "print\n");
  // In each pass j = 2 is skipped and j = 4 ends the while loop, giving r1r3. The break inside
  // repeat must not end the while loop. For i = 2 the outer continue drops the "|".
  EXPECT_EQ(output, "r1r3|r1r3r1r3|\n");

  // A switch inside a loop: break leaves the switch, continue the loop, and
  // the switch values left behind do not pile up on the stack.
  RunScript("for i = 1 to 4\n"
            "  switch i\n"
            "  case 1: print \"one\";\n  break\n"
            "  case 2: continue\n"
            "  case 3\n"
            "    do\n      break\n    loop\n"
            "    print \"three\";\n"
            "  default: print \"d\";\n"
            "  end switch\n"
            "  print i;\n"
            "next\n"
            "print\n");
  // For i = 3 the break ends only the do loop, so "three" prints and control falls into default,
  // giving "threed3".
  EXPECT_EQ(output, "one1threed3d4\n");
  EXPECT_EQ(qxRun.errorCount, 0);

  // A subroutine using continue inside a switch in a loop still returns.
  RunScript("sub f(n)\n  for k = 1 to n\n    switch k\n    case 2: continue\n    default: s = s + k\n"
            "    end switch\n  next\n  return s\nend sub\nprint f(1000)\n");
  // The sum of 1 to 1000 is 500500, less the skipped 2.
  EXPECT_EQ(output, "500498\n");
  EXPECT_EQ(qxRun.errorCount, 0);
}

TEST_F(ControlFlowTest, SwitchFallsThroughUntilBreak)
{
  const char* script = "switch x\n"
                       "case 1: print \"one\";\n"
                       "case 2: print \"two\";\n  break\n"
                       "case 3: print \"three\";\n"
                       "default\n  print \"default\";\n"
                       "end switch\nprint\n";
  // Case 1 has no break and runs on into case 2; case 3 likewise runs on into default.
  const struct {
    const char* x;
    const char* printed;
  } cases[] = {{"1", "onetwo\n"}, {"2", "two\n"}, {"3", "threedefault\n"}, {"9", "default\n"}};
  for (const auto& c : cases) {
    RunScript(std::string("x = ") + c.x + "\n" + script);
    EXPECT_EQ(output, c.printed) << c.x;
  }
  RunScript("switch \"b\" + \"c\"\ncase \"a\": print 1\ncase \"bc\": print 2\nend switch\n");
  EXPECT_EQ(output, "2\n");
  std::string messages = RunScript("switch 1\ncase \"a\": print 1\nend switch\n");
  EXPECT_THAT(messages, HasSubstr("Cannot mix strings and numbers in a single switch statement"));
  // Nested switches with their own breaks.
  RunScript("switch 1\ncase 1\n  switch 2\n  case 2: print \"inner\";\n  break\n  case 3: print \"no\";\n  end switch\n"
            "  print \"outer\";\n  break\ncase 2: print \"no\";\nend switch\nprint\n");
  // The inner break leaves only the inner switch, so "outer" still prints.
  EXPECT_EQ(output, "innerouter\n");
}

TEST_F(ControlFlowTest, JumpsIntoAndOutOfSwitchesAreRefused)
{
  std::string messages = RunScript("switch 1\ncase 1: goto outside\nend switch\nlabel outside\n");
  EXPECT_THAT(messages, HasSubstr("line 2: cannot jump out of switch-statement"));
  messages = RunScript("goto inside\nswitch 1\ncase 1\nlabel inside\nend switch\n");
  EXPECT_THAT(messages, HasSubstr("cannot jump into switch-statement"));
}

TEST_F(ControlFlowTest, DataReadAndRestore)
{
  // A plain restore goes back to the first item, so d reads 1. With a label, reading continues at
  // the data after it, even though that line stands below the read.
  RunScript("data 1, -2.5, \"three\"\nread a, b, c$\nprint a, b, c$\nrestore\nread d\nprint d\n"
            "restore more\nread e$\nprint e$\nlabel more\ndata \"four\"\n");
  EXPECT_EQ(output, "1\t-2.5\tthree\n1\nfour\n");
  std::string messages = RunScript("data 1\nread a, b\n");
  EXPECT_THAT(messages, HasSubstr("run out of data items"));
  messages = RunScript("data \"x\"\nread a\n");
  EXPECT_THAT(messages, HasSubstr("type of READ and DATA don't match"));
  messages = RunScript("restore nowhere\n");
  EXPECT_THAT(messages, HasSubstr("can't find label 'nowhere'"));
}

TEST_F(ControlFlowTest, ExecuteCallsSubroutinesByName)
{
  // The subroutine's name is an ordinary string argument; execute returns a number and execute$ a
  // string.
  RunScript("sub twice(x)\n return 2 * x\nend sub\nsub hello$(n$)\n return \"hi \" + n$\nend sub\n"
            "print execute(\"twice\", 21), execute$(\"hello$\", \"you\")\n");
  EXPECT_EQ(output, "42\thi you\n");
  std::string messages = RunScript("print execute(\"missing\", 1)\n");
  // The message gives the name with its "main." prefix, although the script passed it without one.
  EXPECT_THAT(messages, HasSubstr("subroutine 'main.missing' not defined"));
}

} // namespace
