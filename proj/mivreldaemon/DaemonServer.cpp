// The daemon's server and connection threads; see DaemonServer.h.
#include "proj/mivreldaemon/DaemonServer.h"

#include "platform/user/Window.h"
#include "proj/mivreldaemon/CEvent.h"
#include "proj/mivreldaemon/DaemonIpcPacket.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/RegUtil.h"
#include "utils/SocketInputStream.h"
#include "utils/SocketOutputStream.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TextFormat.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/QmProperty.h"

#include <cstdlib>
#include <memory>

// Accepts local clients and serves each on its own thread. DaemonIpcThread::Run binds and listens,
// publishes the address, and only then sets the started event, so whoever waits for the event
// finds the address written and the port open. Each accepted socket goes to a
// DaemonAccepterThread, which handles requests here until ProcessPacket returns 0 or throws. When
// the server thread ends, its finalize runs the callback given by the program.
void ServeDaemonConnection(DaemonState& state, SOCKET socket, const std::string& peer)
{
    SocketInputStream in(socket);
    SocketOutputStream out(socket);
    DaemonIpcPacketProcessor processor(state);
    const bool served = CatchAtEdge("DaemonAccepterThread::Run", [&] {
        while (processor.ProcessPacket(in, out) != 0) { }
    });
    if (!served) {
        TraceA(kTraceError, "DaemonAccepterThread::Run", __LINE__, 1, 1,
            "ProcessPacket() failed, client(%s)", peer.c_str());
        TraceLog_Flush();
    }
}

bool IsPrivateNetworkAddress(const std::string& address)
{
    return address.rfind("169.254.", 0) == 0 || address.rfind("192.168.", 0) == 0;
}

std::string GetDeviceServerIP(bool desktopLinkTest, const std::vector<std::string>& hostAddresses)
{
    if (!desktopLinkTest)
        return "127.0.0.1";
    // The first match wins, so the order of the host's list decides between several private
    // addresses.
    for (const std::string& address : hostAddresses)
        if (IsPrivateNetworkAddress(address)) {
            TraceA(kTraceWarn, "GetDeviceServerIP", __LINE__, 1, 1,
                "RunWmaTck: the daemon listens on %s, open to the desktop link's network",
                address.c_str());
            return address;
        }
    TraceA(kTraceWarn, "GetDeviceServerIP", __LINE__, 1, 1,
        "ActiveSync is running but none of private network IP found");
    return "127.0.0.1";
}

std::string GetDeviceServerIP()
{
    // Both conditions are needed to leave loopback; with the setting at 0 the window is not even
    // looked for.
    if (GetSettingDword(u"RunWmaTck") == 0 || !FindWindowW(u"ActiveSync", nullptr))
        return "127.0.0.1";
    std::vector<std::string> addresses;
    GetHostIpList(addresses);
    return GetDeviceServerIP(true, addresses);
}

int DaemonPortForThisRun()
{
    if (const char* given = std::getenv("MIVREL_DAEMON_PORT")) {
        char* end = nullptr;
        const long port = std::strtol(given, &end, 10);
        // The whole value must be a number from 1 to 65535. "8080" is taken; "8080x" stops at the
        // x, and "0" and "65536" are out of range, so these fall back to 27021.
        if (end != given && *end == 0 && port > 0 && port < 65536)
            return static_cast<int>(port);
    }
    return kDaemonPort;
}

// From here on m_conn holds the accepted socket, so its life is tied to this object's.
DaemonAccepterThread::DaemonAccepterThread(
    DaemonState& state, SOCKET socket, const std::string& peer)
    : CJavaThread(FormatString("DaemonAccepterThread(%s)", peer.c_str()).c_str(), 4096, true)
    , m_state(state)
    , m_conn(socket)
    , m_peer(peer)
{
}

void DaemonAccepterThread::Run() { ServeDaemonConnection(m_state, m_conn.GetSocket(), m_peer); }

DaemonIpcThread::DaemonIpcThread(DaemonState& state, const char* address, int port, void (*onEnd)())
    : CJavaThread("DaemonIpcThread", 4096, false)
    , m_state(state)
    , m_address(address)
    , m_port(port)
    , m_onEnd(onEnd)
{
}

void DaemonIpcThread::Run()
{
    // Declared outside the try block so that the handle lasts through the accept loop. A named
    // event goes away with its last handle, and a client opening the name later would then find no
    // signalled event.
    std::unique_ptr<CEvent> started;
    try {
        m_server.Create();
        // A daemon started again after a crash binds while its old connections linger.
        const BOOL reuse = TRUE;
        setsockopt(m_server.GetSocket(), SOL_SOCKET, SO_REUSEADDR,
            reinterpret_cast<const char*>(&reuse), sizeof reuse);
        if (const int error = m_server.Bind(m_address.c_str(), m_port); error != 0) {
            TraceA(kTraceError, "DaemonIpcThread::Run", __LINE__, 1, 1,
                "bind(%s:%d) failed, error=%d", m_address.c_str(), m_port, error);
            // Caught just below, where Run returns; a daemon that cannot bind therefore ends
            // rather than staying up without a server.
            throw IOException(u"bind() failed", error);
        }
        m_server.Listen(4);
        RegUtil::SetString(HKEY_CURRENT_USER, u"Software\\Mivrel", u"MivrelDaemon",
            AcpStringToWString(FormatString("%s:%d", m_address.c_str(), m_server.GetLocalPort())),
            1);
        TraceLog_Flush();
        started = std::make_unique<CEvent>(u"MivrelDaemonStartedEvent", true);
        started->SetEvent();
    } catch (const HresultException& e) {
        LogCaught("DaemonIpcThread::Run", e);
        TraceLog_Flush();
        return;
    }
    // The loop has no exit of its own: an exception, such as one from Accept, ends it and with it
    // the server thread.
    CatchAtEdge("DaemonIpcThread::Run", [&] {
        for (;;) {
            std::string peer;
            SOCKET socket = m_server.Accept(peer);
            TraceA(kTraceInfo, "DaemonIpcThread::Run", __LINE__, 1, 1, "accept() return client(%s)",
                peer.c_str());
            // Once started, the object deletes itself when its thread ends, so the pointer must
            // not be used after a successful start. Only a failed start leaves it to be deleted
            // here.
            auto* connection = new DaemonAccepterThread(m_state, socket, peer);
            try {
                connection->start(2);
            } catch (const HresultException& e) {
                // No thread for this one: its socket is closed and the server goes on.
                LogCaught("DaemonIpcThread::Run", e);
                delete connection;
            }
        }
    });
    TraceLog_Flush();
}

void DaemonIpcThread::finalize()
{
    if (m_onEnd)
        m_onEnd();
}
