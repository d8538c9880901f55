// Linked into every test program that can show a message box: a box that the
// running test did not ask to answer fails that test, naming the box, and is
// answered with the button that backs out, so no test waits for a user who is
// not there. Tests that expect boxes install their own handler and put this
// one back after.
#include "MessageBoxAnswers.h"

#include <gtest/gtest.h>

namespace {

class MessageBoxGuard : public ::testing::Environment {
public:
  void SetUp() override
  {
    SetMessageBoxHandler([](const MessageBoxRequest& request) {
      ADD_FAILURE() << "a message box nobody expected: \"" << request.caption << "\": \"" << request.text << "\"";
      return BackingOutAnswer(request.type);
    });
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }
};

[[maybe_unused]] const ::testing::Environment* const kGuard = ::testing::AddGlobalTestEnvironment(new MessageBoxGuard);

} // namespace
