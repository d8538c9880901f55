// The pump of the waits that keep a thread's windows alive while they wait:
// for a run's workers, for the end of a run, for a program handed to the
// desktop. Each wait sleeps on its own handles; what it finds queued when it
// wakes goes through here.
#pragma once

#include <functional>

// Dispatches the messages queued for this thread, each offered to its
// windows' PreTranslateMessage first as a modal loop does (Esc and Enter in
// a dialog reach its buttons), until none is left or `over` says the wait
// is over. `over` is asked before every message: a timer due again by the
// time its handler returns, or a worker's steady stream of posts, never
// leaves the queue empty, and must not hold a wait past its end. False when
// WM_QUIT was taken: it is posted again, for the loop it belongs to.
bool DispatchMessagesUntil(const std::function<bool()>& over);
