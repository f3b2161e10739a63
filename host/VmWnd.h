// What the VM threads use of the VM window: its posting function, the running MIDlet's ids
// and the private messages they post to it.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "wbx/src/kjava/PrivateMessages.h"

BOOL VmWnd_Post(UINT message, WPARAM wParam, LPARAM lParam);
// The suite-list position and MIDlet index of the last start request.
void GetRunningMidletIds(int* suiteListIndex, int* midletIndex);
