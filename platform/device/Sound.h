// System sounds and the wave-out volume of the handset's one audio device. Beeps are counted
// and the last kind kept; the volume is the device's, kept across processes (Simulator.h).
#pragma once

#include "platform/win/MmTimer.h" // MMRESULT, MMSYSERR_*
#include "platform/win/Types.h"

// Records the beep (0 = MB_OK, 0x10, 0x20, 0x30, 0x40 = the message-box icons' sounds,
// 0xFFFFFFFF = the simple beep); every kind is accepted, as on the handset.
BOOL MessageBeep(UINT uType);

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;

// Left channel in the low word, right in the high word. A null handle (device 0) is the one
// audio device; an open wave-out handle of the media layer names the same device.
// MMSYSERR_INVALPARAM for a null result pointer.
MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume);
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume);
