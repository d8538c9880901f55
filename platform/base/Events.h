// Events: a manual-reset event stays signalled until ResetEvent and releases
// every waiter; an auto-reset event releases one waiter and resets in the same
// step.
#pragma once

#include "platform/base/Handles.h"

// A named event is shared within the process: creating a name that is still
// open gives a new handle to the existing event, whose reset mode and state
// stay as they are.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name)
{
  return CreateEventA(attributes, manualReset, initialState, name);
}
// Both FALSE for a handle that is not an event.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
