/*
 * Splits one area into temporary roots, native memory and Java heap, in that order, then starts
 * the core over it; an early return leaves Started() false.
 */
#include "vmservices/tests/ServicesCore.h"

#include "platform/vm/Runtime.h"
#include "vmservices/mvMemory.h"

namespace services_core {

namespace {

// The core run keeps its temporary roots in the first 1024 bytes of its area
constexpr std::int32_t kRootsBytes = 1024;

} // namespace

ServicesCore::ServicesCore(std::int32_t nativeBytes, std::int32_t areaBytes)
    : m_run(areaBytes, false)
{
    auto* area = reinterpret_cast<std::uint8_t*>(m_run.TemporaryRoots());
    if (!area)
        return;
    m_native = area + kRootsBytes;
    m_heap = m_native + nativeBytes;
    m_end = area + areaBytes;
    // By default 4194304 - 1024 - 32768 = 4160512 bytes.
    std::int32_t heapBytes = areaBytes - kRootsBytes - nativeBytes;
    // The last size spans the native area and the heap together, without the roots.
    if (mvMemory_initialize(m_native, nativeBytes, areaBytes - kRootsBytes) != 0)
        return;
    mvMemory_resetHandles();
    platform::vm::testhooks::SetChunkArea(m_heap, heapBytes);
    vmSetFlag(kVmFlagHeapCapacity, vmComputeHeapCapacity(heapBytes));
    m_started = platform::vm::CoreStart();
}

} // namespace services_core
