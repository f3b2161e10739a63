// The run over the core: the JAR mounted as "/app.jar", the VM options, the block split into
// native memory and object heap, the temporary roots, and kvm_main; a fatal error anywhere in
// it arrives here as platform::vm::RunExit with its exit code.
#include "vmservices/mvVm.h"

#include "platform/vm/VmCore.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMemStream.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/mvParts.h"
#include "vmservices/mvProperty.h"
#include "vmservices/mvTime.h"
#include "vmservices/mvVmCallback.h"
#include "vmservices/mvVmRunInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Carries one VM run from start to finish on the calling thread. mvVmCore_run stores the start
// record in g_mvVmRun, lets Prepare mount the JAR, read the options and split the memory block,
// then hands control to kvm_main and, once that ends, tells the host and unmounts the JAR. The
// steps share g_mvVmRun rather than passing values, so they rely on fields set earlier.
// mvVm_placeHeaps must be the first of the memory steps, because the object heap and the temporary
// roots come out of what it lays out.
constexpr const char* kAppJar = "/app.jar";
constexpr int32_t kNativeMinimum = 0x8000;

// Keeps the low 32 bits, which is what the %x log formats take; the result is for printing, not
// for turning back into a pointer.
unsigned Address(const void* pointer)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

// The run thread's mark, cleared on every way out.
struct OnRunThread {
    // The mark is thread-local: mvVm_abort, mvVm_terminate and mvVm_platformError read it to
    // decide whether a throw from the current thread would reach mvVmCore_run.
    OnRunThread() { t_mvVmOnRunThread = true; }
    ~OnRunThread() { t_mvVmOnRunThread = false; }
};

// Steps before the core starts; -1 on a failure, 0 when the core may start.
int32_t Prepare(int32_t paramCount, char** params)
{
    const mvVmStartRecord* record = g_mvVmRun.record;
    if (!record->mainClass) {
        mvLog_error("Error: Application class name is NULL.\n");
        return -1;
    }
    // Copies at most 1024 bytes into the 1025-byte field. strncpy writes no zero when the name
    // fills that room, so the last byte relies on the section reset before the start.
    std::strncpy(g_mvVmRun.mainClass, record->mainClass, sizeof g_mvVmRun.mainClass - 1);
    const int32_t mounted
        = mvMemStream_mount(kAppJar, record->jarAddr, record->jarRead, record->jarSize);
    if (mounted < 0) {
        mvLog_error("Error: can't set APP_JAR to mvMemStream %d.\n", mounted);
        return -1;
    }
    g_mvVmRun.argc = 0;
    for (int32_t i = 0; i < paramCount;) {
        // Handled here because it is not an option of the core. A value that is no number reads as
        // 0, which mvVm_getNativeMemoryRatio turns into the default; as the last parameter,
        // without a value, it goes to the core's parser instead.
        if (std::strcmp(params[i], "-native_memory") == 0 && i + 1 < paramCount) {
            g_mvVmRun.nativeMemoryRatio
                = static_cast<int32_t>(std::strtoul(params[i + 1], nullptr, 10));
            i += 2;
            continue;
        }
        // The core's parser reports how many parameters it used. Less than 1 has to end the loop,
        // since i would otherwise not move on.
        const int used = vmParseArguments(paramCount - i, params + i);
        if (used < 1) {
            mvLog_error("Error: unknown argument %s.\n", params[i]);
            return -1;
        }
        i += used;
    }
    for (char** argument = record->arguments; argument && *argument; ++argument) {
        // With 32 slots, a 33rd argument fails the start instead of being dropped.
        if (g_mvVmRun.argc >= kMvVmArgumentSlots)
            return -1;
        g_mvVmRun.argv[g_mvVmRun.argc++] = *argument;
    }
    // mvVm_placeHeaps takes the block from these two fields, so they must be set before it is
    // called.
    g_mvVmRun.blockAddress = record->heapAddr;
    g_mvVmRun.blockSize = record->heapSize;
    vmCreateOutputStream();
    int32_t heapSize = 0;
    void* block = nullptr;
    void* heap = mvVm_placeHeaps(&heapSize, &block);
    if (!heap)
        return -1;
    if (mvVm_setHeapArea(heap, heapSize) != 0) {
        mvLog_error("Java heap size is too small to start VM.\n");
        return -1;
    }
    mvMemory_resetHandles();
    // One allocation holds the table header and, right behind it, the array of 50 pointers: 400
    // bytes of pointers where a pointer has 8 bytes, 200 where it has 4.
    constexpr std::size_t kRootsBytes
        = sizeof(vmTemporaryRootsTable) + kMvVmTemporaryRoots * sizeof(JavaRef*);
    auto* roots = static_cast<uint8_t*>(mvMemory_allocPointer(static_cast<int32_t>(kRootsBytes)));
    if (!roots) {
        mvLog_error("Failed to initialize temporary roots.\n");
        return -1;
    }
    vmInitTemporaryRoots(kMvVmTemporaryRoots, reinterpret_cast<vmTemporaryRootsTable*>(roots),
        reinterpret_cast<JavaRef**>(roots + sizeof(vmTemporaryRootsTable)));
    // A refused option comes back as 1, not as a negative number, hence the test against 0.
    if (mvVm_applyJitOptions() != 0)
        return -1;
    mvK6Event_initialize();
    return 0;
}

} // namespace

