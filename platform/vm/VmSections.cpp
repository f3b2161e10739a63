// The section reset: the linker brackets each named section with __start_/__stop_ symbols, and
// the load-time bytes of the data section are kept in one process-wide copy.
#include "platform/vm/VmSections.h"
#include "platform/win/ModuleState.h"

#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
extern char __start_vmdata[];
extern char __stop_vmdata[];
extern char __start_vmbss[];
extern char __stop_vmbss[];
}

namespace {

// Both sections exist even when nothing else is placed in them.
MIVREL_VM_DATA int g_vmDataMarker = 1;
MIVREL_VM_BSS int g_vmBssMarker;

struct Snapshot {
    std::once_flag taken;
    std::vector<char> data;
};

Snapshot& TheSnapshot() { return platform::win::Module<Snapshot>(); }

const bool g_snapshotAtLoad = (platform::vm::SnapshotVmSections(), true);

} // namespace

namespace platform::vm {

void SnapshotVmSections()
{
    Snapshot& snapshot = TheSnapshot();
    std::call_once(snapshot.taken, [&] {
        (void)g_vmDataMarker;
        (void)g_vmBssMarker;
        snapshot.data.assign(__start_vmdata, __stop_vmdata);
    });
}

void ResetVmSections()
{
    SnapshotVmSections();
    const std::vector<char>& data = TheSnapshot().data;
    std::memcpy(__start_vmdata, data.data(), data.size());
    std::memset(__start_vmbss, 0, static_cast<std::size_t>(__stop_vmbss - __start_vmbss));
}

VmSectionExtent VmSections()
{
    return { __start_vmdata, static_cast<std::size_t>(__stop_vmdata - __start_vmdata),
        __start_vmbss, static_cast<std::size_t>(__stop_vmbss - __start_vmbss) };
}

const void* VmDataImage()
{
    SnapshotVmSections();
    return TheSnapshot().data.data();
}

} // namespace platform::vm
