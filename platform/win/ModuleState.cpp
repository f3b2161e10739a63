#include "platform/win/ModuleState.h"

#include "platform/win/DeviceRoot.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::win {

namespace {

struct Reset {
    ResetLayer layer;
    const char* name;
    ResetFunction function;
};

struct ResetRegistry {
    std::mutex lock;
    std::vector<Reset> resets;
};

} // namespace

bool DeviceBound::Renew()
{
    const std::uint32_t generation = DeviceGeneration();
    if (generation == m_generation)
        return false;
    m_generation = generation;
    return true;
}

bool DeviceBound::Current() const { return m_generation == DeviceGeneration(); }

void DeviceBound::Claim() { m_generation = DeviceGeneration(); }

bool RegisterTestReset(ResetLayer layer, const char* name, ResetFunction reset)
{
    ResetRegistry& registry = Module<ResetRegistry>();
    std::lock_guard lock(registry.lock);
    registry.resets.push_back({ layer, name, reset });
    return true;
}

void RunTestResets()
{
    std::vector<Reset> resets;
    {
        ResetRegistry& registry = Module<ResetRegistry>();
        std::lock_guard lock(registry.lock);
        resets = registry.resets;
    }
    // Registration follows static initialisation, whose order across files is not ours to
    // choose: order by layer, then by name, so every binary resets in the same order.
    std::sort(resets.begin(), resets.end(), [](const Reset& a, const Reset& b) {
        if (a.layer != b.layer)
            return a.layer > b.layer;
        return std::strcmp(a.name, b.name) < 0;
    });
    for (const Reset& reset : resets)
        reset.function();
}

} // namespace platform::win
