#include "ScriptFixture.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using ::testing::HasSubstr;
using ScannerTest = ScriptTest;

TEST_F(ScannerTest, KeywordsInAnyCaseAndWholeWordsOnly)
{
  RunScript("PRINT \"a\";\nPrint \"b\";\npRiNt \"c\"\nprintx = 3\nprint printx\n? \"q\"\n");
  EXPECT_EQ(output, "abc\n3\nq\n");
  // < between names, and = followed by < are two tokens.
  RunScript("a=1\nb=2\nprint a<b\nprint a=<b\n");
  EXPECT_EQ(parseResult, 1); // "=<" is tEQU tLTN: no expression starts with "<"
  RunScript("a=1\nb=2\nprint a<b, a<>b, a<=b\n");
  EXPECT_EQ(output, "1\t1\t1\n");
  // "end sub" and "end if" need their blank; "endsub" is a name.
  std::string messages = RunScript("endsub = 4\nprint endsub\n");
  EXPECT_EQ(output, "4\n");
  // numparam and numparams both name the argument count.
  RunScript("sub f(a, b)\n return numparam * 10 + numparams\nend sub\nprint f(1)\n");
  EXPECT_EQ(output, "11\n");
}

TEST_F(ScannerTest, CommentsLabelsAndSeparators)
{
  RunScript("# a comment line\n' another\nprint 1 // trailing comment\nrem comment\nprint 2 : print 3\nrem\n");
  EXPECT_EQ(output, "1\n2\n3\n");
  EXPECT_EQ(parseResult, 0);
  // An apostrophe comment after a statement is a syntax error.
  std::string messages = RunScript("print 1 ' not a comment\n");
  EXPECT_THAT(messages, HasSubstr("line 1: parse error at \"'\""));
  // A line beginning with blanks, digits and a blank defines that label.
  RunScript("goto 20\nprint \"no\"\n  20 print \"yes\"\n");
  EXPECT_EQ(output, "yes\n");
  // An empty line ends the program; the template conversion removes them from code.
  RunScript("print 1\n\nprint 2\n");
  EXPECT_EQ(output, "1\n");
  RunTemplate("<?qxb\nprint 1\n\n\nprint 2\nqxb?>");
  EXPECT_EQ(output, "1\n2\n");
}

TEST_F(ScannerTest, StringLiterals)
{
  RunScript("print \"say \\\"hi\\\"\\tand \\\\ \\x41\"\n");
  EXPECT_EQ(output, "say \"hi\"\tand \\ A\n");
  std::string messages = RunScript("print 1\na$ = \"open\nprint a$\n");
  EXPECT_THAT(messages, HasSubstr("line 2: String not terminated\n"));
  EXPECT_EQ(parseResult, 1);
  EXPECT_EQ(output, "");
}

TEST_F(ScannerTest, DocumentationLines)
{
  RunScript("doc first line\ndocu\ndocumentation  third\nprint 1\n");
  EXPECT_EQ(qxRun.docuCount, 3);
  ASSERT_NE(qxRun.firstDocu, nullptr);
  EXPECT_STREQ(static_cast<const char*>(qxRun.firstDocu->pointer), "first line");
  EXPECT_STREQ(static_cast<const char*>(qxRun.firstDocu->nextDocu->pointer), "");
  EXPECT_STREQ(static_cast<const char*>(qxRun.lastDocu->pointer), " third");
}

TEST_F(ScannerTest, SyntaxErrorsNameTheTokenOrTheLineEnd)
{
  std::string messages = RunScript("print 1\nprint (1\n");
  EXPECT_THAT(messages, HasSubstr("parse error at end of line\n"));
  EXPECT_EQ(parseResult, 1);
  messages = RunScript("x = 1 +* 2\n");
  EXPECT_THAT(messages, HasSubstr("line 1: parse error at \"*\"\n"));
  messages = RunScript("x = \x01\n");
  EXPECT_THAT(messages, HasSubstr("parse error at \"0x01\"\n"));
  // Deep nesting fills the parser's stack.
  messages = RunScript("x = " + std::string(12000, '(') + "1\n");
  EXPECT_THAT(messages, HasSubstr("parser stack overflow\n"));
  EXPECT_EQ(parseResult, 2);
  // A token longer than the scanner's buffer ends the run without exiting the process.
  std::string longText = "x$ = \"" + std::string(20000, 'a') + "\"\n";
  messages = RunScript(longText);
  EXPECT_EQ(parseResult, -1);
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Fatal);
  EXPECT_STREQ(qxRun.lastMessage, "input buffer overflow, can't enlarge buffer because scanner uses REJECT");
  EXPECT_EQ(exitCode, 1);
  // The next run starts cleanly.
  RunScript("print \"again\"\n");
  EXPECT_EQ(output, "again\n");
}

TEST_F(ScannerTest, ImportChecksTheLibraryAndCountsWhatFollowsAsIt)
{
  std::string folder = Folder();
  std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(folder);
  std::ofstream(folder + "/mylib.qxb") << "ignored\n";
  std::string messages = RunScript("print peek$(\"library\")\nimport mylib\nprint peek$(\"library\")\n"
                                   "export sub twice(x)\n return 2 * x\nend sub\n");
  EXPECT_EQ(output, "main\nmylib\n");
  EXPECT_EQ(parseResult, 0);
  messages = RunScript("import nolib\nprint 1\n");
  EXPECT_THAT(messages, HasSubstr("couldn't open library 'nolib.qxb'"));
  messages = RunScript("import my.lib\n");
  EXPECT_THAT(messages, HasSubstr("library name 'my.lib' contains '.'"));
  messages = RunScript("import main\n");
  EXPECT_THAT(messages, HasSubstr("invalid library name 'main'"));
  messages = RunScript("import __END_OF_IMPORT\nimport nolib\nprint 2\n");
  EXPECT_EQ(output, "2\n");
  messages = RunScript("if 1 then\nimport mylib\nendif\n");
  EXPECT_THAT(messages, HasSubstr("do not import a library in a loop or an if-statement"));
  EXPECT_THAT(messages, HasSubstr("if statement starting at line 1 has seen no 'endif' yet"));
  qxSandbox.noFiles = true;
  messages = RunScript("import mylib\n");
  EXPECT_THAT(messages, HasSubstr("couldn't open library 'mylib.qxb'"));
  std::filesystem::current_path(previous);
}

} // namespace
