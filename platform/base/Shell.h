// Shell actions: opening a file or address with the desktop's handler, which
// runs xdg-open with the target as its one argument, never through a shell.
// Tests record the actions instead of running anything.
#pragma once

#include "platform/base/ShowCommands.h"
#include "platform/base/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

struct HWND__;
using HWND = HWND__*;


// Values at or below 32 are failures.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;

// The "open" verb (any letter case) on a file or address; no verb runs the
// program `file` with `parameters` as its one argument; other verbs answer
// SE_ERR_NOASSOC. Returns a value above 32 once the handler is
// started, SE_ERR_FNF when it cannot be. The owner, parameters, folder and
// show state have no use here.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);

// What would have run: the program and its arguments.
struct ShellAction {
  std::vector<std::string> command;
};
using ShellActionRecorder = std::function<void(const ShellAction&)>;
// From now on every action goes to the recorder, which counts as started,
// until an empty recorder restores running them. Returns the previous one.
ShellActionRecorder SetShellActionRecorder(ShellActionRecorder recorder);
