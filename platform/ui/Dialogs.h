// Dialogs of the handset: windows of the class "Dialog" built from templates in the handset's
// DLGTEMPLATE layout (what FindResourceW / LockResource give for RT_DIALOG, or one built in
// memory), their controls placed in dialog units, keyboard navigation, and modal runs.
//
// Dialog units come from the dialog's font (DS_SETFONT, else the system font): the base units
// are the font's average character width ((extent of "A".."Z" "a".."z" / 26 + 1) / 2) and its
// height (tmHeight); x units are a quarter of the width, y units an eighth of the height.
//
// A modal dialog runs a nested message loop on the calling thread, which may be any thread:
// the owner's top-level window is disabled meanwhile, and the loop serves messages other threads
// send. The loop gives each message to IsDialogMessageW first. A dialog's procedure and state
// belong to the thread that made it; EndDialog may be called from any thread.
#pragma once

#include "platform/user/Messages.h"
#include "platform/user/UserTypes.h"

#pragma pack(push, 2)
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
    // then: menu, class and title (each 0x0000, 0xFFFF + ordinal, or a UTF-16 string), and
    // with DS_SETFONT a point size and a face name; items follow on 4-byte boundaries.
};
struct DLGITEMTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
    // then: class and title, a word of creation-data bytes and those bytes.
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;
using LPCDLGTEMPLATE = const DLGTEMPLATE*;
using LPDLGTEMPLATEW = DLGTEMPLATE*;

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;

// Dialog box command ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Dialog messages. WM_USER + 2 is not used here: the system's dialogs take it for their own.
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// WM_GETDLGCODE answers: the keys a control keeps from the dialog's navigation.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// Modal runs: -1 (with the last error) when the template is bad, a control cannot be made
// (unless DS_NOFAILCREATE) or the window cannot be created; otherwise the value passed to
// EndDialog, or 0 when the dialog went away without it (destroyed, or WM_QUIT ended the loop).
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
    DLGPROC dialogProc, LPARAM initParam);
INT_PTR DialogBoxParamW(
    HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam);
inline INT_PTR DialogBoxIndirectW(
    HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC dialogProc)
{
    return DialogBoxIndirectParamW(instance, dialogTemplate, owner, dialogProc, 0);
}
inline INT_PTR DialogBoxW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc)
{
    return DialogBoxParamW(instance, templateName, owner, dialogProc, 0);
}
// Modeless: the caller's own loop should give messages to IsDialogMessageW.
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
    DLGPROC dialogProc, LPARAM initParam);
HWND CreateDialogParamW(
    HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam);
// Ends the modal run with `result` once the procedure returns (from any thread); a modeless
// dialog is hidden. ERROR_INVALID_WINDOW_HANDLE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The system font's base units: width in the low word, height in the high word.
LONG GetDialogBaseUnits();

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// `translated` (may be null) tells whether the text was a number in range.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
// Through BM_SETCHECK / BM_GETCHECK of the button.
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// The next (or previous) visible, enabled WS_TABSTOP control after `control` (null: from the
// start), in the dialog's Z order of children (template order); wraps around.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The same within `control`'s group (a WS_GROUP control starts one), tab stop or not.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// For messages to the dialog or its children: Tab / Shift+Tab move between tab stops, the
// arrows within a group, Enter sends WM_COMMAND of the focused push button, else of the default
// button (DM_GETDEFID; IDOK when there is none), Escape sends WM_COMMAND IDCANCEL, unless the
// focused control asks for the key (WM_GETDLGCODE). Every other message of the dialog is
// translated and dispatched here. FALSE for messages of other windows.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);

// The procedure of the class "Dialog": the dialog procedure first (DWL_DLGPROC); when it
// returns TRUE the answer is DWL_MSGRESULT (or its return value for WM_INITDIALOG, the
// WM_CTLCOLOR* messages, WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM), otherwise the default:
// WM_CLOSE sends IDCANCEL, focus goes back to the control that last had it, DM_GETDEFID and
// DM_SETDEFID keep the default button, WM_NEXTDLGCTL moves the focus.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace platform::user {

// The template id of a dialog made from a resource (0 for one made from memory or not a dialog).
WORD DialogTemplateId(HWND dialog);
// Whether the dialog runs modally and has not ended yet.
bool IsModalDialogRunning(HWND dialog);

} // namespace platform::user
