// The connection manager: a simulated data connection that is always there unless the
// simulator switches it off (SetNetworkAvailable in Simulator.h), its destination networks, and
// the proxy extension that reports a connection's proxy. Each request is recorded (destination,
// flags, priority, time-out) where tests and other processes read it. Connection handles are
// this process's; while the network is off, new requests fail and held connections report
// CONNMGR_STATUS_DISCONNECTED.
#pragma once

#include "platform/device/Guid.h"
#include "platform/user/UserTypes.h" // HWND, LPARAM
#include "platform/win/Types.h"

#include <string>

constexpr DWORD CONNMGR_PARAM_GUIDDESTNET = 0x1;
constexpr DWORD CONNMGR_PARAM_MAXCOST = 0x2;
constexpr DWORD CONNMGR_PARAM_MINRCVBW = 0x4;
constexpr DWORD CONNMGR_PARAM_MAXCONNLATENCY = 0x8;

// dwFlags: the proxies the caller can use, and no error messages of the manager's own.
constexpr DWORD CONNMGR_FLAG_PROXY_HTTP = 0x1;
constexpr DWORD CONNMGR_FLAG_PROXY_WAP = 0x2;
constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS4 = 0x4;
constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS5 = 0x8;
constexpr DWORD CONNMGR_FLAG_NO_ERROR_MSGS = 0x40;

constexpr DWORD CONNMGR_PRIORITY_USERINTERACTIVE = 0x08000;
constexpr DWORD CONNMGR_PRIORITY_HIPRIBKGND = 0x00200;
constexpr DWORD CONNMGR_PRIORITY_LOWBKGND = 0x00008;

constexpr DWORD CONNMGR_STATUS_UNKNOWN = 0x00;
constexpr DWORD CONNMGR_STATUS_CONNECTED = 0x10;
constexpr DWORD CONNMGR_STATUS_DISCONNECTED = 0x20;
constexpr DWORD CONNMGR_STATUS_CONNECTIONFAILED = 0x21;
constexpr DWORD CONNMGR_STATUS_CONNECTIONCANCELED = 0x22;
constexpr DWORD CONNMGR_STATUS_CONNECTIONDISABLED = 0x23;
constexpr DWORD CONNMGR_STATUS_NOPATHTODESTINATION = 0x24;
constexpr DWORD CONNMGR_STATUS_WAITINGFORPATH = 0x25;
constexpr DWORD CONNMGR_STATUS_WAITINGFORPHONE = 0x26;
constexpr DWORD CONNMGR_STATUS_WAITINGCONNECTION = 0x40;
constexpr DWORD CONNMGR_STATUS_WAITINGFORRESOURCE = 0x41;
constexpr DWORD CONNMGR_STATUS_WAITINGFORNETWORK = 0x42;
constexpr DWORD CONNMGR_STATUS_WAITINGDISCONNECTION = 0x80;
constexpr DWORD CONNMGR_STATUS_WAITINGCONNECTIONABORT = 0x81;

// 64 bytes on the handset; this build's HWND and LPARAM make it larger. cbSize may be either.
struct CONNMGR_CONNECTIONINFO {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwFlags;
    DWORD dwPriority;
    BOOL bExclusive;
    BOOL bDisabled;
    GUID guidDestNet;
    HWND hWnd;
    UINT uMsg;
    LPARAM lParam;
    ULONG ulMaxCost;
    ULONG ulMinRcvBw;
    ULONG ulMaxConnLatency;
};
constexpr DWORD kHandsetConnectionInfoSize = 64;

constexpr int CONNMGR_MAX_DESC = 128;
struct CONNMGR_DESTINATION_INFO {
    GUID guid;
    WCHAR szDescription[CONNMGR_MAX_DESC];
    BOOL fSecure;
};
static_assert(sizeof(CONNMGR_DESTINATION_INFO) == 276);

