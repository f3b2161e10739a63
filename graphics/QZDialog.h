// The base of the host's own resource dialogs: runs a dialog template of the resource instance
// modally, keeps one process-wide map from dialog window to object, turns the dialog's messages
// into virtual operations, and tells the owner (the VM window) with WM_SET_MODAL_DIALOG which
// dialog is up, so that it can close it when the MIDlet stops. Everything runs on the thread
// that runs the dialog; the map has no lock.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

class QZDialog {
public:
    explicit QZDialog(WORD templateId);
    virtual ~QZDialog() = default;
    QZDialog(const QZDialog&) = delete;
    QZDialog& operator=(const QZDialog&) = delete;

    // The dialog result, or -1 when the template is missing or the dialog cannot run.
    INT_PTR DoModal(HINSTANCE resourceInstance, HWND owner);
    // EndDialog with the result, then WM_SET_MODAL_DIALOG (0) to the owner.
    void EndModal(INT_PTR result);

    HWND Window() const { return m_window; }
    HWND Owner() const { return m_owner; }
    // The object of a registered dialog window, else null.
    static QZDialog* FromWindow(HWND dialog);

protected:
    virtual INT_PTR DlgProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual INT_PTR OnInitDialog() = 0;
    virtual void OnDestroy() = 0;
    virtual void OnFirstActivate() = 0;
    virtual INT_PTR OnCommand(WORD commandId, WORD notifyCode, HWND control) = 0;

private:
    static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    HWND m_owner = nullptr;
    WORD m_templateId;
    bool m_firstActivation = true;
};

// Forgets the windows of an earlier call, then puts ForwardSubclassProc on each window and
// remembers the procedure it replaced. SubclassChildWindows (DialogBase.h) passes it a window's
// children. Returns 1.
int SubclassWindows(const HWND* windows, int count);
// Calls the remembered procedure of the window; 0 for a window it does not know.
LRESULT ForwardSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
