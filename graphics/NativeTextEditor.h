// The native text editor: an "EDIT" control laid over a text input component on the VM window,
// which keeps the MIDP constraints, the maximum size and the capital mode while the user types,
// drives the soft keys and the phone book, and grows a form's text field by a line on Enter.
// The edit window and everything in TextBoxState belong to the VM window's thread; the current
// component is read by the toolkit's handlers on the VM thread too, hence atomic. Only one
// editor is open at a time.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <string>

constexpr UINT WM_USER_GUI_SETFOCUS = 5121;
constexpr UINT WM_USER_GUI_TXT_SETSTATE = 5131;
constexpr int32_t kAmEventKeySelect = static_cast<int32_t>(0x80000014u);

// Window thread.
void TextEditorLaunch(int32_t component);
void TextEditorClose();
void TextEditorResetState();
HWND TextEditorFocusedEdit();

// Any thread: the open edit window (null when closed) and its component (-1).
HWND TextInputGetCurrentEdit();
int32_t TextInputGetCurrent();

// The toolkit keeps LF line ends, the edit control CR LF. A lone CR reads as LF too.
std::u16string ToEditLineBreaks(const std::u16string& text);
std::u16string FromEditLineBreaks(const std::u16string& text);
// Whether the constraints (0-5) let the character in, given the text as it would be after it.
bool TextBox_IsCharAllowed(int32_t constraints, char16_t character, const std::u16string& preview);
bool TextBox_IsDecimalTextValid(const std::u16string& preview);
