// The manager's main window (class "Mivrel_AMS") and its control of the virtual-machine host
// (class "Mivrel_VM"): the state machine that decides which screen sees the window's messages
// first, the message map of the private protocol with the host, and the operations the other
// screens and the installer use. Everything runs on the window thread unless it says otherwise.
//
//   0 idle --AMS_LIST_BEGIN--> 2 list --MIDlet start posted--> 4 MIDlet runs
//   any --AMS_StartInstall--> 5 installer --AMS_DL_COMPLETE--> 3 --AMS_INST_COMPLETE--> 0 / 4
//   4 --VM_NOTIFY_STOP_MIDLET--> 2 (list refresh), 3 while the progress screen is shown
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

constexpr const char16_t* kAmsWindowClassName = u"Mivrel_AMS";
constexpr const char16_t* kVmWindowClassName = u"Mivrel_VM";

// Manager states (AmsState); no state 1 exists.
constexpr int kAmsStateIdle = 0;
constexpr int kAmsStateList = 2;
constexpr int kAmsStateInstalling = 3;
constexpr int kAmsStateMidletRuns = 4;
constexpr int kAmsStateInstallerStarted = 5;

// Strings of the manager.
constexpr UINT kStrAmsCaption = 2522;
constexpr UINT kStrAmsNotTrusted = 2523;
constexpr UINT kStrEndIllegalCall = 2524; // end code -3
constexpr UINT kStrEndOutOfMemory = 2525; // -1
constexpr UINT kStrEndClassNotFound = 2526; // -2
constexpr UINT kStrEndNoSuite = 2527; // -4, with the suite number
constexpr UINT kStrEndError = 2528; // -5
constexpr UINT kStrMemoryLow = 1329;
constexpr UINT kStrLoadVmFailed = 1707;

// Registers the class with `resourceInstance` and creates the window over the work area; null
// when either fails.
HWND AMS_CreateMainWindow(HINSTANCE resourceInstance);
LRESULT CALLBACK AMS_RouteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

HWND Ams_GetMainWindow();
HINSTANCE Ams_GetResourceInstance();
int Ams_GetState();
// Any thread.
BOOL Ams_PostMessage(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT Ams_SendMessage(UINT message, WPARAM wParam, LPARAM lParam);

// The host link.
void Ams_SetVmWindow(HWND window);
HWND Ams_GetVmWindow();
int Ams_GetVmState();
int Ams_IsVmActive();
int Ams_IsVmSpecialMode();
int Ams_StopRunningMidlet();
void Ams_KillVm();
// Asks the host for the running suite's 240-byte record (via "RunningMIDletSuiteInfo"); 1 when
// it was read, 0 (record untouched without a host) otherwise.
int Ams_GetRunningSuiteInfo(void* record);
// 0, or -3 when no host window exists and none was to be started.
int Ams_LaunchVm(int startIfAbsent, int onThread, int showSplash);
// The suite number and MIDlet of the running record (-1 = none).
int16_t Ams_GetRunningSuite();
int16_t Ams_GetRunningMidlet();

// The free-space check before a start: true when the suite may run. Sizes in 64 bits.
bool Ams_HasRoomToRun(int32_t suiteId);

// The end of the program: forget the host window and every state of the module.
void Ams_ForgetVm();
void Ams_ResetForTests();
