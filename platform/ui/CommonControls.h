// The handset's common controls library: InitCommonControls, the notification header of
// WM_NOTIFY, the progress bar "msctls_progress32" and the up-down control "msctls_updown32".
// The list view "SysListView32" is in ListView.h; image lists are GDI's (GdiIcons.h).
#pragma once

#include "platform/gdi/FontTypes.h"
#include "platform/user/Messages.h"
#include "platform/user/UserTypes.h"

inline LPCWSTR const PROGRESS_CLASSW = u"msctls_progress32";
inline LPCWSTR const PROGRESS_CLASS = PROGRESS_CLASSW;
inline LPCWSTR const UPDOWN_CLASSW = u"msctls_updown32";
inline LPCWSTR const UPDOWN_CLASS = UPDOWN_CLASSW;

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;
constexpr DWORD ICC_LISTVIEW_CLASSES = 0x00000001;
constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;
constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
constexpr DWORD ICC_TAB_CLASSES = 0x00000008;
constexpr DWORD ICC_UPDOWN_CLASS = 0x00000010;
constexpr DWORD ICC_PROGRESS_CLASS = 0x00000020;
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
constexpr DWORD ICC_DATE_CLASSES = 0x00000100;

// Every class of the library is there after either call; FALSE with ERROR_INVALID_PARAMETER
// for a record of the wrong size.
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// WM_NOTIFY: wParam is the control's id, lParam the header (and what follows it).
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;
constexpr UINT NM_FIRST = 0u;
constexpr UINT NM_OUTOFMEMORY = NM_FIRST - 1;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RETURN = NM_FIRST - 4;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
constexpr UINT NM_SETFOCUS = NM_FIRST - 7;
constexpr UINT NM_KILLFOCUS = NM_FIRST - 8;

constexpr UINT CCM_FIRST = 0x2000;
constexpr UINT CCM_SETBKCOLOR = CCM_FIRST + 1;

// Progress bar: the range starts as 0 .. 100, the step as 10; positions stay in the range.
constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_VERTICAL = 0x04;
constexpr UINT PBM_SETRANGE = WM_USER + 1; // lParam low | high << 16; the old range so
constexpr UINT PBM_SETPOS = WM_USER + 2; // the previous position
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5; // past the top it starts again from the bottom
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7; // wParam TRUE: the low end; lParam: a PBRANGE
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
constexpr UINT PBM_SETBKCOLOR = CCM_SETBKCOLOR;
struct PBRANGE {
    int iLow;
    int iHigh;
};
using PPBRANGE = PBRANGE*;

// Up-down control. The range starts as 0 .. 100 at position 0; up (or right) adds 1. Its buddy
// is the window UDM_SETBUDDY names: with UDS_SETBUDDYINT the buddy's text follows the position;
// a LISTBOX buddy is a spin box, whose selection the arrows move instead. With UDS_ALIGNRIGHT /
// UDS_ALIGNLEFT the control sits at that edge of the buddy, which gives up the control's
// width (SM_CXVSCROLL when the control was made without one). With UDS_ARROWKEYS the buddy's
// up / down keys (left / right with UDS_HORZ) work the arrows.
constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
constexpr DWORD UDS_EXPANDABLE = 0x0200;
constexpr DWORD UDS_NOSCROLL = 0x0400;
constexpr UINT UDM_SETRANGE = WM_USER + 101; // lParam: upper | lower << 16
constexpr UINT UDM_GETRANGE = WM_USER + 102;
constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104; // position | error << 16
constexpr UINT UDM_SETBUDDY = WM_USER + 105; // the previous buddy
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETBASE = WM_USER + 109;
constexpr UINT UDM_GETBASE = WM_USER + 110;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111; // wParam lower, lParam upper
constexpr UINT UDM_GETRANGE32 = WM_USER + 112; // *wParam lower, *lParam upper
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114; // *lParam: an error flag
constexpr int UD_MAXVAL = 0x7FFF;
constexpr int UD_MINVAL = -UD_MAXVAL;
constexpr UINT UDN_FIRST = 0u - 721;
// Before the position moves: a non-zero answer keeps it where it is.
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};
using LPNMUPDOWN = NMUPDOWN*;
