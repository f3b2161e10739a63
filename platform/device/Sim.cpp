// The SIM functions over a snapshot of the device root's "sim" file.
#include "platform/device/Sim.h"

#include "platform/device/PhoneBookStore.h"

#include <algorithm>
#include <new>

// Serves SIM phone-book reads from a copy of the card taken once, when the SIM is opened.
// SimInitialize allocates the session holding that copy, the capability and entry calls look only
// at it, and SimDeinitialize frees it. A later change to the card is therefore seen only by a
// session opened after it.
struct SimSession {
    platform::device::SimFile card;
};

namespace {

void CopyText(char16_t* out, DWORD capacityChars, const std::u16string& text)
{
    // One place is kept for the terminator, so `capacityChars` must be at least 1: with 256, a
    // text of 300 units is cut to 255.
    const std::size_t count = std::min<std::size_t>(text.size(), capacityChars - 1);
    std::copy_n(text.data(), count, out);
    out[count] = u'\0';
}

} // namespace

HRESULT SimInitialize(DWORD, SIMCALLBACK, DWORD, HSIM* sim)
{
    if (!sim)
        return E_POINTER;
    *sim = nullptr;
    auto card = platform::device::ReadSim();
    if (!card)
        return SIM_E_NOSIM;
    *sim = new (std::nothrow) SimSession { std::move(*card) };
    return *sim ? S_OK : E_OUTOFMEMORY;
}

HRESULT SimDeinitialize(HSIM sim)
{
    if (!sim)
        return E_INVALIDARG;
    delete sim;
    return S_OK;
}

HRESULT SimGetDevCaps(HSIM sim, DWORD capsType, SIMCAPS* caps)
{
    if (!sim || !caps || capsType != SIM_CAPSTYPE_PBINDEXRANGE)
        return E_INVALIDARG;
    caps->dwParams = SIM_CAPSPARAM_PBINDEXRANGE;
    caps->dwPBStorages = SIM_PBSTORAGE_SIM;
    caps->dwMinPBIndex = sim->card.minIndex;
    caps->dwMaxPBIndex = sim->card.maxIndex;
    caps->dwMaxPBEAddressLength = kSimMaxAddressChars - 1;
    caps->dwMaxPBETextLength = kSimMaxEntryTextChars - 1;
    return S_OK;
}

HRESULT SimReadPhonebookEntry(HSIM sim, DWORD location, DWORD index, SIMPHONEBOOKENTRY* entry)
{
    if (!sim || !entry || location != SIM_PBSTORAGE_SIM)
        return E_INVALIDARG;
    if (index < sim->card.minIndex || index > sim->card.maxIndex)
        return SIM_E_INVALIDINDEX;
    const auto& entries = sim->card.entries;
    // Entries are matched by their own index, not by position, because places inside the range may
    // be empty.
    const auto found = std::find_if(
        entries.begin(), entries.end(), [&](const auto& e) { return e.index == index; });
    if (found == entries.end() || found->unreadable)
        return SIM_E_NOTFOUND;
    entry->dwParams = 0;
    entry->dwAddressType = 0;
    entry->dwNumPlan = 0;
    CopyText(entry->lpszAddress, kSimMaxAddressChars, found->number);
    CopyText(entry->lpszText, kSimMaxEntryTextChars, found->name);
    return S_OK;
}
