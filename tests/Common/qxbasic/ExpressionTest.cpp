/*
 * Runs short scripts through the fixture's RunScript and compares what they print, and the
 * messages they cause, with fixed text. Operators and functions are covered by tables whose rows
 * are placed in a print statement, so a row checks a value together with its printed form.
 * RunScript returns the messages and leaves parseResult, output, exitCode and qxRun behind; output
 * holds the latest run only, so it has to be checked before the next call.
 */
#include "ScriptFixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ExpressionTest = ScriptTest;

struct ExpressionCase {
  const char* expression;
  const char* printed;
};

TEST_F(ExpressionTest, PrecedenceAndLeftAssociativity)
{
  // The comparison operators do not share one level. From loosest to tightest the rows give <>,
  // >=, <=, <, >, =, so 2 <= 1 < 2 is 2 <= 1, which is 0, while grouping from the left would give
  // 0 < 2, which is 1.
  const ExpressionCase cases[] = {
      {"2^3^2", "64"}, // (2^3)^2: every binary operator groups to the left
      {"2**3**2", "64"},
      {"-2^2", "4"}, // prefix minus binds tightest
      {"-2*-3", "6"},
      {"1 < 2 = 2", "0"},    // = binds tighter than <: 1 < (2 = 2)
      {"2 > 1 = 0", "1"},    // 2 > (1 = 0); grouped from the left it would be 0
      {"0 < 2 > 1", "1"},    // 0 < (2 > 1)
      {"2 <= 1 < 2", "0"},   // 2 <= (1 < 2)
      {"0 >= 0 <= -1", "1"}, // 0 >= (0 <= -1)
      {"1 <> 2 >= 3", "1"},  // 1 <> (2 >= 3)
      {"not 1 = 2", "1"},    // not (1 = 2)
      {"not 0 and 0", "0"},  // (not 0) and 0
      {"1 or 0 and 0", "1"}, // 1 or (0 and 0)
      {"0 and 1 or 1", "1"}, // (0 and 1) or 1
      {"10 - 4 - 3", "3"},
      {"64 / 4 / 2", "8"},
      {"2 + 3 * 4", "14"},
      {"(2 + 3) * 4", "20"},
      {"7 - 2 + 1", "6"},
      {"\"a\" + \"b\" = \"ab\"", "1"},
      {"\"abc\" < \"abd\"", "1"},
      {"\"b\" >= \"a\" and \"a\" <> \"b\"", "1"},
      {"2 * 3 ^ 2", "18"},
      {"-3 + 5", "2"},
  };
  for (const ExpressionCase& c : cases) {
    std::string messages = RunScript(std::string("print ") + c.expression + "\n");
    // The trace carries the run's own messages, so a failing row also shows what the interpreter
    // complained about.
    SCOPED_TRACE(std::string(c.expression) + " " + messages);
    EXPECT_EQ(parseResult, 0);
    EXPECT_EQ(output, std::string(c.printed) + "\n");
  }
}

TEST_F(ExpressionTest, AndOrSkipTheRightOperandWhenTheLeftDecides)
{
  // hit() counts its calls in the global calls. The left operands of a and b already decide, so
  // only c and d call it and the count ends at 2.
  RunScript("sub hit()\n  calls = calls + 1\n  return 1\nend sub\n"
            "a = 0 and hit()\nb = 1 or hit()\nc = 1 and hit()\nd = 0 or hit()\n"
            "print a, b, c, d, calls\n");
  EXPECT_EQ(output, "0\t1\t1\t1\t2\n");
  // The infix forms are logical and yield 0 or 1, so 2 and 3 is 1. The function forms work on
  // bits: 12 is 1100 and 10 is 1010, which gives 1000 = 8 for and, 0110 = 6 for eor.
  RunScript("print 2 and 3, 0 or 0, and(12, 10), or(12, 3), eor(12, 10)\n");
  EXPECT_EQ(output, "1\t0\t8\t15\t6\n");
}

