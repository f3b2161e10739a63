// What the VM window uses of the virtual screen and its output to the window: the screen object
// of a shown MIDlet, the copy of the RGB565 screen to a device context, the repaint-pending flag
// and the direct key input of the game API.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

void wm_gfx_Create(HWND vmWindow);
void wm_gfx_Destroy();
void wm_gfx_Suspend();
void wm_gfx_Resume();
// Applies a pending change between full screen and work area and, for mode 1 (whole screen) or
// 2 (changed rows), copies the virtual screen; clears the repaint-pending flag.
void wm_gfx_Paint(HDC dc, int mode);
void wm_gfx_BlitRect(HDC dc, int mode, const uint16_t* pixels, int width, int height, int x,
    int y, int w, int h);
void wm_gfx_SetRepaintPending(int pending);
void wm_gfx_CleanVirtualScreen();
void wm_gfx_OpenInput();
void wm_gfx_CloseInput();
