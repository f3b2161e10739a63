// Memory DCs, object selection and deletion, attributes, device values and clipping.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"

#include "platform/display/Screen.h"
#include "platform/win/Edge.h"

#include <cstring>
#include <utility>

using namespace platform::gdi;

namespace {

// Implements the handle-based side of device contexts: making and deleting them, saving and
// restoring state, selecting objects, creating pens and brushes, and reading or setting
// attributes. A call resolves its handle to a shared_ptr, which keeps the object alive for the
// duration, then works on the DC's current state. Selection replaces a shared_ptr in that state
// and returns the former handle. Bitmaps need more care, because their `selected` flag is shared
// between DCs; it is read and changed under the module's selectionLock, and DeleteObject consults
// it before removing a bitmap.
constexpr int kLogPixels = 96;

// The slot must already hold an object. Its handle is read before the assignment, since that may
// drop the last reference to the old object. The caller passes the returned handle back later to
// restore the former selection.
template <typename T> HGDIOBJ Swap(std::shared_ptr<T>& slot, std::shared_ptr<T> next)
{
    HGDIOBJ previous = ToHandle<HGDIOBJ>(slot->handle);
    slot = std::move(next);
    return previous;
}

HGDIOBJ SelectBitmap(DeviceContext& dc, std::shared_ptr<BitmapObject> bitmap)
{
    // Only memory DCs draw into a bitmap chosen by the caller.
    if (dc.kind != DcKind::Memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(Module().selectionLock);
    // Has to come before the `selected` test: the DC's own bitmap carries the flag, so selecting
    // it again would otherwise be refused.
    if (bitmap == dc.state.bitmap)
        return ToHandle<HGDIOBJ>(bitmap->handle);
    // Stock bitmaps are exempt, so several memory DCs can hold the same one at once.
    if (bitmap->selected && !bitmap->stock) {
        SetLastError(ERROR_INVALID_PARAMETER); // in another DC already
        return nullptr;
    }
    // The former bitmap is freed for other DCs and for DeleteObject only after the new one has
    // been accepted, so a refused selection changes nothing.
    dc.state.bitmap->selected = false;
    bitmap->selected = true;
    return Swap(dc.state.bitmap, std::move(bitmap));
}

// The bitmaps a DC and its saved states hold are selected for as long as the DC lives.
void ReleaseBitmaps(DeviceContext& dc)
{
    std::lock_guard lock(Module().selectionLock);
    dc.state.bitmap->selected = false;
    for (DcState& state : dc.saved)
        state.bitmap->selected = false;
}

} // namespace

// The handle passed in is only checked for validity; null is accepted too. The new DC takes no
// settings from it.
HDC CreateCompatibleDC(HDC hdc)
{
    return platform::win::Guarded(HDC(nullptr), [&]() -> HDC {
        if (hdc && !LookupDc(hdc))
            return nullptr;
        return InsertDc(MakeDc(DcKind::Memory));
    });
}

BOOL DeleteDC(HDC hdc)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return FALSE;
        // Window and screen DCs are not destroyed here but handed back through ReleaseDC.
        if (dc->kind != DcKind::Memory)
            return ReleaseDC(dc->window, hdc);
        // Removing the handle first keeps later lookups from finding a DC whose bitmaps are being
        // released. The local shared_ptr keeps the DC itself alive until the flags are cleared.
        RemoveDc(hdc);
        ReleaseBitmaps(*dc);
        return TRUE;
    });
}

// Copies the whole current state. Its objects are held by shared_ptr, so a saved pen or font stays
// usable even if its handle is deleted meanwhile. The result is a level counted from 1, leaving 0
// free to report failure.
int SaveDC(HDC hdc)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return 0;
        dc->saved.push_back(dc->state);
        return int(dc->saved.size());
    });
}

BOOL RestoreDC(HDC hdc, int savedDc)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return FALSE;
        int count = int(dc->saved.size());
        // Negative values count back from the newest save. With three saves, -1 is level 3 and -3
        // is level 1; 0 becomes neither and is rejected.
        int level = savedDc < 0 ? count + 1 + savedDc : savedDc;
        if (level < 1 || level > count) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::lock_guard lock(Module().selectionLock);
        dc->state.bitmap->selected = false;
        dc->state = dc->saved[level - 1];
        // Drops the restored level and all later ones, so each save can be restored once. With
        // three saves, restoring level 2 leaves only level 1. The state has to be copied out
        // before this.
        dc->saved.resize(level - 1);
        if (dc->state.bitmap)
            dc->state.bitmap->selected = true;
        return TRUE;
    });
}

