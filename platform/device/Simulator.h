// The device simulator: the state of the handset's simple devices -- backlight and power, the
// notification LEDs and the vibrator, sound, phone calls, screen rotation and the data
// connection -- read and driven by tests, by mivrel-sim and by any process of the device.
//
// All of it lives in the device's registry, below HKEY_LOCAL_MACHINE, so that every process
// sees one handset and registry notifications report its changes:
//   System\Simulator\Power                "SystemPowerState", "SystemPowerOptions",
//                                         "IdleTimerResets", "NextRequirement"
//   System\Simulator\Power\Devices\BKL1:  "Forced": a state SetDevicePower set
//   System\Simulator\Power\Requirements\<id, 8 hex digits>
//                                         "Device", "State", "DeviceFlags", "SystemState",
//                                         "StateFlags", "Process", "ProcessStart" (the
//                                         process's start time, decimal: with the id it
//                                         names the process, as ids are reused)
//   System\Simulator\Led\<index>          "OffOnBlink", "TotalCycleTime", "OnTime", "OffTime",
//                                         "MetaCycleOn", "MetaCycleOff"
//   System\Simulator\Sound                "Volume", "Beeps", "LastBeep"
//   System\Simulator\Phone                "CallsMade", "LastNumber", "LastFlags"
//   System\Simulator\Network              "Available" (absent: 1), "Proxy", "Connections",
//                                         "Releases", "LastDestination", "LastFlags"
// and the values the system reads itself: System\State\Phone "Active Call Count" (absent while
// no call is active), System\GDI\Rotation "Angle", and
// SYSTEM\CurrentControlSet\Control\Power\Timeouts "BattSuspendTimeout".
#pragma once

#include "platform/win/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::device {

// The notification LED and the vibrator, as the system numbers them.
constexpr UINT kNotificationLed = 0;
constexpr UINT kVibratorLed = 1;
constexpr UINT kLedCount = 2;

constexpr DWORD kDefaultBattSuspendTimeoutSeconds = 180;
constexpr DWORD kDefaultVolume = 0xFFFFFFFF;

// Writes what a fresh handset has where it is absent: the rotation angle 0 and the battery
// suspend time-out. False with the last error when the registry refused a write.
bool WriteDeviceDefaults();

// Driving the handset.
// Writes "Angle" and sends WM_SETTINGCHANGE (SETTINGCHANGE_RESET) to every top-level window of
// the device. 0, 90, 180 or 270; else ERROR_INVALID_PARAMETER.
bool RotateScreen(DWORD angleDegrees);
// A call comes in: "Active Call Count" + 1. The new count, nullopt on failure.
std::optional<DWORD> IncomingCall();
// A call ends: the count - 1; the value is removed when no call is left.
std::optional<DWORD> EndCall();
// The data connection: while it is off, connections fail and held ones report disconnected.
bool SetNetworkAvailable(bool available);
// The proxy the connection manager reports for a connection; nullopt: it reports none.
bool SetNetworkProxy(const std::optional<std::u16string>& proxy);

// Reading it.
struct PowerRequirementRecord {
    DWORD id = 0;
    std::u16string device;
    int state = 0;
    DWORD deviceFlags = 0;
    DWORD systemState = 0; // the word given as pvSystemState
    DWORD stateFlags = 0;
    DWORD processId = 0;
    std::uint64_t processStartTime = 0;
};

struct LedRecord {
    int offOnBlink = 0; // 0 off, 1 on, 2 blinking
    LONG totalCycleTime = 0;
    LONG onTime = 0;
    LONG offTime = 0;
    int metaCycleOn = 0;
    int metaCycleOff = 0;
};

struct DeviceState {
    DWORD rotationAngle = 0;
    DWORD activeCalls = 0;
    bool networkAvailable = true;
    std::optional<std::u16string> proxy;
    DWORD connectionsMade = 0;
    std::u16string lastDestination;
    int backlight = 0; // BKL1:'s state
    DWORD systemPowerState = 0;
    DWORD idleTimerResets = 0;
    std::vector<PowerRequirementRecord> requirements;
    LedRecord leds[kLedCount];
    DWORD volume = kDefaultVolume;
    DWORD beeps = 0;
    DWORD lastBeep = 0;
    DWORD callsMade = 0;
    std::u16string lastDialled;
};

DeviceState ReadDeviceState();
// One "name value" line each, as mivrel-sim prints it.
std::string FormatDeviceState(const DeviceState& state);

// The live requirements (records of dead processes are dropped as they are found).
std::vector<PowerRequirementRecord> PowerRequirements();
// The device's state as GetDevicePower gives it; nullopt for an unknown device.
std::optional<int> DevicePowerState(std::u16string_view device);
LedRecord ReadLed(UINT index);
bool NetworkAvailable();

} // namespace platform::device
