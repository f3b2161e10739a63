// The suite store: the launch posts its start request as the store does.
#include "qzc/src/SuiteStoreLink.h"

#include "host/VmQueues.h"
#include "host/tests/fakes/PortStubs.h"
#include "host/tests/fakes/WindowStubs.h"

void InitGfsPhysicalRoots() { port_stubs::Recorder().Record("InitGfsPhysicalRoots"); }

int32_t qzms_init(int32_t)
{
    port_stubs::Recorder().Record("qzms_init");
    return 0;
}

int32_t qzms_uninit()
{
    // This goes to the window log, while qzms_init goes to the port log; a test must look in the
    // matching recorder.
    window_stubs::Recorder().Record("qzms_uninit");
    return 0;
}

int32_t qzms_midlet_postLaunch(
    int32_t suiteId, int32_t midletIndex, int32_t domainOverride, KveStateCallback callback)
{
    port_stubs::Recorder().Record("qzms_midlet_postLaunch");
    // Set before the request is posted, because the command thread may act on it as soon as it is
    // queued.
    kjava_ve_setStateCallback(callback);
    VmRequest request {};
    request.origin = VMREQ_ORIGIN_CALLER;
    request.code = VMREQ_START;
    // The runner fake reads positions 1, 5 and 9 back, so suite 7, MIDlet 2 and override -1 are
    // logged as "kjava_ve_runVm 7 2 -1".
    SetVmRequestWord(request, 1, static_cast<uint32_t>(suiteId));
    SetVmRequestWord(request, 5, static_cast<uint32_t>(midletIndex));
    SetVmRequestWord(request, 9, static_cast<uint32_t>(domainOverride));
    zvo_postMsg(kTargetCommandThread, &request);
    return 0;
}

int32_t qzms_midlet_launch(int32_t suiteId, int32_t midletIndex, KveStateCallback callback)
{
    // Launches without a domain override, which travels as -1.
    return qzms_midlet_postLaunch(suiteId, midletIndex, -1, callback);
}
