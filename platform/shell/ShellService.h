// The running shell: the windows the system looks for and the strips kept up to date. A test,
// or `mivrel-shell` for `make run`, starts it; it runs on a thread of its own in that process:
//   "HHTaskBar"     the task bar at the top of the screen
//   "menu_worker"   the shell's own menu bar (the desktop's, SHFindMenuBar(GetDesktopWindow()))
//   "MS_SIPBUTTON"  the input panel's button in the menu bar strip
//   "MS_SymMenu"    the symbol menu (hidden until asked for)
// and it redraws the strips whenever a window of the device or a record of the shell changes.
#pragma once

#include "platform/user/UserTypes.h"

namespace platform::shell {

// Starts the shell's thread and returns once its windows exist; false when they could not be
// made (or a shell runs already in this process).
bool StartShell();
// Destroys the shell's windows and ends its thread.
void StopShell();
bool ShellRunning();

} // namespace platform::shell
