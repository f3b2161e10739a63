/*
 * Divides one block of memory into temporary roots, native memory and Java heap, then runs a
 * program's main over it. The memory manager, the heap, the mounted JAR and the native bindings
 * must all be in place before the core's main is entered. A main that returns and a run ended by
 * RunExit both give an exit code and the collected output.
 */
#include "natives/tests/JavaRun.h"

#include "natives/mvNatives.h"
#include "platform/testsupport/Files.h"
#include "platform/vm/VmCore.h"
#include "platform/vm/testhooks/TestHooks.h"
#include "vmservices/mvMemory.h"

namespace natives_test {

namespace {

namespace hooks = platform::vm::testhooks;

constexpr std::int32_t kRootsBytes = 1024; // the core run's temporary roots
constexpr std::int32_t kNativeBytes = 1 << 20;

} // namespace

JavaRunResult RunJavaMain(
    const std::string& jarPath, const char* mainClass, void (*beforeMain)(), std::int32_t areaBytes)
{
    // Returned as it is, with exit code -1, when the area or the memory manager cannot be set up.
    JavaRunResult result;
    hooks::CoreRun run(areaBytes, false);
    auto* area = reinterpret_cast<std::uint8_t*>(run.TemporaryRoots());
    if (!area)
        return result;
    std::uint8_t* heap = area + kRootsBytes + kNativeBytes;
    // The size given here spans native memory and heap together. With the default 16 MB area that
    // is 16776192 bytes, of which 15727616 are left for the heap.
    if (mvMemory_initialize(area + kRootsBytes, kNativeBytes, areaBytes - kRootsBytes) != 0)
        return result;
    mvMemory_resetHandles();
    const std::int32_t heapBytes = areaBytes - kRootsBytes - kNativeBytes;
    hooks::SetChunkArea(heap, heapBytes);
    vmSetFlag(kVmFlagHeapCapacity, vmComputeHeapCapacity(heapBytes));
    hooks::MountFile("/app.jar", platform::testsupport::ReadFileBytes(jarPath));
    mvNatives_registerBindings();
    if (beforeMain)
        beforeMain();
    char* argv[] = { nullptr };
    try {
        result.exitCode = kvm_main("/app.jar", mainClass, 0, argv);
    } catch (const platform::vm::RunExit& exit) {
        result.exitCode = exit.ExitCode();
    }
    result.out = hooks::StdoutText();
    result.vmOutput = hooks::VmOutput();
    return result;
}

} // namespace natives_test
