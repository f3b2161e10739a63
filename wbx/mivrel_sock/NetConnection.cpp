// The shared data connection and Winsock session; see NetConnection.h.
#include "wbx/mivrel_sock/NetConnection.h"

#include "platform/win/ModuleState.h"
#include "platform/win/Threads.h"
#include "platform/win/Winsock.h"
#include "qzc/src/qzms.h"
#include "wbx/mivrel_sock/NetLink.h"

#include <cassert>
#include <cstring>
#include <memory>

namespace {

// Keeps one data connection and one Winsock session, each made by its first acquire and destroyed
// by its last release or a forced one. A bring-up picks a destination from the running suite, then
// calls the matching link entry with the address of the connection's own slot. An acquire counts
// even when the bring-up or WSAStartup failed, so its caller owes a release whatever was returned.
// While either object lives, acquires and releases must stay on the thread recorded as owner.
struct NetConnection {
    int32_t count = 0;
    uint8_t connected = 0; // the result of the last connection-manager attempt
    HANDLE slot = nullptr;
};

struct WinsockSession {
    int32_t count = 0;
    WSADATA data {};
    uint8_t started = 0;
};

struct NetState {
    std::unique_ptr<NetConnection> connection;
    std::unique_ptr<WinsockSession> winsock;
    DWORD owner = 0; // the thread of every acquire and release while an object lives
};

NetState& State() { return platform::win::Module<NetState>(); }

// The counts are the run thread's alone; a second thread here is a fault of the caller.
void CheckThread(NetState& state)
{
    const DWORD self = GetCurrentThreadId();
    // With neither object alive the caller becomes the owner, so the thread can change only then;
    // a held connection fixes the owner for Winsock too, and the reverse.
    if (!state.connection && !state.winsock)
        state.owner = self;
    assert(state.owner == self && "network counts acquired or released off the run thread");
}

enum class Destination { Named, Preinstalled, Default };

// The running suite's destination network: the GUID its descriptor names (first word not 0),
// else the preinstalled suites' network for a ROM or preinstalled suite, else the default.
Destination ChooseDestination(const NetLink& link, GUID& network)
{
    network = GUID {};
    const SuiteRecord* suite = link.getRunningSuiteRecord ? link.getRunningSuiteRecord() : nullptr;
    if (!suite)
        return Destination::Default;
    SuiteDescriptorInfo info {};
    // A failed read leaves the GUID zeroed, so the choice falls through to the suite's flags
    // below.
    if (qzms_jdx_readHeader(suite->suiteId, &info) == 0) {
        static_assert(sizeof info.destinationNetwork == sizeof network);
        std::memcpy(&network, info.destinationNetwork, sizeof network);
    }
    if (network.Data1 != 0)
        return Destination::Named;
    if (suite->romSuite == 1 || suite->deletionRefused == 1)
        return Destination::Preinstalled;
    return Destination::Default;
}

// One attempt of the connection manager; `fresh` drops the held handle first. The MIDlet is not
// suspended while the attempt runs.
uint8_t BringUp(NetConnection& connection, bool fresh)
{
    const NetLink link = CurrentNetLink();
    if (link.setSuspendAllowed)
        link.setSuspendAllowed(0);
    GUID network;
    const Destination destination = ChooseDestination(link, network);
    int result = 0;
    switch (destination) {
    case Destination::Named:
        // A null link entry leaves the result at 0, which the caller records as not connected.
        if (auto call = fresh ? link.openNetwork : link.initNetwork)
            result = call(&connection.slot, network);
        break;
    case Destination::Preinstalled:
        if (auto call = fresh ? link.openPreinstalled : link.initPreinstalled)
            result = call(&connection.slot);
        break;
    case Destination::Default:
        if (auto call = fresh ? link.open : link.init)
            result = call(&connection.slot);
        break;
    }
    if (link.setSuspendAllowed)
        link.setSuspendAllowed(1);
    return result ? 1 : 0;
}

void ResetNetConnectionForTests()
{
    NetState& state = State();
    state.connection.reset();
    state.winsock.reset();
    state.owner = 0;
}
MIVREL_TEST_RESET(Services, ResetNetConnectionForTests);

} // namespace

int32_t NetConnectionAcquire()
{
    NetState& state = State();
    CheckThread(state);
    if (!state.connection) {
        // The object has to exist before the attempt, because the link call receives the address
        // of its slot.
        state.connection = std::make_unique<NetConnection>();
        state.connection->connected = BringUp(*state.connection, false);
    } else if (!state.connection->connected) {
        state.connection->connected = BringUp(*state.connection, true);
    }
    // Counted whatever the attempt gave: if the first acquire fails it returns 0 with count 1, and
    // if the second then succeeds it returns 1 with count 2, so two releases are due.
    ++state.connection->count;
    return state.connection->connected;
}

void NetConnectionRelease(int32_t force)
{
    NetState& state = State();
    if (!state.connection)
        return;
    CheckThread(state);
    // Holds the count ahead of the decrement: from 2, one release sees 2 and keeps the connection,
    // the next sees 1 and ends it.
    const int32_t before = state.connection->count--;
    if (before <= 1 || force) {
        const NetLink link = CurrentNetLink();
        if (link.release)
            link.release(&state.connection->slot);
        state.connection.reset();
    }
}

int32_t NetConnectionEnsureUp()
{
    NetState& state = State();
    if (!state.connection)
        return 0;
    CheckThread(state);
    // Tries again even when the flag is 1, since the flag records the last attempt and not a later
    // drop; the count stays unchanged.
    state.connection->connected = BringUp(*state.connection, true);
    return state.connection->connected;
}

DWORD NetConnectionStatus()
{
    NetState& state = State();
    if (!state.connection)
        return 0;
    const NetLink link = CurrentNetLink();
    return link.getStatus ? link.getStatus(&state.connection->slot) : 0;
}

// The pointer leads into the held object, so it dies with the release that destroys that object.
HANDLE* NetConnectionSlot()
{
    NetState& state = State();
    return state.connection ? &state.connection->slot : nullptr;
}

int32_t WinsockAcquire()
{
    NetState& state = State();
    CheckThread(state);
    if (!state.winsock) {
        state.winsock = std::make_unique<WinsockSession>();
        // Runs once per session object; later acquires return this stored result without another
        // start.
        state.winsock->started = WSAStartup(MAKEWORD(2, 0), &state.winsock->data) == 0 ? 1 : 0;
    }
    ++state.winsock->count;
    return state.winsock->started;
}

void WinsockRelease(int32_t force)
{
    NetState& state = State();
    if (!state.winsock)
        return;
    CheckThread(state);
    const int32_t before = state.winsock->count--;
    if (before <= 1 || force) {
        // WSACleanup must pair with a successful WSAStartup, so a failed start is dropped without
        // it.
        if (state.winsock->started)
            WSACleanup();
        state.winsock.reset();
    }
}

int32_t NetConnectionCountForTests()
{
    NetState& state = State();
    return state.connection ? state.connection->count : 0;
}

int32_t WinsockCountForTests()
{
    NetState& state = State();
    return state.winsock ? state.winsock->count : 0;
}
