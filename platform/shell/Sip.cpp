// The input panel's state, the device's, and the rectangles it reports.
#include "platform/shell/Sip.h"

#include "platform/shell/ShellState.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "platform/user/Metrics.h"
#include "platform/user/Window.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"

#include <algorithm>

namespace platform::shell {

namespace {

// The bits a caller of SipSetInfo may change. Others in its fdwFlags are dropped; SIPF_DOCKED is
// not stored but added by SipGetInfo.
constexpr DWORD kKeptFlags = SIPF_ON | SIPF_LOCKED;

bool ValidInfo(const SIPINFO* info)
{
    if (info && (info->cbSize == sizeof(SIPINFO) || info->cbSize == kHandsetSipInfoSize))
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Changes the flags in `mask` to those of `flags`; tells the foreground window when the panel
// changed.
void SetSipFlags(DWORD mask, DWORD flags)
{
    // Filled inside the callback, under the lock, so the comparison below is with the very flags
    // this call replaced and not with an earlier reading.
    DWORD before = 0;
    ShellState state = UpdateShellFlags([&](ShellState& shell) {
        before = shell.sipFlags;
        // With 5 stored (on and locked), mask 1 and flags 0, this gives (5 & ~1) | 0 = 4: the
        // panel goes down and stays locked.
        shell.sipFlags = (shell.sipFlags & ~mask) | (flags & mask);
    });
    if (state.sipFlags == before)
        return;
    // Reached after UpdateShellFlags has let go of the lock, and only for a real change: raising a
    // raised panel sends nothing.
    if (HWND foreground = GetForegroundWindow())
        SendNotifyMessageW(foreground, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
}

} // namespace

} // namespace platform::shell

using namespace platform::shell;

BOOL SipShowIM(DWORD dwFlag)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        SetSipFlags(SIPF_ON, dwFlag);
        return TRUE;
    });
}

BOOL SipGetInfo(SIPINFO* pSipInfo)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!ValidInfo(pSipInfo))
            return FALSE;
        platform::user::ScreenSize screen = platform::user::ConfiguredScreenSize();
        DWORD flags = ReadShellState().sipFlags;
        // The panel stands on the menu bar strip: on a screen 320 high the strip starts at 294, so
        // the panel covers 214 to 294.
        int sipBottom = screen.height - kMenuBarHeight;
        pSipInfo->fdwFlags = flags | SIPF_DOCKED;
        pSipInfo->rcSipRect = { 0, sipBottom - kSipHeight, screen.width, sipBottom };
        pSipInfo->rcVisibleDesktop = platform::user::WorkArea();
        // The minimum keeps a work area that already ends above the panel from being stretched
        // down to it.
        if (flags & SIPF_ON)
            pSipInfo->rcVisibleDesktop.bottom
                = std::min<LONG>(pSipInfo->rcVisibleDesktop.bottom, sipBottom - kSipHeight);
        pSipInfo->dwImDataSize = 0;
        return TRUE;
    });
}

BOOL SipSetInfo(SIPINFO* pSipInfo)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!ValidInfo(pSipInfo))
            return FALSE;
        SetSipFlags(kKeptFlags, pSipInfo->fdwFlags);
        return TRUE;
    });
}
