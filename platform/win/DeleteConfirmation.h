// The question the shell asks before it deletes: a message box with the
// question icon, Yes and No, over the top-level window of the operation's
// window, which stays disabled (with the top of its owner chain) while the
// box is open.
#pragma once

#include "platform/win/UserTypes.h"

#include <string>

namespace win {

// True for Yes.
bool AskToDelete(HWND owner, const std::string& question);

} // namespace win
