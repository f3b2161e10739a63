// Calls placed and calls coming in, in the registry where the system and tests read them.
#include "platform/device/Phone.h"

#include "platform/device/Simulator.h"
#include "platform/device/SimulatorStore.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"

#include <string_view>

namespace platform::device {

std::optional<DWORD> IncomingCall() { return AddToDword(kPhoneStateKey, kActiveCallCountValue, 1); }

std::optional<DWORD> EndCall()
{
    // The value goes when the last call ends: the system reads its absence as "no call".
    return AddToDword(kPhoneStateKey, kActiveCallCountValue, -1, true);
}

} // namespace platform::device

using namespace platform::device;

LONG PhoneMakeCall(PHONEMAKECALLINFO* ppmci)
{
    return platform::win::GuardedError<LONG>([&]() -> LONG {
        if (!ppmci
            || (ppmci->cbSize != sizeof(PHONEMAKECALLINFO)
                && ppmci->cbSize != kHandsetPhoneMakeCallInfoSize)
            || !ppmci->pszDestAddress || !*ppmci->pszDestAddress) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR_INVALID_PARAMETER;
        }
        SimulatorLock lock;
        LONG result = WriteDword(
            kPhoneRecordKey, u"CallsMade", ReadDword(kPhoneRecordKey, u"CallsMade", 0) + 1);
        if (result == ERROR_SUCCESS)
            result = WriteString(kPhoneRecordKey, u"LastNumber", ppmci->pszDestAddress);
        if (result == ERROR_SUCCESS)
            result = WriteDword(kPhoneRecordKey, u"LastFlags", ppmci->dwFlags);
        if (result != ERROR_SUCCESS)
            SetLastError(static_cast<DWORD>(result));
        return result;
    });
}
