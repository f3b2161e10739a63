// Java time stamps (signed 64-bit milliseconds since 1970-01-01 UTC) against the platform's
// FILETIME (100 ns units since 1601-01-01 UTC) and SYSTEMTIME, and UTC to local time. Used by
// the alarms, the wall clock and the push alarms.
#pragma once

#include "platform/win/Time.h"
#include "platform/win/Types.h"

#include <cstdint>

constexpr std::uint64_t kJavaEpochFileTime = platform::win::kFileTimeUnixEpoch;
constexpr auto kJavaEpochOffsetMillis = static_cast<std::int64_t>(kJavaEpochFileTime / 10000);

// (fileTime - 1970) / 10000, rounded toward zero; 0 for any time before 1970.
void FileTimeToJavaMillis(const FILETIME* fileTime, std::int64_t* millis);
// The daemon link's name for the same conversion.
inline void FileTimeToJavaMillisLocal(const FILETIME* fileTime, std::int64_t* millis)
{
    FileTimeToJavaMillis(fileTime, millis);
}
// (millis + epoch offset) * 10000; saturates at 0x7FFFFFFFFFFFFFFF from 910692730085478 on
// (and at the most negative value far before 1601).
void JavaMillisToFileTime(FILETIME* fileTime, std::int64_t millis);
// Now, from the platform's UTC clock; 0 when the clock cannot be converted.
std::int64_t GetCurrentJavaMillis();

// UTC to local time by the zone's bias, plus the daylight bias while daylight saving time is in
// force and the standard bias otherwise. 0 only when the zone information is invalid.
int UtcFileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
int UtcSystemTimeToLocalSystemTime(const SYSTEMTIME* utc, SYSTEMTIME* local);
