// The section table of the VM's resettable data: the two VM data sections of platform/vm and
// their one load-time image, as the services layer asks for them before every start.
#include "platform/vm/VmSections.h"
#include "platform/win/ModuleState.h"
#include "wbx/src/kjava/kjava_core.h"

#include <mutex>

namespace {

// One word of each, so both sections and their symbols exist in any program of the host.
MIVREL_VM_DATA uint32_t g_hostVmDataWord = 1;
MIVREL_VM_BSS uint32_t g_hostVmBssWord;

struct SectionTable {
    std::once_flag built;
    QMT_Section_Info info {};
};

} // namespace

QMT_Section_Info BuildVmDataSectionInfo(int* count)
{
    (void)g_hostVmDataWord;
    (void)g_hostVmBssWord;
    if (count)
        *count = 1;
    const platform::vm::VmSectionExtent sections = platform::vm::VmSections();
    QMT_Section_Info info {};
    info.type = 2;
    info.dataStart = static_cast<uint8_t*>(sections.dataStart);
    info.dataSize = static_cast<uint32_t>(sections.dataSize);
    info.bssStart = static_cast<uint8_t*>(sections.bssStart);
    info.bssSize = static_cast<uint32_t>(sections.bssSize);
    info.initialData = static_cast<const uint8_t*>(platform::vm::VmDataImage());
    return info;
}

const QMT_Section_Info* QmSectionGetInfoR2(int* count)
{
    SectionTable& table = platform::win::Module<SectionTable>();
    std::call_once(table.built, [&] { table.info = BuildVmDataSectionInfo(nullptr); });
    if (count)
        *count = 1;
    return &table.info;
}
