// The program's strings (and, later, pictures) by id until the compiled
// resource tables exist: one table, registered once at start-up and by the
// tests that show the program's messages.
#pragma once

void RegisterInterimResources();
