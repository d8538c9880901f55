/*
 * Runs whole scripts through the shared fixture and checks which error text they write to the
 * standard error stream, together with the parse result, the exit code, the recorded error level
 * and the printed output. Tables of script and message pairs cover the failures that stop the
 * parse and those that stop the run. Single scripts cover a warning that lets the run go on, the
 * state left after a run-time error, and the line numbers given for templates.
 */
#include "ScriptFixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ScriptErrorTest = ScriptTest;

struct CompileErrorCase {
  const char* script;
  const char* message; // with its line
};

TEST_F(ScriptErrorTest, CompileTimeChecksStopTheParse)
{
  const CompileErrorCase cases[] = {
      {"print 1\nbreak\n", "line 2: break outside loop"},
      {"print 1\nswitch 1\ncase 1: continue\nend switch\n", "line 3: continue outside loop"},
      {"local x\n", "line 1: no use for 'local' outside functions"},
      {"static x\n", "line 1: no use for 'static' outside functions"},
      {"print 1\nreturn 5\n", "line 2: can not return value"},
      {"sub a()\nsub b()\nend sub\nend sub\n", "line 2: nested functions not allowed"},
      {"for i = 1 to 2\nnext j\n", "line 2: 'for' and 'next' do not match"},
      {"if 1 then\nprint 1\n", "1 endif(s) are missing (last at line 1)"},
      {"x = 1\nfor i = 1 to 2\nfor j = 1 to 2\nnext\n", "1 next(s) are missing (last at line 3)"},
      {"while 1\n", "1 wend(s) are missing (last at line 1)"},
      {"repeat\n", "1 until(s) are missing (last at line 1)"},
      {"do\n", "1 loop(s) are missing (last at line 1)"},
      {"sub f()\n", "1 end-sub(s) are missing (last at line 1)"},
      {"label a\nlabel a\n", "line 2: duplicate label 'a'"},
      {"sub f()\nend sub\nsub f()\nend sub\n", "line 3: duplicate subroutine 'f'"},
      {"print 1\nprint 1 +\n", "line 2: parse error at end of line"},
      {"print 1\nprint +\n", "line 2: parse error at \"+\""},
  };
  for (const CompileErrorCase& c : cases) {
    std::string messages = RunScript(c.script);
    SCOPED_TRACE(c.script);
    // The added newline makes the expected text the end of its message, so extra words behind it
    // fail the case.
    EXPECT_THAT(messages, HasSubstr(std::string(c.message) + "\n"));
    EXPECT_NE(parseResult, 0);
    EXPECT_EQ(output, ""); // nothing runs after a failed parse
    EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Error);
  }
}

TEST_F(ScriptErrorTest, SubroutineInsideABlockOnlyWarns)
{
  // The warning leaves the subroutine usable: the call after the block runs, and a subroutine that
  // returns nothing yields 0.
  std::string messages = RunScript("if 1 then\nsub f()\nend sub\nendif\nprint f()\n");
  EXPECT_THAT(messages, HasSubstr("line 2: do not define a function in a loop or an if-statement\n"));
  EXPECT_THAT(messages, HasSubstr("if statement starting at line 1 has seen no 'endif' yet"));
  EXPECT_EQ(parseResult, 0);
  EXPECT_EQ(output, "0\n");
}

TEST_F(ScriptErrorTest, RunTimeErrorsReportTheirLineAndEndTheRun)
{
  const CompileErrorCase cases[] = {
      {"dim a(10)\nprint 1\nx = a(11)\n", "line 3: index 1 (=11) out of range"},
      {"print 1\nerror \"my own\"\n", "line 2: my own"},
      {"print 1\nx$ = 3 + \"a\"\n", "parse error"},
      {"a = 1\nprint 1\nfor i = 1 to 2\n  x$ = mid$(\"a\", 1) + chr$(-1)\nnext\n",
       "line 4: can\xb4t convert -1 to character"},
  };
  for (const CompileErrorCase& c : cases) {
    std::string messages = RunScript(c.script);
    SCOPED_TRACE(c.script);
    // The parse result and the output are left unchecked because the table is mixed: adding a
    // string to a number already fails as a parse error, while the other scripts print first and
    // fail later.
    EXPECT_THAT(messages, HasSubstr(c.message));
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Error);
  }
  // The run loop stops before the next command, whose line the host keeps.
  std::string messages = RunScript("print 1\nx = (-1)^0.5\nprint 2\n");
  EXPECT_THAT(messages, HasSubstr("---Error in standard input, line 2: result is not a real number\n"
                                  "---Error: Program stopped due to an error\n"));
  EXPECT_EQ(qxRun.errorLine, 2);
  EXPECT_EQ(output, "1\n");
}

TEST_F(ScriptErrorTest, TemplateLineNumbersCountCompileStatements)
{
  std::string messages = RunTemplate("<p>\n<?qxb\nx = 1\nbreak\nqxb?>\n</p>");
  EXPECT_THAT(messages, HasSubstr("line 3: break outside loop"));
}

} // namespace
