// The style-sheet command: the fixed sheet with the style's font, written
// whole or not at all, and the empty overlay-mask command.
#include "commands/GenerateCSSCommand.h"

#include "commands/ProcessingContext.h"
#include "tests/TempFolder.h"
#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using commands_test::SettingsStore;

// Binary mode keeps the \r\n pairs as they are on disk. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text)
{
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the caller goes on. Any earlier content is truncated.
  std::ofstream(path, std::ios::binary) << text;
}

// Builds the full text for a byte-by-byte comparison, line ends and tabs included. Family and size
// go in unescaped, so an empty family yields "font-family: ;".
std::string ExpectedSheet(const std::string& family, const std::string& size)
{
  return "body {\r\n"
         "\tfont-family: " +
         family +
         ";\r\n"
         "\tfont-size: " +
         size +
         ";\r\n"
         "\tbackground-color: #505050;\r\n"
         "\tcolor: #FF00FF;\r\n"
         "}\r\n"
         "a {\r\n"
         "\tcolor: #0000FF;\r\n"
         "}\r\n"
         "a:hover {\r\n"
         "\tcolor: #00FF00;\r\n"
         "}\r\n"
         "a:visited {\r\n"
         "\tcolor: #FF0000;\r\n"
         "}\r\n";
}

// GoogleTest builds a new fixture for each test, so store, command and folder are not carried from
// one test to the next.
class GenerateCSSCommandTest : public ::testing::Test {
protected:
  int Run(const std::string& path, const std::string& family, const std::string& size)
  {
    ParameterSet set = command_.GetParameters();
    set.GetParameter(GenerateCSSCommand::kOutputFileName)->SetString(path);
    set.GetParameter(GenerateCSSCommand::kFontFamily)->SetString(family);
    set.GetParameter(GenerateCSSCommand::kFontSize)->SetString(size);
    // The context merely points at the local set, which therefore has to outlive Execute. No image
    // is supplied, and the command's result code is passed straight back.
    ProcessingContext context;
    context.parameters = &set;
    return command_.Execute(&context);
  }

  // The names in the folder: a failed write must leave no temporary file.
  std::vector<std::string> FolderNames() const
  {
    std::vector<std::string> names = temp_.Entries();
    // Sorting makes comparison with a fixed list independent of the order in which the folder is
    // listed.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are built in declaration order: the store exists before the command and outlives it,
  // and temp_ must precede folder_, which is bound to its path.
  SettingsStore store_;
  GenerateCSSCommand command_;
  test_support::TempFolder temp_{"css"};
  const fs::path& folder_ = temp_.Path();
};

TEST_F(GenerateCSSCommandTest, Definition)
{
  ParameterSet set = command_.GetParameters();
  EXPECT_EQ(command_.GetName(), "GenerateCSSCommand");
  EXPECT_EQ(set.GetName(), "GenerateCSSCommand");
  // Listed in index order, because the loop expects lookup by name and by index to return the same
  // parameter object.
  const char* const names[] = {"OutputFileName", "FontFamily", "FontSize"};
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(names[index]);
    // ASSERT stops the test here, since the lines below dereference the pointer.
    ASSERT_NE(set.GetParameter(index), nullptr);
    EXPECT_EQ(set.FindParameter(names[index]), set.GetParameter(index));
    EXPECT_EQ(set.GetParameter(index)->GetRegistryType(), REG_SZ);
    EXPECT_EQ(set.GetParameter(index)->GetFlags(), 3);
    // Starts from a non-empty value, so the empty result proves that GetString really wrote to it.
    std::string value = "unset";
    set.GetParameter(index)->GetString(value);
    EXPECT_EQ(value, "");
  }
  EXPECT_TRUE(command_.IsActive(&set));
}

TEST_F(GenerateCSSCommandTest, SettingsComeBackFromTheStore)
{
  ParameterSet set = command_.GetParameters();
  set.GetParameter(1)->SetString("Georgia, serif");
  ASSERT_EQ(set.SaveToRegistry(), 0);
  // Constructed only after the save, so the family it reports must come from the store and not
  // from the set changed above.
  GenerateCSSCommand loaded;
  std::string family;
  loaded.GetParameters().GetParameter(1)->GetString(family);
  EXPECT_EQ(family, "Georgia, serif");
}

