// Shell actions: opening a file or address with the desktop's handler, which
// runs xdg-open with the target as its one argument, and running a program
// with its arguments, never through a shell. Tests record the actions
// instead of running anything.
#pragma once

#include "platform/base/ShowCommands.h"
#include "platform/base/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HWND__;
using HWND = HWND__*;

// Values at or below 32 are failures.
constexpr int SE_ERR_FNF = 2;      // the program cannot be started, or nothing is named
constexpr int SE_ERR_PNF = 3;      // the opener found no such file or address
constexpr int SE_ERR_DDEFAIL = 29; // the program started but failed
constexpr int SE_ERR_NOASSOC = 31; // no program opens it, or an unknown verb

// The "open" verb (any letter case) on a file or address, and no verb without
// parameters, run the desktop's opener on it; no verb with parameters runs
// `file` as a program, found on PATH, with the parameters as its one
// argument whatever they hold. Other verbs answer SE_ERR_NOASSOC. Waits for
// the program at most the open bound: a value above 32 when it ended well or
// still runs then (a program kept in the foreground has taken the target,
// and how it ends later is not asked), else one of the failures above. The
// owner, folder and show state have no use here.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);

// What a ShellExecuteA failure means, as a sentence for the user.
std::string ShellFailureText(std::intptr_t result);

// How long ShellExecuteA waits for the program to answer.
constexpr int kShellOpenBoundMs = 2000;
// 0 or less restores kShellOpenBoundMs.
void SetShellOpenBoundForTest(int milliseconds);

// What RunAndWait answers besides an exit status (0 to 255).
constexpr int kRunStillRunning = -1; // not ended within the bound
constexpr int kRunNotStarted = -2;   // no such program, or it could not be started
constexpr int kRunKilled = -3;       // ended by a signal

// What became of a program RunAndWait left running: its exit status, or
// kRunKilled. Called once, on a thread of this layer, when it ends.
using RunLateEnd = std::function<void(int status)>;

// Runs command[0], found on PATH, with the rest as its arguments, never
// through a shell, and waits at most `boundMs` for it to end. Returns its
// exit status or one of the values above. A program still running at the
// bound runs on, and a thread of this layer reaps it when it ends and then
// calls `lateEnd`, when given.
int RunAndWait(const std::vector<std::string>& command, int boundMs, RunLateEnd lateEnd = {});

// What would have run: the program and its arguments. A recorder may set
// `exitStatus` to what RunAndWait is to answer for it; kRunNotStarted also
// makes ShellExecuteA fail as for a missing program. Answering
// kRunStillRunning, it may keep `lateEnd` (empty when the caller gave none)
// and call it once, later and from any thread but not from inside the
// recorder, to tell how the program ended.
struct ShellAction {
  std::vector<std::string> command;
  int exitStatus = 0;
  RunLateEnd lateEnd;
};
using ShellActionRecorder = std::function<void(ShellAction&)>;
// From now on every action goes to the recorder, called at once on the
// caller's thread, and nothing runs; until an empty recorder restores
// running them. Returns the previous one.
ShellActionRecorder SetShellActionRecorder(ShellActionRecorder recorder);
