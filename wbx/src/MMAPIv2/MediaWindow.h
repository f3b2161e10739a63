// What the VM window uses of the media subsystem: the media calls carried out on the window
// thread (MediaRmi.h) and the tone sequencer's messages.
#pragma once

#include "wbx/src/MMAPIv2/ToneSeqWindow.h"

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

// Called by the VM window procedure first, for every message: the reply of a media call
// (message 1215), else the result of the registered media messages' handlers; 0 lets the
// window's own handling go on. Records the window as the media code's VuskAppWnd.
LRESULT MediaRmi_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
