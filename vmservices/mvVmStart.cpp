// The start and control calls of the host (see AmVmApi.h): the start checks the record, lays
// the block out (class name, VM parameters, then the VM's memory), chooses the class and runs the
// VM; the control calls set the running MIDlet's state words and post process events into Java.
// Only these calls live here, so that a test of the host can stand in for them.
#include "vmservices/AmVmApi.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvAppState.h"
#include "vmservices/mvDescriptor.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvPlatformResource.h"
#include "vmservices/mvVm.h"
#include "vmservices/mvVmCallback.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Turns a host's start request into a run and the host's later control calls into state changes
// and events. mvVmStartMIDP checks the request, resets the VM's variables, carves the texts out of
// the front of the host's block and stays inside mvVmCore_run until the VM ends. Meanwhile the
// control calls set mvAppState words and post events that the run picks up, and ForwardHostEvent
// carries the VM's events back to the host. The words are the link between the two sides: a
// suspended run waits in ForwardHostEvent until one of them changes.
constexpr char kMidletMain[] = "javax.microedition.midlet.MIDlet";
constexpr int32_t kParameterSlots = 32;

// Kept outside the stack frame because the start record and the core hold pointers into these
// tables. The section reset clears it, so fields may be filled only after
// mvVm_initializeVariables.
struct StartState {
    QMT_VmEventHandler handler;
    char* arguments[2];
    char* params[kParameterSlots];
};

MIVREL_VM_BSS StartState g_start;

unsigned Address(const void* pointer)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

// The area a text of `length` bytes takes with its zero, in whole words.
int32_t AreaOf(int32_t length) { return (length + 1) / 4 * 4 + 4; }

// Negative codes, 0 and 1 pass unchanged; 2 and above become kAmVmOtherExit.
int32_t MapExit(int32_t code) { return code <= 1 ? code : kAmVmOtherExit; }

