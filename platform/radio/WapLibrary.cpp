// The WAP library's datagram layer with a port table and a sink for tests; see WapLibrary.h.
#include "platform/radio/WapLibrary.h"

#include "platform/radio/CallFaults.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace platform::radio {
namespace {

// Imitates the datagram calls on one shared WapModule, with its lock held for the whole of each
// call. WapOpen enters a handle and its local port in a table, WapSend looks the handle up and
// appends a copy of the unit to the sink, and WapClose drops the entry and so frees the port. Each
// of the three asks the fault table first, so a scripted failure comes before argument checks and
// leaves ports and sink alone. Tests steer and read the same state through the functions in
// platform::radio.
constexpr DWORD kMaxPort = 65535;

struct WapModule {
    std::mutex lock; // guards everything below
    std::map<WAP_HANDLE, DWORD> open; // handle -> local port
    std::set<DWORD> busy;
    WAP_HANDLE nextHandle = 1;
    std::vector<SentWapUnit> sent;
    CallFaults<WapCall> faults;

    // Takes no lock itself: the caller must already hold it, as std::mutex cannot be locked twice
    // by one thread.
    bool PortTaken(DWORD port) const
    {
        if (busy.count(port))
            return true;
        return std::any_of(
            open.begin(), open.end(), [&](const auto& e) { return e.second == port; });
    }
};

WapModule& Wap() { return platform::win::Module<WapModule>(); }

void ResetWap()
{
    WapModule& wap = Wap();
    std::lock_guard guard(wap.lock);
    // nextHandle runs on across a reset, so a handle kept from before it is unknown afterwards
    // instead of naming a newly opened port.
    wap.open.clear();
    wap.busy.clear();
    wap.sent.clear();
    wap.faults.Clear();
}

// The text of an address field up to its NUL, and whether there was one.
std::u16string AddressText(const WAP_ADDRESS& address, bool& terminated)
{
    const char16_t* begin = address.ptsAddress;
    // The search stops at the field's end: with no NUL in its 64 units, all 64 are returned and
    // terminated is false.
    const char16_t* end = std::find(begin, begin + WAP_MAX_ADDRESS_UNITS, u'\0');
    terminated = end != begin + WAP_MAX_ADDRESS_UNITS;
    return { begin, end };
}

} // namespace

std::vector<SentWapUnit> SentWapUnits()
{
    std::lock_guard guard(Wap().lock);
    return Wap().sent;
}

void ClearSentWapUnits()
{
    std::lock_guard guard(Wap().lock);
    Wap().sent.clear();
}

void SetWapPortsBusy(DWORD first, DWORD last, bool busy)
{
    std::lock_guard guard(Wap().lock);
    // Capping at kMaxPort also makes the loop end: with last at 0xFFFFFFFF, port would wrap to 0
    // and never pass it.
    for (DWORD port = first; port <= std::min(last, kMaxPort); ++port) {
        if (busy)
            Wap().busy.insert(port);
        else
            Wap().busy.erase(port);
    }
}

void FailWapCall(WapCall call, int nth, HRESULT result)
{
    std::lock_guard guard(Wap().lock);
    Wap().faults.Fail(call, nth, result);
}

int OpenWapHandles()
{
    std::lock_guard guard(Wap().lock);
    return static_cast<int>(Wap().open.size());
}

MIVREL_TEST_RESET(Device, ResetWap);

} // namespace platform::radio

using platform::radio::Wap;
using platform::radio::WapCall;

HRESULT WapOpen(WAP_LAYER layer, DWORD localPort, WAP_HANDLE* handle, HANDLE* messageEvent)
{
    auto& wap = Wap();
    std::lock_guard guard(wap.lock);
    HRESULT result = S_OK;
    if (wap.faults.Faulted(WapCall::Open, result))
        return result;
    if (layer != WAP_LAYER_WDP || localPort > platform::radio::kMaxPort || !handle)
        return E_INVALIDARG;
    // Tested after the arguments and before a handle is drawn, so a refused open uses up no number
    // and leaves *handle untouched.
    if (wap.PortTaken(localPort))
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    *handle = wap.nextHandle++;
    wap.open[*handle] = localPort;
    if (messageEvent)
        *messageEvent = nullptr;
    return S_OK;
}

HRESULT WapSend(WAP_HANDLE handle, const WAP_PRIMITIVE_BASE* primitive)
{
    auto& wap = Wap();
    std::lock_guard guard(wap.lock);
    HRESULT result = S_OK;
    if (wap.faults.Faulted(WapCall::Send, result))
        return result;
    auto it = wap.open.find(handle);
    if (it == wap.open.end() || !primitive
        || primitive->wpiPrimitiveID != WAP_PRIMITIVE_ID_T_DUNITDATA
        || primitive->wptPrimitiveType != WAP_PRIMITIVE_TYPE_REQUEST)
        return E_INVALIDARG;
    // The cast relies on base being the first member of WDP_UNITDATA, and on the primitive's id
    // and type having been checked above.
    const auto& unit = *reinterpret_cast<const WDP_UNITDATA*>(primitive);
    // A null data pointer is accepted as long as the size is 0.
    if ((unit.dwUserDataSize != 0 && !unit.pbUserData)
        || unit.dwUserDataSize > WAP_MAX_USER_DATA_BYTES)
        return E_INVALIDARG;

    platform::radio::SentWapUnit sent;
    bool sourceTerminated = false;
    sent.localPort = it->second;
    // The field bits are only recorded; the addresses, ports and data below are copied whichever
    // bits are set.
    sent.validFields = unit.dwValidFields;
    sent.sourceAddressType = unit.waSourceAddress.watAddressType;
    sent.sourceAddress = platform::radio::AddressText(unit.waSourceAddress, sourceTerminated);
    sent.sourcePort = unit.dwSourcePort;
    sent.destinationAddressType = unit.waDestinationAddress.watAddressType;
    sent.destinationAddress
        = platform::radio::AddressText(unit.waDestinationAddress, sent.destinationTerminated);
    sent.destinationPort = unit.dwDestinationPort;
    // The bytes are copied, so the caller may reuse its buffer once the call returns.
    if (unit.dwUserDataSize != 0)
        sent.userData.assign(unit.pbUserData, unit.pbUserData + unit.dwUserDataSize);
    wap.sent.push_back(std::move(sent));
    return S_OK;
}

HRESULT WapClose(WAP_HANDLE handle)
{
    auto& wap = Wap();
    std::lock_guard guard(wap.lock);
    HRESULT result = S_OK;
    if (wap.faults.Faulted(WapCall::Close, result))
        return result;
    // Closing a handle a second time finds nothing to erase and is refused like an unknown one.
    if (wap.open.erase(handle) == 0)
        return E_INVALIDARG;
    return S_OK;
}
