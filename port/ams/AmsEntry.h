// The manager program's entry: one manager per device (the named mutex "Mivrel_AMS" and the
// window class of the same name), the hand-over of a second start's command line through the
// registry value "AmsCmdLine", and the start and end of the first instance. Main thread only.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <string>

constexpr const char16_t* kAmsInstanceName = u"Mivrel_AMS";
constexpr const char16_t* kValueAmsCmdLine = u"AmsCmdLine";
constexpr const char16_t* kAmsTraceFileName = u"Mivrel_ams.trace.txt";

// The exit code: WM_QUIT's wParam, or 0 when the start is given up or handed over.
int AMS_WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// Creates the named mutex (held for the life of the process); when it existed already, the
// running manager's window, else null (also when that window does not exist yet).
HWND Ams_FindPreviousInstance(const char16_t* name);
// 1 when a running manager's window got the line (AMS_COMMANDLINE, 1, 0), else 0.
int Ams_ActivatePreviousInstance(const char16_t* name, const std::u16string& commandLine);
// Writes "AmsCmdLine" under the settings key, which must exist.
int Ams_SaveCmdLine(const std::u16string& text);
// Reads "AmsCmdLine" (1 when a non-empty text was read) and deletes it in every case.
int Ams_LoadCmdLine(std::u16string& text);

// Tests: close the single-instance mutex.
void AmsEntry_ResetForTests();
