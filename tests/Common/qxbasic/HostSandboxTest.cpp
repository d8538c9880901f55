// What the gallery host asks of the interpreter besides running scripts: the
// screen font named in the settings store, and a write folder that keeps
// every file a script writes inside the gallery.
#include "Common/qxbasic/graphic.h"
#include "Common/qxbasic/io.h"
#include "ScriptFixture.h"
#include "platform/base/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test a settings store of its own in a config folder below the test folder, and takes
// it away again afterwards.
class HostSandboxTest : public ScriptTest {
protected:
  void SetUp() override
  {
    ScriptTest::SetUp();
    fs::create_directories(Folder() + "/config");
    ::setenv("QUILLIX_CONFIG_DIR", (Folder() + "/config").c_str(), 1);
    // The reload has to follow the change of the variable, otherwise the store would still be the
    // one from the earlier folder.
    ReloadSettingsStore();
  }
  void TearDown() override
  {
    ::unsetenv("QUILLIX_CONFIG_DIR");
    ReloadSettingsStore();
    // The line printer's file name is set outside any script, so a name left by a test would still
    // apply in the next one.
    SetDefaultPrinterFile("");
    ScriptTest::TearDown();
  }
  // Returns void because the ASSERT macros require it. A failed one leaves only this helper; the
  // calling test goes on.
  static void SetFontSetting(const std::string& text)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\qxbasic", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes the closing null, so "roman20" is stored with 8 bytes.
    ASSERT_EQ(RegSetValueExA(key, "font", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(HostSandboxTest, ScreenFontFallsBackToTheSettingsStore)
{
  // No window can open here, but the font is settled before that failure, so fontHeight still
  // shows which source was used. Without a setting it is 13.
  std::string messages = RunScript("open window 10, 10\n");
  EXPECT_EQ(qxGraphics.fontHeight, 13);

  SetFontSetting("roman20");
  messages = RunScript("open window 10, 10\n");
  EXPECT_THAT(messages, Not(HasSubstr("Don't know font")));
  EXPECT_THAT(messages, HasSubstr("no graphics window"));
  EXPECT_EQ(qxGraphics.fontHeight, 20);

  // A font the script names wins.
  messages = RunScript("open window 10, 10, \"modern9\"\n");
  EXPECT_EQ(qxGraphics.fontHeight, 9);

  // An unknown family is replaced by swiss, yet the height given with it, 7, is kept.
  SetFontSetting("fancy7");
  messages = RunScript("open window 10, 10\n");
  const std::size_t warning = messages.find("Don't know font 'fancy' using 'swiss' instead");
  ASSERT_NE(warning, std::string::npos) << messages;
  EXPECT_LT(warning, messages.find("no graphics window"));
  EXPECT_EQ(qxGraphics.fontHeight, 7);
}

TEST_F(HostSandboxTest, WritesStayInsideTheWriteFolder)
{
  const std::string out = Folder() + "/out";
  const std::string outside = Folder() + "/outside";
  fs::create_directories(out + "/sub");
  fs::create_directories(outside);
  // A name through this link looks as if it were inside the write folder but leads out of it.
  fs::create_directory_symlink(outside, out + "/link");
  std::ofstream(outside + "/read.txt") << "readable\n";
  qxSandbox.writeFolder = out;

  // Relative names are taken from the write folder, and reading is not confined to it: the second
  // file lies outside.
  std::string messages = RunScript("open \"sub/a.txt\" for writing as #1\nprint #1 \"inside\"\nclose #1\n"
                                   "open \"" +
                                   outside +
                                   "/read.txt\" for reading as #2\nline input #2 l$\n"
                                   "close #2\nprint l$\n");
  EXPECT_EQ(qxRun.errorCount, 0) << messages;
  // With the host's output buffer, printing lands there; the file is made.
  EXPECT_EQ(output, "inside\nreadable\n");
  EXPECT_TRUE(fs::exists(out + "/sub/a.txt"));

  // Steps up, a detour through an existing folder, an absolute path, the link, and backslashes as
  // separators.
  const std::string names[] = {"../escape.txt", "sub/../../escape.txt", outside + "/escape.txt", "link/escape.txt",
                               "..\\escape.txt"};
  // Each name is tried through four ways of opening a file: both forms of open, the graphics
  // printer and the line printer. The last one, used as a function, returns 0 and leaves its
  // reason in peek$("error") instead of stopping the run.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    messages = RunScript("open \"" + name + "\" for writing as #1\n");
    EXPECT_THAT(messages, HasSubstr("could not open '"));
    messages = RunScript("open #1, \"" + name + "\", \"a\"\n");
    EXPECT_THAT(messages, HasSubstr("could not open '"));
    messages = RunScript("open printer \"" + name + "\"\n");
    EXPECT_THAT(messages, HasSubstr("Couldn't start printing"));
    SetDefaultPrinterFile(name);
    RunScript("n = open(printer)\nprint n, peek$(\"error\")\n");
    EXPECT_EQ(output, "0\tcould not open line printer\n");
  }
  // The messages alone would not show a file that was created before the refusal, so the disk is
  // checked too.
  EXPECT_FALSE(fs::exists(Folder() + "/escape.txt"));
  EXPECT_FALSE(fs::exists(outside + "/escape.txt"));

  // Inside, both printers write.
  messages = RunScript("open printer \"page.prn\"\nclose printer\n");
  EXPECT_EQ(qxRun.errorCount, 0) << messages;
  EXPECT_TRUE(fs::exists(out + "/page.prn"));
}

} // namespace
