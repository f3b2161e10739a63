// The notification-LED driver: the handset's LEDs by index, LED 1 being the vibrator. Settings
// are the simulator's (Simulator.h), readable from any process of the device.
#pragma once

#include "platform/win/Types.h"

constexpr UINT NLED_COUNT_INFO_ID = 0;
constexpr UINT NLED_SUPPORTS_INFO_ID = 1;
constexpr UINT NLED_SETTINGS_INFO_ID = 2;

struct NLED_COUNT_INFO {
    UINT cLeds;
};
static_assert(sizeof(NLED_COUNT_INFO) == 4);

// OffOnBlink: 0 off, 1 on, 2 blinking with the cycle times (microseconds).
struct NLED_SETTINGS_INFO {
    UINT LedNum;
    INT OffOnBlink;
    LONG TotalCycleTime;
    LONG OnTime;
    LONG OffTime;
    INT MetaCycleOn;
    INT MetaCycleOff;
};
static_assert(sizeof(NLED_SETTINGS_INFO) == 28);

// NLED_SETTINGS_INFO_ID only; FALSE with ERROR_INVALID_PARAMETER for another id, a null record,
// an LED the handset lacks or OffOnBlink outside 0..2.
BOOL NLedSetDevice(UINT nDeviceId, void* pInput);
// NLED_COUNT_INFO_ID: the count; NLED_SETTINGS_INFO_ID: the settings of pOutput->LedNum.
BOOL NLedGetDeviceInfo(UINT nInfoId, void* pOutput);
