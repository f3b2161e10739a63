// The wave-output device as the media layer opens it: one device, in the MIDI format only (tag
// WAVE_FORMAT_MIDI). Each written buffer is a run of 8-byte entries {delta ticks, message}; the
// messages are played at once and the buffer is then handed back through the callback (WOM_DONE)
// on the device's own thread. Any thread may call; the callback must not close its own device.
#pragma once

#include "platform/device/Sound.h" // HWAVEOUT, waveOutGetVolume, waveOutSetVolume
#include "platform/win/MmTimer.h" // MMRESULT, MMSYSERR_*
#include "platform/win/Types.h"

using LPHWAVEOUT = HWAVEOUT*;

constexpr WORD WAVE_FORMAT_MIDI = 0x3000;
constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize; // bytes of format-specific data after this record
};
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;

constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;

constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;

constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// (device, WOM_OPEN / WOM_DONE / WOM_CLOSE, instance, the header for WOM_DONE, 0).
using WAVEOUTPROC = void CALLBACK(
    HWAVEOUT hwo, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2);

// 1: the handset has one MIDI synthesiser.
UINT waveOutGetNumDevs();
// Device 0 or WAVE_MAPPER; only WAVE_FORMAT_MIDI; CALLBACK_NULL or CALLBACK_FUNCTION (dwCallback a
// WAVEOUTPROC*). With WAVE_FORMAT_QUERY only the format is checked.
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
    DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Plays the buffer's messages now; WOM_DONE follows on the device's thread.
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Hands every queued buffer back through the callback before it returns (at once when called
// from the callback itself).
MMRESULT waveOutReset(HWAVEOUT hwo);
// WAVERR_STILLPLAYING while buffers are queued; WOM_CLOSE is the last call of the callback.
MMRESULT waveOutClose(HWAVEOUT hwo);
