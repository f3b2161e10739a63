// The port's side of the toolkit: its set-up, which the toolkit's start runs last with its
// style strings, and which installs the port's handlers in the toolkit's classes (the native
// scroll bar's, the text box's masking mode, the command menu's back label); and the native
// editors the text input and the date field hand their component to.
#pragma once

#include <cstdint>

// 0, or a negative code that undoes the toolkit's start.
int32_t QgurInitialize(int32_t styleCount, const char* const* styles);

// The native text editor. Launch opens it on the text input component and Cancel takes the
// edited text back into it (QginTextInputReplaceText) and closes it; both answer what the VM
// window answered.
int32_t QgurTextInputLaunchInputMethod(int32_t component);
int32_t QgurTextInputCancelInputMethod(int32_t component);
// The largest text the editor takes: the requested size, at most 65535.
int32_t QgurTextInputGetMaxSize(int32_t component, int32_t size);
// 1 when the editor accepts the text under the constraints.
int32_t QgurTextInputVerifyText(
    int32_t component, const char16_t* characters, int32_t length, int32_t constraints);

// The native date and time editor. GetString formats part 2 (the time) or any other part (the
// date) of the date field's value into the toolkit string buffer; Launch opens the calendar or
// clock on the date field; Cancel closes it without a change.
void QgurDateFieldGetString(int32_t dateField, int32_t part, int32_t buffer);
int32_t QgurDateFieldLaunchDateModule(int32_t dateField);
int32_t QgurDateFieldCancelDateModule(int32_t dateField);