void ForwardHostEvent(int32_t vmId, int32_t event, int32_t parameter)
{
    if (QMT_VmEventHandler handler = g_start.handler) {
        // A kill outranks the exit code the core ended with, so the event tells the host the same
        // as the start call's result does.
        if (event == kMvVmEventStopped)
            parameter = mvAppState_isKilled() ? kAmVmKilled : MapExit(parameter);
        handler(vmId, event, parameter);
    }
    // The handler has been told by now, and the calling thread stays here until the host clears
    // the flag or asks for an abort.
    if (event == kMvVmEventSuspended) {
        mvLog_info("----- VM Busy Wait starting ...\n");
        // The host lets the VM go on by clearing the flag from its command thread
        while (mvAppState_isVmSuspended() && !mvVm_isAbortRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mvLog_info("----- VM Busy Wait done\n");
        // mvVm_abort throws on the run thread, which unwinds out of the suspended VM. Passing the
        // current id keeps it from logging an id warning.
        if (mvVm_isAbortRequested())
            mvVm_abort(mvVm_getVmId());
    }
}

// Asks for one byte at offset 0. A callback that takes the size before the offset sees a request
// for 0 bytes and does not answer 1. The outcome is only logged; the start goes on.
void ProbeReadOrder(QMT_ReadCallback read, const char* which)
{
    uint8_t probe[4];
    if (read(probe, 0, 1) != 1)
        mvLog_warning(
            "The parameters for %s() is not (buff, size, offset) but (buff, offset, size). "
            "Be careful.\n",
            which);
}

// True also when no id is set, so a call with id 0 or below cannot match.
bool RefusedVmId(int32_t vmId)
{
    const int32_t current = mvVm_getVmId();
    return current <= 0 || vmId != current;
}

int32_t mvVmStartMIDP(int32_t vmId, int32_t heapSize, void* heapAddr, QMT_MIDP_Application* app,
    QMT_VmEventHandler handler, int32_t vmParamCount, char** vmParams, int32_t* vmParamLens)
{
    mvVm_printBanner();
    // Must come before the reset below, which would wipe the variables of a VM that is still
    // running.
    if (mvAppState_isRunning())
        return kAmVmBusy;
    if (const int32_t result = mvVm_initializeVariables(); result < 0) {
        mvLog_error("ERROR: VM variable initialization.\n");
        return result;
    }
    // The id and the handler are stored after the reset, as it zeroes both places.
    mvVm_setVmId(vmId);
    g_start.handler = handler;
    mvLog_info("===> mvVmStartMIDP\n");
    mvLog_info("vmId:%d\n", vmId);
    mvLog_info("heapAddr:0x%x\n", Address(heapAddr));
    mvLog_info("heapSize:%d\n", heapSize);
    mvLog_info("EventHandler:%x\n", Address(reinterpret_cast<const void*>(handler)));
    mvLog_info("vmParamCount:%d\n", vmParamCount);
    mvLog_info("vmParams:0x%x\n", Address(vmParams));
    mvLog_info("vmParamLens:0x%x\n", Address(vmParamLens));
    // The JAR needs a size and either an address or a reader. The JAD may be missing, but once it
    // has a source it needs a size, and a class name needs a length.
    if (vmId <= 0 || heapSize <= 0 || !heapAddr || !app || app->jarSize <= 0
        || (!app->jarAddr && !app->jarRead) || ((app->jadAddr || app->jadRead) && app->jadSize <= 0)
        || (app->className && app->classNameLen <= 0))
        return -1;
    // The fields of app are logged only from here on, after the null check.
    mvLog_info("===> QMT_MIDP_Application\n");
    mvLog_info("jarAddr:0x%x\n", Address(app->jarAddr));
    mvLog_info("jarSize:%d\n", app->jarSize);
    mvLog_info("jarRead:0x%x\n", Address(reinterpret_cast<const void*>(app->jarRead)));
    mvLog_info("className:%d\n", app->className ? 1 : 0);
    mvLog_info("classNameLen:%d\n", app->classNameLen);
    mvLog_info("jadAddr:0x%x\n", Address(app->jadAddr));
    mvLog_info("jadSize:%d\n", app->jadSize);
    mvLog_info("jadRead:0x%x\n", Address(reinterpret_cast<const void*>(app->jadRead)));
    mvLog_info("trusted:%d\n", app->trusted);
    // The reader is probed only when there is no address.
    if (!app->jarAddr && app->jarRead)
        ProbeReadOrder(app->jarRead, "jarRead");
    if (!app->jadAddr && app->jadRead)
        ProbeReadOrder(app->jadRead, "jadRead");
    mvVm_setTrustedSuite(app->trusted);

    auto* cursor = static_cast<char*>(heapAddr);
    int32_t left = heapSize;
    int32_t nameLength = 0;
    if (app->className) {
        nameLength = app->classNameLen;
        // AreaOf leaves room for the zero: 2 bytes take 4, 3 take 8, and both 31 and 32 take 36.
        if (AreaOf(nameLength) > left)
            return kAmVmNoRoom;
        // memmove, because the host's name may itself lie inside the block.
        std::memmove(cursor, app->className, static_cast<std::size_t>(nameLength));
    } else {
        // The name is then expected at the start of the block, where the zero is written below; a
        // result of 0 or less ends the start and is returned as it is.
        nameLength = mvVm_reserveMainClassName(heapSize, heapAddr, app);
        if (nameLength <= 0)
            return nameLength;
        if (AreaOf(nameLength) > left)
            return kAmVmNoRoom;
    }
    cursor[nameLength] = '\0';
    g_start.arguments[0] = cursor;
    g_start.arguments[1] = nullptr;
    cursor += AreaOf(nameLength);
    left -= AreaOf(nameLength);

    if (vmParamCount > kParameterSlots)
        return -1;
    if (vmParamCount >= 1) {
        // The vector is the run's own (a fixed table); its four bytes a parameter still count
        if (vmParamCount * 4 > left)
            return kAmVmNoRoom;
        // Example of the layout: a 31-byte class name takes 36 bytes, two parameters take 8, and
        // "-native_memory" and "100" take 16 and 8, so the VM gets the block less 68 bytes.
        cursor += vmParamCount * 4;
        left -= vmParamCount * 4;
        for (int32_t i = 0; i < vmParamCount; ++i) {
            if (!vmParams || !vmParamLens || !vmParams[i] || vmParamLens[i] <= 0)
                return -1;
            if (AreaOf(vmParamLens[i]) > left)
                return kAmVmNoRoom;
            std::memcpy(cursor, vmParams[i], static_cast<std::size_t>(vmParamLens[i]));
            // The host gives lengths and need not end its texts with a zero, but the option
            // parsing in Prepare compares them as C strings.
            cursor[vmParamLens[i]] = '\0';
            g_start.params[i] = cursor;
            cursor += AreaOf(vmParamLens[i]);
            left -= AreaOf(vmParamLens[i]);
        }
    }
    // The main class is always the MIDlet base class; the application's own class travels as its
    // one argument. What is left of the block becomes the VM's memory.
    const mvVmStartRecord record { kMidletMain, g_start.arguments, app->jarSize, app->jarAddr,
        app->jarRead, left, cursor, nullptr };
    mvAppState_changeBits(127, 0);
    if (mvAppState_isRunning())
        return -108;
    // Set before the core starts, so that a second start during the run gets kAmVmBusy.
    mvAppState_setRunning(1);
    mvTck_setApplication(app);
    mvPlatformResource_registerCallbacks();
    const int32_t exitCode
        = mvVmCore_run(vmId, &record, vmParamCount, g_start.params, ForwardHostEvent);
    mvLog_info("core exit status: %d\n", exitCode);
    int32_t result = exitCode < 0 ? exitCode : MapExit(exitCode);
    // The stopped event has read the killed word by now, so it can be cleared for the next start.
    if (mvAppState_isKilled()) {
        mvAppState_setKilled(0);
        result = kAmVmKilled;
    }
    mvAppState_setRunning(0);
    return result;
}

} // namespace

