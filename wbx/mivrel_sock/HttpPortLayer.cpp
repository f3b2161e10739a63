// The port layer a transaction with its own memory area starts and stops (mvhttpSetPortLayer),
// in a unit of its own: the host's tests put a fake of the transactions in their place, and
// the host registers this link in every program.
#include "wbx/mivrel_sock/HttpResourceManager.h"
#include "wbx/mivrel_sock/PortServices.h"

#include "platform/win/ModuleState.h"

#include <mutex>

namespace {

struct PortLayerLink {
    std::mutex lock;
    MvHttpPortLayer portLayer {};
};

PortLayerLink& Link() { return platform::win::Module<PortLayerLink>(); }

void ResetPortLayerForTests() { mvhttpSetPortLayer(MvHttpPortLayer {}); }
MIVREL_TEST_RESET(Services, ResetPortLayerForTests);

} // namespace

void mvhttpSetPortLayer(const MvHttpPortLayer& portLayer)
{
    std::lock_guard hold(Link().lock);
    Link().portLayer = portLayer;
}

MvHttpPortLayer HttpRequestPortLayer()
{
    std::lock_guard hold(Link().lock);
    return Link().portLayer;
}
