// Until the native scroll bar is built: none is shown and none can be made.
#include "graphics/NativeScrollBar.h"

HWND ScrollBarGetHandle() { return nullptr; }
LRESULT OnGuiCreateScrollBar(HWND, UINT, WPARAM, LPARAM) { return 0; }
