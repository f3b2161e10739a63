// Push alarms in the registry and their request to the run-at-time service; see PushRegistry.h.
// The service keeps one request per program, so the host is always asked for at the earliest
// stored alarm: after every change, and after a start by alarm.
#include "qzc/src/PushRegistry.h"

#include "platform/win/Bytes.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/RunAtTime.h"
#include "platform/win/Time.h"
#include "qzc/src/PushRegistryLock.h"
#include "utils/RegObj.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TimeUtil.h"
#include "utils/TraceLog.h"

#include <algorithm>

namespace {

using platform::win::ByteOrder;

// Upper bound for the walk over the alarm values. The walk normally ends earlier, at the first
// index that yields no name.
constexpr DWORD kMaxEnumeration = 65535;
constexpr char16_t kNameDelimiter[] = u"##";

// The name of the registry value is the key of an alarm, for example "Suite##Vendor##a.Main".
// Setting, deleting and enumerating must agree on this form, or stored alarms can no longer be
// found.
std::u16string AlarmName(
    const std::u16string& suite, const std::u16string& vendor, const std::u16string& midletClass)
{
    return suite + kNameDelimiter + vendor + kNameDelimiter + midletClass;
}

// Whether the value name splits back into these three pieces: none holds the delimiter, nor
// a '#' at its start or end, where it would join the delimiter beside it.
bool SplitsBack(
    const std::u16string& suite, const std::u16string& vendor, const std::u16string& midletClass)
{
    // For example, suite "A#" with vendor "V" would be stored as "A###V", and the first "##" found
    // splits that into "A" and "#V".
    for (const std::u16string* piece : { &suite, &vendor, &midletClass }) {
        if (piece->find(kNameDelimiter) != std::u16string::npos
            || (!piece->empty() && (piece->front() == u'#' || piece->back() == u'#')))
            return false;
    }
    return true;
}

std::u16string HostProgramPath()
{
    return SoftwareReg::GetString(u"Mivrel_Dir") + u"\\Mivrel_VM.exe";
}

} // namespace

// Cuts the text at each delimiter, searching from left to right. A delimiter at the start or two
// in a row give an empty piece, but one at the very end gives none: "a##b##" yields "a" and "b".
// Empty text yields no pieces.
std::vector<std::u16string> SplitAtDelimiter(
    const std::u16string& text, const std::u16string& delimiter)
{
    std::vector<std::u16string> pieces;
    // An empty delimiter would be found at every position without moving on, so the text is
    // returned whole instead.
    if (delimiter.empty()) {
        if (!text.empty())
            pieces.push_back(text);
        return pieces;
    }
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t found = text.find(delimiter, position);
        if (found == std::u16string::npos) {
            pieces.push_back(text.substr(position));
            break;
        }
        pieces.push_back(text.substr(position, found - position));
        position = found + delimiter.size();
    }
    return pieces;
}

