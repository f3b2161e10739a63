// Until the cross-thread media calls are built: no message is a media call.
#include "wbx/src/MMAPIv2/MediaWindow.h"

LRESULT MediaRmi_OnWindowMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
