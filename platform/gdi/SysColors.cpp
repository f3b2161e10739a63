// The handset's system colours: the classic grey scheme with a navy highlight and white windows.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Objects.h"
#include "platform/win/Edge.h"

namespace {

constexpr COLORREF kSysColors[kSysColorCount] = {
    RGB(200, 200, 200), // COLOR_SCROLLBAR
    RGB(0, 128, 128), // COLOR_BACKGROUND
    RGB(0, 0, 128), // COLOR_ACTIVECAPTION
    RGB(128, 128, 128), // COLOR_INACTIVECAPTION
    RGB(192, 192, 192), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(0, 0, 0), // COLOR_WINDOWFRAME
    RGB(0, 0, 0), // COLOR_MENUTEXT
    RGB(0, 0, 0), // COLOR_WINDOWTEXT
    RGB(255, 255, 255), // COLOR_CAPTIONTEXT
    RGB(192, 192, 192), // COLOR_ACTIVEBORDER
    RGB(192, 192, 192), // COLOR_INACTIVEBORDER
    RGB(128, 128, 128), // COLOR_APPWORKSPACE
    RGB(0, 0, 128), // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192), // COLOR_BTNFACE
    RGB(128, 128, 128), // COLOR_BTNSHADOW
    RGB(128, 128, 128), // COLOR_GRAYTEXT
    RGB(0, 0, 0), // COLOR_BTNTEXT
    RGB(192, 192, 192), // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0), // COLOR_3DDKSHADOW
    RGB(223, 223, 223), // COLOR_3DLIGHT
    RGB(0, 0, 0), // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    RGB(192, 192, 192), // COLOR_STATIC
    RGB(0, 0, 0), // COLOR_STATICTEXT
    RGB(0, 0, 128), // COLOR_GRADIENTACTIVECAPTION
    RGB(128, 128, 128), // COLOR_GRADIENTINACTIVECAPTION
};

int SysColorIndex(int index)
{
    index &= ~SYS_COLOR_INDEX_FLAG;
    return index >= 0 && index < kSysColorCount ? index : -1;
}

} // namespace

DWORD GetSysColor(int index)
{
    return platform::win::Guarded(0u, [&]() -> DWORD {
        int i = SysColorIndex(index);
        return i < 0 ? 0 : kSysColors[i];
    });
}

HBRUSH GetSysColorBrush(int index)
{
    return platform::win::Guarded(HBRUSH(nullptr), [&]() -> HBRUSH {
        int i = SysColorIndex(index);
        if (i < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return platform::gdi::ToHandle<HBRUSH>(platform::gdi::Module().sysColorBrushes[i]->handle);
    });
}