int32_t AmVmStartMIDP(int32_t vmId, int32_t heapSize, void* heapAddr, QMT_MIDP_Application* app,
    QMT_VmEventHandler handler, int32_t vmParamCount, char** vmParams, int32_t* vmParamLens)
{
    const uintptr_t raw = reinterpret_cast<uintptr_t>(heapAddr);
    // An address ending in 2 moves up by 2, and an aligned one gives 4, which the outer mask turns
    // into 0. A block smaller than the shift is passed on with size 0, which mvVmStartMIDP
    // refuses.
    const auto shift = static_cast<int32_t>((4 - (raw & 3)) & 3);
    if (shift) {
        if (heapSize < shift) {
            heapSize = 0;
        } else {
            heapAddr = static_cast<char*>(heapAddr) + shift;
            heapSize -= shift;
        }
    }
    return mvVmStartMIDP(
        vmId, heapSize, heapAddr, app, handler, vmParamCount, vmParams, vmParamLens);
}

int32_t mvMidlet_destroy(int32_t vmId)
{
    if (vmId <= 0)
        return -1;
    if (!mvVm_isInRun() || RefusedVmId(vmId))
        return kAmVmBusy;
    // A suspended VM has to go on before it can handle the destroy. The event is posted before the
    // flag is cleared, so it is already there when the wait in ForwardHostEvent ends.
    if (mvAppState_isVmSuspended()) {
        mvProcessEvent_postResumeVm(0);
        mvAppState_setVmSuspended(0);
    }
    mvAppState_setPaused(0);
    mvProcessEvent_postCommand(7);
    mvAppState_changeBits(kMvAppDestroyRequested, 1);
    mvProcessEvent_postDestroy(0);
    return 0;
}

// Works only on a suspended VM; otherwise it answers kAmVmBusy and changes nothing. Command 100
// follows only if the application was paused, directly or from the selector.
int32_t mvMidlet_resume(int32_t vmId)
{
    if (!mvAppState_isVmSuspended() || !mvVm_isInRun() || RefusedVmId(vmId))
        return kAmVmBusy;
    mvAppState_changeBits(kMvAppSuspendRequested | kMvAppPauseRequested, 0);
    mvProcessEvent_postResumeVm(0);
    mvAppState_setVmSuspended(0);
    if (mvAppState_isPaused()) {
        mvAppState_setPaused(0);
        mvProcessEvent_postCommand(100);
    } else if (mvAppState_isPausedFromSelector()) {
        mvProcessEvent_postCommand(100);
    }
    return 0;
}

// Takes one of two ways: after a notified resume with no selector active it asks through command
// 103 and the suspend bit, otherwise through a pause event and the pause bit. The pause-requested
// word is set in both, so a second call is refused while the first is pending.
int32_t mvMidlet_pause(int32_t vmId)
{
    if (mvAppState_isResumeNotified() && !mvAppState_isSelectorActive()) {
        if (!mvVm_isInRun() || RefusedVmId(vmId) || mvAppState_isPaused()
            || mvAppState_isPauseRequested() || mvAppState_isSelectorActive())
            return kAmVmBusy;
        mvAppState_setPauseRequested(1);
        mvAppState_changeBits(kMvAppSuspendRequested, 1);
        mvProcessEvent_postCommand(103);
        return 0;
    }
    if (!mvVm_isInRun() || RefusedVmId(vmId) || mvAppState_isVmSuspended()
        || mvAppState_isPauseRequested())
        return kAmVmBusy;
    mvAppState_setPauseRequested(1);
    if (mvAppState_isSelectorUsed())
        mvAppState_setPausedFromSelector(1);
    mvAppState_changeBits(kMvAppPauseRequested, 1);
    mvProcessEvent_postPause(0);
    return 0;
}

// Posts no events, unlike mvMidlet_destroy: it marks the application killed, ends a suspend wait
// and asks for an abort. The abort comes last, so that the words are in place when the VM wakes.
int32_t mvMidlet_kill(int32_t vmId)
{
    if (!mvVm_isInRun() || RefusedVmId(vmId))
        return kAmVmBusy;
    mvAppState_setRunning(0);
    mvAppState_setKilled(1);
    mvAppState_setVmSuspended(0);
    mvAppState_changeBits(
        kMvAppSuspendRequested | kMvAppPauseRequested | kMvAppDestroyRequested, 1);
    mvAppState_setPaused(0);
    mvVm_requestAbort();
    return 0;
}

int32_t AmVmPauseApp(int32_t vmId) { return mvMidlet_pause(vmId); }
int32_t AmVmResumeApp(int32_t vmId) { return mvMidlet_resume(vmId); }
int32_t AmVmDestroyApp(int32_t vmId) { return mvMidlet_destroy(vmId); }
int32_t AmVmKill(int32_t vmId) { return mvMidlet_kill(vmId); }
