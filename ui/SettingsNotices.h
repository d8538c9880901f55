// The settings store's troubles, told to the user in message boxes: a damaged
// settings file that was set aside (at start) and settings that could not be
// written. The store queues each trouble once; this shows what is queued.
#pragma once

// Shows one box for each notice queued since the last call, owned by the
// window the user is in.
void TellSettingsStoreNotices();
