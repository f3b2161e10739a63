// The VM runner: the Java heap and the MIDP pool's block (taken once per process, cleared
// around every run), the port layer's start and stop, and one MIDlet run from the suite store's
// data through AmVmStartMIDP. Everything here runs on the VM run thread.
#include "host/VmRunner.h"

#include "graphics/DevCodecPng.h"
#include "graphics/DialogBase.h"
#include "graphics/QmFont.h"
#include "graphics/VirtualScreen.h"
#include "host/HostMain.h"
#include "host/HostUsage.h"
#include "host/MidletLifecycle.h"
#include "host/VmWindow.h"
#include "platform/com/Com.h"
#include "platform/ui/MessageBox.h"
#include "platform/win/Debug.h"
#include "platform/win/Memory.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Utf.h"
#include "platform/win/VmBlock.h"
#include "qzc/src/qm_file_fs.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "qzc/src/qzms_list.h"
#include "qzc/src/qzms_pcs.h"
#include "utils/LocaleMgr.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "vmservices/AmVmApi.h"
#include "vmservices/mvMedia.h"
#include "wbx/mivrel_sock/PortServices.h"
#include "wbx/src/MMAPIv2/MediaWindow.h"
#include "wbx/src/QMWirelessMessaging.h"
#include "wbx/src/kjava/AmsWindow.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/kjava_core.h"
#include "wbx/src/kjava_ve.h"
#include "wbx/src/qm_file_pcs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kDefaultJavaHeapBytes = 0x200000;
constexpr DWORD kMidpPoolBytes = 204800;
constexpr UINT kStrNotEnoughMemory = 1475;
constexpr uint8_t kOpenRead = 1;
constexpr uint8_t kOpenExisting = 0x40;

struct HugeMemory {
    void* heap;
    DWORD heapSize;
    void* second;
    DWORD secondSize;
};

// Process-wide: the blocks live until the process ends; the JAR descriptor while a run lasts.
struct RunnerState {
    HugeMemory memory {};
    bool allocated = false;
    bool prepared = false;
    bool portStarted = false;
    int32_t jar = -1;
};

RunnerState& Runner() { return platform::win::Module<RunnerState>(); }

DWORD JavaHeapBytes()
{
    DWORD size = GetSettingDword(u"JavaHeapSize");
    return size == 0 ? kDefaultJavaHeapBytes : size;
}

// The blocks' lines go to the debug output, not to the MIDlet's console.
__attribute__((format(printf, 1, 2))) void DebugLine(const char* format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OutputDebugStringA(line);
}

int kjava_core_allocateHugeMemory(HugeMemory* memory)
{
    if (!memory) {
        DebugLine("[kjava_core_allocateHugeMemory] kjavaHugeMemory_p == NULL\n");
        return 0;
    }
    DebugLine("[kjava_core_allocateHugeMemory] (kjavaHugeMemory_p) = (0x%08X)\n",
        static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(memory)));
    *memory = {};
    DWORD heapSize = JavaHeapBytes();
    // Both blocks lie in the VM block, where every address the core keeps fits a 32-bit word.
    memory->heap = platform::win::ReserveVmBlock(heapSize);
    if (!memory->heap) {
        DebugLine("[kjava_core_allocateHugeMemory] failed to allocate firstBlock\n");
        return 0;
    }
    memory->heapSize = heapSize;
    memory->second = platform::win::ReserveVmBlock(kMidpPoolBytes);
    if (!memory->second) {
        platform::win::ReleaseVmBlock(memory->heap);
        *memory = {};
        DebugLine("[kjava_allocateHugeMemory] failed to allocate secondBlock\n");
        return 0;
    }
    memory->secondSize = kMidpPoolBytes;
    return 1;
}

void ClearBlocks(const HugeMemory& memory)
{
    std::memset(memory.heap, 0, memory.heapSize);
    std::memset(memory.second, 0, memory.secondSize);
}

void NotEnoughMemory()
{
    ShowMessageBox(VmWnd_GetHandle(), LocaleMgr_LoadStr(kStrNotEnoughMemory),
        LocaleMgr_LoadStr(kStrMessageCaption), MB_ICONWARNING);
    PostToAms(VM_NOTIFY_STOP_MIDLET, 0, 1);
}

int32_t ReadJar(void* buffer, int32_t offset, int32_t size)
{
    int32_t jar = Runner().jar;
    if (jar < 0 || qzfs_seek(jar, offset, 0) < 0)
        return -1;
    return qzfs_read(jar, buffer, size);
}

