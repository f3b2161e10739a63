// Icons drawn by GDI and image lists: minimal, for the system's list icons. An icon made here
// is a colour bitmap and a mask (1 in the mask: the screen shows through); window-layer icons
// (LoadIconW) carry no pixels and draw nothing.
#pragma once

#include "platform/gdi/GdiTypes.h"

HICON CreateIconIndirect(PICONINFO info);
// DI_NORMAL draws mask then colour; a width or height of 0 takes the icon's own size.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step,
    HBRUSH flickerFreeBrush, UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// The bitmap is copied (stretched to the list's size when it differs); the index, or -1.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddIcon(HIMAGELIST list, HICON icon);
BOOL ImageList_Remove(HIMAGELIST list, int index); // -1 removes all
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);

namespace platform::gdi {
// Forgets an icon made by CreateIconIndirect (DestroyIcon of the window layer calls it).
bool DestroyGdiIcon(HICON icon);
}
