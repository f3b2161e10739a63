// The running MIDlet's state words (see mvAppState.h).
#include "vmservices/mvAppState.h"

#include "platform/vm/VmSections.h"

namespace {

// Keeps the run's state as ten separate 32-bit words in one static record, with no lock around it.
// Callers reach the words through the accessors below, and each access is atomic for its own word
// only, so two reads in a row may see states from different moments. The suite's trusted flag is a
// plain word beside the record.
struct AppState {
    int32_t Running;
    int32_t VmSuspended;
    int32_t Paused;
    int32_t Killed;
    int32_t SelectorUsed;
    int32_t PausedFromSelector;
    int32_t SelectorActive;
    int32_t PauseRequested;
    int32_t ResumeNotified;
    int32_t bits;
};

MIVREL_VM_BSS AppState g_app;

} // namespace

// The release store pairs with the acquire load: a thread that reads the new value also sees what
// the setter wrote before it.
#define MV_APP_STATE_FIELD(Name)                                                                   \
    int32_t mvAppState_is##Name() { return __atomic_load_n(&g_app.Name, __ATOMIC_ACQUIRE); }       \
    void mvAppState_set##Name(int32_t value)                                                       \
    {                                                                                              \
        __atomic_store_n(&g_app.Name, value, __ATOMIC_RELEASE);                                    \
    }

MV_APP_STATE_FIELD(Running)
MV_APP_STATE_FIELD(VmSuspended)
MV_APP_STATE_FIELD(Paused)
MV_APP_STATE_FIELD(Killed)
MV_APP_STATE_FIELD(SelectorUsed)
MV_APP_STATE_FIELD(PausedFromSelector)
MV_APP_STATE_FIELD(SelectorActive)
MV_APP_STATE_FIELD(PauseRequested)
MV_APP_STATE_FIELD(ResumeNotified)

void mvAppState_changeBits(int32_t bits, int32_t mode)
{
    // One atomic read-modify-write, so changes to other bits by another thread are not lost.
    // Clearing 16 from 48 leaves 32.
    if (mode == 1)
        __atomic_fetch_or(&g_app.bits, bits, __ATOMIC_ACQ_REL);
    else
        __atomic_fetch_and(&g_app.bits, ~bits, __ATOMIC_ACQ_REL);
}

int32_t mvAppState_getBits() { return __atomic_load_n(&g_app.bits, __ATOMIC_ACQUIRE); }

namespace {

MIVREL_VM_BSS int32_t g_trusted;

} // namespace

int32_t mvVm_isTrustedSuite() { return g_trusted; }

void mvVm_setTrustedSuite(int32_t trusted) { g_trusted = trusted; }
