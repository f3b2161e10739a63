// What the VM window uses of the key and pointer translation: keys and pen go through here to
// the virtual machine.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

// WM_KEYDOWN, WM_KEYUP or WM_CHAR with the key; 1 when the key went to the virtual machine.
int OnVmKeyMessage(UINT message, WPARAM key, LPARAM lParam, int wasDown);
// WM_LBUTTONDOWN, WM_LBUTTONUP or WM_MOUSEMOVE; x and y in the low and high words of lParam.
int OnVmPointerMessage(UINT message, WPARAM wParam, LPARAM lParam);
void InitKeyInput();
void ResetKeyInput();
