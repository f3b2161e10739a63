// The daemon's server: DaemonIpcThread binds the local port, publishes the address in the
// registry value "MivrelDaemon", sets "MivrelDaemonStartedEvent" and accepts; each connection is
// served on a DaemonAccepterThread of its own (deleted when it ends) until its peer closes,
// a request comes up short or a reply cannot be written. A failing connection never touches
// another. The daemon lives as long as its server thread.
#pragma once

#include "proj/mivreldaemon/DaemonState.h"
#include "utils/CJavaThread.h"
#include "utils/SocketConn.h"

#include <string>
#include <vector>

constexpr int kDaemonPort = 27021;

// Serves one accepted connection to its end; errors are traced, not thrown.
void ServeDaemonConnection(DaemonState& state, SOCKET socket, const std::string& peer);

// True for a dotted address of the private networks a desktop link uses.
bool IsPrivateNetworkAddress(const std::string& address);

// The address to listen on: "127.0.0.1", unless the test harness mode is on and a desktop link
// ("ActiveSync" window) runs; then the first private-network address of the host's, or
// "127.0.0.1" when it has none (both logged).
std::string GetDeviceServerIP();
std::string GetDeviceServerIP(bool desktopLinkTest, const std::vector<std::string>& hostAddresses);

// 27021, or for tests the port in the environment variable MIVREL_DAEMON_PORT.
int DaemonPortForThisRun();

class DaemonAccepterThread final : public CJavaThread {
public:
    DaemonAccepterThread(DaemonState& state, SOCKET socket, const std::string& peer);
    void Run() override;
    void finalize() override { }

private:
    DaemonState& m_state;
    SocketConn m_conn;
    std::string m_peer;
};

class DaemonIpcThread final : public CJavaThread {
public:
    // `onEnd` runs on the thread when it ends (the program ends its message loop there).
    DaemonIpcThread(DaemonState& state, const char* address, int port, void (*onEnd)());
    void Run() override;
    void finalize() override;

private:
    DaemonState& m_state;
    std::string m_address;
    int m_port;
    void (*m_onEnd)();
    SocketConn m_server;
};
