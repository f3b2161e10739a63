// The native text box, with the focused edit the test scripts.
#include "graphics/TextBox.h"

#include "host/tests/fakes/WindowStubs.h"

HWND TextBoxGetFocusedEdit() { return window_stubs::FocusedEdit(); }
void TextBoxResetState() { window_stubs::Recorder().Record("TextBoxResetState"); }

void OnTextInputLaunchInputMethod(WPARAM component)
{
    window_stubs::Recorder().Record("OnTextInputLaunchInputMethod " + window_stubs::Hex(component));
}

void OnTextInputCancelInputMethod()
{
    window_stubs::Recorder().Record("OnTextInputCancelInputMethod");
}
