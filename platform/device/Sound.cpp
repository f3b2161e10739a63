// Beeps and volume recorded under the simulator's sound key.
#include "platform/device/Sound.h"

#include "platform/device/Simulator.h"
#include "platform/device/SimulatorStore.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"

using namespace platform::device;

// Plays nothing: a beep becomes a count and a kind in the registry, and the volume is one stored
// number that the get and set calls share. The wave-out handle is ignored, so every handle reads
// and changes the same volume.
BOOL MessageBeep(UINT uType)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        SimulatorLock lock; // the count and the kind change together
        LONG result = WriteDword(kSoundKey, u"Beeps", ReadDword(kSoundKey, u"Beeps", 0) + 1);
        if (result == ERROR_SUCCESS)
            result = WriteDword(kSoundKey, u"LastBeep", uType);
        if (result != ERROR_SUCCESS) {
            SetLastError(static_cast<DWORD>(result));
            return FALSE;
        }
        return TRUE;
    });
}

MMRESULT waveOutGetVolume(HWAVEOUT, LPDWORD pdwVolume)
{
    if (!pdwVolume)
        return MMSYSERR_INVALPARAM;
    *pdwVolume = ReadDword(kSoundKey, u"Volume", kDefaultVolume);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT, DWORD dwVolume)
{
    constexpr MMRESULT kError = 1; // MMSYSERR_ERROR
    return WriteDword(kSoundKey, u"Volume", dwVolume) == ERROR_SUCCESS ? MMSYSERR_NOERROR : kError;
}
