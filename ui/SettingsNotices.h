// The settings store's troubles, told to the user in message boxes: at start,
// a damaged settings file set aside, or one that cannot be read or moved
// aside, so that nothing of the session will be kept; later, a file found
// damaged when saving and settings that could not be written. The store
// queues each trouble once; this shows what is queued.
#pragma once

// Shows one box for each notice queued since the last call, owned by the
// window the user is in.
void TellSettingsStoreNotices();