// Opened for one run, closed on every way out of it.
struct RunFiles {
    void* attributes = nullptr;
    ~RunFiles()
    {
        RunnerState& runner = Runner();
        if (runner.jar >= 0)
            qzfs_close(runner.jar);
        runner.jar = -1;
        if (attributes)
            midpFree(attributes, "kjava_ve", 378);
    }
};

} // namespace

int32_t kjava_ve_readJar(void* buffer, int32_t offset, int32_t size)
{
    return ReadJar(buffer, offset, size);
}

int CheckVmMemory()
{
    RunnerState& runner = Runner();
    if (!runner.allocated) {
        MEMORYSTATUS status {};
        status.dwLength = sizeof status;
        GlobalMemoryStatus(&status);
        if (uint64_t(status.dwAvailPhys) < uint64_t(JavaHeapBytes()) + kMidpPoolBytes) {
            NotEnoughMemory();
            return -1;
        }
        if (!kjava_core_allocateHugeMemory(&runner.memory))
            return -1;
        runner.allocated = true;
    }
    if (!runner.prepared) {
        ClearBlocks(runner.memory);
        midpInitMemory(runner.memory.second, static_cast<int32_t>(runner.memory.secondSize));
        runner.prepared = true;
    }
    return 0;
}

void ReleaseVmMemory()
{
    RunnerState& runner = Runner();
    if (!runner.prepared)
        return;
    midpEndMemory();
    ClearBlocks(runner.memory);
    runner.prepared = false;
}

int TckPrepareMemory(uint8_t** jar, int32_t* jarSize)
{
    RunnerState& runner = Runner();
    if (!runner.allocated) {
        if (!kjava_core_allocateHugeMemory(&runner.memory))
            return -1;
        runner.allocated = true;
    }
    midpInitMemory(runner.memory.second, static_cast<int32_t>(runner.memory.secondSize));
    *jar = static_cast<uint8_t*>(runner.memory.heap);
    *jarSize = static_cast<int32_t>(runner.memory.heapSize);
    return 0;
}

void TckEndMemory() { midpEndMemory(); }

int PortLayer_Start()
{
    RunnerState& runner = Runner();
    if (runner.portStarted)
        return 1;
    runner.portStarted = true;
    InitInflateStreams();
    kjava_core_init();
    if (!kjava_gfx_init())
        return 0;
    // The font table and the text blend buffer, for the screen's size
    const QmOffScreen* screen = kjava_gfx_getVirtualScreen();
    KJFimplFont_Init(screen->width, screen->height);
    KJFimplAlphaBlend_Init(screen->width, screen->height);
    ToneSeq_Init();
    WMA_SMS_Module_Init();
    initialize_qm_font();
    QmFontGlyphCache_Init(qzms_getRunningMidletName().c_str());
    return 1;
}

void PortLayer_Stop()
{
    RunnerState& runner = Runner();
    if (!runner.portStarted)
        return;
    WMA_SMS_Module_Uninit();
    QmStopVmTimer();
    ToneSeq_Fini();
    QmFontGlyphCache_Fin();
    finalize_qm_font();
    KJFimplAlphaBlend_Fin();
    KJFimplFont_Fin();
    HttpShutdown();
    kjava_gfx_fin();
    kjava_core_fini();
    FinInflateStreams();
    runner.portStarted = false;
}