// Stores the time under the alarm's name, replacing an earlier one, and reports the replaced time
// or 0 if there was none. It does not touch the request to the service. For that,
// ScheduleEarliestAlarm has to run afterwards.
HRESULT PushRegistry::SetAlarm(const std::u16string& suite, const std::u16string& vendor,
    const std::u16string& midletClass, int64_t timeMs, int64_t& previousMs)
{
    previousMs = 0;
    if (!SplitsBack(suite, vendor, midletClass))
        return E_FAIL; // an alarm that no reader could give back to its suite
    // Held to the end of the method, so that no other holder of the lock can change the value
    // between reading the old time and writing the new one.
    PushRegistryLock lock;
    RegObj key;
    if (key.CreateKeyRecursively(HKEY_CURRENT_USER, kPushAlarmKeyPath) != ERROR_SUCCESS)
        return E_FAIL;
    const std::u16string name = AlarmName(suite, vendor, midletClass);
    uint8_t bytes[8] {};
    DWORD type = 0, size = sizeof bytes;
    // A value of another length is not read as a time, and previousMs then stays 0.
    if (key.QueryValue(name, &type, bytes, &size) == ERROR_SUCCESS && size == sizeof bytes)
        previousMs = platform::win::Load<int64_t>(bytes, ByteOrder::Little);
    // The buffer is used again for the new time, so the old one has to be loaded first. Both
    // directions name the byte order, which EnumerateAlarms relies on as well.
    platform::win::Store<int64_t>(timeMs, bytes, ByteOrder::Little);
    return key.SetValue(name, REG_BINARY, bytes, sizeof bytes) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// Appends to entries without clearing them. A missing key means that there are no alarms and is no
// error.
HRESULT PushRegistry::EnumerateAlarms(std::vector<PushAlarmEntry>& entries)
{
    RegObj key;
    if (key.Open(HKEY_CURRENT_USER, kPushAlarmKeyPath) != ERROR_SUCCESS)
        return S_OK;
    for (DWORD i = 0; i < kMaxEnumeration; ++i) {
        const std::u16string name = key.EnumValue(i);
        if (name.empty())
            break;
        const std::vector<std::u16string> parts = SplitAtDelimiter(name, kNameDelimiter);
        // A value whose name or data does not have the form SetAlarm writes is passed over, so one
        // stray value does not hide the alarms after it.
        if (parts.size() != 3)
            continue;
        uint8_t bytes[8] {};
        DWORD type = 0, size = sizeof bytes;
        if (key.QueryValue(name, &type, bytes, &size) != ERROR_SUCCESS || type != REG_BINARY
            || size != sizeof bytes)
            continue;
        entries.push_back({ parts[0], parts[1], parts[2],
            platform::win::Load<int64_t>(bytes, ByteOrder::Little) });
    }
    return S_OK;
}

// Removes the stored alarm alone. The service keeps its present request until
// ScheduleEarliestAlarm is called.
HRESULT PushRegistry::DeleteAlarm(
    const std::u16string& suite, const std::u16string& vendor, const std::u16string& midletClass)
{
    PushRegistryLock lock;
    return RegUtil::DeleteValue(
               HKEY_CURRENT_USER, kPushAlarmKeyPath, AlarmName(suite, vendor, midletClass))
        ? S_OK
        : E_FAIL;
}

BOOL PushRegistry::ScheduleEarliestAlarm()
{
    std::vector<PushAlarmEntry> alarms;
    EnumerateAlarms(alarms);
    const std::u16string program = HostProgramPath();
    // With no alarm left the service is still called, with no time, because it may hold a request
    // for an alarm that has since been deleted. The return also keeps the search below from
    // dereferencing the end of an empty list.
    if (alarms.empty())
        return platform::win::RunAppAtUtcTime(program, std::nullopt);
    const auto earliest = std::min_element(alarms.begin(), alarms.end(),
        [](const PushAlarmEntry& a, const PushAlarmEntry& b) { return a.timeMs < b.timeMs; });

    // The service takes local time, as the handset's does.
    FILETIME fileTime {};
    // The time goes from Java milliseconds to a FILETIME, then to UTC calendar fields and last to
    // local ones. If a conversion fails, the method returns before calling the service, so no new
    // request is made.
    JavaMillisToFileTime(&fileTime, earliest->timeMs);
    SYSTEMTIME utc {}, local {};
    if (!FileTimeToSystemTime(&fileTime, &utc)) {
        TraceA(kTraceError, "QmPushRegisterAlarm", __LINE__, 1, 1,
            "FileTimeToSystemTime() failed, error=%d", static_cast<int>(GetLastError()));
        return FALSE;
    }
    if (!UtcSystemTimeToLocalSystemTime(&utc, &local)) {
        TraceA(kTraceError, "QmPushRegisterAlarm", __LINE__, 1, 1,
            "UtcSystemTimeToLocalSystemTime() failed");
        return FALSE;
    }
    if (!CeRunAppAtTime(program.c_str(), &local)) {
        TraceA(kTraceError, "QmPushRegisterAlarm", __LINE__, 1, 1,
            "CeRunAppAtTime() failed, error=%d", static_cast<int>(GetLastError()));
        return FALSE;
    }
    return TRUE;
}
