#include "host/HostSignals.h"

#include "host/HostUsage.h"
#include "host/MidletLifecycle.h"
#include "host/VmWindow.h"
#include "platform/user/User.h"
#include "platform/win/PosixStopSignals.h"
#include "platform/win/Threads.h"
#include "wbx/src/kjava/PrivateMessages.h"

namespace {

// Past the stop guard, which kills a MIDlet that does not end, and the host's own shut-down.
constexpr DWORD kEndBoundMs = kStopGuardMs + 3000;

void StopForSignal(int exitCode)
{
    HostSetExitCode(exitCode);
    HWND vm = VmWnd_GetHandle();
    if (!vm)
        platform::win::EndProcessNow(exitCode);
    if (SendMessageW(vm, VM_CMD_GET_STATE, 0, 0) != static_cast<LRESULT>(VmState::Stop))
        PostMessageW(vm, VM_CMD_STOP_MIDLET, kStopKillClear, kStopKillSet);
    else
        PostMessageW(vm, WM_DESTROY, 0, 0);
    Sleep(kEndBoundMs);
    platform::win::EndProcessNow(exitCode);
}

} // namespace

void EndOnStopSignals() { platform::win::WatchStopSignals(StopForSignal); }
