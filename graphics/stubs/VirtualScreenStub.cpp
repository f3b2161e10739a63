// Until the graphics port is built: no virtual screen, so nothing to show or copy.
#include "graphics/VirtualScreen.h"

void wm_gfx_Create(HWND) { }
void wm_gfx_Destroy() { }
void wm_gfx_Suspend() { }
void wm_gfx_Resume() { }
void wm_gfx_Paint(HDC, int) { }
void wm_gfx_BlitRect(HDC, int, const uint16_t*, int, int, int, int, int, int) { }
void wm_gfx_SetRepaintPending(int) { }
void wm_gfx_CleanVirtualScreen() { }
void wm_gfx_OpenInput() { }
void wm_gfx_CloseInput() { }
