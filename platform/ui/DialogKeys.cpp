// Keyboard navigation of dialogs: tab stops and groups in the Z order of the dialog's children
// (template order), and IsDialogMessageW, which turns Tab, the arrows, Enter and Escape into
// focus moves and commands unless the focused control asks for the key (WM_GETDLGCODE).
#include "platform/ui/Dialogs.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DialogInternals.h"
#include "platform/user/User.h"
#include "platform/win/Edge.h"
#include "platform/win/Text.h"

#include <vector>

using namespace platform::user;

namespace {

std::vector<HWND> Children(HWND dialog)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

bool Reachable(HWND hwnd)
{
    DWORD style = StyleOf(hwnd);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

int IndexOf(const std::vector<HWND>& children, HWND hwnd)
{
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i] == hwnd)
            return static_cast<int>(i);
    return -1;
}

// The control of the dialog that holds `hwnd` (a control's own child counts as the control).
HWND DirectChild(HWND dialog, HWND hwnd)
{
    while (hwnd && GetParent(hwnd) != dialog) {
        HWND parent = GetParent(hwnd);
        if (!parent || parent == hwnd)
            return nullptr;
        hwnd = parent;
    }
    return hwnd;
}

// Walks the children cyclically from `start` (exclusive) and returns the first that `accept`s.
template <typename Accept>
HWND Walk(const std::vector<HWND>& children, int start, bool previous, Accept accept)
{
    int count = static_cast<int>(children.size());
    if (count == 0)
        return nullptr;
    for (int step = 1; step <= count; ++step) {
        int at = previous ? start - step : start + step;
        at = ((at % count) + count) % count;
        if (accept(children[static_cast<std::size_t>(at)]))
            return children[static_cast<std::size_t>(at)];
    }
    return nullptr;
}

void SendCommand(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    if (!button || IsWindowEnabled(button))
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
            reinterpret_cast<LPARAM>(button));
}

// A push button says so to WM_GETDLGCODE; its class and style say it too.
bool IsPushButton(HWND hwnd, LRESULT code)
{
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
        return true;
    char16_t name[16];
    if (GetClassNameW(hwnd, name, 16) <= 0 || !platform::win::EqualsNoCase(name, WC_BUTTON))
        return false;
    DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Enter: the focused push button, else the default button, else IDOK.
void OnEnter(HWND dialog, HWND focus, LRESULT code)
{
    if (focus && focus != dialog && IsPushButton(focus, code)) {
        if (IsWindowEnabled(focus))
            SendMessageW(dialog, WM_COMMAND,
                MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID(focus)), BN_CLICKED),
                reinterpret_cast<LPARAM>(focus));
        return;
    }
    LRESULT defaultId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    SendCommand(dialog, HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDOK);
}

bool Navigate(HWND dialog, HWND focus, UINT key, LRESULT code)
{
    switch (key) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB)
            return false;
        bool back = GetKeyState(VK_SHIFT) < 0;
        if (HWND next = GetNextDlgTabItem(dialog, DirectChild(dialog, focus), back))
            FocusDialogControl(next);
        return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (code & DLGC_WANTARROWS)
            return false;
        HWND control = DirectChild(dialog, focus);
        if (!control)
            return false;
        HWND next = GetNextDlgGroupItem(dialog, control, key == VK_LEFT || key == VK_UP);
        if (next && next != control)
            FocusDialogControl(next);
        return true;
    }
    case VK_RETURN:
        OnEnter(dialog, focus, code);
        return true;
    case VK_ESCAPE:
        SendCommand(dialog, IDCANCEL);
        return true;
    default:
        return false;
    }
}

} // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        if (!IsWindow(dialog)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        std::vector<HWND> children = Children(dialog);
        int start = control ? IndexOf(children, control) : -1;
        if (start < 0)
            start = previous ? 0 : -1;
        HWND found = Walk(children, start, previous,
            [](HWND child) { return Reachable(child) && (StyleOf(child) & WS_TABSTOP); });
        return found ? found : control;
    });
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        if (!IsWindow(dialog)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        std::vector<HWND> children = Children(dialog);
        int at = IndexOf(children, control);
        if (at < 0)
            return nullptr;
        // The group: from the WS_GROUP control at or before `control` up to the next WS_GROUP one.
        int first = at;
        while (first > 0 && !(StyleOf(children[static_cast<std::size_t>(first)]) & WS_GROUP))
            --first;
        int last = at;
        while (last + 1 < static_cast<int>(children.size())
            && !(StyleOf(children[static_cast<std::size_t>(last + 1)]) & WS_GROUP))
            ++last;
        std::vector<HWND> group(children.begin() + first, children.begin() + last + 1);
        HWND found = Walk(group, at - first, previous, Reachable);
        return found ? found : control;
    });
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!msg || !dialog || !IsWindow(dialog))
            return FALSE;
        if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
            return FALSE;
        if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
            LRESULT code = SendMessageW(
                msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
            if (!(code & DLGC_WANTMESSAGE)) {
                // Moves start from where the focus is now: a key queued before a focus change
                // still names the window that had it.
                HWND focus = GetFocus();
                if (!focus || (focus != dialog && !IsChild(dialog, focus)))
                    focus = msg->hwnd;
                LRESULT focusCode = focus == msg->hwnd
                    ? code
                    : SendMessageW(
                        focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
                if (msg->message == WM_KEYDOWN
                    && Navigate(dialog, focus, static_cast<UINT>(msg->wParam), focusCode))
                    return TRUE;
                // The characters of the keys the dialog took do not reach the control.
                if (msg->message == WM_CHAR && !(code & DLGC_WANTCHARS)
                    && (msg->wParam == u'\t' || msg->wParam == u'\r' || msg->wParam == 0x1B))
                    return TRUE;
            }
        }
        TranslateMessage(msg);
        DispatchMessageW(msg);
        return TRUE;
    });
}
