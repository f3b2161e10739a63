// The port's connection closes (see PortConnectionsFake.h).
#include "vmservices/tests/fakes/PortConnectionsFake.h"

#include "vmservices/mvConnection.h"
#include "wbx/mivrel_sock/PortConnections.h"

#include <string>
#include <thread>

namespace port_connections_fake {

platform::testsupport::CallRecorder& Recorder()
{
    // One recorder for the whole process, so its entries outlast a single test unless they are
    // cleared.
    static platform::testsupport::CallRecorder recorder;
    return recorder;
}

} // namespace port_connections_fake

namespace {

int32_t Record(const char* name, int32_t handle)
{
    port_connections_fake::Recorder().Record(std::string(name) + " " + std::to_string(handle));
    return 0;
}

} // namespace

int32_t QmHttpClose(int32_t handle) { return Record("QmHttpClose", handle); }
int32_t QmSocketClose(int32_t socket)
{
    // Joining makes the notification finish before the close is recorded and returns, which gives
    // tests a fixed order. A caller that holds a lock AmNotifySocketEvent also needs would
    // deadlock here.
    std::thread worker([socket] { AmNotifySocketEvent(socket, 5, 0); });
    worker.join();
    return Record("QmSocketClose", socket);
}
int32_t QmSecureSocketClose(int32_t socket) { return Record("QmSecureSocketClose", socket); }
int32_t QmUdpClose(int32_t handle) { return Record("QmUdpClose", handle); }
int32_t QmCommClose(int32_t handle) { return Record("QmCommClose", handle); }
