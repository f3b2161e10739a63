// The power manager's calls over the simulator's registry records. Requirement handles are
// this process's (a typed handle table); the records they stand for are the device's.
#include "platform/device/Power.h"

#include "platform/device/Simulator.h"
#include "platform/device/SimulatorStore.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixProcessAlive.h"
#include "platform/win/Threads.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace platform::device {

namespace {

// The only device KnownDevice accepts; records and the per-device key use this exact spelling, so
// changing it orphans what is already stored.
constexpr char16_t kBacklightDevice[] = u"BKL1:";
constexpr std::uint32_t kRequirementTableTag = 0x0B71;

// What a handle stands for: just the number from which RequirementKey rebuilds the record's key.
// The state and flags live in the record alone.
struct Requirement {
    DWORD id = 0;
};

struct Requirements {
    win::HandleTable<Requirement> table { kRequirementTableTag };
};

win::HandleTable<Requirement>& RequirementTable() { return win::Module<Requirements>().table; }

// Folds A to Z only, so other letters must match exactly. The sizes are compared first because
// std::equal takes b's length on trust and would read past a shorter b.
bool SameTextIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](auto x, auto y) {
        return lower(x) == lower(y);
    });
}

// The device's own spelling, or nullptr for a device the handset does not have.
const char16_t* KnownDevice(std::u16string_view name)
{
    // Returning the constant rather than the caller's text lets "bkl1:" and "BKL1:" reach the same
    // key and lets records be compared exactly.
    return SameTextIgnoringAsciiCase(name, kBacklightDevice) ? kBacklightDevice : nullptr;
}

// pvDevice as a device name; sets the error the calls report.
const char16_t* DeviceFromArgument(PVOID pvDevice, DWORD& error)
{
    if (!pvDevice) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // The argument is read as UTF-16 text up to its terminating zero, so callers must pass a
    // terminated string.
    const char16_t* device = KnownDevice(static_cast<const char16_t*>(pvDevice));
    error = device ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    return device;
}

// Eight upper-case hex digits with leading zeros, so id 26 becomes "0000001A". IsRequirementName
// accepts only names of this length, and ReadRequirement turns the name back into the id.
std::u16string RequirementKey(DWORD id)
{
    char name[16];
    std::snprintf(name, sizeof name, "%08X", id);
    return JoinKey(kPowerRequirementsKey, std::u16string(name, name + 8));
}

// The start time is kept as decimal text: it is a 64-bit count and the records are DWORDs
// and strings. Text that is not a number names no process.
std::u16string StartTimeText(std::uint64_t startTime)
{
    std::string text = std::to_string(startTime);
    return std::u16string(text.begin(), text.end());
}

std::uint64_t ParseStartTime(const std::u16string& text)
{
    std::uint64_t value = 0;
    for (char16_t c : text) {
        // The bound is tested before multiplying, so value * 10 + 9 cannot wrap. The largest value
        // let through is 1844674407370955160, which gives at most 18446744073709551609; longer
        // numbers yield 0, as a non-digit does.
        if (c < u'0' || c > u'9' || value > (UINT64_MAX - 9) / 10)
            return 0;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Rebuilds a record from its key. Device and State are required and their absence yields nullopt;
// the other values fall back to 0. The name must have passed IsRequirementName, since std::stoul
// throws on text without hex digits.
std::optional<PowerRequirementRecord> ReadRequirement(const std::u16string& name)
{
    std::u16string key = JoinKey(kPowerRequirementsKey, name);
    auto device = QueryString(key, u"Device");
    auto state = QueryDword(key, u"State");
    if (!device || !state)
        return std::nullopt;
    PowerRequirementRecord record;
    record.id = static_cast<DWORD>(std::stoul(std::string(name.begin(), name.end()), nullptr, 16));
    record.device = *device;
    record.state = static_cast<int>(*state);
    record.deviceFlags = ReadDword(key, u"DeviceFlags", 0);
    record.systemState = ReadDword(key, u"SystemState", 0);
    record.stateFlags = ReadDword(key, u"StateFlags", 0);
    record.processId = ReadDword(key, u"Process", 0);
    auto start = QueryString(key, u"ProcessStart");
    record.processStartTime = start ? ParseStartTime(*start) : 0;
    return record;
}

bool IsRequirementName(const std::u16string& name)
{
    return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    });
}

// Sets the last error and returns the same code, so a caller sees one reason whichever way it
// looks.
DWORD Fail(DWORD error)
{
    SetLastError(error);
    return error;
}

} // namespace

// Lists the requirements whose process still runs and, on the way, deletes the records of those
// that ended, so a plain query can write to the store. Keys with other names or without a device
// or state are skipped and left in place.
std::vector<PowerRequirementRecord> PowerRequirements()
{
    std::vector<PowerRequirementRecord> live;
    for (const std::u16string& name : SubKeyNames(kPowerRequirementsKey)) {
        if (!IsRequirementName(name))
            continue;
        auto record = ReadRequirement(name);
        if (!record)
            continue;
        // The start time goes along with the process id because ids are reused: a new process with
        // an old id must not keep a dead one's requirement alive.
        if (!win::ProcessAlive(record->processId, record->processStartTime)) {
            RemoveKey(JoinKey(kPowerRequirementsKey, name)); // its process let go by dying
            continue;
        }
        live.push_back(*record);
    }
    return live;
}

