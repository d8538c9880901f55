/*
 * Checks the resource script compiler from two sides. The first test calls rc::CompileScript in
 * process on a table of faulty scripts and compares the whole error text, file and line included.
 * The second starts the compiler as a separate program and looks at its exit status, its standard
 * error and the files it leaves. Both tests build their scripts in a TempFolder, so that relative
 * names in a script and the count of leftover files depend on nothing outside it.
 */
#include "tools/ResourceScript.h"

#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace {

using test_support::TempFolder;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text)
{
  return Bytes(text.begin(), text.end());
}

// A file that cannot be opened gives an empty vector and no error, so a caller has to check the
// size before it indexes into the bytes.
Bytes DataFile(const std::string& name)
{
  std::ifstream in(std::string(QUILLIX_TEST_DATA) + "/resources/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The message CompileScript gives for the script, or "" when it compiles.
std::string CompileError(const std::string& path)
{
  // Only ScriptError becomes text. Another exception type passes through to gtest, which fails the
  // test.
  try {
    rc::CompileScript(path);
  } catch (const rc::ScriptError& error) {
    return error.what();
  }
  return "";
}

TEST(ResourceCompiler, EachFaultNamesItsFileAndLine)
{
  Bytes hotSpotOutside = DataFile("Pointer.cur");
  // Stops the test when the cursor file is missing or too short, before the write to byte 10.
  ASSERT_GT(hotSpotOutside.size(), 10u);
  // The file header takes six bytes and the hot spot x lies four bytes into the first entry, hence
  // byte 10. Columns run from 0 to 15, so 16 is the smallest value outside the picture.
  hotSpotOutside[10] = 16; // the first picture's hot spot x, on a 16-pixel picture
  // One missing byte at the end is enough to make the pixel data shorter than the headers promise.
  Bytes cutBitmap = DataFile("Palette.bmp");
  cutBitmap.pop_back();

  struct Case {
    const char* script;
    const char* file; // where the fault is reported
    int line;
    // A '%' stands for the temporary folder's path, which is known only once the case runs.
    std::string message;
  } cases[] = {
      {"1 DIALOGEX 0 0, 10, 10\nBEGIN\nEND\n", "bad.rc", 1, "expected ',' after the dialog's x, found '0'"},
      {"STRINGTABLE\nBEGIN\n  IDS_NOPE \"x\"\nEND\n", "bad.rc", 3, "unknown name 'IDS_NOPE'"},
      {"\n5 RCDATA \"x\"\n", "bad.rc", 2, "unknown resource type 'RCDATA'"},
      {"STRINGTABLE { 7 \"a\"\n 8 \"b\"\n 7 \"c\" }\n", "bad.rc", 3, "string 7 is defined twice"},
      {"9 DIALOGEX 0,0,1,1 {}\n9 DIALOGEX 0,0,1,1 {}\n", "bad.rc", 2, "dialog 9 is defined twice"},
      {"STRINGTABLE { 7 \"a\\qb\" }\n", "bad.rc", 1, "unknown escape '\\q' in string"},
      {"STRINGTABLE { 7 \"open\n }\n", "bad.rc", 1, "string is not closed"},
      {"STRINGTABLE { 7 \"\xC3\x28\" }\n", "bad.rc", 1, "string is not valid UTF-8"},
      {"// fine\n/* never\nclosed\n", "bad.rc", 2, "comment is not closed"},
      {"#if 1\n", "bad.rc", 1, "unknown directive '#if'"},
      {"#define A 1\n#define A 2\n", "bad.rc", 2, "'A' is already defined as 1"},
      {"#define B C\n", "bad.rc", 1, "#define B: unknown name 'C'"},
      {"#include \"bad.rc\"\n", "bad.rc", 1, "#include nests more than 16 levels deep"},
      {"#include \"ids.h\"\n", "ids.h", 2, "unexpected character '@'"},
      {"5 PNGImage \"missing.png\"\n", "bad.rc", 1, "cannot open '%/missing.png': No such file or directory"},
      {"5 HTML \"sub\"\n", "bad.rc", 1, "cannot read '%/sub': Is a directory"},
      {"5 ICON \"junk.bin\"\n", "bad.rc", 1, "'junk.bin': not an icon file (.ico)"},
      {"5 CURSOR \"hot.cur\"\n", "bad.rc", 1, "'hot.cur': cursor picture 1 has its hot spot outside the picture"},
      {"5 BITMAP \"cut.bmp\"\n", "bad.rc", 1, "'cut.bmp': BMP file ends inside its pixel data"},
      {"5 PNGImage \"junk.bin\"\n", "bad.rc", 1, "'junk.bin': the file is not a PNG stream"},
      {"70000 HTML \"sub\"\n", "bad.rc", 1, "resource id 70000 is outside 1 to 65535"},
      {"1 DIALOGEX 0,0,1,40000\nBEGIN\nEND\n", "bad.rc", 1, "dialog unit 40000 is outside -32768 to 32767"},
      {"1 DIALOGEX 0,0,1,1\nBEGIN\n  LBUTTON \"x\",1,0,0,1,1\nEND\n", "bad.rc", 3, "unknown control 'LBUTTON'"},
      {"1 DIALOGEX 0,0,1,1\nBEGIN\n  PUSHBUTTON \"x\",1,0,0,1,1,NOT WS_NOPE\nEND\n", "bad.rc", 3,
       "unknown name 'WS_NOPE'"},
      {"1 MENU\nBEGIN\n  MENUITEM \"x\", 2\n", "bad.rc", 3, "block is not closed with END"},
      {"1 ACCELERATORS\nBEGIN\n  \"a\", 2, CONTROL\nEND\n", "bad.rc", 3, "CONTROL and SHIFT need VIRTKEY"},
      {"1 ACCELERATORS\nBEGIN\n  \"ab\", 2\nEND\n", "bad.rc", 3, "accelerator key must be one ASCII character"},
      {"1 ACCELERATORS\nBEGIN\n  \"a\", 2, NOINVERT\nEND\n", "bad.rc", 3, "unknown accelerator flag 'NOINVERT'"},
      {"7 \"x\"\n", "bad.rc", 1, "expected a resource type after the id, found a string"},
      {"1 DIALOGEX 0,0,1,1 FONT 8, \"\"\nBEGIN\nEND\n", "bad.rc", 1, "font face name must have 1 to 31 bytes"},
      {"12ab MENU {}\n", "bad.rc", 1, "malformed number '12a'"},
      {"\xEF\xBB\xBF// a byte order mark is fine\n1 MENU {}\n\x01", "bad.rc", 3, "unexpected byte 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TempFolder folder("rc-error");
    // A directory can be named like a file but not read, which brings out the read error rather
    // than the open error.
    std::filesystem::create_directory(folder.File("sub"));
    // The bad character is on the second line of the included file, so the error must name ids.h
    // and its own line, not the script that includes it.
    folder.Put("ids.h", Text("#define GOOD 1\n@\n"));
    folder.Put("junk.bin", Text("XXXXXXXXXXXXXXXX"));
    folder.Put("hot.cur", hotSpotOutside);
    folder.Put("cut.bmp", cutBitmap);
    const std::string script = folder.Put("bad.rc", Text(c.script));
    std::string message = c.message;
    // Only the first '%' is replaced, so a message can hold one path. Messages without the mark
    // are compared as they stand.
    if (const std::size_t at = message.find('%'); at != std::string::npos)
      message.replace(at, 1, folder.Path().string());
    // A script that compiles by mistake gives "" here and fails the comparison too.
    EXPECT_EQ(CompileError(script), folder.File(c.file) + ":" + std::to_string(c.line) + ": " + message);
  }
}

// Runs the compiler as the build does; returns its exit status and puts what
// it wrote to standard error into `errors`.
int RunCompiler(const TempFolder& folder, const std::string& script, const std::string& output, std::string* errors)
{
  const std::string errorFile = folder.File("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Redirects descriptor 2 in the child only; the test's own standard error is untouched.
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = QUILLIX_RC_PROGRAM;
  std::string name = "--name";
  std::string accessor = "Compiled";
  std::string scriptArgument = script;
  std::string outputArgument = output;
  // posix_spawn wants pointers to writable characters and a null at the end, hence the local
  // string copies, which outlive the call.
  char* argv[] = {program.data(), scriptArgument.data(), outputArgument.data(), name.data(), accessor.data(), nullptr};
  pid_t child = 0;
  // The result is an error number, with 0 for success. In the failure case `errors` keeps its old
  // content.
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  // The error file is read only after the child has ended, when its text is complete.
  waitpid(child, &status, 0);
  std::ifstream in(errorFile);
  errors->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Removed so that the callers' counts of files in the folder cover only scripts and compiler
  // output.
  std::filesystem::remove(errorFile);
  // A child ended by a signal has no exit status; -1 cannot be mistaken for one, as those run from
  // 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ResourceCompiler, FailedRunLeavesNoOutputAndGoodRunReplacesIt)
{
  TempFolder folder("rc-run");
  const std::string output = folder.File("Tables.cpp");
  const std::string bad = folder.Put("bad.rc", Text("STRINGTABLE\nBEGIN\n  1 \"one\"\n  1 \"again\"\nEND\n"));
  std::string errors;
  EXPECT_EQ(RunCompiler(folder, bad, output, &errors), 1);
  EXPECT_EQ(errors, bad + ":4: string 1 is defined twice\n");
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(folder.Count(), 1u) << "no temporary file stays behind";

  const std::string good = folder.Put("good.rc", Text("STRINGTABLE\nBEGIN\n  1 \"one\"\nEND\n"));
  EXPECT_EQ(RunCompiler(folder, good, output, &errors), 0) << errors;
  std::ifstream in(output);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(source.find("const ResourceModule& Compiled()"), std::string::npos);
  EXPECT_NE(source.find("{1, \"one\"}"), std::string::npos);

  // A later failure keeps the tables of the last good run.
  EXPECT_EQ(RunCompiler(folder, bad, output, &errors), 1);
  std::ifstream again(output);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), source);
  // The two scripts and the kept output file.
  EXPECT_EQ(folder.Count(), 3u);
}

} // namespace
