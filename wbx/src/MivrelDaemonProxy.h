// The host's client of the daemon: one proxy per process, connected over loopback TCP to the
// address the daemon publishes in the setting "MivrelDaemon". The daemon is started from the
// install directory when its event "MivrelDaemonStartedEvent" does not exist, and waited for at
// most 5000 ms. Each request is written whole and its reply read before the next one (connection
// type 2, little-endian fields). Failures are thrown as IOException with the HRESULT of the
// cause. A request that failed on the way leaves the stream out of step: the proxy is then
// broken, and the next GetInstance connects a new one. Any thread; one request at a time.
#pragma once

#include "platform/user/UserTypes.h"
#include "utils/SocketConn.h"

#include <cstdint>

class SmsMsg;

class MivrelDaemonProxy {
public:
    // The process's proxy, made (and the daemon started) on first use, after the daemon died
    // or after a broken request.
    static MivrelDaemonProxy* GetInstance();
    // Whether the daemon's started event exists now.
    static bool IsDaemonStarted();

    // Throws "_Sms_OpenListen failed" with a negative reply (0x800700B7: the port is taken).
    void OpenListener(int32_t port, HWND window);
    // Throws "_Sms_CloseListen failed" with a negative reply.
    void CloseListener(int32_t port);
    // False when nothing waits for the port (0x80070002); fills the message otherwise. The
    // sender stays as the daemon wrote it when it is not an "sms://" address.
    bool RecvMsg(int32_t port, SmsMsg& message);
    // The index of a received SMS waiting for that destination port, or -1 when none waits.
    int32_t FindMsgByPort(int32_t port);

    ~MivrelDaemonProxy();
    MivrelDaemonProxy(const MivrelDaemonProxy&) = delete;
    MivrelDaemonProxy& operator=(const MivrelDaemonProxy&) = delete;

    bool IsBroken() const { return m_broken; }

private:
    MivrelDaemonProxy();
    // Sends the request's bytes and reads the 32-bit reply; marks the proxy broken on failure.
    template <typename Body> auto Exchange(Body&& body);

    SocketConn m_conn;
    bool m_broken = false;
};

// The daemon's reply codes.
constexpr int32_t kDaemonAlreadyExists = static_cast<int32_t>(0x800700B7);
constexpr int32_t kDaemonNotFound = static_cast<int32_t>(0x80070002);