// Dispatches on the object's kind. For pens, brushes, fonts and bitmaps the result is the handle
// selected before, so callers can put it back; null means failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle)
{
    return platform::win::Guarded(HGDIOBJ(nullptr), [&]() -> HGDIOBJ {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return nullptr;
        std::shared_ptr<GdiObject> object = LookupObject(handle);
        if (!object)
            return nullptr;
        switch (object->Kind()) {
        case ObjectKind::Bitmap:
            return SelectBitmap(*dc, std::static_pointer_cast<BitmapObject>(object));
        case ObjectKind::Pen:
            // A newly selected pen starts its dash pattern afresh, even if it is the same pen
            // again. The phase belongs to the DC and not to its state, so SaveDC does not record
            // it.
            dc->dashPhase = 0;
            return Swap(dc->state.pen, std::static_pointer_cast<PenObject>(object));
        case ObjectKind::Brush:
            return Swap(dc->state.brush, std::static_pointer_cast<BrushObject>(object));
        case ObjectKind::Font:
            return Swap(dc->state.font, std::static_pointer_cast<FontObject>(object));
        // Regions are not kept in a slot like the others. The region goes to SelectClipRgn, and
        // its integer result is returned in place of a handle, so it must not be selected back or
        // deleted.
        case ObjectKind::Region: {
            int kind = SelectClipRgn(hdc, reinterpret_cast<HRGN>(handle));
            return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(kind));
        }
        }
        return nullptr;
    });
}

BOOL DeleteObject(HGDIOBJ handle)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        GdiModule& module = Module();
        std::shared_ptr<GdiObject> object = LookupObject(handle);
        if (!object)
            return FALSE;
        // Deleting a stock object reports success but leaves it in place, so callers need not tell
        // stock handles apart.
        if (object->stock)
            return TRUE;
        // Only bitmaps are refused while selected. A selected pen, brush or font loses its handle
        // at once, but the DC's own reference keeps the object drawable until another is selected.
        if (object->Kind() == ObjectKind::Bitmap) {
            std::lock_guard lock(module.selectionLock);
            if (static_cast<BitmapObject&>(*object).selected) {
                SetLastError(ERROR_BUSY);
                return FALSE;
            }
        }
        module.objects.Remove(FromHandle(handle));
        return TRUE;
    });
}

