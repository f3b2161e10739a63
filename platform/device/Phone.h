// The phone library's call placing, and the phone state the system watches. A call placed by a
// program is recorded (number, flags, count); calls coming in and ending are driven by the
// simulator (IncomingCall, EndCall in Simulator.h) through HKEY_LOCAL_MACHINE
// "System\State\Phone" "Active Call Count".
#pragma once

#include "platform/win/Types.h"

constexpr DWORD PMCF_DEFAULT = 0x00000001;
constexpr DWORD PMCF_PROMPTBEFORECALLING = 0x00000002;

// 28 bytes on the handset; this build's pointers make it larger. cbSize may be either.
struct PHONEMAKECALLINFO {
    DWORD cbSize;
    DWORD dwFlags;
    PCWSTR pszDestAddress;
    PCWSTR pszAppName;
    PCWSTR pszCalledParty;
    PCWSTR pszComment;
    DWORD dwReserved;
};
using PPHONEMAKECALLINFO = PHONEMAKECALLINFO*;
constexpr DWORD kHandsetPhoneMakeCallInfoSize = 28;

// 0 when the call was placed (recorded); ERROR_INVALID_PARAMETER for a null record, a size
// that is neither, or an empty number.
LONG PhoneMakeCall(PHONEMAKECALLINFO* ppmci);
