// What the VM window calls of the native scroll bar (its WM_VSCROLL target, its creation on
// MAIN_EVENT_GUI 4); window thread.
#include "graphics/NativeScrollBar.h"

#include "graphics/NativeScrollBarControl.h"
#include "wbx/src/kjava/PrivateMessages.h"

HWND ScrollBarGetHandle() { return ScrollBarLastShown(); }

LRESULT OnGuiCreateScrollBar(HWND vmWindow, UINT message, WPARAM wParam, LPARAM component)
{
    if (message == MAIN_EVENT_GUI && wParam == 4)
        ScrollBarCreateNative(vmWindow, static_cast<int32_t>(component));
    return 0;
}