TEST_F(ExpressionTest, ArithmeticEdges)
{
  // Dividing by zero yields the largest double. mod takes the sign of its first argument, and int
  // cuts towards zero, so -2.5 becomes -2 and not -3.
  std::string messages = RunScript("print 7 / 0\nprint mod(7, -2), mod(-7, 2), int(-2.5), frac(-2.25), sig(-3)\n");
  EXPECT_EQ(output, "1.79769e+308\n1\t-1\t-2\t-0.25\t-1\n");
  EXPECT_EQ(qxRun.errorCount, 0); // division by zero is a note: the run goes on
  // A negative base needs a whole exponent: this is refused although -8 has the real cube root -2,
  // while (-2)^3 below works.
  messages = RunScript("print 1\nx = (-8)^(1/3)\nprint 2\n");
  EXPECT_THAT(messages, HasSubstr("line 2: result is not a real number\n"));
  EXPECT_EQ(output, "1\n");
  EXPECT_EQ(exitCode, 1);
  RunScript("print 0^0.5, (-2)^3, sqrt(16), sqr(3), abs(-1.5), min(3, 4), max(3, 4), atan(1, 1) * 4 = pi\n");
  EXPECT_EQ(output, "0\t-8\t4\t9\t1.5\t3\t4\t1\n");
}

// val skips leading blanks, stops at the first character that cannot belong to the number, and
// gives 0 when there is no number at all.
TEST_F(ExpressionTest, NumbersAreReadAndWrittenInTheCLocale)
{
  // The process locale may use a decimal comma; scripts never see it.
  RunScript("print 2.5, .5, 1e3, 1.5E-1, val(\" 3.25xyz\"), str$(0.125), val(\"abc\")\n");
  EXPECT_EQ(output, "2.5\t0.5\t1000\t0.15\t3.25\t0.125\t0\n");
  RunScript("print 1.2.3\n"); // two numbers in a row of digits: a syntax error
  EXPECT_EQ(parseResult, 1);
}

struct TextCase {
  const char* expression;
  const char* result;
};

