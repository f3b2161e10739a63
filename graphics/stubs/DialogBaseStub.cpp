// Until the port's dialogs are built: the platform's own message box shows the text, and the
// children of a box keep their own procedures.
#include "graphics/DialogBase.h"

#include "platform/ui/MessageBox.h"

void SubclassChildWindows(HWND) { }

int ShowMessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT style)
{
    return MessageBoxW(owner, text, caption, style);
}
