// Until the services layer's start is built: a start fails before the VM starts, and there is
// no run to steer.
#include "vmservices/AmVmApi.h"

int32_t AmVmStartMIDP(
    int32_t, int32_t, void*, QMT_MIDP_Application*, QMT_VmEventHandler, int32_t, char**, int32_t*)
{
    return -1;
}

int32_t AmVmPauseApp(int32_t) { return -1; }
int32_t AmVmResumeApp(int32_t) { return -1; }
int32_t AmVmDestroyApp(int32_t) { return -1; }
int32_t AmVmKill(int32_t) { return -1; }
