// The VM runner: no memory to prepare, and a run is one AmVmStartMIDP.
#include "host/VmRunner.h"

#include "host/tests/fakes/PortStubs.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "vmservices/AmVmApi.h"
#include "wbx/mivrel_sock/PortServices.h"
#include "wbx/src/QMWirelessMessaging.h"
#include "wbx/src/kjava_ve.h"

#include <string>
#include <vector>

namespace {

std::string LaunchWord(const VmRequest* request, int position)
{
    // Words are stored unsigned; the cast back to signed makes an override of -1 print as "-1" and
    // not as 4294967295.
    return std::to_string(static_cast<int32_t>(VmRequestWord(*request, position)));
}

} // namespace

int CheckVmMemory()
{
    port_stubs::Recorder().Record("CheckVmMemory");
    return port_stubs::CheckVmMemoryResult();
}

void ReleaseVmMemory() { port_stubs::Recorder().Record("ReleaseVmMemory"); }

// The harness's blocks: a JAR buffer and a pool of the runner's sizes.
int TckPrepareMemory(uint8_t** jar, int32_t* jarSize)
{
    port_stubs::Recorder().Record("TckPrepareMemory");
    // Static, because the caller and the memory pool go on using these blocks after the return.
    // Later calls hand out the same blocks again, 1048576 bytes for the JAR, with their old
    // contents.
    static std::vector<uint8_t> heap(1 << 20), pool(204800);
    midpInitMemory(pool.data(), static_cast<int32_t>(pool.size()));
    *jar = heap.data();
    *jarSize = static_cast<int32_t>(heap.size());
    return 0;
}

void TckEndMemory()
{
    port_stubs::Recorder().Record("TckEndMemory");
    // Ends the pool that TckPrepareMemory started, so the two calls belong in pairs.
    midpEndMemory();
}

int PortLayer_Start()
{
    port_stubs::Recorder().Record("PortLayer_Start");
    // Runs whatever the scripted result is, so the log shows the messaging start even when the
    // port layer reports a failure.
    WMA_SMS_Module_Init();
    return port_stubs::PortLayerStartResult();
}

void PortLayer_Stop()
{
    // Logged in the order PortLayer_Stop, WMA_SMS_Module_Uninit, HttpShutdown, as each callee adds
    // its own line.
    port_stubs::Recorder().Record("PortLayer_Stop");
    WMA_SMS_Module_Uninit();
    HttpShutdown();
}

void kjava_ve_runVm(const VmRequest* request)
{
    port_stubs::Recorder().Record("kjava_ve_runVm " + LaunchWord(request, 1) + " "
        + LaunchWord(request, 5) + " " + LaunchWord(request, 9));
    // Returns only when the run has ended, so the calling thread is busy until a destroy or kill
    // command arrives. Events reach the host through kve_VMEventHandler on this same thread.
    AmVmStartMIDP(kHostVmId, 0, nullptr, nullptr, kve_VMEventHandler, 0, nullptr, nullptr);
}
