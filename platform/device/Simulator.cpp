// Reading the whole simulated handset at once (mivrel-sim state, tests), its defaults, and the
// reset of this process's device handles.
#include "platform/device/Simulator.h"

#include "platform/device/ConnMgr.h"
#include "platform/device/Power.h"
#include "platform/device/SimulatorStore.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

#include <cstdio>

namespace platform::device {

namespace {

// Fills in the values a fresh device needs, gathers the handset's scattered registry values into
// one struct, and turns that struct into text. Reading and formatting are separate steps:
// ReadDeviceState settles what an absent value means, so FormatDeviceState needs nothing but the
// struct it is given. The defaults go through this absent-only write, which leaves settings
// already made as they are.
LONG WriteDwordIfAbsent(std::u16string_view path, const char16_t* name, DWORD value)
{
    // The optional is tested, not its number, so a stored 0 counts as present. A value that is not
    // a 4-byte REG_DWORD counts as absent and is replaced.
    return QueryDword(path, name) ? ERROR_SUCCESS : WriteDword(path, name, value);
}

std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

bool WriteDeviceDefaults()
{
    // The check for a value and its write are two registry calls; the lock keeps another holder
    // from storing one in between.
    SimulatorLock lock;
    LONG result = WriteDwordIfAbsent(kRotationKey, kRotationAngleValue, 0);
    if (result == ERROR_SUCCESS)
        result = WriteDwordIfAbsent(
            kPowerTimeoutsKey, kBattSuspendTimeoutValue, kDefaultBattSuspendTimeoutSeconds);
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return false;
    }
    return true;
}

// No lock spans these reads, so a snapshot taken while another process is writing can mix older
// and newer values.
DeviceState ReadDeviceState()
{
    DeviceState state;
    state.rotationAngle = ReadDword(kRotationKey, kRotationAngleValue, 0);
    state.activeCalls = ReadDword(kPhoneStateKey, kActiveCallCountValue, 0);
    state.networkAvailable = NetworkAvailable();
    state.proxy = QueryString(kNetworkKey, u"Proxy");
    state.connectionsMade = ReadDword(kNetworkKey, u"Connections", 0);
    state.lastDestination = QueryString(kNetworkKey, u"LastDestination").value_or(u"");
    state.backlight = DevicePowerState(u"BKL1:").value_or(D0);
    state.systemPowerState = ReadDword(kPowerKey, u"SystemPowerState", POWER_STATE_ON);
    state.idleTimerResets = ReadDword(kPowerKey, u"IdleTimerResets", 0);
    state.requirements = PowerRequirements();
    for (UINT i = 0; i < kLedCount; ++i)
        state.leds[i] = ReadLed(i);
    state.volume = ReadDword(kSoundKey, u"Volume", kDefaultVolume);
    state.beeps = ReadDword(kSoundKey, u"Beeps", 0);
    state.lastBeep = ReadDword(kSoundKey, u"LastBeep", 0);
    state.callsMade = ReadDword(kPhoneRecordKey, u"CallsMade", 0);
    state.lastDialled = QueryString(kPhoneRecordKey, u"LastNumber").value_or(u"");
    return state;
}

std::string FormatDeviceState(const DeviceState& state)
{
    static const char* const kLedStates[] = { "off", "on", "blink" };
    // The number comes from the registry and may be anything, so it is checked before it indexes
    // the three names.
    auto ledState = [](int value) { return value >= 0 && value <= 2 ? kLedStates[value] : "?"; };
    std::string text;
    auto line = [&text](const std::string& name, const std::string& value) {
        text += name + " " + value + "\n";
    };
    line("rotation", std::to_string(state.rotationAngle));
    line("calls", std::to_string(state.activeCalls));
    line("network", state.networkAvailable ? "on" : "off");
    // The quotes keep a proxy set to the empty text, printed as "", apart from no proxy at all,
    // printed as none.
    line("proxy", state.proxy ? "\"" + ToUtf8(*state.proxy) + "\"" : "none");
    line("connections", std::to_string(state.connectionsMade));
    line("last-destination", ToUtf8(state.lastDestination));
    line("backlight", "D" + std::to_string(state.backlight));
    line("system-power", Hex(state.systemPowerState));
    line("idle-resets", std::to_string(state.idleTimerResets));
    // One line per record, and no line when there are none; for example "requirement BKL1: D0
    // flags 0x1 system 0x110000 pid 42".
    for (const PowerRequirementRecord& r : state.requirements)
        line("requirement",
            ToUtf8(r.device) + " D" + std::to_string(r.state) + " flags " + Hex(r.deviceFlags)
                + " system " + Hex(r.systemState) + " pid " + std::to_string(r.processId));
    line("led", ledState(state.leds[kNotificationLed].offOnBlink));
    line("vibrator", ledState(state.leds[kVibratorLed].offOnBlink));
    line("volume", Hex(state.volume));
    line("beeps", std::to_string(state.beeps));
    line("last-beep", Hex(state.lastBeep));
    line("calls-made", std::to_string(state.callsMade));
    line("last-dialled", ToUtf8(state.lastDialled));
    return text;
}

} // namespace platform::device
