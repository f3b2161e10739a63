// The datagram porting functions over cJUDPSocketThread, the table of open connections and the
// host-name lookup thread; see QmUdp.h. The table is the port's process state; its handles are
// what the datagram natives keep.
#include "wbx/mivrel_sock/QmUdp.h"

#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"
#include "utils/CJavaThread.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"
#include "wbx/mivrel_sock/NetConnection.h"
#include "wbx/mivrel_sock/UdpCommLink.h"
#include "wbx/mivrel_sock/cJUDPSocket.h"
#include "wbx/src/kjava/TckMode.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Runs datagram connections in two stages: opening makes the socket and its table entry, and
// starting gives the connection a worker thread and posts the bind to it. Receives are posted to
// that worker, while a send is made on the calling thread and its event raised before the call
// returns. Closing removes the entry, closes the socket and posts the close to the worker.
// Host-name lookups stand apart from the table: each has a thread of its own and reports just 1 or
// 0.
constexpr int32_t kFailed = -30000;

struct Connections {
    platform::win::HandleTable<cJUDPSocketThread> table { 0x0D47 };
};

platform::win::HandleTable<cJUDPSocketThread>& Table()
{
    return platform::win::Module<Connections>().table;
}

std::shared_ptr<cJUDPSocketThread> Find(int32_t handle)
{
    return handle > 0 ? Table().Lookup(static_cast<uint32_t>(handle)) : nullptr;
}

void ResetUdpForTests()
{
    for (const std::shared_ptr<cJUDPSocketThread>& connection : Table().Clear()) {
        // The socket is closed before the message is posted, since a worker blocked in a receive
        // could not read the message.
        connection->Socket().CloseSocket();
        connection->Post(cJUDPSocketThread::kClose);
    }
}
MIVREL_TEST_RESET(Services, ResetUdpForTests);

// A lookup of its own: resolves the host text and reports only whether it resolved.
class CQueryHostNameThread : public CJavaThread {
public:
    explicit CQueryHostNameThread(std::string host)
        : CJavaThread("CQueryHostNameThread", 4096, true)
        , m_host(std::move(host))
    {
    }
    // Each path raises exactly one event, 1 for a host that resolved and 0 for one that did not.
    void Run() override
    {
        const char* host = m_host.c_str();
        TraceA(kTraceInfo, "CQueryHostNameThread::run", __LINE__, 1, 0, "host name = %s", host);
        // A leading letter sends the text to the resolver; anything else must be a numeric
        // address, so a name such as "1host" is not looked up and reports 0. The cast is needed
        // because isalpha is undefined for negative char values.
        if (std::isalpha(static_cast<unsigned char>(host[0]))) {
            TraceA(
                kTraceInfo, "CQueryHostNameThread::run", __LINE__, 1, 0, "host name1 = %s", host);
            if (gethostbyname(host)) {
                NetNotifyHostNameEvent(1);
                return;
            }
            TraceA(kTraceError, "CQueryHostNameThread::run", __LINE__, 1, 0,
                "gethostbyname error = (%d)", WSAGetLastError());
            NetNotifyHostNameEvent(0);
            return;
        }
        TraceA(kTraceInfo, "CQueryHostNameThread::run", __LINE__, 1, 0, "host name2 = %s", host);
        NetNotifyHostNameEvent(inet_addr(host) != INADDR_NONE ? 1 : 0);
    }
    void finalize() override { }

private:
    const std::string m_host;
};

} // namespace

int32_t QmUdpOpen(char* addressBuffer, int32_t addressLength, int32_t localPort)
{
    if (static_cast<int32_t>(Table().Count()) >= QmUdpGetMaxCount())
        return -1;
    const bool acquire = !IsTckMode(); // the test harness brings up nothing
    // Undoes the acquisitions, if there were any, and supplies the -1 that every refusal returns.
    auto release = [acquire] {
        if (acquire) {
            WinsockRelease(0);
            NetConnectionRelease(0);
        }
        return -1;
    };
    if (acquire) {
        const int32_t connected = NetConnectionAcquire();
        const int32_t started = WinsockAcquire();
        if (!connected || !started)
            return release();
    }
    auto connection = std::make_shared<cJUDPSocketThread>(localPort, addressBuffer, addressLength);
    // Kept with the connection, so that QmUdpClose releases exactly what this open took, whatever
    // the mode is by then.
    connection->acquired = acquire;
    if (!connection->Socket().Create()) {
        connection.reset(); // its socket closes before Winsock may end
        return release();
    }
    const uint32_t handle = Table().Insert(connection);
    if (handle == 0) {
        connection.reset();
        return release();
    }
    return static_cast<int32_t>(handle);
}