// Settles the state in order of precedence: a forced state, then the requirements of live
// processes, then the system state. An unknown device gives nullopt.
std::optional<int> DevicePowerState(std::u16string_view name)
{
    const char16_t* device = KnownDevice(name);
    if (!device)
        return std::nullopt;
    if (auto forced = QueryDword(JoinKey(kPowerDevicesKey, device), u"Forced"))
        return static_cast<int>(*forced);
    // PwrDeviceMaximum lies above D4, so it doubles as "no requirement found". Lower numbers mean
    // more power and the minimum wins: requirements for D2 and D0 give D0.
    int state = PwrDeviceMaximum;
    for (const PowerRequirementRecord& record : PowerRequirements())
        if (record.device == device)
            state = std::min(state, record.state);
    if (state != PwrDeviceMaximum)
        return state;
    // A store without a system state counts as on. Only the POWER_STATE_ON bit matters here, so a
    // state of suspend alone gives D4.
    DWORD system = ReadDword(kPowerKey, u"SystemPowerState", POWER_STATE_ON);
    return (system & POWER_STATE_ON) ? D0 : D4;
}

// Empties this process's handle table only; the records in the store are not touched.
void ResetPowerForTests() { RequirementTable().Clear(); }
MIVREL_TEST_RESET(Device, ResetPowerForTests);

} // namespace platform::device

using namespace platform::device;

// Checks the arguments, draws a fresh id, writes the record, and only then makes the handle.
// Failure after the id is drawn removes the record again but does not give the id back, so the
// numbering may have gaps.
HANDLE SetPowerRequirement(PVOID pvDevice, CEDEVICE_POWER_STATE DeviceState, ULONG DeviceFlags,
    PVOID pvSystemState, ULONG StateFlags)
{
    return platform::win::Guarded(HANDLE(nullptr), [&]() -> HANDLE {
        DWORD error = ERROR_SUCCESS;
        const char16_t* device = DeviceFromArgument(pvDevice, error);
        if (device && (DeviceState < D0 || DeviceState > D4))
            error = ERROR_INVALID_PARAMETER;
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return nullptr;
        }
        auto id = AddToDword(kPowerKey, u"NextRequirement", 1);
        if (!id)
            return nullptr;
        std::u16string key = RequirementKey(*id);
        // The argument's own bits are kept, cut to 32; nothing is read through the pointer.
        auto systemWord = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pvSystemState));
        LONG result = WriteString(key, u"Device", device);
        if (result == ERROR_SUCCESS)
            result
                = WriteString(key, u"ProcessStart", StartTimeText(platform::win::OwnStartTime()));
        // Each write runs only if those before it succeeded, so result holds the first error for
        // the rollback below.
        for (auto [name, value] : { std::pair { u"State", DWORD(DeviceState) },
                 { u"DeviceFlags", DWORD(DeviceFlags) }, { u"SystemState", systemWord },
                 { u"StateFlags", DWORD(StateFlags) }, { u"Process", GetCurrentProcessId() } })
            if (result == ERROR_SUCCESS)
                result = WriteDword(key, name, value);
        if (result != ERROR_SUCCESS) {
            RemoveKey(key);
            SetLastError(static_cast<DWORD>(result));
            return nullptr;
        }
        auto requirement = std::make_shared<Requirement>();
        requirement->id = *id;
        std::uint32_t handle = RequirementTable().Insert(requirement);
        // Zero means no handle was made. The record goes too, because without a handle nothing
        // could release it while this process lives.
        if (handle == 0) {
            RemoveKey(key);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return reinterpret_cast<HANDLE>(std::uintptr_t { handle });
    });
}

DWORD ReleasePowerRequirement(HANDLE hPowerReq)
{
    return platform::win::GuardedError<DWORD>([&]() -> DWORD {
        auto word = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hPowerReq));
        // Handles are 32 bits wide. Without this test 0x100000005 would be cut to 5 and could
        // release someone else's requirement.
        if (reinterpret_cast<std::uintptr_t>(hPowerReq) > 0xFFFFFFFFu)
            return Fail(ERROR_INVALID_HANDLE);
        // Taking the entry out of the table first makes a second release of the same handle fail
        // with ERROR_INVALID_HANDLE instead of reaching the record again.
        std::shared_ptr<Requirement> requirement = RequirementTable().Remove(word);
        if (!requirement)
            return Fail(ERROR_INVALID_HANDLE);
        LONG result = RemoveKey(RequirementKey(requirement->id));
        return result == ERROR_SUCCESS ? ERROR_SUCCESS : Fail(static_cast<DWORD>(result));
    });
}

