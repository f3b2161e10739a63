// What the VM window calls of the native text editor (MAIN_EVENT_GUI 1 and 2, the focused edit
// for the soft keys, the reset at a MIDlet's start); window thread.
#include "graphics/TextBox.h"

#include "graphics/NativeTextEditor.h"

HWND TextBoxGetFocusedEdit() { return TextEditorFocusedEdit(); }
void TextBoxResetState() { TextEditorResetState(); }
void OnTextInputLaunchInputMethod(WPARAM component)
{
    TextEditorLaunch(static_cast<int32_t>(component));
}
void OnTextInputCancelInputMethod() { TextEditorClose(); }
