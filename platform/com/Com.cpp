/*
 * Counts each thread's COM entries in thread-local state, so threads choose their models
 * independently and need no locking.
 */
#include "platform/com/Com.h"

namespace {

struct Apartment {
    int entries = 0;
    DWORD model = 0;
};

thread_local Apartment t_apartment;

} // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    if (pvReserved)
        return E_INVALIDARG;
    // Only bit 0x2 decides the model: 0x6 counts as apartment-threaded, 0x4 as multithreaded.
    DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (t_apartment.entries > 0 && t_apartment.model != model)
        return RPC_E_CHANGED_MODE;
    t_apartment.model = model;
    return t_apartment.entries++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_apartment.entries > 0)
        --t_apartment.entries;
}

namespace platform::com {

int ApartmentEntries() { return t_apartment.entries; }

} // namespace platform::com
