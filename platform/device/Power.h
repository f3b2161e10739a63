// The handset's power manager: device power states (the backlight "BKL1:"), power
// requirements that hold a device at a state, the system power state, and the idle timer. The
// state is the device simulator's (Simulator.h), so another process, mivrel-sim and tests see
// what a program asked for.
//
// A device's state is the one SetDevicePower forced, else the highest power (lowest number)
// that a live process's requirement asks for, else what the system power state gives: D0 while
// it is POWER_STATE_ON, D4 otherwise. Requirements of a process that has died no longer count.
#pragma once

#include "platform/win/Types.h"

enum CEDEVICE_POWER_STATE {
    PwrDeviceUnspecified = -1,
    D0 = 0, // full on
    D1 = 1,
    D2 = 2,
    D3 = 3,
    D4 = 4, // off
    PwrDeviceMaximum = 5,
};
using PCEDEVICE_POWER_STATE = CEDEVICE_POWER_STATE*;

// Device flags: the device is given by its name ("BKL1:").
constexpr DWORD POWER_NAME = 0x00000001;
// Options of SetSystemPowerState.
constexpr DWORD POWER_FORCE = 0x00001000;

constexpr DWORD POWER_STATE_ON = 0x00010000;
constexpr DWORD POWER_STATE_OFF = 0x00020000;
constexpr DWORD POWER_STATE_CRITICAL = 0x00040000;
constexpr DWORD POWER_STATE_BOOT = 0x00080000;
constexpr DWORD POWER_STATE_IDLE = 0x00100000;
constexpr DWORD POWER_STATE_SUSPEND = 0x00200000;
constexpr DWORD POWER_STATE_UNATTENDED = 0x00400000;
constexpr DWORD POWER_STATE_RESET = 0x00800000;
constexpr DWORD POWER_STATE_USERIDLE = 0x01000000;
constexpr DWORD POWER_STATE_BACKLIGHTON = 0x02000000;
constexpr DWORD POWER_STATE_PASSWORD = 0x10000000;

// Holds the device at `DeviceState` (D0..D4) or better until released. `pvSystemState` is kept
// as the word it is and never read through: the system passes a bare state word (0x110000)
// there. Null with the last error ERROR_FILE_NOT_FOUND for an unknown device,
// ERROR_INVALID_PARAMETER for a bad state or a null name.
HANDLE SetPowerRequirement(PVOID pvDevice, CEDEVICE_POWER_STATE DeviceState, ULONG DeviceFlags,
    PVOID pvSystemState, ULONG StateFlags);
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE (also set as the last error).
DWORD ReleasePowerRequirement(HANDLE hPowerReq);

// The device's state now; ERROR_FILE_NOT_FOUND for an unknown device.
DWORD GetDevicePower(PVOID pvDevice, DWORD dwDeviceFlags, PCEDEVICE_POWER_STATE pDeviceState);
// Forces D0..D4; PwrDeviceUnspecified gives the device back to the power manager.
DWORD SetDevicePower(PVOID pvDevice, DWORD dwDeviceFlags, CEDEVICE_POWER_STATE dwState);

// A null name takes the state from `StateFlags` (one POWER_STATE_* bit); a name ("on",
// "useridle", "backlightoff", "suspend", "unattended") is matched without regard to case.
// The handset does not really suspend: the state is recorded.
DWORD SetSystemPowerState(LPCWSTR psState, DWORD StateFlags, DWORD Options);
// The state's name (may be null) and its POWER_STATE_* bits.
DWORD GetSystemPowerState(LPWSTR pBuffer, DWORD dwBufChars, PDWORD pdwFlags);

// Counted: the device never suspends on its own.
void SystemIdleTimerReset();

namespace platform::device {

// Forgets this process's requirement handles (their registry records stay with the root).
void ResetPowerForTests();

} // namespace platform::device
