// Shell actions: opening a file or address with the desktop's handler, which
// runs xdg-open with the target as its one argument, and running a program
// with its arguments, never through a shell. Tests record the actions
// instead of running anything.
#pragma once

#include "platform/base/Handles.h"
#include "platform/base/ShowCommands.h"
#include "platform/base/WinTypes.h"

#include <cstddef>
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
// the program at most the open bound (see RunAndWait: the thread's windows
// keep answering): a value above 32 when it ended well or still runs then,
// else one of the failures above. The owner, folder and show state have no
// use here.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);

// How a program ShellExecuteWatched left running failed, as ShellExecuteA
// would have answered it.
using ShellLateFailure = std::function<void(std::intptr_t result)>;
// ShellExecuteA, and when the program still runs at the open bound,
// `lateFailure` (when given) is called once if it then fails within the
// watch (kShellWatchMs from its start), from a thread of this layer. A
// program that ends well, or ends after the watch, is told to no one.
HINSTANCE ShellExecuteWatched(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show,
                              ShellLateFailure lateFailure);

// What a ShellExecuteA failure means, as a sentence for the user.
std::string ShellFailureText(std::intptr_t result);

// How long ShellExecuteA waits for the program to answer.
constexpr int kShellOpenBoundMs = 2000;
// 0 or less restores kShellOpenBoundMs.
void SetShellOpenBoundForTest(int milliseconds);

// How long a program left running at its bound is still watched, counted
// from its start: a failure within it is still the user's to hear of; a
// program running longer (a browser or mail program kept open) has taken
// what it was given, and how it ends is its own business.
constexpr int kShellWatchMs = 30000;

// What RunAndWait answers besides an exit status (0 to 255).
constexpr int kRunStillRunning = -1; // not ended within the bound
constexpr int kRunNotStarted = -2;   // no such program, or it could not be started
constexpr int kRunKilled = -3;       // ended by a signal

// What became of a program RunAndWait left running: its exit status, or
// kRunKilled. Called once, on a thread of this layer, when it ends within
// the watch; never for a program that ends after it.
using RunLateEnd = std::function<void(int status)>;

// Runs command[0], found on PATH, with the rest as its arguments, never
// through a shell, and waits at most `boundMs` for it to end. Returns its
// exit status or one of the values above. The wait goes through the shell
// wait (below), so a window's thread goes on answering its windows. A
// program still running at the bound runs on, and a thread of this layer
// reaps it when it ends and then calls `lateEnd`, when given and when the
// end falls within the watch. Bound and watch count on the clock of
// Clock.h.
int RunAndWait(const std::vector<std::string>& command, int boundMs, RunLateEnd lateEnd = {});

// How a thread waits for a program: true once `ended` is signalled, false
// when `milliseconds` have passed first or the wait has to stop early (the
// program is then treated as at its bound). The window layer installs one
// that keeps dispatching the thread's messages, so its windows repaint and
// take input while a program is given its moment; without one the thread
// just waits.
using ShellWait = std::function<bool(HANDLE ended, DWORD milliseconds)>;
void SetShellWait(ShellWait wait);

// Every wait now under way for a program ends as at its bound: the program
// runs on and is watched as after its bound. For the user who stops
// waiting, and for tests, which stand in for the bound with it.
void StopShellWaits();
// Every program now running is past its watch, as when kShellWatchMs had
// passed: how it ends is told to no one. For tests.
void EndShellWatchesForTest();
// How many programs RunAndWait started are running, or ended and are being
// told late: once 0, whatever a late end leads to has been done. For tests.
std::size_t ShellProgramsRunningForTest();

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
