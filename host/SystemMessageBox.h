// The host's own system message boxes (the resume-or-stop question and the rotation notice) and
// the hook the VM window puts on such a box when it takes the focus, so that the box can be
// closed from outside (WM_CLOSE_MODAL_DIALOG) and a question answered yes when the screen turns.
// Window thread only.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

// Message-box kinds.
constexpr int kMessageBoxNone = 0;
constexpr int kMessageBoxQuestion = 1; // yes / no, answered yes on a screen rotation
constexpr int kMessageBoxNotice = 2; // one OK button

// The MessageBoxW answer. 0 when the box could not be shown: callers act only on IDYES, so a
// box that failed counts as no.
int ShowSystemMessageBox(HWND owner, int kind, const char16_t* text);
// Kind 2: "Java Rotation Detected" (1471), kind 1: "Java Resume or Stop" (1472), else 2522.
const char16_t* GetMessageBoxCaption(int kind);
// Hooks the box of the current kind (the "Dialog" of this process titled with its caption),
// else `candidate`. 1 when hooked.
int HookMessageBox(HWND owner, HWND candidate);
// 0 when a box is already hooked, else 1 once the box's procedure is MsgBoxSubclassProc.
int SubclassMessageBox(HWND owner, HWND box);
LRESULT MsgBoxSubclassProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
void ResetMessageBoxState();
HWND GetMessageBoxWindow();
int GetMessageBoxKind();
// Returns the kind before.
int SetMessageBoxKind(int kind);

// Tests: forget the kind, the hook and its count.
void SystemMessageBox_ResetForTests();
