// LED settings kept per LED under the simulator's key.
#include "platform/device/NLed.h"

#include "platform/device/Simulator.h"
#include "platform/device/SimulatorStore.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

#include <string>

namespace platform::device {

namespace {

// Keeps each LED's settings as DWORD values under a registry key of its own, named by the LED's
// index. NLedSetDevice checks the caller's record and writes its six values under the simulator's
// lock; NLedGetDeviceInfo gets them back through ReadLed, which uses the same value names. A value
// added to one side must be added to the other. Bad arguments end in InvalidParameter, which sets
// the last error.
std::u16string LedKey(UINT index) { return JoinKey(kLedKey, FromUtf8(std::to_string(index))); }

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL InvalidParameter()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

} // namespace

// Missing values read as 0, so an LED nobody has set is off. The casts undo those of
// NLedSetDevice: a stored 0xFFFFFFFF comes back as -1. The index is not checked here;
// NLedGetDeviceInfo does that first.
LedRecord ReadLed(UINT index)
{
    std::u16string key = LedKey(index);
    LedRecord led;
    led.offOnBlink = static_cast<int>(ReadDword(key, u"OffOnBlink", 0));
    led.totalCycleTime = static_cast<LONG>(ReadDword(key, u"TotalCycleTime", 0));
    led.onTime = static_cast<LONG>(ReadDword(key, u"OnTime", 0));
    led.offTime = static_cast<LONG>(ReadDword(key, u"OffTime", 0));
    led.metaCycleOn = static_cast<int>(ReadDword(key, u"MetaCycleOn", 0));
    led.metaCycleOff = static_cast<int>(ReadDword(key, u"MetaCycleOff", 0));
    return led;
}

} // namespace platform::device

using namespace platform::device;

BOOL NLedSetDevice(UINT nDeviceId, void* pInput)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (nDeviceId != NLED_SETTINGS_INFO_ID || !pInput)
            return InvalidParameter();
        const auto& settings = *static_cast<const NLED_SETTINGS_INFO*>(pInput);
        // LedNum is unsigned and needs only the upper bound. The cycle times and counts are stored
        // as given.
        if (settings.LedNum >= kLedCount || settings.OffOnBlink < 0 || settings.OffOnBlink > 2)
            return InvalidParameter();
        std::u16string key = LedKey(settings.LedNum);
        SimulatorLock lock; // readers see one LED's settings from one call
        // Carries the first failure through the loop: once a write fails the rest are skipped, and
        // the values already written stay.
        LONG result = ERROR_SUCCESS;
        for (auto [name, value] : { std::pair { u"OffOnBlink", DWORD(settings.OffOnBlink) },
                 { u"TotalCycleTime", DWORD(settings.TotalCycleTime) },
                 { u"OnTime", DWORD(settings.OnTime) }, { u"OffTime", DWORD(settings.OffTime) },
                 { u"MetaCycleOn", DWORD(settings.MetaCycleOn) },
                 { u"MetaCycleOff", DWORD(settings.MetaCycleOff) } })
            if (result == ERROR_SUCCESS)
                result = WriteDword(key, name, value);
        if (result != ERROR_SUCCESS) {
            SetLastError(static_cast<DWORD>(result));
            return FALSE;
        }
        return TRUE;
    });
}

BOOL NLedGetDeviceInfo(UINT nInfoId, void* pOutput)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!pOutput)
            return InvalidParameter();
        if (nInfoId == NLED_COUNT_INFO_ID) {
            static_cast<NLED_COUNT_INFO*>(pOutput)->cLeds = kLedCount;
            return TRUE;
        }
        if (nInfoId != NLED_SETTINGS_INFO_ID)
            return InvalidParameter();
        auto& settings = *static_cast<NLED_SETTINGS_INFO*>(pOutput);
        // LedNum is input here: the caller fills it in before the call, and the other fields are
        // overwritten from the store.
        if (settings.LedNum >= kLedCount)
            return InvalidParameter();
        LedRecord led = ReadLed(settings.LedNum);
        settings.OffOnBlink = led.offOnBlink;
        settings.TotalCycleTime = led.totalCycleTime;
        settings.OnTime = led.onTime;
        settings.OffTime = led.offTime;
        settings.MetaCycleOn = led.metaCycleOn;
        settings.MetaCycleOff = led.metaCycleOff;
        return TRUE;
    });
}
