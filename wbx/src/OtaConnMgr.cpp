// The data connection through the connection manager, and the proxy it reports.
#include "wbx/src/OtaConnMgr.h"

#include "platform/device/WinInet.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"

#include <cstring>
#include <vector>

namespace {

// Opens a connection manager connection for a destination network and works out which HTTP proxy
// goes with it. The destination comes from a setting, as a name of this table or as a GUID text,
// or from the caller as a GUID; it is turned into a network GUID and proxy flags, which Connect
// uses for one blocking request. The handle lives in the caller's slot: the Init functions leave a
// filled slot alone, the Open functions clear it first, and Release empties it. The proxy lookup
// asks WinINet first, then the connection in the slot, then a setting.
const OtaDestination kDestinations[] = {
    { u"IID_DestNetISP", IID_DestNetISP, CONNMGR_FLAG_PROXY_SOCKS4 },
    { u"IID_DestNetInternet", IID_DestNetInternet, CONNMGR_FLAG_PROXY_HTTP },
    { u"IID_DestNetWAP", IID_DestNetWAP, CONNMGR_FLAG_PROXY_HTTP | CONNMGR_FLAG_PROXY_WAP },
    { u"IID_DestNetSecureWAP", IID_DestNetSecureWAP, CONNMGR_FLAG_PROXY_WAP },
    { u"IID_DestNetCorp", IID_DestNetCorp, 15 },
};

bool StartsWithIidNoCase(const std::u16string& text)
{
    const char16_t* prefix = u"iid_";
    if (text.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        char16_t c = text[i] >= u'A' && text[i] <= u'Z' ? char16_t(text[i] - u'A' + u'a') : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The first 8 bytes: the three leading parts.
bool SameLeadingParts(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
}

int Connect(HANDLE* slot, const GUID& network, DWORD proxyFlags, const char* function)
{
    CONNMGR_CONNECTIONINFO info {};
    info.cbSize = kHandsetConnectionInfoSize;
    // Tells the connection manager that guidDestNet is filled in; without this flag the field
    // would be ignored.
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    // The connection manager shows no error messages of its own; a failure is only logged here and
    // returned as 0.
    info.dwFlags = proxyFlags | CONNMGR_FLAG_NO_ERROR_MSGS;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    info.guidDestNet = network;
    DWORD status = 0;
    HANDLE connection = nullptr;
    // Blocks the calling thread until the connection is made, fails or kOtaConnectTimeoutMs (20
    // seconds) has passed.
    HRESULT hr = ConnMgrEstablishConnectionSync(&info, &connection, kOtaConnectTimeoutMs, &status);
    if (FAILED(hr)) {
        TraceA(kTraceError, function, __LINE__, 1, 0,
            "ConnMgrEstablishConnectionSync() failed, hr=%08X", static_cast<unsigned>(hr));
        *slot = nullptr;
        return 0;
    }
    *slot = connection;
    return 1;
}

int InitFromSetting(HANDLE* slot, const char16_t* setting, const char* function)
{
    if (*slot)
        return 1;
    std::u16string text = SoftwareReg::GetString(setting);
    GUID network {};
    DWORD flags = kOtaDefaultProxyFlags;
    // The prefix decides how the setting is read. With "iid_" in front it must be a name from the
    // table, and an unknown name fails without a connection attempt. Other text, empty included,
    // is read as a GUID and uses the default proxy flags.
    if (StartsWithIidNoCase(text)) {
        const OtaDestination* row = nullptr;
        for (const OtaDestination& d : kDestinations)
            if (text == d.name)
                row = &d;
        if (!row)
            return 0;
        network = row->guid;
        flags = row->proxyFlags;
    } else {
        network = OtaGuidFromText(text);
    }
    return Connect(slot, network, flags, function);
}

} // namespace

const OtaDestination* OtaDestinations(int* count)
{
    *count = static_cast<int>(std::size(kDestinations));
    return kDestinations;
}

// Accepts 36 characters, or 38 with braces, and checks the dashes at 8, 13, 18 and 23. The
// remaining 32 characters give at most 16 pairs, so the byte array cannot overflow.
GUID OtaGuidFromText(const std::u16string& text)
{
    GUID guid {};
    std::u16string t = text;
    if (t.size() == 38 && t.front() == u'{' && t.back() == u'}')
        t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != u'-' || t[13] != u'-' || t[18] != u'-' || t[23] != u'-')
        return GUID {};
    uint8_t bytes[16];
    int n = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'-')
            continue;
        int high = HexDigit(t[i]);
        // A pair must not span a dash: the dash gives -1 here and the whole text is refused.
        int low = i + 1 < t.size() ? HexDigit(t[i + 1]) : -1;
        if (high < 0 || low < 0)
            return GUID {};
        bytes[n++] = static_cast<uint8_t>(high << 4 | low);
        ++i;
    }
    // Further dashes between pairs are skipped by the loop, and would leave fewer than 16 bytes.
    if (n != 16)
        return GUID {};
    // The first three parts are numbers written with the highest digit first, so they are put
    // together by shifts: "436EF144" gives 43, 6E, F1, 44 and Data1 = 0x436EF144. The last 8 bytes
    // are a plain array and keep the order of the text.
    guid.Data1 = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
    guid.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    guid.Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return guid;
}

