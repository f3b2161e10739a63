// The VM window's shell menu bar and its two soft keys (commands 401 and 402). The graphics
// port's command menu sets their labels and the MIDlet commands behind them while a MIDlet
// runs; the VM window makes the bar at the first show of a MIDlet and drops it at the run's end.
// The window thread owns the bar; the label and lock calls may also come from the VM run thread.
// The soft-key section guards the module's state and is never held across SendMessageW.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <string>

// The VM window's menu-bar resource in the resource instance.
constexpr UINT kVmMenuBarId = 203;

// What the soft keys show and the MIDlet commands behind them. Both labels are empty when the
// program starts and " " after each run; the commands survive a reset.
struct SoftKeyState {
    int32_t command401 = 0;
    int32_t command402 = 0;
    std::u16string label401;
    std::u16string label402;
};

// SHCreateMenuBar of resource `toolBarId`; the bar is kept and stored in *menuBar. Null when
// creation fails: the soft-key calls then act on no window.
HWND MenuBar_Create(HWND* menuBar, UINT toolBarId, HINSTANCE resourceInstance, HWND parent);
// The kept bar, else bar 203 of the VM window's resource instance, made for `parent`.
HWND MenuBar_EnsureCreated(HWND parent);
HWND MenuBar_GetHandle();
void MenuBar_Show(int show);
void MenuBar_EnableSoftKey(UINT command, int enable);
// On: the key no longer has its default handling and the VM window gets it as WM_HOTKEY;
// off: the default handling again.
void MenuBar_OverrideBackKey(UINT key, int on);
// 1 when the bar took the text. A null or empty text shows " " on a disabled button.
int MenuBar_SetButtonText(HWND menuBar, UINT command, const char16_t* text);

// Only soft keys 401 and 402 are acted on; the soft key is returned in every case. The button
// text is sent only when the label changes; the command is stored always.
int SoftKey_SetLabel(int softKey, int32_t command, const char16_t* text);
// SoftKey_SetLabel with the soft key as its command, unless the soft keys are locked.
int SoftKey_SetLabelIfUnlocked(int softKey, const char16_t* text);
// 1 locks the labels against SoftKey_SetLabelIfUnlocked.
void SoftKey_SetLock(int32_t value);
// The command of soft key 401 or 402, else -1.
int32_t SoftKey_GetState(int softKey);
// The command of 401 for VK_F1, of 402 for VK_F2, else -1.
int32_t SoftKey_GetCommand(UINT virtualKey);
SoftKeyState SoftKey_GetStateRecord();
// Sends both stored labels to the bar again, 401 first.
void SoftKeys_Refresh();
// The end of a run: both labels become " ", the bar is destroyed and forgotten.
void SoftKeys_Reset();

// 1 when `text` (null reads as empty) has the string's length and characters, exactly.
int WStringEquals(const std::u16string& string, const char16_t* text);

// Tests: forget the bar (without destroying it), the labels, the commands and the lock.
void MenuBar_ResetForTests();