HGDIOBJ GetStockObject(int index)
{
    return platform::win::Guarded(HGDIOBJ(nullptr), [&]() -> HGDIOBJ {
        // The stock table may have empty slots, so an index within range can still be refused.
        if (index < 0 || index >= int(Module().stock.size()) || !Module().stock[index]) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return ToHandle<HGDIOBJ>(Module().stock[index]->handle);
    });
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    return platform::win::Guarded(HGDIOBJ(nullptr), [&]() -> HGDIOBJ {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return nullptr;
        switch (type) {
        case OBJ_PEN:
            return ToHandle<HGDIOBJ>(dc->state.pen->handle);
        case OBJ_BRUSH:
            return ToHandle<HGDIOBJ>(dc->state.brush->handle);
        case OBJ_FONT:
            return ToHandle<HGDIOBJ>(dc->state.font->handle);
        case OBJ_BITMAP:
            // A DC can be without a bitmap; such a request then ends in the same error as an
            // unknown type.
            if (dc->state.bitmap)
                return ToHandle<HGDIOBJ>(dc->state.bitmap->handle);
            break;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    });
}

DWORD GetObjectType(HGDIOBJ handle)
{
    return platform::win::Guarded(0u, [&]() -> DWORD {
        // Objects and DCs live in separate tables, so the handle is tried in both, and
        // ERROR_INVALID_HANDLE is set only after neither knows it.
        if (std::shared_ptr<GdiObject> object = Module().objects.Lookup(FromHandle(handle))) {
            switch (object->Kind()) {
            case ObjectKind::Bitmap:
                return OBJ_BITMAP;
            case ObjectKind::Pen:
                return OBJ_PEN;
            case ObjectKind::Brush:
                return OBJ_BRUSH;
            case ObjectKind::Font:
                return OBJ_FONT;
            case ObjectKind::Region:
                return OBJ_REGION;
            }
        }
        if (std::shared_ptr<DeviceContext> dc = Module().dcs.Lookup(FromHandle(handle)))
            return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    });
}

namespace {

// Follows the GetObject convention: a null buffer asks for the full size, and a short buffer
// receives the leading bytes. For a LOGPEN of 16 bytes, size 4 copies just the style and returns
// 4. A size of zero or less is an error once there is a buffer.
template <typename T> int CopyOut(const T& record, int size, LPVOID buffer)
{
    if (!buffer)
        return int(sizeof(T));
    int n = std::min(size, int(sizeof(T)));
    if (n <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(buffer, &record, std::size_t(n));
    return n;
}

// Describes a DIB section as a DIBSECTION if the buffer has room for it or is null, and otherwise
// as a plain BITMAP. The latter still carries the pixel address, which other bitmaps leave null.
int BitmapObjectInfo(const BitmapObject& bitmap, int size, LPVOID buffer)
{
    const Surface& s = bitmap.surface;
    BITMAP bm {};
    bm.bmWidth = s.width;
    bm.bmHeight = s.height;
    // The surface's stride is negative for bottom-up images, while callers expect a positive row
    // size.
    bm.bmWidthBytes = LONG(std::abs(s.strideBytes));
    bm.bmPlanes = 1;
    bm.bmBitsPixel = WORD(BitsPerPixel(s.format));
    if (bitmap.dibSection) {
        // This is the lowest address of the pixels, the same one CreateDIBSection returned, and
        // not the surface's top row, which comes last in memory for bottom-up images.
        bm.bmBits = const_cast<BYTE*>(bitmap.storage.data());
        if (!buffer || size >= int(sizeof(DIBSECTION))) {
            DIBSECTION ds {};
            ds.dsBm = bm;
            ds.dsBmih = bitmap.header;
            std::memcpy(ds.dsBitfields, bitmap.masks, sizeof ds.dsBitfields);
            return CopyOut(ds, size, buffer);
        }
    }
    return CopyOut(bm, size, buffer);
}

} // namespace

int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<GdiObject> object = LookupObject(handle);
        if (!object)
            return 0;
        switch (object->Kind()) {
        case ObjectKind::Bitmap:
            return BitmapObjectInfo(static_cast<BitmapObject&>(*object), size, buffer);
        case ObjectKind::Pen: {
            auto& pen = static_cast<PenObject&>(*object);
            // Reports the pen as stored, not as requested: a dashed pen created with width 5 comes
            // back with width 1.
            return CopyOut(LOGPEN { UINT(pen.style), { pen.width, 0 }, pen.color }, size, buffer);
        }
        case ObjectKind::Brush: {
            auto& brush = static_cast<BrushObject&>(*object);
            return CopyOut(LOGBRUSH { brush.style, brush.color, 0 }, size, buffer);
        }
        case ObjectKind::Font:
            return CopyOut(static_cast<FontObject&>(*object).logFont, size, buffer);
        case ObjectKind::Region:
            break;
        }
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    });
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    return platform::win::Guarded(HPEN(nullptr), [&]() -> HPEN {
        // Other styles are refused instead of being replaced by a similar one.
        if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Styled pens are one pixel wide, as in Windows.
        int w = style == PS_DASH ? 1 : std::max(width, 1);
        return reinterpret_cast<HPEN>(
            InsertObject(std::make_shared<PenObject>(style, w, color & 0xFFFFFF)));
    });
}

