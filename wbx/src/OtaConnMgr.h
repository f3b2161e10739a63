// The data connection that a MIDlet's HTTP requests and sockets need: opened through the
// connection manager for a destination network (a setting, or the network a suite's descriptor
// names), released, asked for its status and for the HTTP proxy to use. The caller keeps the
// connection handle in its own slot and passes it in; nothing else is kept here.
#pragma once

#include "platform/device/ConnMgr.h"
#include "platform/win/Types.h"

#include <string>

constexpr DWORD kOtaConnectTimeoutMs = 20000;
// Proxy flags of a network given as a GUID text, and of any network.
constexpr DWORD kOtaDefaultProxyFlags = 3;

struct OtaDestination {
    const char16_t* name;
    GUID guid;
    DWORD proxyFlags;
};
// The five destination networks by name ("IID_DestNetISP"...).
const OtaDestination* OtaDestinations(int* count);

class OtaConnMgr {
public:
    OtaConnMgr() = default;
    ~OtaConnMgr() { Release(&m_connection); }
    OtaConnMgr(const OtaConnMgr&) = delete;
    OtaConnMgr& operator=(const OtaConnMgr&) = delete;

    // 1 connected (or already connected: the slot is not 0), 0 failed. The destination is the
    // setting "ConnMgr_DestNet", "PreInstalled_ConnMgr_DestNet", or the GUID given (first part 0:
    // any network).
    static int Init(HANDLE* slot);
    static int Init_Network_Preinstalled(HANDLE* slot);
    static int Init_NetWork(HANDLE* slot, const GUID& network);
    // The same, always asking anew.
    static int Open(HANDLE* slot);
    static int OpenPreinstalled(HANDLE* slot);
    static int OpenNetwork(HANDLE* slot, const GUID& network);
    // 1 released or nothing held, 0 failed; the slot is 0 afterwards.
    static int Release(HANDLE* slot);
    // The connection's status (CONNMGR_STATUS_*), 0 when it cannot be asked.
    static DWORD GetStatus(HANDLE* slot);
    // The proxy as "host:port", or empty: the connection's proxy, else "DefaultProxy".
    static std::u16string& getProxy(HANDLE* slot, std::u16string& proxy);

    HANDLE* Slot() { return &m_connection; }

private:
    HANDLE m_connection = nullptr;
};

// A GUID in registry form ("{436EF144-B4FB-4863-A041-8F905A62C572}", braces optional); an
// invalid text gives the all-zero GUID (any network).
GUID OtaGuidFromText(const std::u16string& text);
