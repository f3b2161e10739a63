// The signals a person at the shell ends a program with (SIGINT from Ctrl-C, SIGTERM from kill):
// a program that has something to end first (the host's MIDlet) is told of the first one on a
// thread of its own; a second one ends the process at once.
#pragma once

#include <functional>

namespace platform::win {

// `onSignal` gets 128 + the signal's number (the exit code a shell expects). Call once.
void WatchStopSignals(std::function<void(int exitCode)> onSignal);

// Ends the process at once with this exit code, running nothing more of it.
[[noreturn]] void EndProcessNow(int exitCode);

} // namespace platform::win
