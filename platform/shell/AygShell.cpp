// Full screen, dialogs, activation, the back key, gestures and the calls only recorded.
#include "platform/shell/AygShell.h"

#include "platform/shell/ShellState.h"
#include "platform/shell/Sip.h"
#include "platform/shell/Strips.h"
#include "platform/user/Keys.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "platform/user/Metrics.h"
#include "platform/user/Window.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Utf.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace platform::shell {

namespace {

// Carries out the shell's calls by recording them and applying the few effects that exist here.
// The calls run inside Guarded, and those that check their arguments do so before RecordCall, so a
// refused call leaves no record. Effects go to the shared shell state, the input panel or the
// focus window's message queue. Gesture answers are the only data kept here: tests queue them, and
// SHRecognizeGesture takes them out in order under the lock.
struct Gestures {
    std::mutex lock;
    std::deque<DWORD> answers;
};

Gestures& GestureScript() { return platform::win::Module<Gestures>(); }

// Writes the words in hexadecimal with a space between them: { 16, 0 } becomes "0x10 0x0". The
// longest part is a space, "0x", 16 digits and the terminator, 20 characters, which fits the
// buffer.
std::u16string Words(std::initializer_list<std::uintptr_t> words)
{
    std::string text;
    for (std::uintptr_t word : words) {
        char part[24];
        std::snprintf(part, sizeof part, text.empty() ? "0x%llX" : " 0x%llX",
            static_cast<unsigned long long>(word));
        text += part;
    }
    return FromUtf8(text);
}

std::uintptr_t Word(HWND hwnd) { return WindowId(hwnd); }

// Reads the shell state anew at each call, so a call after SipShowIM sees the new state.
bool SipUp() { return (ReadShellState().sipFlags & SIPF_ON) != 0; }

} // namespace

void QueueGestureAnswer(DWORD answer)
{
    Gestures& gestures = GestureScript();
    std::lock_guard lock(gestures.lock);
    gestures.answers.push_back(answer);
}

// Drops the answers one test left over, so that they do not reach the next.
void ResetGesturesForTests()
{
    Gestures& gestures = GestureScript();
    std::lock_guard lock(gestures.lock);
    gestures.answers.clear();
}
MIVREL_TEST_RESET(Shell, ResetGesturesForTests);

} // namespace platform::shell

using namespace platform::shell;

BOOL SHFullScreen(HWND hwndRequester, DWORD dwState)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!IsWindow(hwndRequester)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // True when a flag word asks to show and hide the same strip. 0x0003 has both task bar
        // bits and is refused, while 0x0009 shows the task bar and hides the input panel button,
        // which is fine.
        auto both
            = [dwState](DWORD show, DWORD hide) { return (dwState & show) && (dwState & hide); };
        if (both(SHFS_SHOWTASKBAR, SHFS_HIDETASKBAR) || both(SHFS_SHOWSIPBUTTON, SHFS_HIDESIPBUTTON)
            || both(SHFS_SHOWSTARTICON, SHFS_HIDESTARTICON)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        RecordCall(u"SHFullScreen", Words({ Word(hwndRequester), dwState }));
        // With neither bit set the strip keeps its present state, so a call can change one strip
        // alone.
        auto apply = [dwState](bool& shown, DWORD show, DWORD hide) {
            if (dwState & show)
                shown = true;
            if (dwState & hide)
                shown = false;
        };
        ShellState state = UpdateShellFlags([&](ShellState& flags) {
            apply(flags.taskBarShown, SHFS_SHOWTASKBAR, SHFS_HIDETASKBAR);
            apply(flags.sipButtonShown, SHFS_SHOWSIPBUTTON, SHFS_HIDESIPBUTTON);
            apply(flags.startIconShown, SHFS_SHOWSTARTICON, SHFS_HIDESTARTICON);
            // Set at each accepted call, also when the flags only show strips again.
            flags.fullScreenWindow = hwndRequester;
        });
        // Uses the merged state and not dwState: a call with only SHFS_HIDESIPBUTTON says nothing
        // of the task bar, whose earlier state still decides the top inset. The menu bar's height
        // is kept free in either case.
        platform::user::SetWorkAreaInsets(state.taskBarShown ? kTaskBarHeight : 0, kMenuBarHeight);
        RedrawStrips();
        return TRUE;
    });
}

BOOL SHInitExtraControls()
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        RecordCall(u"SHInitExtraControls", u"");
        return TRUE;
    });
}

BOOL SHInitDialog(PSHINITDLGINFO pshidi)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!pshidi || !IsWindow(pshidi->hDlg)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        RecordCall(u"SHInitDialog", Words({ Word(pshidi->hDlg), pshidi->dwMask, pshidi->dwFlags }));
        // dwFlags counts only when the mask says it is filled in, so SHIDIF_SIPDOWN without
        // SHIDIM_FLAGS is recorded but does not lower the panel.
        if ((pshidi->dwMask & SHIDIM_FLAGS) && (pshidi->dwFlags & SHIDIF_SIPDOWN))
            SipShowIM(SIPF_OFF);
        return TRUE;
    });
}

BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM, PSHACTIVATEINFO psai, DWORD dwFlags)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // The caller must set cbSize before the first message; a record that is all zeros is
        // refused.
        if (!psai || psai->cbSize != sizeof(SHACTIVATEINFO)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        RecordCall(u"SHHandleWMActivate", Words({ Word(hwnd), wParam, dwFlags }));
        // Only the low word tells activation from deactivation; the high word of WM_ACTIVATE's
        // wParam says whether the window is minimized.
        if (LOWORD(wParam) == WA_INACTIVE) {
            psai->fSipOnDeactivation = SipUp() ? 1 : 0;
            psai->hwndLastFocus = WindowId(GetFocus());
            psai->fActive = 0;
            return TRUE;
        }
        psai->fActive = 1;
        // Calls SipShowIM only when the panel differs from the saved state. A fresh record has
        // fSipOnDeactivation 0, so its first activation lowers a panel that is up.
        if (bool wanted = psai->fSipOnDeactivation != 0; wanted != SipUp())
            SipShowIM(wanted ? SIPF_ON : SIPF_OFF);
        // Read back after SipShowIM, so the record holds the panel's actual state and not the
        // wanted one.
        psai->fSipUp = SipUp() ? 1 : 0;
        return TRUE;
    });
}

BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM, PSHACTIVATEINFO psai)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!psai || psai->cbSize != sizeof(SHACTIVATEINFO)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        RecordCall(u"SHHandleWMSettingChange", Words({ Word(hwnd), wParam }));
        // Leaves fSipOnDeactivation alone, because only a deactivation may change what the next
        // activation restores.
        psai->fSipUp = SipUp() ? 1 : 0;
        return TRUE;
    });
}

void SHSendBackToFocusWindow(UINT uMsg, WPARAM wp, LPARAM lp)
{
    platform::win::Guarded([&] {
        RecordCall(
            u"SHSendBackToFocusWindow", Words({ uMsg, wp, static_cast<std::uintptr_t>(lp) }));
        HWND focus = GetFocus();
        // Without a focus window in the calling thread the message is dropped, though it has been
        // recorded.
        if (!focus)
            return;
        auto packed = static_cast<ULONG_PTR>(lp);
        // WM_HOTKEY carries the modifiers in the low word of lParam and the key in the high word.
        // A lParam of MAKELPARAM(MOD_KEYUP, VK_TBACK) therefore becomes WM_KEYUP with VK_BACK.
        if (uMsg == WM_HOTKEY && HIWORD(packed) == VK_TBACK) {
            bool up = (LOWORD(packed) & MOD_KEYUP) != 0;
            // Repeat count 1; a release has the previous-state and transition bits.
            PostMessageW(focus, up ? WM_KEYUP : WM_KEYDOWN, VK_BACK, up ? LPARAM(0xC0000001u) : 1);
            return;
        }
        PostMessageW(focus, uMsg, wp, lp);
    });
}

void SHNavigateBack()
{
    platform::win::Guarded([&] { RecordCall(u"SHNavigateBack", u""); });
}

DWORD SHRecognizeGesture(PSHRGINFO shrg)
{
    return platform::win::Guarded(0u, [&]() -> DWORD {
        // A null record takes no answer from the script, so the next proper call still gets it.
        if (!shrg)
            return 0;
        DWORD answer = 0;
        {
            // The lock covers only taking the answer and is released before RecordCall.
            Gestures& gestures = GestureScript();
            std::lock_guard lock(gestures.lock);
            if (!gestures.answers.empty()) {
                answer = gestures.answers.front();
                gestures.answers.pop_front();
            }
        }
        // The answer is recorded last, after the window, the point and the flags, so a test can
        // see which scripted answer this call used up.
        RecordCall(u"SHRecognizeGesture",
            Words({ Word(shrg->hwndClient), static_cast<std::uintptr_t>(shrg->ptDown.x),
                static_cast<std::uintptr_t>(shrg->ptDown.y), shrg->dwFlags, answer }));
        return answer;
    });
}

BOOL SHShowOutOfMemory(HWND hwndOwner, UINT grfFlags)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        RecordCall(u"SHShowOutOfMemory", Words({ Word(hwndOwner), grfFlags }));
        return TRUE;
    });
}

DWORD SHPowerKeyPressed(DWORD dwAction, DWORD dwParam)
{
    return platform::win::Guarded(0u, [&]() -> DWORD {
        RecordCall(u"SHPowerKeyPressed", Words({ dwAction, dwParam }));
        return 0;
    });
}
