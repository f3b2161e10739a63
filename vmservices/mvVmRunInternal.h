// The run record shared by the run's files; in the VM bss section, so each start finds it zero.
#pragma once

#include "platform/vm/VmCore.h"
#include "vmservices/mvVm.h"

#include <cstdint>

constexpr int kMvVmArgumentSlots = 32;
constexpr int kMvVmTemporaryRoots = 50;

struct mvVmRunState {
    int32_t inRun;
    int32_t suspended;
    int32_t abortRequested;
    int32_t active;
    int32_t inCore;
    int32_t vmId;
    int32_t nativeMemoryRatio; // 0 stands for the default 100
    mvVmHostHandler handler;
    const mvVmStartRecord* record;
    void* blockAddress;
    int32_t blockSize;
    void* chunkArea;
    int32_t chunkSize;
    char mainClass[1025];
    char* argv[kMvVmArgumentSlots];
    int32_t argc;
};

extern mvVmRunState g_mvVmRun;
extern thread_local bool t_mvVmOnRunThread;
