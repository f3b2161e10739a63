// The handset's GDI: device contexts on window surfaces of the screen and on memory bitmaps,
// objects, clipping and device values. Drawing is in GdiDraw.h, text in GdiText.h.
//
// The screen is the display's RGB565 framebuffer (platform/display); a window DC draws into it
// at the window's client area, clipped to the part no other window covers. Colours are reduced
// to RGB565 by truncation (r >> 3, g >> 2, b >> 3). GetDeviceCaps(LOGPIXELSX/Y) is 96: the
// handset's fonts and layouts are sized in pixels, and 96 keeps point sizes what they are on
// the desktop. Calls set the last error and return FALSE/NULL/0 on failure; nothing throws.
#pragma once

#include "platform/gdi/FontTypes.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiIcons.h"
#include "platform/gdi/GdiText.h"

#include <string>

// Device contexts. GetDC and ReleaseDC may be called from any thread; GetDC(NULL) is the whole
// screen. BeginPaint takes the update region (validating it), clips to it and sends
// WM_ERASEBKGND when an erase is due; DefWindowProcW then fills with the class brush.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HWND WindowFromDC(HDC hdc);
// A memory DC with a 1 x 1 bitmap of the screen's format selected.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int savedDc); // a negative number counts back from the last save

// Objects. SelectObject returns the previous object of the same kind, or NULL (with
// ERROR_INVALID_HANDLE) for a stale or wrong-type handle; a bitmap goes into one memory DC at a
// time. DeleteObject refuses a bitmap selected into a DC; a selected pen, brush or font loses
// its handle but serves the DC until it is replaced. Stock objects ignore DeleteObject.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
DWORD GetObjectType(HGDIOBJ object);
// BITMAP or DIBSECTION for a bitmap, LOGPEN, LOGBRUSH, LOGFONTW; the bytes written, or with a
// null buffer the bytes needed.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* logPen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* logBrush);

// Device values: HORZRES/VERTRES are the surface's size (the screen's for window DCs),
// BITSPIXEL its depth, LOGPIXELSX/Y 96.
int GetDeviceCaps(HDC hdc, int index);
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

// Attributes
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin);

// Clipping, with rectangle regions only (in device coordinates, as in Windows).
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int GetRgnBox(HRGN region, LPRECT rect);
int SelectClipRgn(HDC hdc, HRGN region); // NULL removes the clip
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom); // logical coordinates
int GetClipBox(HDC hdc, LPRECT rect);

namespace platform::gdi {

// Saves the pixels of a DC's bitmap (or the screen, for a window or screen DC) or of a bitmap
// as an 8-bit RGB PNG at a Linux path, each channel widened by repeating its top bits (RGB565:
// c5 << 3 | c5 >> 2, c6 << 2 | c6 >> 4). False with the last error set on failure.
bool SaveDcPng(HDC hdc, const std::string& path);
bool SaveBitmapPng(HBITMAP bitmap, const std::string& path);

} // namespace platform::gdi
