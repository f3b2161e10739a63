// The host's functions handed to the porting functions beneath it; see HostLinks.h.
#include "host/HostLinks.h"

#include "graphics/NativeControls.h"
#include "graphics/PhoneBook.h"
#include "graphics/SoftKeyBar.h"
#include "host/MenuBar.h"
#include "host/PlatformRequests.h"
#include "host/VmWindow.h"
#include "host/VmWnd.h"
#include "host/VmWndException.h"
#include "host/mivreled_tck.h"
#include "wbx/src/kjava/HostLink.h"

#include <string>

namespace {

// Fills the tables of function pointers through which the porting, phone book and native control
// code calls up into the host. RegisterHostLinks must run before those links are used.
// QueueRequest adapts a pointer and a length to the string that QueuePlatformRequest takes, so url
// needs no terminator.
void QueueRequest(const char16_t* url, int lengthChars)
{
    QueuePlatformRequest(std::u16string(url, static_cast<std::size_t>(lengthChars)));
}

} // namespace

void RegisterHostLinks()
{
    // Members are matched by position, so keep the order of HostLink's declaration.
    SetHostLink(HostLink { VmWnd_Post, GetRunningMidletIds, PostExceptionText, QueueRequest,
        MenuBar_Show, SoftKey_SetLabelIfUnlocked, QmSoftkeyClearLabels, VmWnd_GetHandle,
        VmWnd_AddMessageHandler });
    PhoneBookSetHostLink(PhoneBookHostLink {
        VmWnd_GetHandle, VmWnd_Send, VmWnd_Post, SoftKey_SetLabel, SoftKey_GetCommand });
    NativeControlsSetHostLink(NativeControlsHostLink { VmWnd_GetHandle, SoftKey_SetLabel,
        SoftKey_SetLock, MenuBar_EnableSoftKey, MenuBar_OverrideBackKey, SoftKey_GetCommand });
    RegisterTckLink();
}
