// The VM window's handlers of a MIDlet's life cycle, entries of its message map. Window thread.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

// VM_NOTIFY_SUSPEND_MIDLET, posted by the state callback when the VM reports the pause: the
// window's state is "suspended" and the manager is told. Answers 1.
LRESULT NotifyAmsMidletSuspended(UINT message, WPARAM wParam, LPARAM lParam);
