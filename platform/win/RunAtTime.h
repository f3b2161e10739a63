// The handset's run-at-time service: a program asks to be started at a local time, and the
// service starts it then with the command line "AppRunAtTime". One request per program (a new
// call replaces it, a null time cancels it); a time already past starts the program at once.
//
// The requests are kept in the device root ("runattime", one line a program) and carried out by
// the scheduler, "\Windows\mivrel-scheduler.exe", a process of its own that outlives the caller:
// a call starts it when it does not run and wakes it otherwise. It sleeps until the earliest
// request, looks again when the clock is set, and ends when no request is left.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The local time is taken by the offset in effect now (as FileTimeToLocalFileTime gives it).
// TRUE once the request is kept and the scheduler runs. FALSE with ERROR_INVALID_PARAMETER (no
// program, a time that is not a time), ERROR_FILE_NOT_FOUND (no scheduler on the device) or
// the error of the device's files.
BOOL CeRunAppAtTime(LPCWSTR appName, const SYSTEMTIME* localTime);

namespace platform::win {

inline constexpr char16_t kSchedulerProgram[] = u"\\Windows\\mivrel-scheduler.exe";

struct RunAtTimeRequest {
    std::u16string program; // the handset path as given
    std::int64_t dueMs = 0; // milliseconds since 1970 UTC
};

// The same request in UTC, which has no ambiguous hour (nullopt cancels).
BOOL RunAppAtUtcTime(const std::u16string& program, std::optional<std::int64_t> dueMs);
// The pending requests, earliest first.
std::vector<RunAtTimeRequest> PendingRunAtTimeRequests();

// The scheduler's loop (mivrel-scheduler): returns when no request is left or the device root
// has gone; the exit code of the program.
int RunScheduler();

} // namespace platform::win
