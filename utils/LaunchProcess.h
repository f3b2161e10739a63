// Starts another program of the system (the daemon, the VM host) by its handset path.
#pragma once

#include <string>

// CreateProcessW with the path as the application name and the command line, nothing inherited.
// true on success; false and a trace line on failure (the last error stays set).
bool LaunchProcess(const std::u16string& programPath, const std::u16string& commandLine);