// The proxy extension's record, 1288 bytes on the handset and here.
constexpr int CMPROXY_PROXYSERVER_MAXSIZE = 256;
constexpr int CMPROXY_USERNAME_MAXSIZE = 32;
constexpr int CMPROXY_PASSWORD_MAXSIZE = 32;
constexpr int CMPROXY_PROXYOVERRIDE_MAXSIZE = 64;
constexpr int CMPROXY_EXTRAINFO_MAXSIZE = 256;
struct PROXY_CONFIG {
    DWORD dwType; // CONNMGR_FLAG_PROXY_*
    BOOL dwEnable;
    WCHAR szProxyServer[CMPROXY_PROXYSERVER_MAXSIZE];
    WCHAR szUsername[CMPROXY_USERNAME_MAXSIZE];
    WCHAR szPassword[CMPROXY_PASSWORD_MAXSIZE];
    WCHAR szProxyOverride[CMPROXY_PROXYOVERRIDE_MAXSIZE];
    WCHAR szExtraInfo[CMPROXY_EXTRAINFO_MAXSIZE];
};
static_assert(sizeof(PROXY_CONFIG) == 1288);

// The destination networks of the handset.
inline constexpr GUID IID_DestNetInternet
    = { 0x436ef144, 0xb4fb, 0x4863, { 0xa0, 0x41, 0x8f, 0x90, 0x5a, 0x62, 0xc5, 0x72 } };
inline constexpr GUID IID_DestNetCorp
    = { 0xa1182988, 0x0d73, 0x439e, { 0x87, 0xad, 0x2a, 0x5b, 0x36, 0x9f, 0x80, 0x8b } };
inline constexpr GUID IID_DestNetWAP
    = { 0x7022e968, 0x5a97, 0x4051, { 0xbc, 0x1c, 0xc5, 0x78, 0xe2, 0xfb, 0xa5, 0xd9 } };
inline constexpr GUID IID_DestNetSecureWAP
    = { 0xf28d1f74, 0x72be, 0x4394, { 0xa4, 0xa7, 0x4e, 0x29, 0x62, 0x19, 0x39, 0x0c } };
inline constexpr GUID IID_DestNetISP
    = { 0xadb0b001, 0x10b5, 0x3f39, { 0x27, 0xc6, 0x97, 0x42, 0xe7, 0x85, 0xfc, 0xd4 } };
// The provider interface whose message reports the proxy of a connection.
inline constexpr GUID IID_ConnPrv_IProxyExtension
    = { 0xaf96b0bd, 0xa481, 0x482c, { 0xa0, 0x94, 0xa8, 0x44, 0x87, 0x67, 0xa0, 0xc0 } };

// S_OK with a connection and CONNMGR_STATUS_CONNECTED; E_FAIL with
// CONNMGR_STATUS_CONNECTIONFAILED while the network is off; E_INVALIDARG for a bad record. Any
// destination is reachable (an all-zero or absent one means the Internet). The time-out is
// recorded; the simulated connection comes at once.
HRESULT ConnMgrEstablishConnectionSync(
    CONNMGR_CONNECTIONINFO* pConnInfo, HANDLE* phConnection, DWORD dwTimeout, DWORD* pdwStatus);
// E_HANDLE for a handle that names no connection of this process.
HRESULT ConnMgrReleaseConnection(HANDLE hConnection, LONG lCache);
HRESULT ConnMgrConnectionStatus(HANDLE hConnection, DWORD* pdwStatus);
// Every address maps to the Internet; *pdwIndex (when given) gets 0.
HRESULT ConnMgrMapURL(LPCWSTR pwszURL, GUID* pguid, DWORD* pdwIndex);
// Destinations 0..3: the Internet, Work, WAP and secure WAP networks; E_FAIL past the last,
// leaving the record as it was.
HRESULT ConnMgrEnumDestinations(int nIndex, CONNMGR_DESTINATION_INFO* pDestInfo);
// Only the proxy extension (IID_ConnPrv_IProxyExtension) with a PROXY_CONFIG: fills in the
// simulator's proxy as an enabled HTTP proxy (an empty text when it is set empty). E_FAIL when
// the simulator gives no proxy, E_NOINTERFACE for another provider, E_INVALIDARG for a short
// record.
HRESULT ConnMgrProviderMessage(HANDLE hConnection, const GUID* pguidProvider, DWORD* pdwIndex,
    DWORD dwMsg1, DWORD dwMsg2, PBYTE pParams, ULONG cbParamSize);

namespace platform::device {

// "{436EF144-B4FB-4863-A041-8F905A62C572}"
std::u16string GuidText(const GUID& guid);

// Forgets this process's connection handles.
void ResetConnectionsForTests();

} // namespace platform::device
