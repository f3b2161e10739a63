// The console's exception hand-over to the VM window.
#include "host/VmWndException.h"

#include "host/HostUsage.h"
#include "host/MidletLifecycle.h"
#include "host/VmWindow.h"
#include "wbx/src/kjava/PrivateMessages.h"

void PostExceptionText(const char16_t* line)
{
    // The MIDlet failed: the host's exit code says so once it ends.
    HostNoteFailure();
    SetExceptionText(line);
    VmWnd_Send(WM_EXCEPTION_HANDLE, 0, 0);
}
