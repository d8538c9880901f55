// The system's reason for an errno value, in words.
#pragma once

#include <string>

// The reason given for a file that is opened to be read but is no regular
// file (a FIFO, a socket, a device). No errno value says it, so it lies far
// above them all.
constexpr int kNotRegularFile = 0x10000;

// The C library's text for `error` ("No such file or directory"); a number
// the library does not know reads "Unknown error N", and kNotRegularFile
// reads "not a regular file". Safe on any thread, unlike strerror, whose text
// for an unknown number may be overwritten by another thread's call.
std::string SystemErrorText(int error);
