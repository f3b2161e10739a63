// The native scroll bar, with the window the test scripts.
#include "graphics/NativeScrollBar.h"

#include "host/tests/fakes/WindowStubs.h"

HWND ScrollBarGetHandle() { return window_stubs::ScrollBar(); }

LRESULT OnGuiCreateScrollBar(HWND, UINT message, WPARAM wParam, LPARAM component)
{
    window_stubs::Recorder().Record(
        "OnGuiCreateScrollBar " + window_stubs::Words(message, wParam, component));
    return 1;
}
