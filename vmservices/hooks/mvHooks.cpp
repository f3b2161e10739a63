// The hooks the VM core calls (see platform/vm/VmHooks.h), over the memory streams, the event
// system, the host's wake-up event, clocks and timer, and the run's chunk area. Only the hooks
// live in this file, so that a program of tests that answers them itself never pulls it in.
#include "platform/vm/VmHooks.h"

#include "natives/mvNatives.h"
#include "platform/vm/VmCore.h"
#include "platform/vm/VmSections.h"
#include "vmservices/hooks/mvHookState.h"
#include "vmservices/mvClassAccess.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMemStream.h"
#include "vmservices/mvProperty.h"
#include "vmservices/mvThread.h"
#include "vmservices/mvTime.h"
#include "vmservices/mvVm.h"
#include "wbx/src/kjava/Console.h"
#include "wbx/src/kjava/QmDevice.h"
#include "wbx/src/kjava/kjava_core.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kWakeNative = 0x10000;
constexpr uint32_t kWakeEvents = 0x20000;
constexpr uint32_t kWakeOther = 0x40000;
// The period of the port's VM timer, which the ticks come from.
constexpr int32_t kTickPeriodMs = 10;

// The output-mode byte: set while the core prints a stack trace, and while System.err writes.
MIVREL_VM_DATA uint8_t g_stdoutMode = 0;

void OnTimer(uint32_t, uint32_t) { mvHook_onTick(); }

// The wake classes in their order, up to the first that woke a thread; under the VM-wide lock.
bool WakeOne(const vmWaitRecord* records, int count)
{
    for (const uint32_t wakeClass : { kWakeNative, kWakeEvents, kWakeOther }) {
        if (mvK6Event_wakeWaitingThreads(static_cast<int32_t>(wakeClass), records, count) > 0)
            return true;
    }
    return false;
}

void LeaveIfAborted()
{
    if (mvVm_isAbortRequested())
        mvVm_abort(mvVm_getVmId());
}

} // namespace

mvFileHandle mvHook_fileOpen(const char* name, const char* mode)
{
    return mvMemStream_open(name, mode);
}

int mvHook_fileClose(mvFileHandle handle)
{
    return mvMemStream_close(static_cast<mvMemStream*>(handle));
}

int mvHook_fileRead(mvFileHandle handle, void* buffer, int elementSize, int elementCount)
{
    const int32_t read
        = mvMemStream_read(buffer, elementSize, elementCount, static_cast<mvMemStream*>(handle));
    return read > 0 ? read : 0;
}

int mvHook_fileLength(mvFileHandle handle)
{
    auto* stream = static_cast<mvMemStream*>(handle);
    return stream ? stream->size : -1;
}

int mvHook_fileExists(const char* name)
{
    mvMemStreamStat status {};
    return name && mvMemStream_stat(name, &status) == 0 ? 1 : 0;
}

int mvHook_fileSeek(mvFileHandle handle, int offset, int whence)
{
    return mvMemStream_seek(static_cast<mvMemStream*>(handle), offset, whence);
}

void mvHook_fatalExit(int exitCode) { mvVm_leaveRun(exitCode); }

void mvHook_waitForEvents(
    vmWaitRecord* records, int count, std::uint32_t timeoutLow, std::uint32_t timeoutHigh)
{
    LeaveIfAborted();
    for (int i = 0; i < count; ++i)
        mvEventSource_poll(&records[i]);
    kjava_core_lock();
    bool wait = !WakeOne(records, count) && timeoutLow != 0;
    if (wait && !mvK6Event_hasPendingEvents())
        mvVm_clearWakeUp();
    kjava_core_unlock();
    if (!wait)
        return;
    // A kill asked for between the first look and the clear above has lost its wake-up
    LeaveIfAborted();
    const bool infinite = timeoutLow == 0xFFFFFFFFu && timeoutHigh == 0xFFFFFFFFu;
    // The low word alone is the time-out
    const int woken
        = QmEventWait(infinite ? 0x7FFFFFFF : static_cast<int>(timeoutLow & 0x7FFFFFFF));
    LeaveIfAborted();
    if (woken == 0) {
        kjava_core_lock();
        WakeOne(records, count);
        kjava_core_unlock();
    }
}