HPEN CreatePenIndirect(const LOGPEN* logPen)
{
    return platform::win::Guarded(HPEN(nullptr), [&]() -> HPEN {
        if (!logPen) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Style checks and width rules are left to CreatePen. Only the x part of the width is
        // used.
        return CreatePen(int(logPen->lopnStyle), logPen->lopnWidth.x, logPen->lopnColor);
    });
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return platform::win::Guarded(HBRUSH(nullptr), [&]() -> HBRUSH {
        return reinterpret_cast<HBRUSH>(
            InsertObject(std::make_shared<BrushObject>(BS_SOLID, color & 0xFFFFFF)));
    });
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* logBrush)
{
    return platform::win::Guarded(HBRUSH(nullptr), [&]() -> HBRUSH {
        // Hatched and pattern brushes are refused; lbHatch is not looked at. A BS_NULL brush is
        // valid and makes FillRop's pattern operations draw nothing.
        if (!logBrush || (logBrush->lbStyle != BS_SOLID && logBrush->lbStyle != BS_NULL)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto brush = std::make_shared<BrushObject>(logBrush->lbStyle, logBrush->lbColor & 0xFFFFFF);
        return reinterpret_cast<HBRUSH>(InsertObject(std::move(brush)));
    });
}

int GetDeviceCaps(HDC hdc, int index)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return 0;
        int width = 0, height = 0, bits = 16;
        // A memory DC reports the size and depth of its selected bitmap, so the answers change
        // with SelectObject. Other DCs report their screen at 16 bits, or zero size if they have
        // none.
        if (dc->kind == DcKind::Memory) {
            width = dc->state.bitmap->surface.width;
            height = dc->state.bitmap->surface.height;
            bits = BitsPerPixel(dc->state.bitmap->surface.format);
        } else if (dc->screen) {
            width = dc->screen->Width();
            height = dc->screen->Height();
        }
        switch (index) {
        case HORZRES:
            return width;
        case VERTRES:
            return height;
        case HORZSIZE:
            // Pixels to millimetres at 25.4 mm per inch, scaled by ten to stay in integers: 1920
            // pixels give 1920 * 254 / 960 = 508. The division rounds down, so 640 pixels give
            // 169.
            return width * 254 / (kLogPixels * 10);
        case VERTSIZE:
            return height * 254 / (kLogPixels * 10);
        case BITSPIXEL:
            return bits;
        case PLANES:
            return 1;
        case NUMCOLORS:
            // The usual answer for devices with more than 8 bits per pixel, which have no fixed
            // colour count.
            return -1;
        case RASTERCAPS:
            return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return kLogPixels;
        }
        return 0;
    });
}

// Defines a setter and getter pair for one field of the DC's state. The setter stores the value
// unchecked and returns the one it replaces; both return `failure` if the handle does not resolve.
// Because the field is part of the state, SaveDC and RestoreDC cover it.
#define MIVREL_DC_ATTRIBUTE(Setter, Getter, Type, field, failure)                                  \
    Type Setter(HDC hdc, Type value)                                                               \
    {                                                                                              \
        return platform::win::Guarded(Type(failure), [&]() -> Type {                               \
            std::shared_ptr<DeviceContext> dc = LookupDc(hdc);                                     \
            if (!dc)                                                                               \
                return failure;                                                                    \
            Type previous = dc->state.field;                                                       \
            dc->state.field = value;                                                               \
            return previous;                                                                       \
        });                                                                                        \
    }                                                                                              \
    Type Getter(HDC hdc)                                                                           \
    {                                                                                              \
        return platform::win::Guarded(Type(failure), [&]() -> Type {                               \
            std::shared_ptr<DeviceContext> dc = LookupDc(hdc);                                     \
            return dc ? dc->state.field : failure;                                                 \
        });                                                                                        \
    }

// Colours fail with CLR_INVALID because 0 is a real colour, black. Unlike pen and brush colours,
// these keep their high byte as given.
MIVREL_DC_ATTRIBUTE(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
MIVREL_DC_ATTRIBUTE(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
MIVREL_DC_ATTRIBUTE(SetTextAlign, GetTextAlign, UINT, textAlign, GDI_ERROR)
#undef MIVREL_DC_ATTRIBUTE

int SetBkMode(HDC hdc, int mode)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return 0;
        // Neither valid mode is 0, so a return of 0 clearly means failure and the old mode stays
        // in force.
        if (mode != TRANSPARENT && mode != OPAQUE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return std::exchange(dc->state.bkMode, mode);
    });
}

int GetBkMode(HDC hdc)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        return dc ? dc->state.bkMode : 0;
    });
}

int SetStretchBltMode(HDC hdc, int mode)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return 0;
        // The four stretch modes are consecutive values, so a range test covers them. The mode is
        // stored for callers to read back; StretchArea takes the nearest pixel whatever it is.
        if (mode < BLACKONWHITE || mode > HALFTONE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return std::exchange(dc->state.stretchMode, mode);
    });
}

int GetStretchBltMode(HDC hdc)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        return dc ? dc->state.stretchMode : 0;
    });
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return FALSE;
        // Handed out before the new origin is stored, so one call can both move the origin and
        // remember the old one. `previous` may be null.
        if (previous)
            *previous = dc->state.viewportOrg;
        dc->state.viewportOrg = { x, y };
        return TRUE;
    });
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        // Unlike the setter, this call needs somewhere to write, so a null pointer is a failure.
        if (!dc || !origin)
            return FALSE;
        *origin = dc->state.viewportOrg;
        return TRUE;
    });
}
