// The device services (see QmDevice.h) over the handset's sound, power manager, notification
// LEDs and multimedia timers.
#include "wbx/src/kjava/QmDevice.h"

#include "platform/device/NLed.h"
#include "platform/device/Power.h"
#include "platform/device/Sound.h"
#include "platform/win/Errors.h"
#include "platform/win/MmTimer.h"
#include "platform/win/ModuleState.h"
#include "utils/TraceLog.h"

#include <atomic>

namespace {

// Both the timer's period and the amount each tick takes off the time left, so the countdown is
// right only while the two share this value.
constexpr UINT kFlashPeriodMs = 500;
constexpr UINT kVibratorLed = 1;
constexpr char16_t kBacklight[] = u"BKL1:";

// In both timer fields 0 means that no timer is running. A caller that exchanges a field to 0 and
// gets an id back is the one that has to kill that timer.
struct DeviceServices {
    // Written by the VM thread and the timer's thread; a stop kills the timer first
    std::atomic<UINT> flashTimer { 0 };
    std::atomic<int> flashLeftMs { 0 };
    std::atomic<UINT> vibrationTimer { 0 };
};

DeviceServices& State() { return platform::win::Module<DeviceServices>(); }

// The power functions take a non-const pointer, hence the cast.
PVOID Backlight() { return const_cast<char16_t*>(kBacklight); }

bool SetVibrator(int onOff)
{
    NLED_SETTINGS_INFO settings {};
    settings.LedNum = kVibratorLed;
    settings.OffOnBlink = onOff;
    return NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings) != FALSE;
}

// Each tick either ends the flash or takes 500 ms off the time left and toggles the light. With a
// duration of 1200 the first two ticks leave 700 and 200 and toggle; the third finds 200 below 500
// and stops. A negative duration ends at the first tick.
void CALLBACK FlashBackLightTimerCallback(UINT timerId, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    DeviceServices& state = State();
    // A tick of a flash already replaced takes nothing from the new one.
    if (state.flashTimer.load() != timerId)
        return;
    if (state.flashLeftMs.load() < static_cast<int>(kFlashPeriodMs)) {
        QmDeviceStopBacklightFlash();
        return;
    }
    state.flashLeftMs -= static_cast<int>(kFlashPeriodMs);
    CEDEVICE_POWER_STATE now = PwrDeviceUnspecified;
    if (GetDevicePower(Backlight(), POWER_NAME, &now) != ERROR_SUCCESS) {
        TraceA(kTraceError, "FlashBackLightTimerCallback", __LINE__, 0, 0,
            "GetDevicePower(\"BKL1:\") failed!!\n");
        QmDeviceStopBacklightFlash();
        return;
    }
    // A state other than D0 counts as dark. The system power state is changed only after the
    // device has accepted its own.
    if (now == D0) {
        if (SetDevicePower(Backlight(), POWER_NAME, D4) == ERROR_SUCCESS)
            SetSystemPowerState(nullptr, POWER_STATE_IDLE, POWER_FORCE);
    } else if (SetDevicePower(Backlight(), POWER_NAME, D0) == ERROR_SUCCESS) {
        SetSystemPowerState(nullptr, POWER_STATE_ON, POWER_FORCE);
    }
}

void CALLBACK VibrationDone(UINT timerId, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    timeKillEvent(timerId);
    // The end of a vibration already replaced leaves the new one on.
    UINT expected = timerId;
    // Compares and clears in one step, because a new start may store its id at the same moment and
    // a separate load and store could wipe it out.
    if (State().vibrationTimer.compare_exchange_strong(expected, 0))
        SetVibrator(0);
}

} // namespace

int QmDeviceBeep(int kind)
{
    static constexpr UINT kSounds[] = { 0, 0x20, 0x10, 0x40, 0x30 };
    if (kind < 0 || kind > 4)
        return 0;
    return MessageBeep(kSounds[kind]) ? 1 : 0;
}

int QmDeviceStartBacklightFlash(int durationMs)
{
    // Returns before the stop below, so a duration of 0 leaves a running flash going.
    if (durationMs == 0)
        return 0;
    QmDeviceStopBacklightFlash();
    DeviceServices& state = State();
    // Set before the timer exists, so that the first tick finds the full time.
    state.flashLeftMs = durationMs;
    const UINT timer
        = timeSetEvent(kFlashPeriodMs, 100, FlashBackLightTimerCallback, 0, TIME_PERIODIC);
    if (!timer) {
        state.flashLeftMs = 0;
        TraceA(kTraceError, "QmDeviceStartBacklightFlash", __LINE__, 0, 0,
            "timeSetEvent() failed, error = %d !!\n", static_cast<int>(GetLastError()));
        return 0;
    }
    state.flashTimer = timer;
    return 1;
}

int QmDeviceStopBacklightFlash()
{
    DeviceServices& state = State();
    // The exchange lets one caller past the test; a second stop gets 0 and leaves the devices
    // alone.
    const UINT timer = state.flashTimer.exchange(0);
    if (!timer)
        return 0;
    timeKillEvent(timer);
    state.flashLeftMs = 0;
    // The ticks set D0 or D4 explicitly; without giving that up, a flash that ended on D4 would
    // leave the light dark.
    if (SetDevicePower(Backlight(), POWER_NAME, PwrDeviceUnspecified) == ERROR_SUCCESS)
        SetSystemPowerState(nullptr, POWER_STATE_ON, POWER_FORCE);
    return 1;
}

int QmDeviceStartVibration(int durationMs)
{
    TraceA(-1, "QmDeviceStartVibration", __LINE__, 0, 0,
        "\n QmDeviceStartVibration: duruation=%d\n", durationMs);
    // The previous one-shot end goes before the vibrator is switched on again.
    if (const UINT previous = State().vibrationTimer.exchange(0))
        timeKillEvent(previous);
    SetVibrator(0);
    if (durationMs <= 0)
        return 1;
    // A failure here is only traced: the timer is still armed and the result is still 1.
    if (!SetVibrator(1))
        TraceA(kTraceError, "QmDeviceStartVibration", __LINE__, 0, 0,
            "QmDeviceStartVibration() Failed.\n");
    State().vibrationTimer
        = timeSetEvent(static_cast<UINT>(durationMs), 50, VibrationDone, 0, TIME_ONESHOT);
    return 1;
}

// The one-shot timer stays pending; its expiry switches the vibrator off once more, unless a new
// start kills it first.
int QmDeviceStopVibration()
{
    SetVibrator(0);
    return 1;
}

void InitCodeCacheFlush() { }

int FlushCodeCache(void* address, int32_t sizeBytes)
{
    // A null start or a size of 0 or less flushes nothing and still gives 1.
    auto* start = static_cast<char*>(address);
    if (start && sizeBytes > 0)
        __builtin___clear_cache(start, start + sizeBytes);
    return 1;
}

QmSoftKeyCodes* InitSoftKeyCodeDefaults(QmSoftKeyCodes* record)
{
    if (!record)
        return nullptr;
    for (int i = 0; i < 7; ++i)
        record->codes[i] = i < 4 ? 21 : 22;
    return record;
}

void host::ResetDeviceServicesForTests()
{
    DeviceServices& state = State();
    if (const UINT timer = state.flashTimer.exchange(0))
        timeKillEvent(timer);
    if (const UINT timer = state.vibrationTimer.exchange(0))
        timeKillEvent(timer);
    state.flashLeftMs = 0;
}
MIVREL_TEST_RESET(Host, host::ResetDeviceServicesForTests);
