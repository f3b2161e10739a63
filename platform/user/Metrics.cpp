// System values of the handset's screen, the work area, and the cursor and icons of the
// system (see the header for where the screen's size comes from).
#include "platform/user/Metrics.h"

#include "platform/user/Styles.h"
#include "platform/user/UserErrors.h"
#include "platform/user/WindowDirectory.h"
#include "platform/win/Edge.h"

#include <cstdio>
#include <cstdlib>

namespace platform::user {

namespace {

// One thickness serves vertical and horizontal bars, both in GetSystemMetrics and in
// NonClientInsets; the two must agree for a window's layout to match what callers compute from the
// metrics.
constexpr int kScrollBarPixels = 13;
constexpr int kCaptionPixels = 26;
constexpr int kBorderPixels = 1;
constexpr int kEdgePixels = 2;
// Used by WorkArea when there is no directory to read the strips from.
constexpr int kDefaultStripPixels = 26;

// The tags leave the low 16 bits zero for the id and differ above them, so a handle tells by
// itself whether it is a cursor or an icon, of the system or of a module. SetCursor depends on
// this.
constexpr std::uintptr_t kSystemCursorTag = 0x00C10000;
constexpr std::uintptr_t kModuleCursorTag = 0x00C20000;
constexpr std::uintptr_t kSystemIconTag = 0x00C30000;
constexpr std::uintptr_t kModuleIconTag = 0x00C40000;

// Puts the id in the low half of the tag: cursor 32514 (0x7F02) becomes 0x00C17F02. The result is
// a number dressed as a handle, not a pointer to follow.
HICON Tagged(std::uintptr_t tag, ULONG_PTR id)
{
    return reinterpret_cast<HICON>(tag | (id & 0xFFFF));
}

bool IsSystemCursorId(ULONG_PTR id)
{
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

// Shared by cursors and icons. With an instance, any nonzero number yields a handle, and no check
// is made that the module has such a resource; without one, `known` decides which system ids
// exist.
HICON Load(HINSTANCE instance, LPCWSTR name, std::uintptr_t systemTag, std::uintptr_t moduleTag,
    bool (*known)(ULONG_PTR))
{
    // Null needs its own test, because IS_INTRESOURCE accepts it as the number 0.
    if (!name || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto id = reinterpret_cast<ULONG_PTR>(name);
    if (instance)
        return Tagged(moduleTag, id);
    if (!known(id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return Tagged(systemTag, id);
}

} // namespace

ScreenSize ConfiguredScreenSize()
{
    ScreenSize size;
    if (const char* text = std::getenv("MIVREL_SCREEN")) {
        int width = 0, height = 0;
        char end = 0;
        // The %c after the height catches trailing text: "480x640" converts two items and passes,
        // "480x640x" converts three and is refused. A refused or out-of-range value leaves the
        // default of 240 x 320.
        if (std::sscanf(text, "%dx%d%c", &width, &height, &end) == 2 && width > 0 && height > 0
            && width <= 4096 && height <= 4096)
            size = { width, height };
    }
    return size;
}

// Frame widths add up: a client edge gives 2 pixels and a border or dialog frame 1 more, once even
// if both bits are set. A window with caption and vertical scroll bar but no client edge gets left
// 1, top 27, right 14, bottom 1.
RECT NonClientInsets(DWORD style, DWORD exStyle)
{
    LONG border = 0;
    if (exStyle & WS_EX_CLIENTEDGE)
        border += kEdgePixels;
    if (style & (WS_BORDER | WS_DLGFRAME))
        border += kBorderPixels;
    RECT insets { border, border, border, border };
    // WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits, so the whole mask is compared; a
    // plain & would give a caption to a window with just a border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        insets.top += kCaptionPixels;
    if (style & WS_VSCROLL)
        insets.right += kScrollBarPixels;
    if (style & WS_HSCROLL)
        insets.bottom += kScrollBarPixels;
    return insets;
}

void SetWorkAreaInsets(int topPixels, int bottomPixels)
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return;
    // Declared after the shared pointer, so it is destroyed first, while the directory is still
    // held.
    LockedDirectory locked(*directory);
    locked.Header().workTop = std::max(topPixels, 0);
    locked.Header().workBottom = std::max(bottomPixels, 0);
    locked.Touch();
}

RECT WorkArea()
{
    ScreenSize size = ConfiguredScreenSize();
    int top = kDefaultStripPixels;
    int bottom = kDefaultStripPixels;
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        top = locked.Header().workTop;
        bottom = locked.Header().workBottom;
    }
    // Keeps the rectangle from turning inside out. With strips of 26 on 240 x 320 it is 0, 26,
    // 240, 294; with strips of 300 and 100 the bottom stops at 300 and the area is empty.
    return { 0, std::min(top, size.height), size.width,
        std::max(size.height - bottom, std::min(top, size.height)) };
}

// Gives the arrow when there is no directory, and 0 when the stored cursor is none of the
// system's.
int CurrentCursorId()
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return 32512;
    LockedDirectory locked(*directory);
    return static_cast<int>(locked.Header().cursor);
}

} // namespace platform::user

using namespace platform::user;

int GetSystemMetrics(int index)
{
    return platform::win::Guarded(0, [&]() -> int {
        switch (index) {
        case SM_CXSCREEN:
            return ConfiguredScreenSize().width;
        case SM_CYSCREEN:
            return ConfiguredScreenSize().height;
        // The full-screen metrics measure the work area, not the screen: with the default strips
        // the height is 268, not 320.
        case SM_CXFULLSCREEN: {
            RECT area = WorkArea();
            return area.right - area.left;
        }
        case SM_CYFULLSCREEN: {
            RECT area = WorkArea();
            return area.bottom - area.top;
        }
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return kScrollBarPixels;
        case SM_CYCAPTION:
        case SM_CYMENU:
            return kCaptionPixels;
        case SM_CXBORDER:
        case SM_CYBORDER:
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return kBorderPixels;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return kEdgePixels;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 4;
        case SM_CXICONSPACING:
        case SM_CYICONSPACING:
            return 64;
        default:
            return 0;
        }
    });
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID param, UINT)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        auto* rect = static_cast<RECT*>(param);
        switch (action) {
        case SPI_GETWORKAREA:
            // A null rectangle leaves the switch and ends in ERROR_INVALID_PARAMETER below;
            // unknown actions return earlier with their own error.
            if (!rect)
                break;
            *rect = WorkArea();
            return TRUE;
        case SPI_SETWORKAREA: {
            if (!rect)
                break;
            ScreenSize size = ConfiguredScreenSize();
            // Turns the bottom edge into a strip height: 320 - 294 = 26. Left and right are
            // ignored, and an edge beyond the screen gives a negative strip, which
            // SetWorkAreaInsets raises to 0.
            SetWorkAreaInsets(rect->top, size.height - rect->bottom);
            return TRUE;
        }
        default:
            SetLastError(ERROR_INVALID_SPI_VALUE);
            return FALSE;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    });
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR cursorName)
{
    return platform::win::Guarded(HCURSOR(nullptr), [&]() -> HCURSOR {
        return Load(instance, cursorName, kSystemCursorTag, kModuleCursorTag, IsSystemCursorId);
    });
}

