// The library's one piece of process-wide state: the host's hooks.
#include "vmservices/oams/OamsHost.h"
#include "platform/win/ModuleState.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Keeps the host's hooks in a single object that setting replaces whole and resetting empties;
// logging and the default configuration look up their hook there on each call.
OamsHost& Host() { return platform::win::Module<OamsHost>(); }

} // namespace

void OamsSetHost(const OamsHost& host) { Host() = host; }

void OamsResetHost() { Host() = OamsHost {}; }

void OamsLog(int32_t level, const char* format, ...)
{
    auto* sink = Host().log;
    if (!sink)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink(level, line);
}

const char* OamsDefaultConfiguration()
{
    const char* value = Host().defaultConfiguration ? Host().defaultConfiguration() : nullptr;
    // A hook that returns null gets the same fallback as a missing one.
    return value ? value : "CLDC-1.1";
}
