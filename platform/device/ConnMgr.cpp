// The simulated connection manager. A connection is a record of this process; whether the
// network is there, and the proxy, are the simulator's, so another process can switch them.
#include "platform/device/ConnMgr.h"

#include "platform/device/Simulator.h"
#include "platform/device/SimulatorStore.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace platform::device {

namespace {

// Simulates a connection manager on top of the simulator's registry values and a handle table.
// Establishing a connection records the request, checks whether the network is available, and only
// then stores a connection and returns its handle. The release, status and proxy calls accept a
// handle only while the table holds it. Availability and the proxy are read from the simulator at
// each call, so they are not properties of a connection. The exported functions all run their
// bodies through GuardedHresult.
constexpr std::uint32_t kConnectionTableTag = 0x0C4D;

struct Connection {
    GUID destination {};
};

struct Connections {
    win::HandleTable<Connection> table { kConnectionTableTag };
};

win::HandleTable<Connection>& ConnectionTable() { return win::Module<Connections>().table; }

// Returns null for a handle the table does not hold. The table's keys are 32 bits wide, so a wider
// value is refused before the cast: cut down, 0x100000001 would otherwise find connection 1.
std::shared_ptr<Connection> LookupConnection(HANDLE handle)
{
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value > 0xFFFFFFFFu)
        return nullptr;
    return ConnectionTable().Lookup(static_cast<std::uint32_t>(value));
}

struct Destination {
    const GUID* guid;
    const char16_t* description;
    bool secure;
};
// The position in this table is the index ConnMgrEnumDestinations takes, so reordering the rows
// renumbers the destinations callers see.
const Destination kDestinations[] = {
    { &IID_DestNetInternet, u"The Internet", false },
    { &IID_DestNetCorp, u"Work", false },
    { &IID_DestNetWAP, u"WAP Network", false },
    { &IID_DestNetSecureWAP, u"Secure WAP Network", true },
};

bool IsZero(const GUID& guid) { return IsEqualGUID(guid, GUID {}); }

// Runs before the network check, so refused requests are counted too. The destination is the
// resolved one, not the raw guidDestNet.
void RecordRequest(const CONNMGR_CONNECTIONINFO& info, const GUID& destination, DWORD timeoutMs)
{
    // Held from the read of the counter to the last write: two requests at once would otherwise
    // both read 4 and both store 5, or leave a mix of their values.
    SimulatorLock lock;
    WriteDword(kNetworkKey, u"Connections", ReadDword(kNetworkKey, u"Connections", 0) + 1);
    WriteString(kNetworkKey, u"LastDestination", GuidText(destination));
    WriteDword(kNetworkKey, u"LastParams", info.dwParams);
    WriteDword(kNetworkKey, u"LastFlags", info.dwFlags);
    WriteDword(kNetworkKey, u"LastPriority", info.dwPriority);
    WriteDword(kNetworkKey, u"LastTimeout", timeoutMs);
}

} // namespace

// The text is 38 characters: 32 hex digits, 4 hyphens and 2 braces. With its terminator it fits
// the 40-byte buffer, and as it is plain ASCII each char widens directly to a char16_t.
std::u16string GuidText(const GUID& guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
        guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
        guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return std::u16string(text, text + 38);
}

// An absent value counts as 1, so the network is there until something writes 0.
bool NetworkAvailable() { return ReadDword(kNetworkKey, u"Available", 1) != 0; }

bool SetNetworkAvailable(bool available)
{
    LONG result = WriteDword(kNetworkKey, u"Available", available ? 1 : 0);
    if (result != ERROR_SUCCESS)
        SetLastError(static_cast<DWORD>(result));
    return result == ERROR_SUCCESS;
}

// No proxy removes the value, while an empty text is stored as such. ConnMgrProviderMessage tells
// the two apart: it fails for the first and reports an empty server name for the second.
bool SetNetworkProxy(const std::optional<std::u16string>& proxy)
{
    LONG result
        = proxy ? WriteString(kNetworkKey, u"Proxy", *proxy) : RemoveValue(kNetworkKey, u"Proxy");
    if (result != ERROR_SUCCESS)
        SetLastError(static_cast<DWORD>(result));
    return result == ERROR_SUCCESS;
}

void ResetConnectionsForTests() { ConnectionTable().Clear(); }
MIVREL_TEST_RESET(Device, ResetConnectionsForTests);

} // namespace platform::device

using namespace platform::device;