void mvHook_sleepForever()
{
    // Every Java thread is stuck: only a kill can end this, at its wake-up
    for (;;) {
        LeaveIfAborted();
        QmEventWait(-1);
    }
}

std::int64_t mvHook_currentTimeMillis() { return mvTime_currentMillis(); }

std::int64_t mvHook_elapsedMillis() { return mvTime_elapsedMillis(); }

int mvHook_startTicks()
{
    mvHookState_setTicking(1);
    QmSetVmTimerHandler(OnTimer, kTickPeriodMs);
    return 1;
}

void mvHook_stopTicks()
{
    mvHookState_setTicking(0);
    QmSetVmTimerHandler(nullptr, kTickPeriodMs);
}

void mvHook_suspendTicks() { mvHookState_setTicking(0); }

void mvHook_resumeTicks() { mvHookState_setTicking(1); }

void mvHook_onTick()
{
    if (mvHookState_isTicking()) {
        vmRequestYield(kTickPeriodMs);
        mvHookState_setTickSeen(1);
    }
}

void* mvHook_allocLargeBlock(std::int32_t size) { return mvHookState_takeFromChunkArea(size); }

void* mvHook_allocChunk(std::int32_t initialSize, std::int32_t maximumSize, std::int32_t alignment)
{
    return mvHookState_allocChunk(initialSize, maximumSize, alignment);
}

std::int32_t mvHook_adjustChunk(void* start, std::int32_t newSize)
{
    return mvHookState_adjustChunk(start, newSize);
}

void mvHook_freeChunk(void* start) { mvHookState_freeChunk(start); }

std::int32_t mvHook_adjustHeapSize(std::int32_t, std::int32_t proposed) { return proposed; }

void mvHook_getHeapTuning(std::int32_t* light, std::int32_t* medium, std::int32_t* full)
{
    *light = 1;
    *medium = 3000;
    *full = 180000;
}

void mvHook_initCodeCache() { InitCodeCacheFlush(); }

void mvHook_flushCodeCache(void* address, std::int32_t size) { FlushCodeCache(address, size); }

// A slice as long as a tick is measured in ticks; any other in milliseconds.
void mvHook_compileStart()
{
    if (vmMaxCompilationTime() == kTickPeriodMs) {
        mvHookState_setSliceStart(kSliceInTicks);
        mvHookState_setTickSeen(0);
    } else {
        mvHookState_setSliceStart(mvTime_elapsedMillis());
    }
}

int mvHook_compileTimeUp()
{
    const int64_t start = mvHookState_sliceStart();
    if (start == kSliceInTicks)
        return mvHookState_tickSeen();
    const auto used = static_cast<uint32_t>(mvTime_elapsedMillis() - start);
    return used >= static_cast<uint32_t>(vmMaxCompilationTime()) ? 1 : 0;
}

void mvHook_checkClassSource(const char* className, const char* sourceName)
{
    if (mvClassLoader_isSystemClass(className, sourceName))
        vmFatalError("Cannot load system package from Jar");
}

int mvHook_checkClassAccess(const char* className, int length, const char*)
{
    mvInternalClassAccessRestriction_check(className, length);
    return 0;
}

void mvHook_writeStdout(const char* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        JavaConsolePutChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
}

void mvHook_setStdoutMode(int flag)
{
    g_stdoutMode = static_cast<uint8_t>(flag);
    ConsoleSetErrorMode(flag);
}

void mvHook_writeVmOutput(const char* text)
{
    if (!g_stdoutMode) {
        mvConsole_putString(text);
        return;
    }
    for (; text && *text; ++text)
        JavaConsolePutChar(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

const char* mvHook_getProperty(const char* key) { return mvProperty_getUtf8(key); }

void mvHook_onVmStarted()
{
    // Before the main class, whose classes are the first to need the system's natives
    mvNatives_registerBindings();
    mvVm_onStarted();
}

int mvHook_getPriorityScheduling() { return mvThread_getPriorityScheduling(); }

void mvHook_noop(...) { }

int mvReturnZero() { return 0; }

int mvReturnOne() { return 1; }
