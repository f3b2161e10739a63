// The VM run's state words, the section reset and the ways of leaving a run (see mvVm.h).
#include "vmservices/mvVm.h"

#include "platform/vm/VmCore.h"
#include "platform/vm/VmSections.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvVmCallback.h"
#include "vmservices/mvVmRunInternal.h"
#include "wbx/src/kjava/kjava_core.h"

#include <cstring>

// Holds the state of the current run and the ways to change or end it. The words that other
// threads look at go through Load and Store, while leaving a run is done by throwing RunExit up to
// mvVmCore_run. That throw needs mvVmCore_run on the same thread's stack, which is why the leaving
// functions check the thread mark first. mvVm_initializeVariables brings everything back to its
// starting values and must run before a new run fills the state.
MIVREL_VM_BSS mvVmRunState g_mvVmRun;
// The run thread while mvVmCore_run is on its stack: only there may a run be left.
thread_local bool t_mvVmOnRunThread = false;

namespace {

// Acquire here pairs with the release in Store: whoever sees a new value also sees what was
// written before it.
int32_t Load(const int32_t& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
void Store(int32_t& word, int32_t value) { __atomic_store_n(&word, value, __ATOMIC_RELEASE); }

void CheckVmId(int32_t vmId)
{
    // A wrong id is only logged; the caller carries on with the current run.
    if (vmId != Load(g_mvVmRun.vmId))
        mvLog_warning("Warning: Illegal vmId.\n");
}

} // namespace

int32_t mvVm_isAbortRequested() { return Load(g_mvVmRun.abortRequested); }
void mvVm_setActive(int32_t value) { Store(g_mvVmRun.active, value); }
int32_t mvVm_isActive() { return Load(g_mvVmRun.active); }
int32_t mvVm_isInCore() { return Load(g_mvVmRun.inCore); }
int32_t mvVm_getVmId() { return Load(g_mvVmRun.vmId); }
void mvVm_setVmId(int32_t id) { Store(g_mvVmRun.vmId, id); }
mvVmHostHandler mvVm_getHostHandler() { return g_mvVmRun.handler; }

void mvVm_requestAbort()
{
    // The flag goes first, so that a thread woken by the signal finds it set.
    Store(g_mvVmRun.abortRequested, 1);
    mvVm_signalWakeUp();
}

// Puts variables back to their load-time values: bss areas to zero, data areas to a copy of their
// initial image. Mode 1 takes only types 1 and 2, other modes take all records. On a bad record it
// stops with -3, and the records before it stay reset.
int32_t mvVm_initializeSections(int32_t mode)
{
    int count = 0;
    const QMT_Section_Info* records = QmSectionGetInfoR2(&count);
    if (!records) {
        mvLog_error("ERROR: the return value of QmSectionGetInfoR2() is NULL.\n");
        return -1;
    }
    if (count < 1) {
        mvLog_error("ERROR: the arg of QmSectionGetInfoR2() is illegal.\n");
        return -2;
    }
    for (int i = 0; i < count; ++i) {
        const QMT_Section_Info& record = records[i];
        // Checked before the mode filter, so an illegal type fails the call even where the record
        // would have been skipped.
        if (record.type > 10 || record.type < 0) {
            mvLog_error("ERROR: QMT_Section_Info: type is illegal %d\n", record.type);
            return -3;
        }
        if (mode == 1 && record.type != 1 && record.type != 2)
            continue;
        mvLog_info("  type: %d\n", record.type);
        mvLog_info("  bssAddress: 0x%08x bssSize: 0x%x\n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(record.bssStart)), record.bssSize);
        mvLog_info("  dataAddress: 0x%08x dataSize: 0x%x\n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(record.dataStart)), record.dataSize);
        mvLog_info("  initDataAddress: 0x%08x\n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(record.initialData)));
        if (record.bssSize)
            std::memset(record.bssStart, 0, record.bssSize);
        if (record.dataSize)
            std::memcpy(record.dataStart, record.initialData, record.dataSize);
    }
    return 0;
}

int32_t mvVm_initializeVmSections()
{
    mvLog_info("VM variable initialization.\n");
    return mvVm_initializeSections(1);
}

int32_t mvVm_initializeVariables()
{
    if (const int32_t result = mvVm_initializeVmSections(); result < 0)
        return result;
    mvVmCallback_reset();
    mvK6Event_resetPendingEvents();
    mvEventSource_reset();
    return 0;
}

void mvVm_leaveRun(int32_t exitCode) { throw platform::vm::RunExit(exitCode); }

// Returns only after the suspended callback has, which with the start's handler means after the
// host lets the VM go on. The VM stays inactive until mvVm_resume.
int32_t mvVm_suspend(int32_t vmId)
{
    CheckVmId(vmId);
    if (!mvVm_isActive() || !Load(g_mvVmRun.inRun))
        return -1;
    mvVm_setActive(0);
    Store(g_mvVmRun.suspended, 1);
    mvVmCallback_notifySuspended();
    Store(g_mvVmRun.suspended, 0);
    return 0;
}

int32_t mvVm_resume(int32_t vmId)
{
    CheckVmId(vmId);
    if (!Load(g_mvVmRun.inRun) || mvVm_isActive())
        return -1;
    // The callback runs while the VM still counts as inactive.
    mvVmCallback_notifyResumed();
    mvVm_setActive(1);
    return 0;
}

int32_t mvVm_terminate(int32_t vmId)
{
    CheckVmId(vmId);
    if (!Load(g_mvVmRun.inRun) || !t_mvVmOnRunThread)
        return -1;
    // Inside the core the exit goes through vmExit; before or after it, the throw alone ends the
    // run.
    if (mvVm_isInCore())
        vmExit(1);
    mvVm_leaveRun(1);
}

int32_t mvVm_abort(int32_t vmId)
{
    CheckVmId(vmId);
    if (!Load(g_mvVmRun.inRun) || !t_mvVmOnRunThread)
        return -1;
    mvVm_leaveRun(-11);
}

void mvVm_platformError(int32_t code)
{
    // Codes outside 1 to 0x7FFF are reported as 0.
    if (code < 1 || code > 0x7FFF)
        code = 0;
    mvLog_error("ALERT: Platform API error: %d\n", code);
    // Port code runs outside runs and on other threads too: there is no run to leave there
    if (!t_mvVmOnRunThread || !Load(g_mvVmRun.inRun))
        return;
    // Makes a negative exit code that keeps the error in its low bits: 5 becomes 0x80000006, or
    // -2147483642, and MapExit lets it through unchanged.
    mvVm_leaveRun(static_cast<int32_t>(static_cast<uint32_t>(code) + 0x80000001u));
}

void mvVm_printBanner()
{
    mvLog_info("Mivrel Java VM services\n");
    mvLog_info(" build date : %s\n", __DATE__ " " __TIME__);
}