// The device is checked before the output pointer, so an unknown name reports ERROR_FILE_NOT_FOUND
// even when the pointer is null. The D0 fallback covers only DevicePowerState's nullopt, which a
// known device does not produce.
DWORD GetDevicePower(PVOID pvDevice, DWORD, PCEDEVICE_POWER_STATE pDeviceState)
{
    return platform::win::GuardedError<DWORD>([&]() -> DWORD {
        DWORD error = ERROR_SUCCESS;
        const char16_t* device = DeviceFromArgument(pvDevice, error);
        if (!device)
            return Fail(error);
        if (!pDeviceState)
            return Fail(ERROR_INVALID_PARAMETER);
        *pDeviceState = static_cast<CEDEVICE_POWER_STATE>(DevicePowerState(device).value_or(D0));
        return ERROR_SUCCESS;
    });
}

DWORD SetDevicePower(PVOID pvDevice, DWORD, CEDEVICE_POWER_STATE dwState)
{
    return platform::win::GuardedError<DWORD>([&]() -> DWORD {
        DWORD error = ERROR_SUCCESS;
        const char16_t* device = DeviceFromArgument(pvDevice, error);
        if (!device)
            return Fail(error);
        // PwrDeviceUnspecified sits just below D0 and is let through as the request to stop
        // forcing.
        if (dwState < PwrDeviceUnspecified || dwState > D4)
            return Fail(ERROR_INVALID_PARAMETER);
        std::u16string key = JoinKey(kPowerDevicesKey, device);
        // Deleting the value, rather than storing a neutral one, is what hands the decision back
        // to requirements and system state, since DevicePowerState obeys any Forced value it
        // finds.
        LONG result = dwState == PwrDeviceUnspecified ? RemoveValue(key, u"Forced")
                                                      : WriteDword(key, u"Forced", DWORD(dwState));
        return result == ERROR_SUCCESS ? ERROR_SUCCESS : Fail(static_cast<DWORD>(result));
    });
}

namespace {

struct NamedPowerState {
    const char16_t* name;
    DWORD flags;
};
constexpr NamedPowerState kNamedPowerStates[] = {
    { u"on", POWER_STATE_ON },
    { u"useridle", POWER_STATE_USERIDLE },
    { u"backlightoff", POWER_STATE_IDLE },
    { u"suspend", POWER_STATE_SUSPEND },
    { u"unattended", POWER_STATE_UNATTENDED },
};
// Only the upper half of the flags word selects a state: 0x00010003 is stored as 0x00010000.
constexpr DWORD kPowerStateBits = 0xFFFF0000u;

} // namespace

// A name, when given, replaces StateFlags entirely. An unknown name and flags with no bit in the
// upper half both end as 0 and are refused.
DWORD SetSystemPowerState(LPCWSTR psState, DWORD StateFlags, DWORD Options)
{
    return platform::win::GuardedError<DWORD>([&]() -> DWORD {
        DWORD state = StateFlags & kPowerStateBits;
        if (psState) {
            state = 0;
            for (const NamedPowerState& named : kNamedPowerStates)
                if (SameTextIgnoringAsciiCase(psState, named.name))
                    state = named.flags;
        }
        if (state == 0)
            return Fail(ERROR_INVALID_PARAMETER);
        // Held across both writes so that the state and its options change together for others
        // that take this lock.
        SimulatorLock lock;
        LONG result = WriteDword(kPowerKey, u"SystemPowerState", state);
        if (result == ERROR_SUCCESS)
            result = WriteDword(kPowerKey, u"SystemPowerOptions", Options);
        return result == ERROR_SUCCESS ? ERROR_SUCCESS : Fail(static_cast<DWORD>(result));
    });
}

// The flags are stored before the buffer is looked at, so they are valid even when the call
// returns ERROR_INSUFFICIENT_BUFFER. A null or zero-length buffer asks for the flags alone.
DWORD GetSystemPowerState(LPWSTR pBuffer, DWORD dwBufChars, PDWORD pdwFlags)
{
    return platform::win::GuardedError<DWORD>([&]() -> DWORD {
        DWORD state = ReadDword(kPowerKey, u"SystemPowerState", POWER_STATE_ON);
        if (pdwFlags)
            *pdwFlags = state;
        if (pBuffer && dwBufChars > 0) {
            std::u16string_view name;
            // The whole word must equal a table entry, so a combination of state bits finds no
            // name and returns an empty string.
            for (const NamedPowerState& named : kNamedPowerStates)
                if (named.flags == state)
                    name = named.name;
            // The terminating zero needs room as well: "suspend" takes 8 characters, and a buffer
            // of 7 is refused with nothing written to it.
            if (name.size() + 1 > dwBufChars)
                return Fail(ERROR_INSUFFICIENT_BUFFER);
            std::copy(name.begin(), name.end(), pBuffer);
            pBuffer[name.size()] = u'\0';
        }
        return ERROR_SUCCESS;
    });
}

// Resetting means raising a stored counter by one; no timer is held here.
void SystemIdleTimerReset()
{
    platform::win::Guarded([&] { AddToDword(kPowerKey, u"IdleTimerResets", 1); });
}
