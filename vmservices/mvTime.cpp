// The Java clock (see mvTime.h).
#include "vmservices/mvTime.h"

#include "platform/vm/VmSections.h"
#include "wbx/src/kjava/kjava_core.h"

namespace {

struct ClockBase {
    int64_t systemMs;
    int64_t tickMs;
    int32_t taken;
};

MIVREL_VM_BSS ClockBase g_clock;

int64_t Join(uint32_t high, uint32_t low)
{
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<int64_t>((uint64_t(high) << 32) | low);
}

int64_t SystemMillis()
{
    uint32_t high = 0, low = 0;
    kjava_core_getSystemTime(&high, &low);
    return Join(high, low);
}

} // namespace

int64_t mvTime_elapsedMillis()
{
    uint32_t high = 0, low = 0;
    kjava_core_getTime(&high, &low);
    return Join(high, low);
}

void mvTime_resync()
{
    const int64_t system = SystemMillis();
    const int64_t tick = mvTime_elapsedMillis();
    // A system time of 0 never replaces a base already taken; the old one runs on with the ticks.
    // The first call takes even 0.
    if (g_clock.taken && system == 0)
        return;
    g_clock = ClockBase { system, tick, 1 };
}

int64_t mvTime_currentMillis()
{
    if (!g_clock.taken)
        return SystemMillis();
    // With a base of 1000000 ms taken at tick 500, tick 700 gives 1000200.
    return mvTime_elapsedMillis() - g_clock.tickMs + g_clock.systemMs;
}