HCURSOR SetCursor(HCURSOR cursor)
{
    return platform::win::Guarded(HCURSOR(nullptr), [&]() -> HCURSOR {
        std::shared_ptr<Directory> directory = Directory::Current();
        if (!directory)
            return nullptr;
        auto value = reinterpret_cast<std::uintptr_t>(cursor);
        LockedDirectory locked(*directory);
        std::uint32_t old = locked.Header().cursor;
        // Masking off the id leaves the tag: 0x00C17F02 stores 32514, while null or a module's
        // cursor stores 0.
        locked.Header().cursor = (value & ~std::uintptr_t { 0xFFFF }) == kSystemCursorTag
            ? static_cast<std::uint32_t>(value & 0xFFFF)
            : 0;
        locked.Touch();
        // Zero must become null here, since Tagged would turn it into the non-null handle
        // 0x00C10000. GetCursor does the same.
        return old ? Tagged(kSystemCursorTag, old) : nullptr;
    });
}

HCURSOR GetCursor()
{
    return platform::win::Guarded(HCURSOR(nullptr), [&]() -> HCURSOR {
        int id = CurrentCursorId();
        return id ? Tagged(kSystemCursorTag, static_cast<ULONG_PTR>(id)) : nullptr;
    });
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR iconName)
{
    return platform::win::Guarded(HICON(nullptr), [&]() -> HICON {
        // Icon ids have a range of their own, 32512 to 32517; the second range of cursor ids does
        // not apply.
        return Load(instance, iconName, kSystemIconTag, kModuleIconTag,
            [](ULONG_PTR id) { return id >= 32512 && id <= 32517; });
    });
}

BOOL DestroyIcon(HICON)
{
    // The handles made here own no memory, so there is nothing to release, and TRUE comes back
    // whatever is passed.
    return platform::win::Guarded(FALSE, [&]() -> BOOL { return TRUE; });
}

BOOL DestroyCursor(HCURSOR)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL { return TRUE; });
}