TEST_F(ExpressionTest, StringFunctions)
{
  // Positions count from 1, and a range is clipped, not moved: mid$("abc", 0, 3) covers positions
  // 0 to 2 and so gives "ab". In a separator pair the thousands mark comes first and the decimal
  // mark second. hex$ and bin$ drop the fraction but keep the sign, hence "-0" for -0.5. The long
  // glob row needs a matcher that does not try every way of sharing the letters among the stars,
  // or it would run very long.
  const TextCase cases[] = {
      {"left$(\"abc\", 0)", ""},
      {"left$(\"abc\", 2)", "ab"},
      {"right$(\"abc\", 5)", "abc"},
      {"right$(\"abc\", 1)", "c"},
      {"mid$(\"abc\", 4)", ""},
      {"mid$(\"abc\", 2)", "bc"},
      {"mid$(\"abc\", 0, 3)", "ab"},
      {"mid$(\"abcdef\", 2, 3)", "bcd"},
      {"mid$(\"abc\", -5, 100000000000)", "abc"},
      {"str$(instr(\"abc\", \"\"))", "0"},
      {"str$(instr(\"abc\", \"\", 2))", "2"},
      {"str$(instr(\"abcabc\", \"bc\", 3))", "5"},
      {"str$(instr(\"abc\", \"c\", 4))", "0"},
      {"str$(rinstr(\"abcabc\", \"bc\", 4))", "2"},
      {"str$(rinstr(\"abcabc\", \"bc\"))", "5"},
      {"str$(rinstr(\"abcabc\", \"x\"))", "0"},
      {"upper$(\"aBc1\") + lower$(\"AbC\")", "ABC1abc"},
      {"\"[\" + ltrim$(\" \\t a \") + \"][\" + rtrim$(\" a \\n\") + \"][\" + trim$(\"  a b  \") + \"]\"",
       "[a ][ a][a b]"},
      {"chr$(65) + str$(asc(\"A\")) + str$(asc(\"\")) + str$(len(\"abc\"))", "A6503"},
      {"hex$(255) + \" \" + bin$(5) + \" \" + hex$(-26.9) + \" \" + hex$(0)", "ff 101 -1a 0"},
      {"hex$(-0.5) + \" \" + bin$(-0.99) + \" \" + hex$(0.5) + \" \" + bin$(-1)", "-0 -0 0 -1"},
      {"str$(3.14159, \"%8.3f\", \".,\")", "   3,142"},
      {"str$(dec(\"ff\")) + \" \" + str$(dec(\"101\", 2))", "255 5"},
      {"str$(12.5)", "12.5"},
      {"str$(1234.5, \"#,###.##\")", "1,234.50"},
      {"str$(1234.5, \"#,###.##\", \".,\")", "1.234,50"},
      {"str$(-0.001, \"##.##\")", " 0.00"},
      {"str$(12345, \"###\")", "###"},
      {"str$(-12.5, \"####.#\")", " -12.5"},
      {"str$(3.14159, \"%08.3f\")", "0003.142"},
      {"str$(glob(\"hello.jpg\", \"*.jpg\")) + str$(glob(\"a\", \"?\")) + str$(glob(\"ab\", \"a\"))", "110"},
      {"str$(glob(\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab\", \"*a*a*a*a*a*a*a*a*a*a*a*c\"))", "0"},
      {"peek$(\"os\") + peek$(\"infolevel\") + peek$(\"textalign\") + peek$(\"windoworigin\")", "windowswarninglblt"},
      {"str$(peek(\"version\")) + str$(peek(\"winwidth\")) + str$(peek(\"fontheight\"))", "1.8310010"},
  };
  for (const TextCase& c : cases) {
    std::string messages = RunScript(std::string("print ") + c.expression + "\n");
    SCOPED_TRACE(std::string(c.expression) + " " + messages);
    EXPECT_EQ(parseResult, 0);
    // Counted separately because a row could print the right text and still report an error.
    EXPECT_EQ(qxRun.errorCount, 0);
    EXPECT_EQ(output, std::string(c.result) + "\n");
  }
}

TEST_F(ExpressionTest, FunctionErrorsStopTheRun)
{
  struct ErrorCase {
    const char* statement;
    const char* message;
  };
  // In the first message \xb4 is a single byte; the escape ends there because t is not a hex
  // digit. The two dec rows fail for different reasons: 2 is no binary digit, whereas base 8
  // itself is refused.
  const ErrorCase cases[] = {
      {"print chr$(256)", "can\xb4t convert 256 to character"},
      {"print str$(1, \"%f\")", "'%f' is not a valid format"},
      {"print str$(1, \"%5000.1f\")", "'%5000.1f' is not a valid format"},
      {"print str$(1, \"#.#.#\")", "'#.#.#' is not a valid format"},
      {"print dec(\"12\", 2)", "Not a base-2 number: '12'"},
      {"print dec(\"12\", 8)", "Cannot convert base-8 numbers"},
      {"print peek(\"nothing\")", "invalid peek"},
      {"print peek(\"#1\")", "don't use quotes when peeking into a file"},
      {"poke \"nothing\", 1", "invalid poke"},
      {"poke \"font\", 1", "invalid poke"},
      {"poke \"#1\", 1", "don't use quotes when poking into file"},
      {"poke \"winwidth\", 0", "winwidth less than 1 pixel"},
      {"poke \"textalign\", \"xx\"", "invalid text-alignement"},
      {"poke \"windoworigin\", \"lbx\"", "invalid window origin"},
      {"poke \"infolevel\", \"x\"", "invalid infolevel"},
      {"print peek$(\"x\", \"y\")", "invalid peek"},
  };
  for (const ErrorCase& c : cases) {
    std::string messages = RunScript(std::string("print 1\n") + c.statement + "\nprint 2\n");
    SCOPED_TRACE(c.statement);
    EXPECT_THAT(messages, HasSubstr(std::string("line 2: ") + c.message + "\n"));
    EXPECT_EQ(output, "1\n");
    EXPECT_EQ(exitCode, 1);
  }
}

