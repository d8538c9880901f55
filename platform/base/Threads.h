// Threads with handles. A thread's handle is signalled when the thread has
// ended, after its exit code is known and its per-thread clean-up (its message
// queue and windows) is done, so whoever waits for it finds it fully gone.
#pragma once

#include "platform/base/Handles.h"

#include <cstddef>

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 259;
constexpr int THREAD_PRIORITY_NORMAL = 0;

// Starts `start(parameter)` on a new thread; with CREATE_SUSPENDED it waits for
// ResumeThread before running any of it. The stack size is left to the system
// (its default is larger than the Windows one). Null when no thread can be
// started.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);
// Lowers the suspend count; the thread runs when it reaches 0. Returns the
// count before the call, or (DWORD)-1 for a handle that is not a thread.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its function returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// Unique among the threads of the process for its whole run; never 0.
DWORD GetCurrentThreadId();

// Runs `callback(context)` on this thread when it ends, after the thread
// function has returned and before its handle is signalled; later
// registrations run first. Threads not started by CreateThread run them as
// they exit.
void AtThreadExit(void (*callback)(void*), void* context);
