// Rectangle regions and the DC's clip. The clip is kept in device coordinates and meets the
// surface, the window's visible part and BeginPaint's update rectangle when a call draws.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Edge.h"

using namespace platform::gdi;

namespace {

// Accepts corners in any order: (30, 40, 10, 20) becomes (10, 20, 30, 40). A rectangle without
// area becomes the default PixelRect, so its original position is lost.
PixelRect FromRect(const RECT& r)
{
    PixelRect p { int(std::min(r.left, r.right)), int(std::min(r.top, r.bottom)),
        int(std::max(r.left, r.right)), int(std::max(r.top, r.bottom)) };
    return p.Empty() ? PixelRect {} : p;
}

int RegionKind(const PixelRect& r) { return r.Empty() ? NULLREGION : SIMPLEREGION; }

std::shared_ptr<RegionObject> LookupRegion(HRGN region)
{
    return LookupObjectAs<RegionObject>(reinterpret_cast<HGDIOBJ>(region), ObjectKind::Region);
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return platform::win::Guarded(HRGN(nullptr), [&]() -> HRGN {
        // The corners are stored as given; FromRect orders them when the region is read.
        RECT r { left, top, right, bottom };
        return reinterpret_cast<HRGN>(InsertObject(std::make_shared<RegionObject>(r)));
    });
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    return platform::win::Guarded(HRGN(nullptr), [&]() -> HRGN {
        if (!rect) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
    });
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<RegionObject> rgn = LookupRegion(region);
        if (!rgn)
            return FALSE;
        // Changes the object in place, so the handle stays the same. A clip already set from this
        // region does not follow, because SelectClipRgn copied the rectangle.
        rgn->rect = { left, top, right, bottom };
        return TRUE;
    });
}

int GetRgnBox(HRGN region, LPRECT rect)
{
    return platform::win::Guarded(ERROR_REGION, [&]() -> int {
        std::shared_ptr<RegionObject> rgn = LookupRegion(region);
        if (!rgn || !rect)
            return ERROR_REGION;
        // The caller gets the ordered box, which can differ from the corners the region was made
        // with.
        PixelRect box = FromRect(rgn->rect);
        *rect = { box.left, box.top, box.right, box.bottom };
        return RegionKind(box);
    });
}

int SelectClipRgn(HDC hdc, HRGN region)
{
    return platform::win::Guarded(ERROR_REGION, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return ERROR_REGION;
        // A null region removes the clip altogether. That differs from an empty region, which
        // leaves a clip that is present but lets nothing through.
        if (!region) {
            dc->state.clip.reset();
            return SIMPLEREGION;
        }
        std::shared_ptr<RegionObject> rgn = LookupRegion(region);
        if (!rgn)
            return ERROR_REGION;
        // Taken as device coordinates, without the viewport origin that IntersectClipRect adds.
        // The rectangle is copied, so the region may be changed or deleted afterwards.
        dc->state.clip = FromRect(rgn->rect);
        return RegionKind(*dc->state.clip);
    });
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return platform::win::Guarded(ERROR_REGION, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return ERROR_REGION;
        const POINT org = dc->state.viewportOrg;
        // The arguments are logical, while the clip is kept in device coordinates: with origin
        // (10, 20), the rectangle (0, 0, 50, 50) becomes (10, 20, 60, 70).
        PixelRect rect = FromRect(RECT { left, top, right, bottom }).Offset(org.x, org.y);
        // No clip counts as unlimited, so the rectangle itself becomes the first one. After that
        // the clip can only shrink here: (0, 0, 100, 100) met with (50, 50, 150, 150) leaves (50,
        // 50, 100, 100).
        dc->state.clip = dc->state.clip ? dc->state.clip->Intersect(rect) : rect;
        return RegionKind(*dc->state.clip);
    });
}

int GetClipBox(HDC hdc, LPRECT rect)
{
    return platform::win::Guarded(ERROR_REGION, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc || !rect)
            return ERROR_REGION;
        // The stored clip alone is not the answer, so a target is built to get the clip that
        // drawing would meet.
        DrawTarget target(*dc);
        if (!target.Ok())
            return ERROR_REGION;
        // Subtracting the target's offset turns surface coordinates back into the caller's logical
        // ones.
        PixelRect box = target.ClipBounds().Offset(-target.offsetX(), -target.offsetY());
        *rect = { box.left, box.top, box.right, box.bottom };
        // The kind comes from the list of clip rectangles, not from the box: two separate pieces
        // report COMPLEXREGION although one box spans both. `rect` has been written by now, even
        // for NULLREGION.
        if (target.clips().empty())
            return NULLREGION;
        return target.clips().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
    });
}
