// The port's dialogs: the platform's own box stands in for the port's.
#include "graphics/DialogBase.h"

#include "host/tests/fakes/WindowStubs.h"
#include "platform/ui/MessageBox.h"

int ShowMessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT style)
{
    window_stubs::Recorder().Record("ShowMessageBox " + std::to_string(style));
    return MessageBoxW(owner, text, caption, style);
}

void SubclassChildWindows(HWND window)
{
    window_stubs::Recorder().Record(
        "SubclassChildWindows " + window_stubs::Hex(reinterpret_cast<std::uintptr_t>(window)));
}
