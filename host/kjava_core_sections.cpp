// The section table of the VM's resettable data. The VM core and the services layer keep their
// per-run state in the ELF sections "vmdata" and "vmbss"; the linker brackets each with
// __start_/__stop_ symbols, and the load-time image of "vmdata" is kept for every later start.
#include "host/kjava_core.h"

#include <cstring>
#include <mutex>

extern "C" {
extern uint8_t __start_vmdata[];
extern uint8_t __stop_vmdata[];
extern uint8_t __start_vmbss[];
extern uint8_t __stop_vmbss[];
}

namespace {

// One word of each, so both sections and their symbols exist in any program of the host.
__attribute__((section("vmdata"), used)) uint32_t g_hostVmDataWord = 1;
__attribute__((section("vmbss"), used)) uint32_t g_hostVmBssWord;

struct SectionTable {
    std::once_flag imageTaken;
    uint8_t* initialData = nullptr; // the process's, never freed
    std::once_flag built;
    QMT_Section_Info info {};
};

SectionTable& Table()
{
    static SectionTable table;
    return table;
}

const uint8_t* InitialImage()
{
    SectionTable& table = Table();
    std::call_once(table.imageTaken, [&] {
        size_t size = static_cast<size_t>(__stop_vmdata - __start_vmdata);
        table.initialData = new uint8_t[size > 0 ? size : 1];
        std::memcpy(table.initialData, __start_vmdata, size);
    });
    return table.initialData;
}

// Before main, so that no VM run can have changed the data yet.
const bool g_imageTakenAtLoad = (InitialImage(), true);

} // namespace

QMT_Section_Info BuildVmDataSectionInfo(int* count)
{
    (void)g_hostVmDataWord;
    (void)g_hostVmBssWord;
    (void)g_imageTakenAtLoad;
    if (count)
        *count = 1;
    QMT_Section_Info info {};
    info.type = 2;
    info.dataStart = __start_vmdata;
    info.dataSize = static_cast<uint32_t>(__stop_vmdata - __start_vmdata);
    info.bssStart = __start_vmbss;
    info.bssSize = static_cast<uint32_t>(__stop_vmbss - __start_vmbss);
    info.initialData = InitialImage();
    return info;
}

const QMT_Section_Info* QmSectionGetInfoR2(int* count)
{
    SectionTable& table = Table();
    std::call_once(table.built, [&] { table.info = BuildVmDataSectionInfo(nullptr); });
    if (count)
        *count = 1;
    return &table.info;
}