int OtaConnMgr::Init(HANDLE* slot)
{
    return InitFromSetting(slot, u"ConnMgr_DestNet", "OtaConnMgr::Init");
}

int OtaConnMgr::Init_Network_Preinstalled(HANDLE* slot)
{
    return InitFromSetting(
        slot, u"PreInstalled_ConnMgr_DestNet", "OtaConnMgr::Init_Network_Preinstalled");
}

int OtaConnMgr::Init_NetWork(HANDLE* slot, const GUID& network)
{
    if (*slot)
        return 1;
    DWORD flags = kOtaDefaultProxyFlags;
    // With a first part of 0 the default flags apply and the table is not searched. Otherwise the
    // GUID must match a row in its first three parts, and that row supplies the flags; a GUID
    // outside the table returns 0. The caller's own GUID goes to Connect, not the row's.
    if (network.Data1 != 0) {
        const OtaDestination* row = nullptr;
        for (const OtaDestination& d : kDestinations)
            if (SameLeadingParts(d.guid, network))
                row = &d;
        if (!row)
            return 0;
        flags = row->proxyFlags;
    }
    return Connect(slot, network, flags, "OtaConnMgr::Init_NetWork");
}

// Clearing the slot gets past Init's early return for a filled slot. The old handle is not
// released here, so a caller that still owns a connection must call Release first.
int OtaConnMgr::Open(HANDLE* slot)
{
    *slot = nullptr;
    return Init(slot);
}

int OtaConnMgr::OpenPreinstalled(HANDLE* slot)
{
    *slot = nullptr;
    return Init_Network_Preinstalled(slot);
}

int OtaConnMgr::OpenNetwork(HANDLE* slot, const GUID& network)
{
    *slot = nullptr;
    return Init_NetWork(slot, network);
}

int OtaConnMgr::Release(HANDLE* slot)
{
    if (!*slot)
        return 1;
    // The second argument 0 asks for the connection not to be kept cached. The slot is emptied
    // whatever the result, so a second Release, for instance from the destructor, finds nothing to
    // do.
    HRESULT hr = ConnMgrReleaseConnection(*slot, 0);
    *slot = nullptr;
    if (FAILED(hr)) {
        TraceA(kTraceError, "OtaConnMgr::Release", __LINE__, 1, 0,
            "ConnMgrReleaseConnection failed, hr=%08X", static_cast<unsigned>(hr));
        return 0;
    }
    return 1;
}

DWORD OtaConnMgr::GetStatus(HANDLE* slot)
{
    DWORD status = 0;
    if (FAILED(ConnMgrConnectionStatus(*slot, &status)))
        return 0;
    return status;
}

namespace {

// WinINet's proxy for every process of the handset; empty when it names none.
std::u16string ProcessProxy()
{
    DWORD size = 0;
    // The first call has no buffer and is expected to fail; it only reports the size needed, which
    // covers the structure and the strings it points to.
    InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, nullptr, &size);
    if (size < sizeof(INTERNET_PROXY_INFO))
        return {};
    // Made of 64-bit words so that the structure and its pointers are aligned. The size is rounded
    // up: 20 bytes need (20 + 7) / 8 = 3 words.
    std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, buffer.data(), &size))
        return {};
    const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer.data());
    // The pointer leads into the local buffer, so the text has to be converted to a string of its
    // own before returning.
    return info->lpszProxy ? AcpStringToWString(info->lpszProxy) : std::u16string();
}

} // namespace

// The first source with a non-empty text wins, and the returned reference is the caller's own
// proxy string. A setting for WinINet therefore overrides what the connection reports.
std::u16string& OtaConnMgr::getProxy(HANDLE* slot, std::u16string& proxy)
{
    proxy = ProcessProxy();
    if (!proxy.empty())
        return proxy;
    if (*slot) {
        PROXY_CONFIG config {};
        HRESULT hr = ConnMgrProviderMessage(*slot, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
            reinterpret_cast<PBYTE>(&config), sizeof config);
        if (SUCCEEDED(hr)) {
            // The field has a fixed size; the forced terminator keeps the string constructor below
            // from reading past its end.
            config.szProxyServer[CMPROXY_PROXYSERVER_MAXSIZE - 1] = 0;
            std::u16string server(config.szProxyServer);
            if (!server.empty())
                return proxy = server;
            TraceA(kTraceWarn, "OtaConnMgr::getProxy", __LINE__, 1, 1,
                "cpc.szProxyServer is empty string");
        }
    }
    // Reached without a connection, after a failed query, or when the connection names no proxy.
    return proxy = SoftwareReg::GetString(u"DefaultProxy");
}
