// The command interface: the base's answers, parameter comparison for the
// cache, independent copies of the template, and a command built before its
// settings were ever saved.
#include "commands/GenericCommand.h"

#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using commands_test::ArithmeticCommand;
using commands_test::ExecutionLog;
using commands_test::IntOf;
using commands_test::SettingsStore;

// Built the way every command is: named, defined, then loaded from the
// settings store.
class StoredCommand : public ArithmeticCommand {
public:
  explicit StoredCommand(ExecutionLog* log) : ArithmeticCommand("StoredCommand", log)
  {
    parameters_.LoadFromRegistry();
  }
};

TEST(GenericCommand, BaseAnswers)
{
  GenericCommand base;
  EXPECT_EQ(base.GetName(), "GenericCommand");
  ProcessingContext context;
  EXPECT_EQ(base.Execute(&context), -3);
  EXPECT_TRUE(base.IsActive(nullptr));
  EXPECT_FALSE(base.ParametersEqual(nullptr, nullptr));
}

TEST(GenericCommand, ParametersEqualFollowsTheValues)
{
  ExecutionLog log;
  ArithmeticCommand command("Add", &log);
  ParameterSet a = command.GetParameters();
  ParameterSet b = command.GetParameters();
  EXPECT_TRUE(command.ParametersEqual(&a, &b));
  b.GetParameter(0)->SetInt(2);
  EXPECT_FALSE(command.ParametersEqual(&a, &b));
}

TEST(GenericCommand, GetParametersIsAnIndependentCopy)
{
  ExecutionLog log;
  ArithmeticCommand command("Add", &log);
  ParameterSet copy = command.GetParameters();
  EXPECT_EQ(copy.GetName(), "Add");
  copy.GetParameter(0)->SetInt(99);
  EXPECT_EQ(IntOf(command.GetParameters(), 0), 1);
}

TEST(GenericCommand, BuiltWithoutStoredSettingsKeepsItsDefinition)
{
  SettingsStore store;
  ExecutionLog log;
  StoredCommand fresh(&log);
  EXPECT_EQ(IntOf(fresh.GetParameters(), 0), 1);

  ParameterSet changed = fresh.GetParameters();
  changed.GetParameter(0)->SetInt(42);
  ASSERT_EQ(changed.SaveToRegistry(), 0);
  StoredCommand loaded(&log);
  EXPECT_EQ(IntOf(loaded.GetParameters(), 0), 42);
}

} // namespace
