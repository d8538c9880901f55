// Message queues, one per thread, made when a thread first creates a window or
// calls a message function.
//
// Posted messages wait in their thread's queue in the order they were posted,
// whichever thread posted them; posting to a window that is gone is refused,
// and what is still queued for a window when it is destroyed is dropped.
// SendMessage calls the procedure at once when the window belongs to the
// calling thread; otherwise the sender waits until the window's thread
// handles the message inside GetMessage, PeekMessage or a SendMessage of its
// own, and meanwhile handles the messages sent to itself, so two threads
// sending to each other do not lock up.
//
// Retrieval order: messages sent from other threads are handled first, then
// posted messages in order, then input (see Input.h), then WM_QUIT, then
// WM_TIMER of timers that are due (see Timers.h).
#pragma once

#include "platform/win/Messages.h"
#include "platform/win/UserTypes.h"

#include <functional>

// To a null window it posts to the calling thread. FALSE when the window is
// gone or its thread has ended.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE when the thread has no queue (it has not called a message function
// yet) or has ended.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Leaves `task` for the thread to run at its next retrieval of a message, in
// whatever loop it sits (its own, a dialog's, a message box's), as it
// handles a message sent from another thread. For word from other threads
// that must reach the user on the window's thread. False when the thread
// has no queue or has ended; the task is then dropped.
BOOL PostThreadTask(DWORD threadId, std::function<void()> task);
// 0 when the window is gone or is destroyed, or its thread ends, before the
// message is handled.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Filters: a null window takes every message of the thread, (HWND)-1 only
// those posted to the thread itself, any other window only its own; a message
// range of 0, 0 takes every number. WM_QUIT ignores the range, but not a
// window filter. GetMessage waits for a message and returns 0 for WM_QUIT, -1
// for a filter window that does not exist, else 1.
BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Handles the messages sent to this thread and returns at once; TRUE when a
// message was found. PM_NOREMOVE leaves it in the queue (a timer stays due).
BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Calls the procedure of the message's window (of this thread only), or the
// timer procedure a WM_TIMER names; returns its result.
LRESULT DispatchMessage(const MSG* msg);
// Queues WM_QUIT for the calling thread with the exit code in wParam.
void PostQuitMessage(int exitCode);

// WaitForMultipleObjects (count at most MAXIMUM_WAIT_OBJECTS - 1) that also
// ends with WAIT_OBJECT_0 + count while input of the kinds in `wakeMask` is in
// the queue: posted messages and WM_QUIT (QS_POSTMESSAGE, QS_ALLPOSTMESSAGE),
// messages sent from other threads (QS_SENDMESSAGE), timers that are due
// (QS_TIMER), keys (QS_KEY), mouse moves and buttons (QS_MOUSEMOVE,
// QS_MOUSEBUTTON). Input counts as long as it is queued, seen before or not, so
// the caller's loop must take it out.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);

namespace win {
// The next message of the thread for one of the layer's own modal loops
// (moving and sizing, scroll bars, menus, dialogs). False when the loop must
// end: at WM_QUIT, which is posted again so that the loop around it ends too
// (`quit` then set), or when no message can be had.
bool GetModalMessage(MSG* msg, bool* quit = nullptr);
} // namespace win
