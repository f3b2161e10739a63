// The handset's simple devices as the Java natives and the services layer use them: system
// sounds, the backlight flash and the vibrator (timed by multimedia timers, so they run on
// without the VM thread), the instruction-cache flush after generated code, and the default
// soft-key codes.
#pragma once

#include <cstdint>

// 1 when the sound was started: 0 default, 1 question, 2 error, 3 information, 4 warning;
// another kind gives 0 and no sound.
int QmDeviceBeep(int kind);
// Toggles "BKL1:" every 500 ms for the duration; 0 for a duration of 0 or no timer. A running
// flash is stopped first.
int QmDeviceStartBacklightFlash(int durationMs);
// 1 when a flash was stopped (the backlight is handed back to the power manager), 0 when none ran.
int QmDeviceStopBacklightFlash();
// Switches the vibrator off, then on for the duration (0 or less only switches it off); 1.
int QmDeviceStartVibration(int durationMs);
int QmDeviceStopVibration();

void InitCodeCacheFlush();
// 1 once the range of generated code can be executed.
int FlushCodeCache(void* address, int32_t sizeBytes);

struct QmSoftKeyCodes {
    int32_t codes[7];
};
// The defaults 21 (left soft key) for the first four, 22 (right) for the last three; null for
// null.
QmSoftKeyCodes* InitSoftKeyCodeDefaults(QmSoftKeyCodes* record);

namespace host {
// Stops a flash and a vibration without touching the devices (tests).
void ResetDeviceServicesForTests();
}
