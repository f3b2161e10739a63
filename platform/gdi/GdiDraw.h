// Bitmaps, blits and the drawing calls of the handset's GDI.
#pragma once

#include "platform/gdi/GdiTypes.h"

// Bitmaps. A DIB section is 16 bits (BI_RGB: 5-5-5, with or without a colour table; or
// BI_BITFIELDS 0xF800/0x07E0/0x001F: RGB565), 24 or 32 bits BI_RGB; rows run from the top when
// the height is negative and from the bottom otherwise, each padded to 4 bytes. The bits are
// ours and live until DeleteObject; a file mapping as `section` is not supported.
HBITMAP CreateDIBSection(
    HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Compatible bitmaps have the screen's format (RGB565), whatever the DC holds.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// 16, 24 or 32 bits a pixel in one plane; `bits` (rows of whole words) may be null.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

// Raster operations: SRCCOPY, SRCPAINT, SRCAND, SRCINVERT, NOTSRCCOPY, DSTINVERT, PATCOPY,
// PATINVERT, BLACKNESS, WHITENESS; others fail with ERROR_INVALID_PARAMETER.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Nearest pixel in every stretch mode; a negative width or height mirrors.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
    int srcWidth, int srcHeight, DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// The scan lines `startScan` .. startScan + lines - 1 of a DIB are in `bits`; scan lines and
// srcY count from the bottom of a bottom-up DIB and from the top of a top-down one. Returns the
// number of scan lines drawn (0 on failure).
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
    UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
    int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// Shapes. FillRect takes a brush or a system colour index + 1; it leaves the right and bottom
// edges out, as Rectangle does with its outline (pen) and fill (brush). Lines leave out their
// last point.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* rect);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* points, int count);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color); // the colour set, or CLR_INVALID
COLORREF GetPixel(HDC hdc, int x, int y); // CLR_INVALID outside the clip