int32_t QmUdpStart(int32_t handle)
{
    std::shared_ptr<cJUDPSocketThread> connection = Find(handle);
    // A connection gets one worker; a second start is refused and leaves the first one running.
    if (!connection || connection->HasWorker())
        return -1;
    if (!connection->Start(connection, handle)) {
        // A failed start is told twice, by event 0 and by the return value.
        NetNotifyUdpEvent(handle, 0, kFailed);
        return kFailed;
    }
    // The bind itself happens on the worker, so 0 means only that it was posted.
    return connection->Post(cJUDPSocketThread::kBind) ? 0 : kFailed;
}

int32_t QmUdpSend(int32_t handle, const void* data, int32_t length, const char* host,
    int32_t hostLength, int32_t port)
{
    std::shared_ptr<cJUDPSocketThread> connection = Find(handle);
    if (!connection)
        return -1;
    // The result of the send goes into event 1 before this function returns. The 0 below says only
    // that the handle was good, so a failed send shows in the event alone.
    NetNotifyUdpEvent(handle, 1, connection->Socket().Send(data, length, host, hostLength, port));
    return 0;
}

int32_t QmUdpReceive(
    int32_t handle, void* buffer, int32_t length, char* addressBuffer, int32_t addressLength)
{
    std::shared_ptr<cJUDPSocketThread> connection = Find(handle);
    // A null buffer is accepted only with a length of 0. Without a worker there would be nobody to
    // read the request.
    if (!connection || !connection->HasWorker() || length < 0 || (length > 0 && !buffer))
        return -1;
    // The exchange tests and sets the flag in one step, so two requests cannot both find it clear.
    if (connection->receivePending.exchange(true))
        return -1; // one at a time: the address buffer is in use
    // Set only after the flag has been won; earlier, a refused call would redirect the sender's
    // address of the receive still pending.
    connection->Socket().SetAddressBuffer(addressBuffer, addressLength);
    if (!connection->Post(cJUDPSocketThread::kReceive, reinterpret_cast<WPARAM>(buffer),
            static_cast<LPARAM>(length))) {
        // No receive will run for this request, so the flag is given back; left set, it would have
        // every later receive refused.
        connection->receivePending = false;
        return kFailed;
    }
    return 0;
}

int32_t QmUdpGetLocalAddress(int32_t handle, char* buffer)
{
    if (!Find(handle) || !buffer)
        return kFailed;
    std::string own;
    if (!UdpOwnAddress(own))
        return kFailed;
    // No length is passed in, so the caller must have room for the whole address text. It is
    // copied without a terminator, and the length is returned.
    std::memcpy(buffer, own.data(), own.size());
    return static_cast<int32_t>(own.size());
}

int32_t QmUdpGetLocalPort(int32_t handle)
{
    std::shared_ptr<cJUDPSocketThread> connection = Find(handle);
    if (!connection)
        return kFailed;
    sockaddr_in at {};
    int length = sizeof at;
    if (getsockname(connection->Socket().Socket(), reinterpret_cast<sockaddr*>(&at), &length) != 0)
        return kFailed;
    const int32_t port = ntohs(at.sin_port);
    // Port 0 means that none has been assigned, so it is answered as a failure.
    return port != 0 ? port : kFailed;
}

int32_t QmUdpClose(int32_t handle)
{
    std::shared_ptr<cJUDPSocketThread> connection
        = handle > 0 ? Table().Remove(static_cast<uint32_t>(handle)) : nullptr;
    if (!connection)
        return -1;
    // Closed here: a recvfrom the worker is blocked in ends, so the worker reads the close
    const int32_t error = connection->Socket().CloseSocket();
    // Only after the socket is closed, and only if the open acquired them; a connection opened in
    // test mode has nothing to release.
    if (connection->acquired) {
        WinsockRelease(0);
        NetConnectionRelease(0);
    }
    if (!connection->Post(cJUDPSocketThread::kClose))
        NetNotifyUdpEvent(handle, 2, error); // no worker to report it
    return 0;
}

int32_t QmUdpQueryHostname(const char* host, int32_t length)
{
    // The text is copied because the lookup runs on after this call returns. It ends at the first
    // zero byte within the length: "abc" in a zero-filled field of 8 gives 3 characters. A null
    // host or a length below 1 gives an empty text.
    const std::string text = host && length > 0
        ? std::string(host, strnlen(host, static_cast<std::size_t>(length)))
        : std::string();
    TraceA(kTraceInfo, "QmUdpQueryHostname", __LINE__, 1, 0, "enter host=%s", text.c_str());
    try {
        auto lookup = std::make_unique<CQueryHostNameThread>(text);
        lookup->start(CJavaThread::kStartResumed);
        // Up to here the unique_ptr would free the object if start threw. Releasing touches only
        // the pointer, so it does not matter if the thread has already finished and deleted
        // itself.
        lookup.release(); // it deletes itself once its run is over
    } catch (const HresultException& e) {
        LogCaught("QmUdpQueryHostname", e);
        // No thread runs to report the result, so the event is raised here; a caller waiting for
        // one gets it in this case too.
        NetNotifyHostNameEvent(0);
    }
    return 0;
}
