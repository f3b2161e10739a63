// The dialog base: modal runs from RT_DIALOG templates, the window-to-object map, and the
// forwarding subclass that the VM window puts on the platform's own message boxes.
#include "graphics/QZDialog.h"

#include "graphics/DialogBase.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Resources.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Styles.h"
#include "platform/user/Window.h"
#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <map>
#include <vector>

namespace {

// Both maps are keyed by window handle. An entry of `dialogs` lives from WM_INITDIALOG to
// WM_DESTROY and does not own its object; `subclassed` holds the replaced window procedures of the
// latest SubclassWindows call.
struct DialogModule {
    std::map<HWND, QZDialog*> dialogs;
    std::map<HWND, WNDPROC> subclassed;
};

DialogModule& Dialogs() { return platform::win::Module<DialogModule>(); }

void ResetDialogs() { Dialogs() = DialogModule {}; }
MIVREL_TEST_RESET(Graphics, ResetDialogs);

} // namespace

QZDialog::QZDialog(WORD templateId)
    : m_templateId(templateId)
{
}

QZDialog* QZDialog::FromWindow(HWND dialog)
{
    auto& dialogs = Dialogs().dialogs;
    auto found = dialogs.find(dialog);
    return found == dialogs.end() ? nullptr : found->second;
}

INT_PTR QZDialog::DoModal(HINSTANCE resourceInstance, HWND owner)
{
    // The owner must be set before the dialog runs, because DialogProc already sends to it during
    // WM_INITDIALOG. Setting the flag again lets the same object be run more than once.
    m_owner = owner;
    m_firstActivation = true;
    // Stays -1 when the template is not found or not loaded. DialogBoxIndirectParamW reports its
    // own failure with the same value, so one test below covers both cases.
    INT_PTR result = -1;
    HRSRC found = FindResourceW(resourceInstance, MAKEINTRESOURCEW(m_templateId), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(resourceInstance, found) : nullptr;
    const auto* dialogTemplate
        = loaded ? static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)) : nullptr;
    // `this` travels as the lParam of WM_INITDIALOG, where DialogProc registers it. The call
    // returns when the dialog has ended, so the object has to outlive it.
    if (dialogTemplate)
        result = DialogBoxIndirectParamW(resourceInstance, dialogTemplate, owner,
            &QZDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (result == -1)
        TraceA(0, "QZDialog::DoModal", __LINE__, 0, 0, "DialogBoxParam() failed err =%d\n",
            int(GetLastError()));
    return result;
}

void QZDialog::EndModal(INT_PTR result)
{
    EndDialog(m_window, result);
    SendMessageW(m_owner, WM_SET_MODAL_DIALOG, 0, 0);
}

INT_PTR QZDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& dialogs = Dialogs().dialogs;
    if (message == WM_INITDIALOG) {
        auto* object = reinterpret_cast<QZDialog*>(lParam);
        if (!object)
            return 0;
        // The handle and the map entry are in place before OnInitDialog, so Window() and
        // FromWindow() already work inside it; the owner hears of the dialog after that set-up.
        object->m_window = dialog;
        dialogs[dialog] = object;
        const INT_PTR result = object->OnInitDialog();
        SendMessageW(object->m_owner, WM_SET_MODAL_DIALOG, reinterpret_cast<WPARAM>(dialog), 0);
        return result;
    }
    // Windows sends some messages before WM_INITDIALOG and after WM_DESTROY. They find no entry,
    // and 0 leaves them to the default handling.
    auto found = dialogs.find(dialog);
    if (found == dialogs.end())
        return 0;
    QZDialog& object = *found->second;
    switch (message) {
    case WM_DESTROY:
        // OnDestroy runs before the erase, so FromWindow still finds the object during it.
        object.OnDestroy();
        dialogs.erase(dialog);
        return 0;
    case WM_ACTIVATE:
        // The whole wParam is compared, so an activation by mouse click (WA_CLICKACTIVE) leaves
        // the flag set for a later WA_ACTIVE.
        if (wParam == WA_ACTIVE && object.m_firstActivation) {
            object.OnFirstActivate();
            object.m_firstActivation = false;
        }
        return object.DlgProc(message, wParam, lParam);
    case WM_COMMAND:
        return object.OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    default:
        return object.DlgProc(message, wParam, lParam);
    }
}

int SubclassWindows(const HWND* windows, int count)
{
    auto& subclassed = Dialogs().subclassed;
    subclassed.clear();
    for (int i = 0; i < count; ++i) {
        const LONG_PTR previous = SetWindowLongPtrW(
            windows[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForwardSubclassProc));
        // A zero result means there is no earlier procedure to call, so no entry is made.
        if (previous)
            subclassed[windows[i]] = reinterpret_cast<WNDPROC>(previous);
    }
    return 1;
}

void SubclassChildWindows(HWND window)
{
    // The sibling walk is finished before the first procedure is replaced. It takes direct
    // children, not their own children.
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    SubclassWindows(children.data(), int(children.size()));
}

LRESULT ForwardSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& subclassed = Dialogs().subclassed;
    auto found = subclassed.find(window);
    if (found == subclassed.end())
        return 0;
    return CallWindowProcW(found->second, window, message, wParam, lParam);
}
