// The system's reason for an errno value, in words.
#pragma once

#include <string>

// The C library's text for `error` ("No such file or directory"); a number
// the library does not know reads "Unknown error N". Safe on any thread,
// unlike strerror, whose text for an unknown number may be overwritten by
// another thread's call.
std::string SystemErrorText(int error);