HRESULT ConnMgrEstablishConnectionSync(
    CONNMGR_CONNECTIONINFO* pConnInfo, HANDLE* phConnection, DWORD dwTimeout, DWORD* pdwStatus)
{
    return platform::win::GuardedHresult([&]() -> HRESULT {
        // Both sizes can be accepted because the fields read here and in RecordRequest all lie
        // before hWnd, in the first 40 bytes, where the two layouts agree. Reading a field from
        // hWnd on would need the size to be told apart.
        if (!pConnInfo || !phConnection
            || (pConnInfo->cbSize != sizeof(CONNMGR_CONNECTIONINFO)
                && pConnInfo->cbSize != kHandsetConnectionInfoSize))
            return E_INVALIDARG;
        GUID destination = IID_DestNetInternet;
        // The GUID counts only when its flag is set and it is not all zeros; otherwise the
        // destination stays the Internet.
        if ((pConnInfo->dwParams & CONNMGR_PARAM_GUIDDESTNET) && !IsZero(pConnInfo->guidDestNet))
            destination = pConnInfo->guidDestNet;
        RecordRequest(*pConnInfo, destination, dwTimeout);

        *phConnection = nullptr;
        if (!NetworkAvailable()) {
            if (pdwStatus)
                *pdwStatus = CONNMGR_STATUS_CONNECTIONFAILED;
            return E_FAIL;
        }
        auto connection = std::make_shared<Connection>();
        connection->destination = destination;
        std::uint32_t handle = ConnectionTable().Insert(connection);
        // Zero is the table's sign of failure, and as a handle it would look like the null that
        // failed calls leave in *phConnection.
        if (handle == 0)
            return E_OUTOFMEMORY;
        *phConnection = reinterpret_cast<HANDLE>(std::uintptr_t { handle });
        if (pdwStatus)
            *pdwStatus = CONNMGR_STATUS_CONNECTED;
        return S_OK;
    });
}

HRESULT ConnMgrReleaseConnection(HANDLE hConnection, LONG)
{
    return platform::win::GuardedHresult([&]() -> HRESULT {
        auto value = reinterpret_cast<std::uintptr_t>(hConnection);
        // Removing is also the validity test, so a second release of the same handle gives
        // E_HANDLE and is not counted in "Releases".
        if (value > 0xFFFFFFFFu || !ConnectionTable().Remove(static_cast<std::uint32_t>(value)))
            return E_HANDLE;
        SimulatorLock lock;
        WriteDword(kNetworkKey, u"Releases", ReadDword(kNetworkKey, u"Releases", 0) + 1);
        return S_OK;
    });
}

HRESULT ConnMgrConnectionStatus(HANDLE hConnection, DWORD* pdwStatus)
{
    return platform::win::GuardedHresult([&]() -> HRESULT {
        if (!pdwStatus)
            return E_INVALIDARG;
        // The connection only has to exist; the status comes from the network now. A handle held
        // while the network goes off and on again reports disconnected, then connected.
        if (!LookupConnection(hConnection))
            return E_HANDLE;
        *pdwStatus = NetworkAvailable() ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_DISCONNECTED;
        return S_OK;
    });
}

HRESULT ConnMgrMapURL(LPCWSTR pwszURL, GUID* pguid, DWORD* pdwIndex)
{
    return platform::win::GuardedHresult([&]() -> HRESULT {
        if (!pwszURL || !pguid)
            return E_INVALIDARG;
        *pguid = IID_DestNetInternet;
        if (pdwIndex)
            *pdwIndex = 0;
        return S_OK;
    });
}

HRESULT ConnMgrEnumDestinations(int nIndex, CONNMGR_DESTINATION_INFO* pDestInfo)
{
    return platform::win::GuardedHresult([&]() -> HRESULT {
        if (!pDestInfo)
            return E_INVALIDARG;
        // Checked before the record is cleared, so a caller counting up from 0 until E_FAIL keeps
        // its last record intact.
        if (nIndex < 0 || nIndex >= int(std::size(kDestinations)))
            return E_FAIL;
        const Destination& destination = kDestinations[nIndex];
        *pDestInfo = {};
        pDestInfo->guid = *destination.guid;
        std::u16string_view description = destination.description;
        // Copies no terminator: the clearing above supplies it. The longest description has 18
        // characters, well within the 128 of szDescription.
        std::copy(description.begin(), description.end(), pDestInfo->szDescription);
        pDestInfo->fSecure = destination.secure ? TRUE : FALSE;
        return S_OK;
    });
}

HRESULT ConnMgrProviderMessage(HANDLE hConnection, const GUID* pguidProvider, DWORD*, DWORD, DWORD,
    PBYTE pParams, ULONG cbParamSize)
{
    return platform::win::GuardedHresult([&]() -> HRESULT {
        if (!pguidProvider)
            return E_INVALIDARG;
        if (!IsEqualGUID(*pguidProvider, IID_ConnPrv_IProxyExtension))
            return E_NOINTERFACE;
        if (!pParams || cbParamSize < sizeof(PROXY_CONFIG))
            return E_INVALIDARG;
        if (!LookupConnection(hConnection))
            return E_HANDLE;
        std::optional<std::u16string> proxy = QueryString(kNetworkKey, u"Proxy");
        if (!proxy)
            return E_FAIL;
        auto* config = reinterpret_cast<PROXY_CONFIG*>(pParams);
        // Leaves room for the terminator: a proxy text of 300 characters is cut to 255. The user
        // name, password, override and extra fields are not written and keep what the caller had
        // there.
        std::size_t length = std::min<std::size_t>(proxy->size(), CMPROXY_PROXYSERVER_MAXSIZE - 1);
        std::fill(std::begin(config->szProxyServer), std::end(config->szProxyServer), u'\0');
        std::copy_n(proxy->begin(), length, config->szProxyServer);
        config->dwType = CONNMGR_FLAG_PROXY_HTTP;
        config->dwEnable = TRUE;
        return S_OK;
    });
}