namespace {

// The run's trust: the domain the request overrides with, else the suite's own domain in the
// store (never the window's record, which a later start may already have changed).
int32_t RunTrust(int32_t suiteId, int32_t domainId)
{
    if (domainId != -1)
        return qzms_isTrustedDomain(domainId);
    SuiteRecord suite {};
    if (qzms_getSuiteInfo(suiteId, &suite) != 0) {
        TraceA(kTraceError, "kjava_ve_runVm", __LINE__, 1, 0,
            "suite %d is not in the store, the MIDlet runs untrusted\n", suiteId);
        return 0;
    }
    return qzms_isTrustedDomain(suite.domainId);
}

void RunOnce(const VmRequest* request)
{
    int32_t suiteId = -1, midletIndex = 0, domainId = -1;
    qzms_midlet_getLaunchArgs(request, &suiteId, &midletIndex, &domainId);
    int32_t initialised = AmMivrelInitialize();
    SuiteDescriptorInfo suite {};
    MidletInfo midlet {};
    qzms_jdx_open(suiteId);
    qzms_jdx_getSuiteInfo(&suite);
    qzms_jdx_getMidletInfo(midletIndex, &midlet);
    qzms_jdx_close(0);
    RunFiles files;
    // The attribute data comes from the store: a size the pool cannot hold skips the run. A
    // suite installed from its JAR alone has none, and the VM reads its manifest only.
    if (suite.jadSize != 0) {
        files.attributes = midpMalloc(suite.jadSize, "kjava_ve", 281);
        if (!files.attributes) {
            TraceA(kTraceError, "kjava_ve_runVm", __LINE__, 1, 0,
                "no room for %u bytes of attribute data, the MIDlet is not run\n", suite.jadSize);
            HostSayError(u"no room for the suite's attributes: the MIDlet is not run");
            HostNoteFailure();
            return;
        }
        std::memset(files.attributes, 0, suite.jadSize);
        qzms_readSuiteData(suiteId, 1, files.attributes, static_cast<int32_t>(suite.jadSize));
    }
    suite.jarLocation[sizeof suite.jarLocation - 1] = 0;
    QzfsOpenMode mode { kOpenRead, kOpenExisting };
    Runner().jar = qzfs_open(suite.jarLocation, &mode);
    if (Runner().jar < 0) {
        TraceA(kTraceError, "kjava_ve_runVm", __LINE__, 1, 0,
            "the JAR \"%s\" cannot be opened, the MIDlet is not run\n", suite.jarLocation);
        HostSayError(u"the suite's JAR \"" + platform::win::FromUtf8(suite.jarLocation)
            + u"\" cannot be opened: the MIDlet is not run");
        HostNoteFailure();
        Runner().jar = -1;
    }
    midlet.className[sizeof midlet.className - 1] = 0;
    QMT_MIDP_Application app {};
    app.jarSize = static_cast<int32_t>(suite.jarSize);
    app.jarAddr = nullptr;
    app.jarRead = kjava_ve_readJar;
    app.className = midlet.className;
    app.classNameLen = static_cast<int32_t>(std::strlen(midlet.className));
    app.jadSize = static_cast<int32_t>(suite.jadSize);
    app.jadAddr = files.attributes;
    app.jadRead = nullptr;
    app.trusted = RunTrust(suiteId, domainId);
    app.harness = nullptr;
    if (initialised == 0 && Runner().jar >= 0) {
        RunnerState& runner = Runner();
        // Domain -1: the suite's own domain and saved permission states.
        if (domainId == -1)
            qzms_pcs_loadDomain(suiteId, 1);
        else
            qzms_pcs_loadDomain(domainId, 2);
        initialize_qm_pcs(
            static_cast<const char*>(files.attributes), static_cast<int32_t>(suite.jadSize));
        initialize_qm_fs();
        HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const int32_t started
            = AmVmStartMIDP(kHostVmId, static_cast<int32_t>(runner.memory.heapSize),
                runner.memory.heap, &app, kve_VMEventHandler, 0, nullptr, nullptr);
        // The run is over as before; the lines say why nothing ran. 1: the MIDlet ended by an
        // exception (its trace is on standard error).
        if (started < 0 && started != kAmVmKilled) {
            TraceA(kTraceError, "kjava_ve_runVm", __LINE__, 1, 0,
                "the VM refused the start (%d), attribute data %u bytes\n", started, suite.jadSize);
            HostSayError(u"the VM refused to start the MIDlet (start result "
                + platform::win::FromUtf8(std::to_string(started)) + u")");
        }
        if (started == 1 || (started < 0 && started != kAmVmKilled))
            HostNoteFailure();
        if (SUCCEEDED(com))
            CoUninitialize();
        finalize_qm_fs();
        finalize_qm_pcs();
        qzms_pcs_unloadDomain();
    }
}

} // namespace

void kjava_ve_runVm(const VmRequest* request)
{
    RunOnce(request);
    qzms_deleteTemporarySuite(request);
}

namespace {

// The blocks stay committed (the process keeps them); only the flags of a run are forgotten.
void ResetRunnerForTests()
{
    RunnerState& runner = Runner();
    runner.prepared = false;
    runner.portStarted = false;
    runner.jar = -1;
}

} // namespace
MIVREL_TEST_RESET(Host, ResetRunnerForTests);
