// What the VM window uses of the native text editor.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

// Sent to the native edit window with wParam 1 when the MIDlet is being resumed.
constexpr UINT VM_TEXT_BOX_SET_VM_STATE = 5171;

// The native edit window that has the focus, or null.
HWND TextBoxGetFocusedEdit();
void TextBoxResetState();
// Opens the native edit control over the text input component.
void OnTextInputLaunchInputMethod(WPARAM component);
// Closes it and gives the focus back to the VM window.
void OnTextInputCancelInputMethod();
