// The registered link for the datagram, host-name and comm-port events; see UdpCommLink.h.
#include "wbx/mivrel_sock/UdpCommLink.h"

#include "platform/win/ModuleState.h"

#include <mutex>

namespace {

// Passes network events up through a table of function pointers that can be replaced at run time.
// Each notify function copies the table under the lock and calls through the copy after releasing
// it, so a callback may itself call SetUdpCommLink without deadlock. An event already under way
// can therefore still reach the previous link. A null entry yields 0.
struct LinkState {
    std::mutex lock;
    UdpCommLink link {};
};

LinkState& Link() { return platform::win::Module<LinkState>(); }

UdpCommLink Current()
{
    LinkState& state = Link();
    std::lock_guard hold(state.lock);
    return state.link;
}

// Puts back the empty table, so a link registered by one test takes no events in the next.
void ResetUdpCommLinkForTests() { SetUdpCommLink(UdpCommLink {}); }
MIVREL_TEST_RESET(Services, ResetUdpCommLinkForTests);

} // namespace

void SetUdpCommLink(const UdpCommLink& link)
{
    LinkState& state = Link();
    std::lock_guard hold(state.lock);
    state.link = link;
}

int32_t NetNotifyUdpEvent(int32_t handle, int32_t kind, int32_t value)
{
    const UdpCommLink link = Current();
    return link.notifyUdpEvent ? link.notifyUdpEvent(handle, kind, value) : 0;
}

int32_t NetNotifyUdpReceiveEvent(
    int32_t handle, int32_t length, int32_t addressLength, int32_t port)
{
    const UdpCommLink link = Current();
    return link.notifyUdpReceiveEvent
        ? link.notifyUdpReceiveEvent(handle, length, addressLength, port)
        : 0;
}

int32_t NetNotifyHostNameEvent(int32_t result)
{
    const UdpCommLink link = Current();
    return link.notifyHostNameEvent ? link.notifyHostNameEvent(result) : 0;
}

int32_t NetNotifyCommEvent(int32_t handle, int32_t kind, int32_t value)
{
    const UdpCommLink link = Current();
    return link.commNotifyEvent ? link.commNotifyEvent(handle, kind, value) : 0;
}
