/*
 * Holds one process-wide atomic flag, normalised to 0 or 1, that threads read without a lock.
 */
#include "wbx/src/kjava/TckMode.h"
#include "platform/win/ModuleState.h"

#include <atomic>

namespace {

std::atomic<int> g_tckMode { 0 };

} // namespace

void SetTckMode(int on) { g_tckMode = on ? 1 : 0; }

namespace {
void ResetTckModeForTests() { SetTckMode(0); }
}
MIVREL_TEST_RESET(Host, ResetTckModeForTests);

int IsTckMode() { return g_tckMode; }
