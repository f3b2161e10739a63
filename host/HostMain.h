// The entry of Mivrel_VM: start-up in its fixed order, the window thread's message loop, and
// shut-down in reverse. A second start hands its command line to the first instance and ends.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

constexpr const char16_t* kVmInstanceName = u"Mivrel_VM";
constexpr const char16_t* kVmTraceFileName = u"Mivrel_VM.trace.txt";
constexpr UINT kStrMessageCaption = 2522;
constexpr UINT kStrNotTrustedWarning = 2523;

// The exit code: WM_QUIT's wParam, or 0 when the program ends before its loop.
int MivrelVM_WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// The window that was in front when the program started (owner of the trust warning).
HWND Host_GetStartForegroundWindow();
