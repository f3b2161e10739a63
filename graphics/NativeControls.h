// What the native editor and the native scroll bar need of the VM window and its menu bar; the
// host hands it over with its other links. While it is missing there is no VM window (nothing
// is created) and the soft keys are left alone. Also the focus frame both controls draw.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

struct NativeControlsHostLink {
    HWND (*vmWindow)();
    // The soft key's label and the command it stands for (401 left, 402 right).
    int (*setSoftKeyLabel)(int softKey, int32_t command, const char16_t* text);
    // 1 keeps the MIDlet's label changes off the soft keys.
    void (*lockSoftKeys)(int32_t value);
    void (*enableSoftKey)(UINT command, int enable);
    // On: the back key arrives at the VM window as WM_HOTKEY.
    void (*overrideBackKey)(UINT key, int on);
    // The command of the soft key for VK_F1 or VK_F2, else -1.
    int32_t (*softKeyCommand)(UINT virtualKey);
};
void NativeControlsSetHostLink(const NativeControlsHostLink& link);
const NativeControlsHostLink& NativeControlsHost();
// The VM window, null without a host.
HWND NativeControlsVmWindow();

// A 1-pixel frame on the client area without fill: solid black when on, dashed white when off.
void DrawFocusFrame(HWND window, bool on);
