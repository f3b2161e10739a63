// Until the native text box is built: no edit window is ever open.
#include "graphics/TextBox.h"

HWND TextBoxGetFocusedEdit() { return nullptr; }
void TextBoxResetState() { }
void OnTextInputLaunchInputMethod(WPARAM) { }
void OnTextInputCancelInputMethod() { }
