// COM basics as far as the programs use them so far: the apartment of a thread, entered and left
// in pairs; the first entry decides the thread's model.
#pragma once

#include "platform/win/Types.h"

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

// S_OK for the thread's first entry, S_FALSE for each further one of the same model;
// RPC_E_CHANGED_MODE (nothing counted) for another model, E_INVALIDARG for a reserved pointer.
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Leaves one entry of the calling thread; nothing when it has none.
void CoUninitialize();

namespace platform::com {

// Entries the calling thread has not left yet.
int ApartmentEntries();

} // namespace platform::com
