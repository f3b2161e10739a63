// What the debug sink (Debug.cpp) asks of Linux: a log file opened for appending, and whole
// lines written to it or to standard error.
#pragma once

#include <string_view>

namespace platform::win::posix_debug {

constexpr int kStandardError = 2;

// A descriptor that appends to `path` (made when missing), closed on exec; -1 when it cannot
// be opened.
int OpenAppend(const char* path);
void Close(int fd);
// All of `text` in one write where the kernel takes it whole, so that lines of several
// processes in one file do not interleave; gives up on an error.
void WriteAll(int fd, std::string_view text);

} // namespace platform::win::posix_debug
