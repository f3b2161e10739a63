// The software input panel: up or down for the whole device, above the menu bar strip. A
// change tells the foreground window with WM_SETTINGCHANGE (SPI_SETSIPINFO).
#pragma once

#include "platform/user/UserTypes.h"

constexpr DWORD SIPF_OFF = 0x00000000;
constexpr DWORD SIPF_ON = 0x00000001;
constexpr DWORD SIPF_DOCKED = 0x00000002;
constexpr DWORD SIPF_LOCKED = 0x00000004;

constexpr UINT SPI_SETSIPINFO = 224;
constexpr UINT SPI_GETSIPINFO = 225;

// 48 bytes on the handset; the input method's data pointer makes it larger here (cbSize may be
// either).
struct SIPINFO {
    DWORD cbSize;
    DWORD fdwFlags;
    RECT rcVisibleDesktop; // the work area less the panel while it is up
    RECT rcSipRect;
    DWORD dwImDataSize;
    void* pvImData;
};
using PSIPINFO = SIPINFO*;
constexpr DWORD kHandsetSipInfoSize = 48;

// The panel's height when it is up.
constexpr int kSipHeight = 80;

// SIPF_ON raises the panel, SIPF_OFF lowers it.
BOOL SipShowIM(DWORD dwFlag);
// FALSE with ERROR_INVALID_PARAMETER for a null record or a bad size.
BOOL SipGetInfo(SIPINFO* pSipInfo);
// Takes fdwFlags (SIPF_ON, SIPF_LOCKED); the rectangles are the device's.
BOOL SipSetInfo(SIPINFO* pSipInfo);