TEST_F(ExpressionTest, PokeAndPeekSettings)
{
  // "CT" is read back as "ct": the case of the given text is not kept.
  RunScript("poke \"textalign\", \"CT\"\npoke \"windoworigin\", \"rb\"\npoke \"winheight\", 300\n"
            "poke \"font\", \"roman20\"\npoke \"fontheight\", 20\npoke \"read_controls\", 1\n"
            "print peek$(\"textalign\"), peek$(\"windoworigin\"), peek(\"winheight\"), peek$(\"font\"), "
            "peek(\"fontheight\"), peek(\"read_controls\"), peek$(\"library\")\n");
  EXPECT_EQ(output, "ct\trb\t300\troman20\t20\t1\tmain\n");
  setenv("QXBASIC_TEST_VALUE", "from env", 1);
  RunScript("print peek$(\"ENV\", \"QXBASIC_TEST_VALUE\") + \"|\" + peek$(\"env\", \"QXBASIC_UNSET_VALUE\")\n");
  EXPECT_EQ(output, "from env|\n");
}

TEST_F(ExpressionTest, TokenAndSplit)
{
  // split keeps empty fields, so "a,,b" has three, while token treats a run of blanks as one
  // separator and ignores blanks at the ends. Both resize the array to the number of pieces: w$()
  // goes from 1 to 3 and then to 2.
  RunScript("dim w$(1)\nn = split(\"a,,b\", w$(), \",\")\nprint n, arraysize(w$(), 1), \"[\" + w$(2) + \"]\", w$(3)\n"
            "n = token(\" a  b \", w$())\nprint n, w$(1), w$(2), arraysize(w$(), 1)\n"
            "n = split(\"\", w$())\nprint n\n");
  EXPECT_EQ(output, "3\t3\t[]\tb\n2\ta\tb\t2\n0\n");

  // token$ and split$ cut the piece they return, with its separator, off the variable. The second
  // split$ therefore finds ",y", returns an empty piece and leaves "y".
  RunScript("a$ = \"  one two  three\"\nb$ = token$(a$)\nprint b$ + \"|\" + a$\n"
            "c$ = \"x,,y\"\nd$ = split$(c$, \",\")\ne$ = split$(c$, \",\")\nprint d$ + \"|\" + e$ + \"|\" + c$\n");
  EXPECT_EQ(output, "one|two  three\nx||y\n");

  // The array must already exist and have one dimension; it is resized but not created.
  std::string messages = RunScript("n = token(\"a b\", nothing$())\n");
  EXPECT_THAT(messages, HasSubstr("array 'nothing$()' is not defined"));
  messages = RunScript("dim m$(2, 2)\nn = token(\"a b\", m$())\n");
  EXPECT_THAT(messages, HasSubstr("only one dimensional arrays allowed"));
}

TEST_F(ExpressionTest, InPlaceStringAssignments)
{
  // These assignments overwrite characters and never change the length. The shortest of range, new
  // text and remaining string decides: "XYZW" into three places writes XYZ, and "!" into the last
  // two places replaces just the first of them. Start -3 with length 5 reaches up to position 1,
  // so only "p" is written.
  RunScript("a$ = \"abcdef\"\nmid$(a$, 2, 3) = \"XYZW\"\nprint a$\n"
            "left$(a$, 2) = \"12345\"\nprint a$\nright$(a$, 2) = \"!\"\nprint a$\n"
            "mid$(a$, 5) = \"0123456789\"\nprint a$\nmid$(a$, -3, 5) = \"pq\"\nprint a$\n"
            "dim t$(2)\nt$(1) = \"hello\"\nleft$(t$(1), 1) = \"J\"\nprint t$(1)\n"
            "e$ = \"\"\nleft$(e$, 3) = \"abc\"\nprint \"[\" + e$ + \"]\"\n");
  EXPECT_EQ(output, "aXYZef\n12YZef\n12YZ!f\n12YZ01\np2YZ01\nJello\n[]\n");
}

} // namespace
