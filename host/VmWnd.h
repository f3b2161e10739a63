// What the VM threads use of the VM window: its posting function, the running MIDlet's ids
// and the private messages they post to it.
#pragma once

#include "host/PrivateMessages.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "qzc/src/SuiteRecord.h"

BOOL VmWnd_Post(UINT message, WPARAM wParam, LPARAM lParam);
// The suite-list position and MIDlet index of the last start request.
void GetRunningMidletIds(int* suiteListIndex, int* midletIndex);
// The record of the suite the last start request named, as the VM window copied it in; the
// record-store files, the permissions and the network port read the running suite from it.
const SuiteRecord* GetRunningSuiteRecord();
