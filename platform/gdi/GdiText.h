// Fonts and text of the handset's GDI. A run is laid out with the font's integer advances, so
// the extent GetTextExtentExPointW reports is the width ExtTextOutW covers; glyphs may overhang
// it by their ABC widths (italics). Right-to-left reading (ETO_RTLREADING, or TA_RTLREADING on
// the DC) draws the glyphs of the string in reverse order, the first at the right end.
#pragma once

#include "platform/gdi/FontTypes.h"

HFONT CreateFontIndirectW(const LOGFONTW* logFont);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
    DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics);
int GetTextFaceW(HDC hdc, int count, LPWSTR faceName);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
// `fit` (when not null) gets how many leading characters fit in `maxExtent`; `partialExtents`
// the extent up to and including each character (of the fitting ones when `fit` is given).
BOOL GetTextExtentExPointW(
    HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT partialExtents, LPSIZE size);
BOOL GetCharABCWidths(HDC hdc, UINT first, UINT last, LPABC widths);
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths);

// `options`: ETO_OPAQUE fills `rect` with the background colour, ETO_CLIPPED keeps every pixel
// inside it, ETO_RTLREADING reads right to left; ETO_GRAYED is accepted and has no effect.
// `dx`, when given, holds each character's advance.
BOOL ExtTextOutW(
    HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
// DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM (single line), DT_SINGLELINE, DT_WORDBREAK,
// DT_CALCRECT, DT_NOCLIP, DT_NOPREFIX (otherwise "&x" shows x and "&&" shows &),
// DT_END_ELLIPSIS, DT_EXPANDTABS. Returns the height of the text (0 on failure).
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
