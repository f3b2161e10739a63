// Message boxes: MessageBoxW shows a modal dialog (a window of the class "Dialog" with the
// caption as its title, a STATIC with the text and a push button per answer) and runs its loop
// on the calling thread, unless the test script queued an answer (Scripted.h), which is then
// returned without a window. Every box is recorded with its text, caption and style either way.
// Keys: Enter picks the focused button (the default one at first, MB_DEFBUTTON*), Escape picks
// Cancel, or No when there is no Cancel, or OK for a box with OK alone.
#pragma once

#include "platform/user/UserTypes.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// IDOK ... IDNO (Dialogs.h), or the scripted answer; 0 with the last error when the box cannot
// be shown (ERROR_INVALID_PARAMETER for an unknown button set).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
