// What the load, save, rotate and copy-file commands keep as settings: which
// of them read the settings store when they are built, which parameters a
// style preset carries, and the copy-file command's empty run.
#include "commands/CopyFileCommand.h"
#include "commands/LoadCommand.h"
#include "commands/RotateCommand.h"
#include "commands/SaveCommand.h"

#include "commands/ProcessingContext.h"
#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class FileCommandParametersTest : public testing::Test {
protected:
  commands_test::SettingsStore store_;
};

TEST_F(FileCommandParametersTest, SettingsStoreAndPresets)
{
  struct Case {
    std::function<std::unique_ptr<GenericCommand>()> make;
    const char* name;
    int storedIndex; // changed, stored, and looked for in a new command
    bool readsStore;
    std::vector<std::string> preset; // the names a preset carries
  };
  const Case cases[] = {
      {[] { return std::make_unique<LoadCommand>(); },
       "LoadCommand",
       LoadCommand::kLoadFileName,
       false,
       {"LoadFileName", "DraftLoad", "LoadWidth", "LoadHeight"}},
      {[] { return std::make_unique<RotateCommand>(); }, "RotateCommand", RotateCommand::kRotationAngle, true, {}},
      {[] { return std::make_unique<SaveCommand>(); }, "SaveCommand", SaveCommand::kDeleteIterator, true, {}},
      {[] { return std::make_unique<CopyFileCommand>(); },
       "CopyFileCommand",
       CopyFileCommand::kDestFileName,
       true,
       {"SrcFileName", "DestFileName"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<GenericCommand> command = c.make();
    EXPECT_EQ(command->GetName(), c.name);
    ParameterSet set = command->GetParameters();
    EXPECT_EQ(set.GetName(), c.name);

    std::ostringstream preset;
    set.Write(preset);
    const std::string written = preset.str();
    for (const std::string& name : c.preset)
      EXPECT_NE(written.find("\t" + name + " : "), std::string::npos) << name;
    // Every line after the set's name is one parameter.
    const auto lines = std::count(written.begin(), written.end(), '\n');
    EXPECT_EQ(lines, static_cast<long>(c.preset.size()) + 1) << written;

    // A store whose values all differ from the definition's.
    CGenericParameter* changed = set.GetParameter(c.storedIndex);
    ASSERT_NE(changed, nullptr);
    changed->SetString("stored name");
    changed->SetInt(90);
    changed->SetBool(false, true);
    ASSERT_EQ(set.SaveToRegistry(), 0);

    const std::unique_ptr<GenericCommand> rebuilt = c.make();
    const ParameterSet reread = rebuilt->GetParameters();
    EXPECT_EQ(reread.GetParameter(c.storedIndex)->Equals(*changed), c.readsStore);
  }
}

TEST_F(FileCommandParametersTest, CopyFileDoesNothing)
{
  CopyFileCommand copy;
  ParameterSet set = copy.GetParameters();
  set.GetParameter(CopyFileCommand::kSrcFileName)->SetString("/nowhere/a.jpg");
  set.GetParameter(CopyFileCommand::kDestFileName)->SetString("/nowhere/b.jpg");
  auto image = commands_test::GreyImage(9);
  ProcessingContext context;
  context.parameters = &set;
  context.image = image.get();
  EXPECT_EQ(copy.Execute(&context), 0);
  EXPECT_EQ(context.image, image.get());
  EXPECT_EQ(commands_test::PixelOf(*image), 9);
  EXPECT_EQ(copy.Execute(nullptr), 0);
}

} // namespace
