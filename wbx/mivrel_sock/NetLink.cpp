// The registered link to the layers above the network port; see NetLink.h.
#include "wbx/mivrel_sock/NetLink.h"

#include "platform/win/ModuleState.h"

#include <mutex>

namespace {

// Holds the registered function table under a mutex and hands it out as a whole copy. The
// notifiers call through their copy after the lock is released, so a callback may itself read or
// replace the link without deadlocking on the non-recursive mutex. A call already under way keeps
// using the table it copied.
struct LinkState {
    std::mutex lock;
    NetLink link {};
};

LinkState& Link() { return platform::win::Module<LinkState>(); }

void ResetNetLinkForTests() { SetNetLink(NetLink {}); }
MIVREL_TEST_RESET(Services, ResetNetLinkForTests);

} // namespace

void SetNetLink(const NetLink& link)
{
    LinkState& state = Link();
    std::lock_guard hold(state.lock);
    state.link = link;
}

NetLink CurrentNetLink()
{
    LinkState& state = Link();
    std::lock_guard hold(state.lock);
    return state.link;
}

int32_t NetNotifySocketEvent(int32_t socket, int32_t event, int32_t value)
{
    const NetLink link = CurrentNetLink();
    return link.notifySocketEvent ? link.notifySocketEvent(socket, event, value) : 0;
}

int32_t NetNotifySecureSocketEvent(int32_t socket, int32_t event, int32_t value)
{
    const NetLink link = CurrentNetLink();
    return link.notifySecureSocketEvent ? link.notifySecureSocketEvent(socket, event, value) : 0;
}
