// The simulator's state in the device's registry (keys below HKEY_LOCAL_MACHINE), read and
// written by the device calls of every process, by mivrel-sim and by tests. A change that
// reads, computes and writes back takes the device-wide simulator lock, so that two processes
// counting at once lose no count.
#pragma once

#include "platform/win/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::device {

// Paths below HKEY_LOCAL_MACHINE.
inline constexpr char16_t kSimulatorKey[] = u"System\\Simulator";
inline constexpr char16_t kPowerKey[] = u"System\\Simulator\\Power";
inline constexpr char16_t kPowerDevicesKey[] = u"System\\Simulator\\Power\\Devices";
inline constexpr char16_t kPowerRequirementsKey[] = u"System\\Simulator\\Power\\Requirements";
inline constexpr char16_t kLedKey[] = u"System\\Simulator\\Led";
inline constexpr char16_t kSoundKey[] = u"System\\Simulator\\Sound";
inline constexpr char16_t kPhoneRecordKey[] = u"System\\Simulator\\Phone";
inline constexpr char16_t kNetworkKey[] = u"System\\Simulator\\Network";
// The system's own values.
inline constexpr char16_t kPhoneStateKey[] = u"System\\State\\Phone";
inline constexpr char16_t kActiveCallCountValue[] = u"Active Call Count";
inline constexpr char16_t kRotationKey[] = u"System\\GDI\\Rotation";
inline constexpr char16_t kRotationAngleValue[] = u"Angle";
inline constexpr char16_t kPowerTimeoutsKey[]
    = u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
inline constexpr char16_t kBattSuspendTimeoutValue[] = u"BattSuspendTimeout";

std::u16string JoinKey(std::u16string_view parent, std::u16string_view child);

// nullopt when the value is absent or not a 4-byte REG_DWORD.
std::optional<DWORD> QueryDword(std::u16string_view path, const char16_t* name);
DWORD ReadDword(std::u16string_view path, const char16_t* name, DWORD fallback);
std::optional<std::u16string> QueryString(std::u16string_view path, const char16_t* name);

// Win32 error codes; the key is made when missing.
LONG WriteDword(std::u16string_view path, const char16_t* name, DWORD value);
LONG WriteString(std::u16string_view path, const char16_t* name, std::u16string_view value);
// An absent value or key counts as removed.
LONG RemoveValue(std::u16string_view path, const char16_t* name);
LONG RemoveKey(std::u16string_view path);
std::vector<std::u16string> SubKeyNames(std::u16string_view path);

// Holds the device-wide simulator lock (a named mutex) for a scope.
class SimulatorLock {
public:
    SimulatorLock();
    ~SimulatorLock();
    SimulatorLock(const SimulatorLock&) = delete;
    SimulatorLock& operator=(const SimulatorLock&) = delete;

private:
    HANDLE m_mutex = nullptr;
    bool m_held = false;
};

// Adds `delta` to a DWORD (absent counts as 0) under the lock; with `removeAtZero` a result of
// 0 removes the value, and the count never goes below 0. The new value, or nullopt when the
// write failed (the last error is set).
std::optional<DWORD> AddToDword(
    std::u16string_view path, const char16_t* name, LONG delta, bool removeAtZero = false);

} // namespace platform::device
