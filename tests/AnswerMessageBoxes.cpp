// Linked into the programs that run with nobody at the screen (the fuzz
// targets, the benchmark tools): a message box the code shows is answered at
// once with the button that backs out, so no run waits for a user who is not
// there. A program that answers boxes itself replaces the handler.
#include "MessageBoxAnswers.h"

namespace {

[[maybe_unused]] const bool kInstalled = [] {
  SetMessageBoxHandler([](const MessageBoxRequest& request) { return BackingOutAnswer(request.type); });
  return true;
}();

} // namespace
