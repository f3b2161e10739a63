// The hooks the VM core calls back: class-path files, leaving the run, the idle wait, clocks,
// the scheduler's tick, memory chunks, the code cache and compiler slice, class checks, output,
// properties, the start notice and the priority flag; plus the two empty functions of the
// natives. The services layer implements them; platform/vm/testhooks does for the core's tests.
// All are called on the VM run thread, except mvHook_onTick (the timer's thread).
#pragma once

#include "platform/vm/VmCore.h"

#include <cstdint>

// Class-path files (memory streams of the services layer). A handle is the stream's token.
using mvFileHandle = void*;
mvFileHandle mvHook_fileOpen(const char* name, const char* mode); // null when not mounted
int mvHook_fileClose(mvFileHandle handle); // 0 or -1
// Bytes read; 0 at the end or on failure. The core reads with element size 1.
int mvHook_fileRead(mvFileHandle handle, void* buffer, int elementSize, int elementCount);
int mvHook_fileLength(mvFileHandle handle);
int mvHook_fileExists(const char* name); // 1 or 0
int mvHook_fileSeek(mvFileHandle handle, int offset, int whence); // 0 start, 1 current, 2 end

// Leaves the run with the exit code (throws platform::vm::RunExit); never returns.
[[noreturn]] void mvHook_fatalExit(int exitCode);

// The idle wait (or a poll with time-out 0) over the core's wait list; time-out all ones means
// no limit.
void mvHook_waitForEvents(
    vmWaitRecord* records, int count, std::uint32_t timeoutLow, std::uint32_t timeoutHigh);
[[noreturn]] void mvHook_sleepForever();

std::int64_t mvHook_currentTimeMillis();
std::int64_t mvHook_elapsedMillis();

int mvHook_startTicks(); // 1
void mvHook_stopTicks();
void mvHook_suspendTicks();
void mvHook_resumeTicks();
void mvHook_onTick(); // the timer's thread

// Memory chunks: slot 0 for the first request, slot 1 for every later one. Each takes
// maximum + alignment bytes of the chunk area; 0 when it does not fit.
void* mvHook_allocChunk(std::int32_t initialSize, std::int32_t maximumSize, std::int32_t alignment);
// The previous size, or 0 (nothing changed) for a size above the maximum.
std::int32_t mvHook_adjustChunk(void* start, std::int32_t newSize);
void mvHook_freeChunk(void* start);
void* mvHook_allocLargeBlock(std::int32_t size);
std::int32_t mvHook_adjustHeapSize(std::int32_t current, std::int32_t proposed);
// The intervals in milliseconds of the three depths of collection, lightest first.
void mvHook_getHeapTuning(std::int32_t* light, std::int32_t* medium, std::int32_t* full);

void mvHook_initCodeCache();
void mvHook_flushCodeCache(void* address, std::int32_t size);
void mvHook_compileStart();
int mvHook_compileTimeUp();

// Ends the run (fatal) for a system class from the JAR.
void mvHook_checkClassSource(const char* className, const char* sourceName);
// 0; ends the run for a class an app class may not use.
int mvHook_checkClassAccess(const char* className, int length, const char* sourceName);

void mvHook_writeStdout(const char* bytes, int count);
void mvHook_setStdoutMode(int flag);
void mvHook_writeVmOutput(const char* text);

// Value text or null (the core answers the microedition.* defaults itself).
const char* mvHook_getProperty(const char* key);
void mvHook_onVmStarted();
int mvHook_getPriorityScheduling();
void mvHook_noop(...);

// The natives' empty functions the core calls where it needs one.
int mvReturnZero();
int mvReturnOne();
