// The cellular library's SIM phone-book functions, which the handset's programs import by
// ordinal (1 SimInitialize, 2 SimDeinitialize, 3 SimGetDevCaps, 4 SimReadPhonebookEntry), over
// the card the device root's "sim" file describes (PhoneBookStore.h), read when the SIM is
// opened. A SIM handle belongs to the thread that opened it.
#pragma once

#include "platform/win/Types.h"

struct SimSession;
using HSIM = SimSession*;

using SIMCALLBACK = void (*)(DWORD notifyCode, const void* data, DWORD dataSize, DWORD parameter);

constexpr HRESULT SIM_E_NOSIM = static_cast<HRESULT>(0x8840002Bu);
constexpr HRESULT SIM_E_NOTFOUND = static_cast<HRESULT>(0x88400062u);
constexpr HRESULT SIM_E_INVALIDINDEX = static_cast<HRESULT>(0x88400067u);

constexpr DWORD SIM_CAPSTYPE_PBINDEXRANGE = 0x00000008;
constexpr DWORD SIM_CAPSPARAM_PBINDEXRANGE = 0x00000004;
constexpr DWORD SIM_PBSTORAGE_SIM = 0x00000010;

constexpr DWORD kSimMaxAddressChars = 256;
constexpr DWORD kSimMaxEntryTextChars = 256;

struct SIMCAPS {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwPBStorages;
    DWORD dwMinPBIndex;
    DWORD dwMaxPBIndex;
    DWORD dwMaxPBEAddressLength;
    DWORD dwMaxPBETextLength;
};

struct SIMPHONEBOOKENTRY {
    DWORD cbSize;
    DWORD dwParams;
    char16_t lpszAddress[kSimMaxAddressChars];
    DWORD dwAddressType;
    DWORD dwNumPlan;
    char16_t lpszText[kSimMaxEntryTextChars];
};

// S_OK with the handle; SIM_E_NOSIM without a card. Callbacks are not made here.
HRESULT SimInitialize(DWORD flags, SIMCALLBACK callback, DWORD parameter, HSIM* sim);
HRESULT SimDeinitialize(HSIM sim);
// Only the phone-book index range (SIM_CAPSTYPE_PBINDEXRANGE); E_INVALIDARG otherwise.
HRESULT SimGetDevCaps(HSIM sim, DWORD capsType, SIMCAPS* caps);
// The entry at `index` of the card's own storage (SIM_PBSTORAGE_SIM): SIM_E_INVALIDINDEX
// outside the range, SIM_E_NOTFOUND for an empty or unreadable place. Texts longer than the
// record are cut.
HRESULT SimReadPhonebookEntry(HSIM sim, DWORD location, DWORD index, SIMPHONEBOOKENTRY* entry);
