// Scripted user answers, for tests: queues of answers that message boxes, pop-up menus, the
// shell's gesture recognition and the HTTP library's error dialog take instead of asking the
// user, records of every message box and pop-up menu shown, and hooks that run test code on a
// dialog's thread when a dialog of a given template opens. Without a queued answer the box or
// menu really runs (a test can drive it with keys). Process-wide, any thread; one lock, never
// held while a hook runs.
#pragma once

#include "platform/user/UserTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::user {

// Message boxes: IDOK, IDYES, IDNO... or 0 (the box closed by the owner's message 1208).
void QueueMessageBoxAnswer(int answer);
struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT style = 0;
    int answer = 0;
    bool scripted = false;
};
std::vector<MessageBoxRecord> MessageBoxRecords();
// For MessageBoxW: the next answer, if one is queued.
std::optional<int> TakeMessageBoxAnswer();
void RecordMessageBox(const MessageBoxRecord& record);

// Pop-up menus: the command TrackPopupMenuEx picks (0: cancelled).
void QueuePopupMenuAnswer(UINT command);
struct PopupMenuRecord {
    HMENU menu = nullptr;
    HWND owner = nullptr;
    UINT flags = 0;
    int x = 0;
    int y = 0;
    std::vector<std::u16string> items; // the texts of the top level when it was shown
    UINT command = 0;
    bool scripted = false;
};
std::vector<PopupMenuRecord> PopupMenuRecords();
std::optional<UINT> TakePopupMenuAnswer();
void RecordPopupMenu(const PopupMenuRecord& record);

// Gestures for the shell's SHRecognizeGesture (GN_CONTEXTMENU...), which reads them here.
void QueueGestureAnswer(DWORD answer);
std::optional<DWORD> TakeGestureAnswer();

// The HTTP library's error dialog (InternetErrorDlg): its result (ERROR_SUCCESS, ERROR_CANCELLED,
// ERROR_INTERNET_FORCE_RETRY...), read by that library.
void QueueInternetErrorDialogAnswer(DWORD answer);
std::optional<DWORD> TakeInternetErrorDialogAnswer();

// Runs on the dialog's thread each time a dialog made from template `templateId` has opened:
// after WM_INITDIALOG, once it is shown and active, before its loop waits for the first time.
// The hook may read and set controls, post WM_COMMAND or keys, or call EndDialog. A later call
// for the same id replaces the hook; a null hook removes it.
using DialogHook = std::function<void(HWND dialog)>;
void SetDialogHook(WORD templateId, DialogHook hook);
// For the dialog code: runs the hook of `templateId`, if any.
void RunDialogHook(WORD templateId, HWND dialog);

struct DialogRecord {
    WORD templateId = 0;
    HWND dialog = nullptr;
    std::u16string title;
    bool modal = false;
};
// Every dialog opened since the last reset, in order.
std::vector<DialogRecord> DialogRecords();
void RecordDialog(const DialogRecord& record);

// Tests: empty every queue, record and hook.
void ResetScriptedForTests();

} // namespace platform::user