TEST_F(GenerateCSSCommandTest, WritesTheFontAsTyped)
{
  struct Case {
    std::string family, size;
  };
  // Quotes, commas and empty strings must all arrive unchanged. Each case is shorter than the one
  // before and goes to the same path, so leftover bytes of a previous sheet would show up.
  const Case cases[] = {
      {"Verdana, \"Trebuchet MS\", sans-serif", "0.8em"},
      {"Arial", "12px"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family + " / " + c.size);
    const fs::path path = folder_ / "gallery.css";
    ASSERT_EQ(Run(path.string(), c.family, c.size), 0);
    EXPECT_EQ(ReadFile(path), ExpectedSheet(c.family, c.size));
  }
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"gallery.css"});
}

TEST_F(GenerateCSSCommandTest, ReplacesAnExistingFile)
{
  const fs::path path = folder_ / "style.css";
  // Far longer than the new sheet, so a file overwritten without being cut to length would fail
  // the comparison.
  WriteFile(path, std::string(4000, 'x'));
  ASSERT_EQ(Run(path.string(), "Tahoma", "10pt"), 0);
  EXPECT_EQ(ReadFile(path), ExpectedSheet("Tahoma", "10pt"));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"style.css"});
}

TEST_F(GenerateCSSCommandTest, FilesThatCannotBeWrittenGiveBadInput)
{
  const fs::path kept = folder_ / "kept.css";
  WriteFile(kept, "old sheet");
  // Mode 0444 still lets the test read the file back. On POSIX, renaming over a read-only file
  // needs only a writable folder, so the -1 expected below means the file's own mode has to count
  // as well.
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  fs::create_directory(folder_ / "sub");
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"empty name", ""},
      {"missing folder", (folder_ / "missing" / "a.css").string()},
      {"a folder", (folder_ / "sub").string()},
      {"a read-only file", kept.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.path, "Arial", "12px"), -1);
  }
  EXPECT_EQ(ReadFile(kept), "old sheet");
  // Also shows that the missing folder was not created along the way.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"kept.css", "sub"}));
  EXPECT_TRUE(fs::is_empty(folder_ / "sub"));
}

// A disk that fills up half way through: the old sheet stays whole and the
// failure is reported.
TEST_F(GenerateCSSCommandTest, AFailedWriteKeepsTheOldSheet)
{
  const fs::path path = folder_ / "gallery.css";
  WriteFile(path, "old sheet");

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process; when it is ignored,
  // the write fails with an error that the command can report.
  void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = Run(path.string(), "Verdana, Arial, Helvetica, sans-serif", "12px");
  // The limit applies to the whole process, so it is lifted before the result is checked; the
  // outcome waits in a local variable until then.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, savedHandler);

  EXPECT_EQ(result, -1);
  EXPECT_EQ(ReadFile(path), "old sheet");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"gallery.css"});
}

TEST_F(GenerateCSSCommandTest, WithoutContextOrSetIsBadInput)
{
  // Both a null context and one whose parameters were not set must be refused with -1 rather than
  // dereferenced.
  EXPECT_EQ(command_.Execute(nullptr), -1);
  ProcessingContext context;
  EXPECT_EQ(command_.Execute(&context), -1);
}

TEST(OverlayMaskCommand, DoesNothing)
{
  OverlayMaskCommand command;
  EXPECT_EQ(command.GetName(), "OverlayMaskCommand");
  ParameterSet set = command.GetParameters();
  EXPECT_EQ(set.GetName(), "OverlayMaskCommand");
  // No parameter even at index 0, so the set is empty.
  EXPECT_EQ(set.GetParameter(0), nullptr);
  EXPECT_TRUE(command.IsActive(&set));

  auto image = commands_test::GreyImage(42);
  ProcessingContext context;
  context.image = image.get();
  context.parameters = &set;
  EXPECT_EQ(command.Execute(&context), 0);
  // The same pointer and the same pixel value together show that the image was neither swapped nor
  // edited.
  EXPECT_EQ(context.image, image.get());
  EXPECT_EQ(commands_test::PixelOf(*image), 42);
  // Unlike the style-sheet command, this one accepts a null context and still reports success.
  EXPECT_EQ(command.Execute(nullptr), 0);
}

} // namespace
