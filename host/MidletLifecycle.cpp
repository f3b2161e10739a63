// The MIDlet life-cycle handlers of the VM window.
#include "host/MidletLifecycle.h"

#include "host/AmsWindow.h"
#include "host/PrivateMessages.h"
#include "host/VmWindow.h"

// The run thread keeps the normal priority it was started with: nothing in this build raises
// it, so the pause has none to restore.
LRESULT NotifyAmsMidletSuspended(UINT, WPARAM, LPARAM)
{
    VmWnd_Record().state = VM_VMSTATE_SUSPEND;
    PostToAms(VM_NOTIFY_SUSPEND_MIDLET, 0, 0);
    return 1;
}
