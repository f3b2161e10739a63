// The VM run: its state words, the section reset before each start, the run itself over the
// core (heap placement, options, kvm_main) and the ways of leaving it. VM run thread, except the
// state getters and mvVm_requestAbort, which any thread may call.
#pragma once

#include "vmservices/mvMemStream.h"

#include <cstdint>

// 1 from the start of a run until it has reported VM stopped; posts are refused while 0.
int32_t mvVm_isInRun();
// 1 while the VM-suspended notification is in progress.
int32_t mvVm_isSuspended();
int32_t mvVm_isAbortRequested();
void mvVm_setActive(int32_t value);
int32_t mvVm_isActive();
int32_t mvVm_isInCore();
// Sets the abort request and wakes the VM; any thread.
void mvVm_requestAbort();
int32_t mvVm_getVmId();
void mvVm_setVmId(int32_t id);

// Re-initialises every VM section from the port's section table (mode 0: all records, 1: types
// 1 and 2): 0, or -1 (no table), -2 (bad count), -3 (bad record type).
int32_t mvVm_initializeSections(int32_t mode);
int32_t mvVm_initializeAllSections();
int32_t mvVm_initializeVmSections();
// The section reset and the explicit emptying of every registry; 0 or the reset's result.
int32_t mvVm_initializeVariables();

// What the start hands the run.
struct mvVmStartRecord {
    const char* mainClass;
    char** arguments; // null-terminated
    int32_t jarSize;
    const void* jarAddr;
    mvReadCallback jarRead;
    int32_t heapSize;
    void* heapAddr;
    void* harness; // always null
};

using mvVmHostHandler = void (*)(int32_t vmId, int32_t eventType, int32_t parameter);

// Runs the VM over the record's JAR; the exit code (-1 for a failure before the core started).
int32_t mvVmCore_run(int32_t vmId, const mvVmStartRecord* record, int32_t paramCount, char** params,
    mvVmHostHandler handler);
mvVmHostHandler mvVm_getHostHandler();

// The object heap's address (0 when the block cannot be split) and size.
void* mvVm_placeHeaps(int32_t* objectHeapSize, void** blockAddress);
int32_t mvVm_setHeapArea(void* address, int32_t size);
void* mvVm_getChunkArea(int32_t* size);
void* mvVm_getHeapArea(int32_t* size);
int32_t mvVm_applyJitOptions();
int32_t mvVm_getNativeMemoryRatio();

// Called once the core is up, before the main class runs.
void mvVm_onStarted();
int32_t mvVm_suspend(int32_t vmId);
int32_t mvVm_resume(int32_t vmId);
// Leave the run (they return -1 only when refused).
int32_t mvVm_terminate(int32_t vmId);
int32_t mvVm_abort(int32_t vmId);
// A fatal error of the port: inside a run on the VM thread it ends the run with code +
// 0x80000001; anywhere else it is only logged and returns, so the caller takes its own way out.
void mvVm_platformError(int32_t code);
[[noreturn]] void mvVm_leaveRun(int32_t exitCode);
void mvVm_printBanner();