// The ratio counts 1024ths of the block, not percent: the default 100 gives the native memory a
// little under a tenth.
int32_t mvVm_getNativeMemoryRatio()
{
    return g_mvVmRun.nativeMemoryRatio ? g_mvVmRun.nativeMemoryRatio : 100;
}

void* mvVm_getHeapArea(int32_t* size)
{
    if (size)
        *size = g_mvVmRun.blockSize;
    return g_mvVmRun.blockAddress;
}

// The object heap part as mvVm_setHeapArea left it, unlike mvVm_getHeapArea, which reports the
// whole block.
void* mvVm_getChunkArea(int32_t* size)
{
    if (size)
        *size = g_mvVmRun.chunkSize;
    return g_mvVmRun.chunkArea;
}

// Puts the native memory at the low end of the block and returns the address behind it, where the
// object heap begins; null means the block or the ratio cannot be used. Both out parameters may be
// null.
void* mvVm_placeHeaps(int32_t* objectHeapSize, void** blockAddress)
{
    auto* address = static_cast<uint8_t*>(g_mvVmRun.blockAddress);
    const uint32_t size = static_cast<uint32_t>(g_mvVmRun.blockSize) & ~3u;
    if (blockAddress)
        *blockAddress = address;
    // AmVmStartMIDP already moves the block to a word boundary, so this stops a block that came in
    // by another way.
    if (reinterpret_cast<uintptr_t>(address) & 3) {
        mvLog_error("Heap address is %08x\n", Address(address));
        mvNativeMethod_fatalError("Heap address is not four-byte aligned");
    }
    mvLog_info("VM heap 0x%08x 0x%x\n", Address(address), size);
    const uint32_t ratio = static_cast<uint32_t>(mvVm_getNativeMemoryRatio());
    if (ratio >= 1024) {
        mvLog_error("Native memory ratio (%u) is too high to start VM.\n", ratio);
        return nullptr;
    }
    // Works out size * ratio / 1024 in two parts, because the plain product leaves 32 bits for a
    // 64 MB block at ratio 100. Example: 0x100000 bytes at 100 give 1024 * 100 = 102400 native
    // bytes and leave 946176 for objects.
    const uint32_t native = ((size >> 10) * ratio + (((size & 1023) * ratio) >> 10)) & ~3u;
    // With the ratio below 1024 this is met only when the size has rounded down to 0.
    if (native >= size) {
        mvLog_error("Native memory ratio (%u) is too high to start VM.\n", ratio);
        return nullptr;
    }
    // At the default ratio the smallest block that passes has 335548 bytes, which gives exactly
    // 32768.
    if (native < static_cast<uint32_t>(kNativeMinimum)) {
        mvLog_error("Native memory ratio (%u) is too low to start VM.\n", ratio);
        return nullptr;
    }
    if (mvMemory_initialize(address, static_cast<int32_t>(native), static_cast<int32_t>(size)) != 0)
        return nullptr;
    mvLog_info("--- allocPointerHeap 0x%08x 0x%x\n", Address(address), native);
    mvLog_info("--- objectHeap 0x%08x 0x%x\n", Address(address + native), size - native);
    if (objectHeapSize)
        *objectHeapSize = static_cast<int32_t>(size - native);
    return address + native;
}

