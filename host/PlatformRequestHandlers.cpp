// The platform-request list and the VM window's handling of it.
#include "host/PlatformRequestHandlers.h"

#include "graphics/DialogBase.h"
#include "host/HostMain.h"
#include "host/MidletLifecycle.h"
#include "host/PlatformRequests.h"
#include "host/VmWindow.h"
#include "platform/device/Phone.h"
#include "platform/shell/ShellExecute.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/user/User.h"
#include "utils/LocaleMgr.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

namespace {

bool StartsWithNoCase(const std::u16string& text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i] >= u'A' && text[i] <= u'Z' ? char16_t(text[i] - u'A' + u'a') : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Only IDYES is consent: a box that could not be shown (-1) or was closed (0) is a no.
bool UserSaysYes(const std::u16string& text)
{
    // While the switch is 0 a suspend command is ignored, so the MIDlet is not suspended under the
    // open box.
    SetSuspendAllowed(0);
    int answer = ShowMessageBox(
        VmWnd_GetHandle(), text.c_str(), LocaleMgr_LoadStr(kStrMessageCaption), MB_YESNO);
    SetSuspendAllowed(1);
    if (answer == -1)
        TraceW(kTraceWarn, "PlatformRequest", __LINE__, 1, 0,
            u"the confirmation could not be shown, the request is refused");
    return answer == IDYES;
}

std::u16string Confirmation(UINT stringId, const std::u16string& argument)
{
    std::u16string text;
    LocaleMgr_FormatStr(text, stringId, argument.c_str());
    // The limit counts UTF-16 units of the finished text, the string's own words included; a text
    // of 1300 units keeps its first 1280.
    if (text.size() > kPlatformRequestTextChars)
        text.resize(kPlatformRequestTextChars);
    return text;
}

} // namespace

void PostPlatformRequestWhenRunning()
{
    // In any other state nothing is posted and the request stays in the list.
    if (CurrentVmState() == VmState::Run)
        PostMessageW(VmWnd_GetHandle(), WM_PLATFORM_REQUEST, 0, 0);
}

LRESULT VmWnd_OnPlatformRequest(UINT, WPARAM, LPARAM)
{
    while (!PlatformRequestList_Empty()) {
        // The state is tested before the request is taken and again for each one, since it can
        // change while a box is up. A suspended MIDlet's requests thus stay queued, and the
        // handler's message is posted again after the resume notification.
        if (CurrentVmState() == VmState::Suspend) {
            DeferPostAfter(VM_NOTIFY_RESUME_MIDLET,
                DeferredPost { 0, VmWnd_GetHandle(), WM_PLATFORM_REQUEST, 0, 0 });
            return 0;
        }
        std::optional<std::u16string> url = PlatformRequestList_Take();
        // Empty and Take lock the list separately, so it can be cleared between the two calls.
        if (!url)
            break;
        PlatformRequestList_SetBusy(true);
        if (StartsWithNoCase(*url, u"http://") || StartsWithNoCase(*url, u"https://"))
            OnPlatformRequest(*url);
        else if (StartsWithNoCase(*url, u"tel:"))
            DialNumber(*url);
        // Busy is cleared before the loop tests the list again. A request queued while it was set
        // posted no message, but is already in the list and is found by that test; one queued
        // later posts its own.
        PlatformRequestList_SetBusy(false);
    }
    return 0;
}

void OnPlatformRequest(const std::u16string& address)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"[OnPlatformRequest] enter: strUrl = %s\n",
        address.c_str());
    if (address.empty()) {
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0,
            u"[OnPlatformRequest] return because strAddr is empty\n");
        return;
    }
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"[OnPlatformRequest] before Mivrel_ShowMsgBox\n");
    bool yes = UserSaysYes(Confirmation(kStrOpenBrowser, address));
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"[OnPlatformRequest] after Mivrel_ShowMsgBox\n");
    if (!yes)
        return;
    SHELLEXECUTEINFO info {};
    info.cbSize = kHandsetShellExecuteInfoSize;
    info.lpVerb = u"Open";
    // The structure borrows the text, so address must outlive the call below.
    info.lpFile = address.c_str();
    info.nShow = SW_SHOW;
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0,
        u"[OnPlatformRequest] before ShellExecuteEx(\"%s\")\n", address.c_str());
    if (!ShellExecuteEx(&info))
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"ShellExecuteEx failed \n");
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0,
        u"[OnPlatformRequest] after ShellExecuteEx(\"%s\")\n", address.c_str());
}

void DialNumber(const std::u16string& address)
{
    // The number is what follows the first colon: for "tel:123" the colon is at 3 and "123" is
    // left. Text without a colon is taken whole, and "tel:" leaves nothing, so no box appears.
    size_t colon = address.find(u':');
    std::u16string number = colon == std::u16string::npos ? address : address.substr(colon + 1);
    if (number.empty())
        return;
    if (!UserSaysYes(Confirmation(kStrDialNumber, number)))
        return;
    PHONEMAKECALLINFO call {};
    call.cbSize = kHandsetPhoneMakeCallInfoSize;
    call.dwFlags = PMCF_DEFAULT;
    call.pszDestAddress = number.c_str();
    // UserSaysYes has already set the switch back to 1, so it is cleared anew for the call itself.
    SetSuspendAllowed(0);
    PhoneMakeCall(&call);
    SetSuspendAllowed(1);
}
