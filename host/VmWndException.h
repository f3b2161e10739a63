// What the console uses of the VM window: the exception hand-over. The line becomes the VM
// window's exception text and WM_EXCEPTION_HANDLE is sent to the window, so the call returns
// once the window has shown the message and stopped the MIDlet.
#pragma once

void PostExceptionText(const char16_t* line);