int32_t mvVm_setHeapArea(void* address, int32_t size)
{
    const uintptr_t raw = reinterpret_cast<uintptr_t>(address);
    // Rounds up to a word and takes the skipped bytes off the size: an address ending in 1 moves
    // by 3. An address from mvVm_placeHeaps is already aligned and stays.
    const uintptr_t aligned = (raw + 3) & ~uintptr_t(3);
    size -= static_cast<int32_t>(aligned - raw);
    g_mvVmRun.chunkArea = reinterpret_cast<void*>(aligned);
    g_mvVmRun.chunkSize = size > 0 ? size : 0;
    const int32_t capacity = vmComputeHeapCapacity(g_mvVmRun.chunkSize);
    if (capacity == 0)
        return -1;
    // Capacity and minimum get the same value, so the core is asked for a heap of one fixed size.
    vmSetFlag(kVmFlagHeapCapacity, capacity);
    vmSetFlag(kVmFlagHeapMin, capacity);
    return 0;
}

int32_t mvVm_applyJitOptions()
{
    if (vmSetInterpretationLogSize(16) < 0) {
        mvLog_always("CLDC_HI_JIT_INTERPRETATION_LOG_SIZE is illegal.\n");
        return 1;
    }
    char option[512];
    std::snprintf(option, sizeof option, "=CompilationAbstinenceTicks%d", 0);
    char* vector[1] = { option };
    // The text handed over is "=CompilationAbstinenceTicks0"; a result of 1 means the parser used
    // that one argument.
    if (vmParseArguments(1, vector) != 1) {
        mvLog_always("CLDC_HI_JIT_COMPILATION_ABSTINENCE_TICKS is illegal.\n");
        return 1;
    }
    if (vmSetMaxMethodToCompile(6000) < 0) {
        mvLog_always("CLDC_HI_JIT_MAX_METHOD_TO_COMPILE is illegal.\n");
        return 1;
    }
    return 0;
}

void mvVm_onStarted()
{
    mvProperty_initBuffer();
    mvOption_initBuffer();
    // A negative result leaves the run by a throw, so neither the started callback nor the active
    // mark below is reached.
    if (const int32_t result = mvParts_Initializer(); result < 0) {
        mvLog_error("Error!! mvParts_Initializer\n");
        mvVm_leaveRun(result);
    }
    mvVmCallback_notifyStarted();
    mvVm_setActive(1);
    mvTime_resync();
}

int32_t mvVmCore_run(int32_t vmId, const mvVmStartRecord* record, int32_t paramCount, char** params,
    mvVmHostHandler handler)
{
    OnRunThread mark;
    // Raised before Prepare so that mvVm_platformError can already leave the run while the memory
    // is being set up.
    __atomic_store_n(&g_mvVmRun.inRun, 1, __ATOMIC_RELEASE);
    g_mvVmRun.record = record;
    g_mvVmRun.vmId = vmId;
    g_mvVmRun.handler = handler;
    // Caught apart from the core's errors: a failure here returns without entering kvm_main and
    // without a stopped callback.
    try {
        if (Prepare(paramCount, params) != 0)
            return -1;
    } catch (const platform::vm::RunExit& exit) {
        return exit.ExitCode();
    }
    int32_t exitCode;
    try {
        __atomic_store_n(&g_mvVmRun.inCore, 1, __ATOMIC_RELEASE);
        exitCode = kvm_main(kAppJar, g_mvVmRun.mainClass, g_mvVmRun.argc, g_mvVmRun.argv);
    } catch (const platform::vm::RunExit& exit) {
        exitCode = exit.ExitCode();
    }
    // Cleared before the stopped callback, so that mvVm_terminate called from there throws RunExit
    // and does not call vmExit on a core that has ended.
    __atomic_store_n(&g_mvVmRun.inCore, 0, __ATOMIC_RELEASE);
    mvLog_info("kvm_main return code = %d\n", exitCode);
    mvVm_setActive(0);
    try {
        mvVmCallback_notifyStopped(exitCode);
    } catch (const platform::vm::RunExit&) {
        // a leave from a stopped callback changes nothing: the run is over
    }
    // The order matters to other threads: one that loads inRun as 0 also sees this word cleared.
    __atomic_store_n(&g_mvVmRun.abortRequested, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_mvVmRun.inRun, 0, __ATOMIC_RELEASE);
    mvMemStream_unmount(kAppJar, 0);
    return exitCode;
}
