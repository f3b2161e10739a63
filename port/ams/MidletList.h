// The install progress screen: a text area, a progress bar and two soft keys over the main
// window while the installer thread works. The installer thread calls the first group from any
// thread (texts and questions reach the window thread by SendMessage, the answer comes back
// under one lock); the main window calls the second group on its own thread.
#pragma once

#include "platform/user/Messages.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <string>

// Soft-key sets: which keys are offered and what they answer.
constexpr int kSoftKeyOk = 0x10; // left, answers IDOK (1)
constexpr int kSoftKeyYes = 0x01; // left, answers IDYES (6)
constexpr int kSoftKeyNo = 0x08; // right, answers IDNO (7)
constexpr int kSoftKeyCancel = 0x80; // right, answers IDCANCEL (2)

// Private messages of the screen to the main window, and the installer thread's reply.
constexpr UINT kMidletListSetText = WM_USER + 10; // 1034
constexpr UINT kMidletListSetKeys = WM_USER + 11; // 1035, wParam: the set
constexpr UINT kMidletListQuery = WM_USER + 12; // 1036, wParam: the asking thread's id
constexpr UINT kMidletListAnswer = WM_USER + 13; // 1037 thread message, wParam: the answer

constexpr UINT kMidletListMenuBarId = 2500;
constexpr UINT kStrSoftKeyOk = 2502;
constexpr UINT kStrSoftKeyCancel = 2503;
constexpr UINT kStrSoftKeyYes = 2504;
constexpr UINT kStrSoftKeyNo = 2505;

// Installer-thread side.
void MidletList_SetText(const char16_t* text, int softKeys);
void MidletList_SetTextStr(const std::u16string& text, int softKeys);
void MidletList_SetProgressPos(int percent);
void MidletList_SetProgress(int64_t done, int64_t total);
// The percentage SetProgress shows: 64-bit arithmetic, clamped to 0..100.
int MidletList_PercentOf(int64_t done, int64_t total);
int MidletList_WaitForAnswer();
int MidletList_QueryUserAction();

// Window-thread side.
int MidletList_Show(HWND mainWindow);
void MidletList_Close();
void MidletList_Raise();
void MidletList_Layout();
int MidletList_AnswerForUser();
LRESULT MidletList_ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
bool MidletList_IsShown();
// Whether the installer waits in MidletList_WaitForAnswer; any thread.
bool MidletList_IsWaiting();
// What the screen shows, for the manager's own checks.
std::u16string MidletList_GetText();
int MidletList_GetKeysInForce();
int MidletList_GetProgressPos();

void MidletList_ResetForTests();
